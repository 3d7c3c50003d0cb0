// Writes the bits of the vector math over the shared argument set to
// standard output, so that a test can run it under different environments
// (a capped vector unit, the C library's own code paths hidden) and compare
// the bytes.
//   vector_math_dump vm    the array functions of the active unit, then the
//                          one-lane functions
//   vector_math_dump libc  the C library's functions on the same arguments
//   vector_math_dump isa   the name of the active unit
//   vector_math_dump one   the one-value base-2 logarithm (the footprint's
//                          level)
//   vector_math_dump libc-one  the C library's on the same arguments
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/vector_math.h"
#include "vector_math_cases.h"

namespace {

void put(const std::vector<double>& v) { std::fwrite(v.data(), sizeof(double), v.size(), stdout); }

}  // namespace

int main(int argc, char** argv)
{
    using namespace omniremap;
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "isa") == 0) {
        std::printf("%s\n", vector_isa_name(vector_isa_active()));
        return 0;
    }
    constexpr size_t kCount = 1 << 16;
    const bool one = std::strcmp(mode, "one") == 0;
    if (one || std::strcmp(mode, "libc-one") == 0) {
        // Footprints of 1 to 1e6 texels, spread by a fixed generator: the
        // C library's two paths part on about one argument in twenty
        // thousand, so a million of them.
        constexpr size_t kLevels = 1 << 20;
        std::vector<double> l(kLevels);
        unsigned long long state = 88172645463325252ULL;
        for (size_t i = 0; i < kLevels; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            const double u = static_cast<double>(state >> 11) * 0x1p-53;
            const double x = 1.0 + u * (i % 2 == 0 ? 1e6 : 4.0);
            l[i] = one ? vm_log2_1(x) : std::log2(x);
        }
        put(l);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const bool vm = std::strcmp(mode, "vm") == 0;
    if (!vm && std::strcmp(mode, "libc") != 0) {
        std::fprintf(stderr, "usage: vector_math_dump vm|libc|isa|one|libc-one\n");
        return 2;
    }
    const std::vector<double> t = vm_cases::trig_arguments(kCount);
    const std::vector<double> c = vm_cases::acos_arguments(kCount);
    std::vector<double> y, x;
    vm_cases::atan2_arguments(kCount, y, x);

    std::vector<double> s(t.size()), co(t.size()), ss(t.size()), sc(t.size()), a(c.size()), b(y.size());
    if (vm) {
        vm_sin(t.data(), s.data(), t.size());
        vm_cos(t.data(), co.data(), t.size());
        vm_sincos(t.data(), ss.data(), sc.data(), t.size());
        vm_acos(c.data(), a.data(), c.size());
        vm_atan2(y.data(), x.data(), b.data(), y.size());
        put(s), put(co), put(ss), put(sc), put(a), put(b);
        for (size_t i = 0; i < t.size(); ++i) {
            s[i] = vm_sin1(t[i]);
            co[i] = vm_cos1(t[i]);
            vm_sincos1(t[i], ss[i], sc[i]);
        }
        for (size_t i = 0; i < c.size(); ++i) a[i] = vm_acos1(c[i]);
        for (size_t i = 0; i < y.size(); ++i) b[i] = vm_atan2_1(y[i], x[i]);
    } else {
        for (size_t i = 0; i < t.size(); ++i) {
            s[i] = std::sin(t[i]);
            co[i] = std::cos(t[i]);
        }
        for (size_t i = 0; i < c.size(); ++i) a[i] = std::acos(c[i]);
        for (size_t i = 0; i < y.size(); ++i) b[i] = std::atan2(y[i], x[i]);
        ss = s, sc = co;
    }
    put(s), put(co), put(ss), put(sc), put(a), put(b);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
