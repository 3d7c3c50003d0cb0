// Writing the lines of a Status: the printf-style text the command line
// shows, appended to the status instead of printed.
#pragma once

#include "omniremap/status.h"

namespace omniremap {

// Appends the formatted text (which carries its own '\n') to the status's
// message and marks it failed; gives false, so a refusal reads
// `return fail(status, "...\n", ...);`.
[[gnu::format(printf, 2, 3)]] bool fail(Status& status, const char* format, ...);

// Marks a failure that has no line of its own (its reason was given
// already, or no front end can cause it); gives false.
inline bool fail(Status& status)
{
    status.failed = true;
    return false;
}

// The same text without marking a failure, for a line that goes before
// another part's refusal.
[[gnu::format(printf, 2, 3)]] void add_line(Status& status, const char* format, ...);

// The older image units (PPM, PFM and TGA headers and pixels)
// report their refusals as they find them, deep inside a read. Their lines go
// to the status of the innermost ReportScope on the same thread: every
// entry point that calls them opens one around the call, so the lines still
// end up in the Status it returns. Without a scope a line is dropped.
class ReportScope {
public:
    explicit ReportScope(Status& status);
    ~ReportScope();
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

private:
    Status* previous_;
};

[[gnu::format(printf, 1, 2)]] void report_line(const char* format, ...);

}  // namespace omniremap
