/*
 * Formats printf-style text onto the end of a Status's message, so successive lines accumulate.
 * The fail overloads and add_line write to the status passed in. The report_line overloads write
 * to the one a thread-local pointer holds, which ReportScope sets and its destructor puts back.
 */
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace omniremap {

namespace {

void append(std::string& text, const char* format, va_list args)
{
    va_list copy;
    // The first vsnprintf uses up the list it reads, so it gets a copy and args stays fresh for
    // the second pass.
    va_copy(copy, args);
    char small[512];
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return;
    // The length leaves out the terminator: 511 characters fit in small, 512 take the heap path.
    if (static_cast<size_t>(length) < sizeof small) {
        text.append(small, static_cast<size_t>(length));
        return;
    }
    std::string big(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.pop_back();
    text += big;
}

// The status the older units' lines go to on this thread, if any.
thread_local Status* current_scope = nullptr;

}  // namespace

bool fail(Status& status, ErrorCode cause, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    append(status.message, format, args);
    va_end(args);
    note_cause(status, cause);
    status.failed = true;
    return false;
}

bool fail(Status& status, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    append(status.message, format, args);
    va_end(args);
    // Fills in a missing cause only; a specific one recorded earlier stays.
    note_cause(status, ErrorCode::other);
    status.failed = true;
    return false;
}

void add_line(Status& status, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    append(status.message, format, args);
    va_end(args);
}

// Scopes nest like a stack, so they must end in reverse order of opening.
ReportScope::ReportScope(Status& status) : previous_(current_scope) { current_scope = &status; }
ReportScope::~ReportScope() { current_scope = previous_; }

void report_line(const char* format, ...)
{
    if (current_scope == nullptr) return;
    va_list args;
    va_start(args, format);
    append(current_scope->message, format, args);
    va_end(args);
}

}  // namespace omniremap

namespace omniremap {

void report_line(ErrorCode cause, const char* format, ...)
{
    if (current_scope == nullptr) return;
    // Unlike fail, this leaves status.failed for the caller to set.
    note_cause(*current_scope, cause);
    va_list args;
    va_start(args, format);
    append(current_scope->message, format, args);
    va_end(args);
}

}  // namespace omniremap
