// Writing the lines of a Status: the printf-style text the command line
// shows, appended to the status instead of printed.
#pragma once

#include "omniremap/status.h"

namespace omniremap {

// Records the cause of a failure in the status: the first cause given
// stands, so a caller that passes on an inner part's failure with its own
// words does not hide what the inner part found.
inline void note_cause(Status& status, ErrorCode cause)
{
    if (cause == ErrorCode::none) return;
    if (status.code == ErrorCode::none || status.code == ErrorCode::other) status.code = cause;
}

// Appends the formatted text (which carries its own '\n') to the status's
// message, records the cause and marks it failed; gives false, so a refusal
// reads `return fail(status, ErrorCode::io, "...\n", ...);`. Without a cause
// the failure keeps the one found before, or is `other`.
[[gnu::format(printf, 3, 4)]] bool fail(Status& status, ErrorCode cause, const char* format, ...);
[[gnu::format(printf, 2, 3)]] bool fail(Status& status, const char* format, ...);

// Marks a failure that has no line of its own (its reason was given
// already, or no front end can cause it); gives false.
inline bool fail(Status& status, ErrorCode cause = ErrorCode::other)
{
    note_cause(status, cause);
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
// A line that names the cause of the failure the caller is about to mark:
// the scope's status keeps the cause (note_cause) with the line.
[[gnu::format(printf, 2, 3)]] void report_line(ErrorCode cause, const char* format, ...);

}  // namespace omniremap
