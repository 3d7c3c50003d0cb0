// The one-lane functions, the baseline kernels built on them, and the
// choice of unit. The vector library's deterministic ("cinz") functions
// never fuse a multiply and an add and give the same bits at every width,
// from its one-lane C code up; its own dispatching entry points do not
// (they take the fused code where the processor has it), so the choice is
// made here, by the processor's features, and only among fused-free code.
#include "vector_math.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vector_math_isa.h"

#ifdef OMNIREMAP_HAVE_SLEEF
#include <emmintrin.h>
#include <sleef.h>
#else
#include <cmath>
#endif

namespace omniremap {

#ifdef OMNIREMAP_HAVE_SLEEF
namespace {

// The widths disagree on the sign and payload of the NaNs they make, so
// every path gives this one instead (the vector kernels do the same).
double canonical(double r)
{
    if (r != r) {
        const uint64_t quiet_nan = 0x7ff8000000000000ULL;
        std::memcpy(&r, &quiet_nan, sizeof r);
    }
    return r;
}

}  // namespace

// One lane of the SSE2 code, which every x86-64 processor has and which
// takes about two thirds of the time of the library's plain C code; but
// the arc cosine's vector code works out both of its branches, and its
// plain C code is faster alone.
double vm_sin1(double x) { return canonical(_mm_cvtsd_f64(Sleef_cinz_sind2_u10sse2(_mm_set_sd(x)))); }
double vm_cos1(double x) { return canonical(_mm_cvtsd_f64(Sleef_cinz_cosd2_u10sse2(_mm_set_sd(x)))); }
void vm_sincos1(double x, double& sin_out, double& cos_out)
{
    const Sleef___m128d_2 sc = Sleef_cinz_sincosd2_u10sse2(_mm_set_sd(x));
    sin_out = canonical(_mm_cvtsd_f64(sc.x));
    cos_out = canonical(_mm_cvtsd_f64(sc.y));
}
double vm_acos1(double x) { return canonical(Sleef_cinz_acosd1_u10purec(x)); }
double vm_atan2_1(double y, double x)
{
    return canonical(_mm_cvtsd_f64(Sleef_cinz_atan2d2_u10sse2(_mm_set_sd(y), _mm_set_sd(x))));
}
double vm_log1p1(double x) { return canonical(Sleef_cinz_log1pd1_u10purec(x)); }
double vm_expm1_1(double x) { return canonical(Sleef_cinz_expm1d1_u10purec(x)); }
double vm_log2_1(double x) { return canonical(Sleef_cinz_log2d1_u10purec(x)); }
bool vector_math_machine_independent() { return true; }
#else
double vm_sin1(double x) { return std::sin(x); }
double vm_cos1(double x) { return std::cos(x); }
void vm_sincos1(double x, double& sin_out, double& cos_out)
{
    sin_out = std::sin(x);
    cos_out = std::cos(x);
}
double vm_acos1(double x) { return std::acos(x); }
double vm_atan2_1(double y, double x) { return std::atan2(y, x); }
double vm_log1p1(double x) { return std::log1p(x); }
double vm_expm1_1(double x) { return std::expm1(x); }
double vm_log2_1(double x) { return std::log2(x); }
bool vector_math_machine_independent() { return false; }
#endif

namespace {

// The baseline unit is the library's plain C code one value at a time: a
// path independent of the vector code, which the tests hold to the same
// bits. Without the library it is the C library.
#ifdef OMNIREMAP_HAVE_SLEEF
double sin_one(double x) { return canonical(Sleef_cinz_sind1_u10purec(x)); }
double cos_one(double x) { return canonical(Sleef_cinz_cosd1_u10purec(x)); }
void sincos_one(double x, double& s, double& c)
{
    const Sleef_double_2 sc = Sleef_cinz_sincosd1_u10purec(x);
    s = canonical(sc.x);
    c = canonical(sc.y);
}
double acos_one(double x) { return canonical(Sleef_cinz_acosd1_u10purec(x)); }
double atan2_one(double y, double x) { return canonical(Sleef_cinz_atan2d1_u10purec(y, x)); }
#else
double sin_one(double x) { return vm_sin1(x); }
double cos_one(double x) { return vm_cos1(x); }
void sincos_one(double x, double& s, double& c) { vm_sincos1(x, s, c); }
double acos_one(double x) { return vm_acos1(x); }
double atan2_one(double y, double x) { return vm_atan2_1(y, x); }
#endif

void sin_baseline(const double* x, double* out, size_t n)
{
    for (size_t i = 0; i < n; ++i) out[i] = sin_one(x[i]);
}
void cos_baseline(const double* x, double* out, size_t n)
{
    for (size_t i = 0; i < n; ++i) out[i] = cos_one(x[i]);
}
void sincos_baseline(const double* x, double* sin_out, double* cos_out, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        double s, c;
        sincos_one(x[i], s, c);
        sin_out[i] = s;
        cos_out[i] = c;
    }
}
void acos_baseline(const double* x, double* out, size_t n)
{
    for (size_t i = 0; i < n; ++i) out[i] = acos_one(x[i]);
}
void atan2_baseline(const double* y, const double* x, double* out, size_t n)
{
    for (size_t i = 0; i < n; ++i) out[i] = atan2_one(y[i], x[i]);
}

using namespace vm_detail;

const VectorMathKernels kKernels[kVectorIsaCount] = {
    {sin_baseline, cos_baseline, sincos_baseline, acos_baseline, atan2_baseline},
#ifdef OMNIREMAP_HAVE_SLEEF
    {sin_sse2, cos_sse2, sincos_sse2, acos_sse2, atan2_sse2},
    {sin_sse4, cos_sse4, sincos_sse4, acos_sse4, atan2_sse4},
    {sin_avx, cos_avx, sincos_avx, acos_avx, atan2_avx},
    {sin_avx512, cos_avx512, sincos_avx512, acos_avx512, atan2_avx512},
#endif
};

const char* const kNames[kVectorIsaCount] = {"baseline", "sse2", "sse4", "avx", "avx512"};

VectorIsa choose_active()
{
    VectorIsa widest = VectorIsa::baseline;
    for (int i = 0; i < kVectorIsaCount; ++i)
        if (vector_isa_supported(static_cast<VectorIsa>(i))) widest = static_cast<VectorIsa>(i);
    VectorIsa cap;
    const char* text = std::getenv("OMNIREMAP_ISA");
    if (text != nullptr && parse_vector_isa(text, cap) && cap < widest) return cap;
    return widest;
}

const VectorMathKernels& active_kernels()
{
    static const VectorMathKernels& kernels = vector_math_kernels(vector_isa_active());
    return kernels;
}

}  // namespace

