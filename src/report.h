// Writing the lines of a Status: the printf-style text the command line
// shows, appended to the status instead of printed.
#pragma once

#include "omniremap/status.h"

namespace omniremap {

// Appends the formatted text (which carries its own '\n') to the status's
// message and marks it failed; gives false, so a refusal reads
// `return fail(status, "...\n", ...);`.
[[gnu::format(printf, 2, 3)]] bool fail(Status& status, const char* format, ...);

// The same text without marking a failure, for a line that goes before
// another part's refusal.
[[gnu::format(printf, 2, 3)]] void add_line(Status& status, const char* format, ...);

}  // namespace omniremap
