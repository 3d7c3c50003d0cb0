// Sines, cosines, arc cosines and arc tangents of whole arrays of doubles
// (and a logarithm and an exponential one value at a time),
// with the same bits on every x86-64 processor.
//
// The C library picks its own code paths by processor and its fused
// multiply-add paths round differently in the last place, so a picture made
// with it depends on the machine. These functions use vector code that
// never fuses a multiply and an add, so the scalar path and every vector
// width give the same double for the same argument. The widest vector unit
// the processor offers is chosen once, at the first call; the environment
// variable OMNIREMAP_ISA (baseline, sse2, sse4, avx, avx512) caps the
// choice, for tests and for measuring. The results do not depend on it.
//
// Accuracy: at most 1.0 ulp from the exact value, so they differ from the
// C library by at most one unit in the last place, on a small fraction of
// arguments. Built without the vector library, every function falls back
// to the C library and the machine independence is lost.
#pragma once

#include <cstddef>

namespace omniremap {

// Vector units, narrowest first: baseline is one lane at a time.
enum class VectorIsa { baseline, sse2, sse4, avx, avx512 };
constexpr int kVectorIsaCount = 5;

const char* vector_isa_name(VectorIsa isa);
// The unit named by `text` (the names above; "avx2" is taken as avx, whose
// code is the widest fused-free code for that processor). False for
// anything else.
bool parse_vector_isa(const char* text, VectorIsa& isa);
// Whether this build and this processor can run the unit's code.
bool vector_isa_supported(VectorIsa isa);
// The unit the functions below use: the widest supported one, capped by
// OMNIREMAP_ISA when that names a unit (an unknown name caps nothing).
// Decided once per process.
VectorIsa vector_isa_active();
// True when built with the vector library, whose bits do not depend on the
// processor; false in the C-library fallback.
bool vector_math_machine_independent();

// One value at a time, with the bits of the array functions. Every NaN
// result is the one positive quiet NaN. Sine and cosine from vm_sincos
// are NOT always the bits of vm_sin and vm_cos (a few per cent differ by
// one ulp): code held to another bit for bit must take them from the same
// function.
double vm_sin1(double x);
double vm_cos1(double x);
void vm_sincos1(double x, double& sin_out, double& cos_out);
double vm_acos1(double x);
double vm_atan2_1(double y, double x);
// log(1 + x) and exp(x) - 1, exact near 0 where the plain forms cancel; one
// value at a time only (the library's plain C code), for the few formulas
// that need a logarithm or an exponential outside the batch loops.
double vm_log1p1(double x);
double vm_expm1_1(double x);
// log2(x), one value at a time, for the level of a footprint: the C
// library's picks a fused path on processors that have one, and its
// results differ from the plain path's in the last place for about one
// argument in two thousand.
double vm_log2_1(double x);

// Element by element over n values. An output may be the same array as an
// input, but arrays must not overlap otherwise.
void vm_sin(const double* x, double* out, size_t n);
void vm_cos(const double* x, double* out, size_t n);
void vm_sincos(const double* x, double* sin_out, double* cos_out, size_t n);
void vm_acos(const double* x, double* out, size_t n);
void vm_atan2(const double* y, const double* x, double* out, size_t n);

// The array functions of one unit, for tests and measurements that compare
// units within one process.
struct VectorMathKernels {
    void (*sin)(const double* x, double* out, size_t n);
    void (*cos)(const double* x, double* out, size_t n);
    void (*sincos)(const double* x, double* sin_out, double* cos_out, size_t n);
    void (*acos)(const double* x, double* out, size_t n);
    void (*atan2)(const double* y, const double* x, double* out, size_t n);
};
// The kernels of `isa`, or of the widest supported unit below it when this
// processor or build lacks it.
const VectorMathKernels& vector_math_kernels(VectorIsa isa);

}  // namespace omniremap