const char* vector_isa_name(VectorIsa isa)
{
    const int i = static_cast<int>(isa);
    return i >= 0 && i < kVectorIsaCount ? kNames[i] : "unknown";
}

bool parse_vector_isa(const char* text, VectorIsa& isa)
{
    if (text == nullptr) return false;
    if (std::strcmp(text, "avx2") == 0) {
        isa = VectorIsa::avx;
        return true;
    }
    for (int i = 0; i < kVectorIsaCount; ++i)
        if (std::strcmp(text, kNames[i]) == 0) {
            isa = static_cast<VectorIsa>(i);
            return true;
        }
    return false;
}

bool vector_isa_supported(VectorIsa isa)
{
    __builtin_cpu_init();  // may run from another file's static initialiser
    switch (isa) {
    case VectorIsa::baseline: return true;
#ifdef OMNIREMAP_HAVE_SLEEF
    // x86-64 always has SSE2; the others are asked of the processor, which
    // for AVX and AVX-512 also checks that the system saves their registers.
    case VectorIsa::sse2: return true;
    case VectorIsa::sse4: return __builtin_cpu_supports("sse4.1");
    case VectorIsa::avx: return __builtin_cpu_supports("avx");
    case VectorIsa::avx512: return __builtin_cpu_supports("avx512f");
#endif
    default: return false;
    }
}

VectorIsa vector_isa_active()
{
    static const VectorIsa active = choose_active();
    return active;
}

const VectorMathKernels& vector_math_kernels(VectorIsa isa)
{
    int i = static_cast<int>(isa);
    if (i >= kVectorIsaCount) i = kVectorIsaCount - 1;
    while (i > 0 && !vector_isa_supported(static_cast<VectorIsa>(i))) --i;
    return kKernels[i < 0 ? 0 : i];
}

void vm_sin(const double* x, double* out, size_t n) { active_kernels().sin(x, out, n); }
void vm_cos(const double* x, double* out, size_t n) { active_kernels().cos(x, out, n); }
void vm_sincos(const double* x, double* sin_out, double* cos_out, size_t n)
{
    active_kernels().sincos(x, sin_out, cos_out, n);
}
void vm_acos(const double* x, double* out, size_t n) { active_kernels().acos(x, out, n); }
void vm_atan2(const double* y, const double* x, double* out, size_t n)
{
    active_kernels().atan2(y, x, out, n);
}

}  // namespace omniremap
