// The vector kernels of each unit, each compiled in its own file with that
// unit's code generation flags (cmake/vector_math.cmake); only
// vector_math.cpp calls them, and only after checking the processor.
#pragma once

#include <cstddef>

#define OMNIREMAP_VM_DECLARE(isa)                                                          \
    void sin_##isa(const double* x, double* out, size_t n);                                \
    void cos_##isa(const double* x, double* out, size_t n);                                \
    void sincos_##isa(const double* x, double* sin_out, double* cos_out, size_t n);        \
    void acos_##isa(const double* x, double* out, size_t n);                               \
    void atan2_##isa(const double* y, const double* x, double* out, size_t n);

namespace omniremap::vm_detail {
OMNIREMAP_VM_DECLARE(sse2)
OMNIREMAP_VM_DECLARE(sse4)
OMNIREMAP_VM_DECLARE(avx)
OMNIREMAP_VM_DECLARE(avx512)
}  // namespace omniremap::vm_detail

#undef OMNIREMAP_VM_DECLARE
