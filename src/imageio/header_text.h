// Reading the text headers of PFM and PPM files one white-space separated
// item at a time, with '#' comments, bounded items and checked numbers.
#pragma once

#include <cstdio>
#include <string>

namespace omniremap {

// Longest header item: no number or magic of a sane header comes near it, and
// a bound keeps a file of one endless item from being read into memory.
constexpr size_t kMaxHeaderItem = 127;

enum class TokenStatus {
    ok,        // `token` holds the item; the byte that ended it is still unread
    end,       // the file ended before an item began
    too_long,  // the item runs past kMaxHeaderItem characters
};

struct TokenRules {
    // '#' where an item would begin starts a comment: it and the rest of its
    // line, line feed included, are skipped.
    bool skip_comments = true;
    // '#' inside an item ends it (and starts a comment the next call skips).
    bool hash_ends_item = false;
};

TokenStatus read_token(std::FILE* file, std::string& token, const TokenRules& rules);

enum class NumberStatus { ok, not_a_number, out_of_range };

// The whole of `text` as a decimal integer, optionally signed, that fits an
// int.
NumberStatus parse_int(const std::string& text, bool allow_sign, int& value);

// Reads the next item as an int for header field `what` ("width") of a
// `format_name` ("PFM") file. On failure prints the one "Bad ... header"
// line saying why (missing, too long, not a number, out of range) and gives
// false.
bool read_header_int(std::FILE* file, const char* format_name, const char* path, const char* what,
                     const TokenRules& rules, bool allow_sign, int& value);

// Space, tab, carriage return, line feed, vertical tab or form feed.
inline bool is_header_space(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace omniremap
