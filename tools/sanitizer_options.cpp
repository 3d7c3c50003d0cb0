// Linked into every executable of a sanitizer build (OMNIREMAP_SANITIZE).
// The program's own failure status is 1, which is also what AddressSanitizer
// and UndefinedBehaviorSanitizer exit with by default, so a test that expects
// a refusal would take a memory error for one. Distinct statuses make every
// sanitizer report fail its test. (Where both runtimes share one set of
// common flags, as with clang, the last status given applies to both.)
extern "C" const char* __asan_default_options()
{
    return "exitcode=86:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:"
           "check_initialization_order=1";
}

extern "C" const char* __ubsan_default_options() { return "exitcode=87:print_stacktrace=1"; }
