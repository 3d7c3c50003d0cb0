/*
 * Turns header bytes into checked integers in three layers: one cuts out an item, one converts it,
 * and the last joins the two and prints the reason for a failure. Nothing is held between calls
 * but the stream's position, so items must be asked for in the order the file stores them.
 */
#include "header_text.h"

#include <cstdint>
#include <limits>

#include "read_report.h"

namespace omniremap {

namespace {

void skip_line(std::FILE* file)
{
    int c;
    do c = std::getc(file);
    while (c != EOF && c != '\n');
}

}  // namespace

TokenStatus read_token(std::FILE* file, std::string& token, const TokenRules& rules)
{
    token.clear();
    int c = std::getc(file);
    // Goes round once per comment, so any mix of blank space and comment lines before an item is
    // passed over.
    for (;;) {
        while (c != EOF && is_header_space(c)) c = std::getc(file);
        if (c == '#' && rules.skip_comments) {
            skip_line(file);
            c = std::getc(file);
            continue;
        }
        break;
    }
    if (c == EOF) return TokenStatus::end;
    while (c != EOF && !is_header_space(c) && !(c == '#' && rules.hash_ends_item)) {
        // Reached only with a 128th character in hand, so an item of exactly 127 still passes.
        if (token.size() == kMaxHeaderItem) return TokenStatus::too_long;
        token.push_back(static_cast<char>(c));
        c = std::getc(file);
    }
    // Put back so that the caller can check or skip the separator itself; binary data may begin
    // right after it.
    if (c != EOF) std::ungetc(c, file);
    return TokenStatus::ok;
}

NumberStatus parse_int(const std::string& text, bool allow_sign, int& value)
{
    size_t i = 0;
    bool negative = false;
    if (allow_sign && i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return NumberStatus::not_a_number;
    int64_t magnitude = 0;
    bool too_big = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return NumberStatus::not_a_number;
        // Once too big, the digits are still checked but no longer added: "99999999999x" is not a
        // number rather than out of range, and the sum cannot overflow.
        if (!too_big) {
            magnitude = magnitude * 10 + (c - '0');
            // One past the largest int is let through for the negative side: 2147483648 is kept
            // here, then fits only with a minus sign.
            if (magnitude > int64_t(std::numeric_limits<int>::max()) + 1) too_big = true;
        }
    }
    if (too_big) return NumberStatus::out_of_range;
    const int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value > std::numeric_limits<int>::max() ||
        signed_value < std::numeric_limits<int>::min())
        return NumberStatus::out_of_range;
    value = static_cast<int>(signed_value);
    return NumberStatus::ok;
}

bool read_header_int(std::FILE* file, const char* format_name, const char* path, const char* what,
                     const TokenRules& rules, bool allow_sign, int& value)
{
    std::string token;
    const TokenStatus status = read_token(file, token, rules);
    const std::string name(what);
    if (status == TokenStatus::end) {
        report_bad_header(format_name, path, ("the " + name + " is missing").c_str());
        return false;
    }
    if (status == TokenStatus::too_long) {
        report_bad_header(format_name, path, "an item is longer than 127 characters");
        return false;
    }
    // `value` is written only on success; every failure leaves it as the caller had it.
    switch (parse_int(token, allow_sign, value)) {
    case NumberStatus::ok:
        return true;
    case NumberStatus::not_a_number:
        report_bad_header(format_name, path, ("the " + name + " is not a number").c_str());
        return false;
    case NumberStatus::out_of_range:
        break;
    }
    report_bad_header(format_name, path, ("the " + name + " is out of range").c_str());
    return false;
}

}  // namespace omniremap
