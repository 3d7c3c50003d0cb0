// What the library exports. Built as a shared library, everything is hidden
// but the calls marked here, so that its inside can change without a
// program linked to it noticing; built static, the mark changes nothing.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define OMNIREMAP_API __attribute__((visibility("default")))
#else
#define OMNIREMAP_API
#endif
