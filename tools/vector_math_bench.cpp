// Nanoseconds per value of each vector math function: the C library, the
// one-lane functions, and the array functions of every unit this processor
// has, on arrays of 512 values (one batch of the engine's row loop) in the
// ranges the engine uses. Each figure is the best of several runs.
//   vector_math_bench [repeats]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/vector_math.h"

namespace {

using namespace omniremap;
using Clock = std::chrono::steady_clock;

constexpr size_t kBatch = 512;
// A volatile store counts as a side effect, so the optimizer has to keep it and the work behind
// the values that sum() reads.
volatile double g_sink;

// Times seven rounds of repeats calls and keeps the smallest, since interruptions and a cold cache
// only add time. The caller must pass as per_run the number of values one run() handles: 4000
// repeats of 512 make 2,048,000 values, so a round of 2.048 ms gives 1 ns per value.
template <typename F>
double best_ns(F&& run, int repeats, size_t per_run)
{
    double best = 1e30;
    for (int k = 0; k < 7; ++k) {
        // The clock is read outside the inner loop, which spreads its own cost over the whole
        // round.
        const auto t0 = Clock::now();
        for (int r = 0; r < repeats; ++r) run();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        const double per = ns / (static_cast<double>(repeats) * static_cast<double>(per_run));
        if (per < best) best = per;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 4000;
    std::vector<double> angle(kBatch), unit(kBatch), y(kBatch), x(kBatch), o1(kBatch), o2(kBatch);
    // The seed is fixed, so every run times the same arguments. It must not be zero, because the
    // shifts and xors below would then yield zero forever.
    uint64_t s = 88172645463325252ULL;
    auto next = [&s] {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        // Dropping 11 bits leaves 53, which a double holds exactly, so the result lies in [0, 1)
        // and never rounds up to 1.
        return static_cast<double>(s >> 11) * 0x1p-53;
    };
    for (size_t i = 0; i < kBatch; ++i) {
        angle[i] = 6.283185307179586 * next();
        // Maps [0, 1) to [-1, 1), inside the domain of acos: a draw of 0.75 gives 0.5.
        unit[i] = 2.0 * next() - 1.0;
        // One angle feeds both coordinates, so the atan2 pairs lie on the unit circle in all four
        // quadrants.
        const double a = 6.283185307179586 * next();
        y[i] = std::sin(a);
        x[i] = std::cos(a);
    }
    auto sum = [&] { g_sink = o1[0] + o2[kBatch - 1]; };

    std::printf("ns per value, %zu values per call, active unit %s\n", kBatch, vector_isa_name(vector_isa_active()));
    std::printf("%-14s %8s %8s %8s %8s %8s\n", "path", "sin", "cos", "sincos", "acos", "atan2");

    // Braced initializers run left to right, so the measurements follow the order of the column
    // headings. The sincos figure here covers two separate calls per value.
    const double libc[5] = {
        best_ns([&] { for (size_t i = 0; i < kBatch; ++i) o1[i] = std::sin(angle[i]); sum(); }, repeats, kBatch),
        best_ns([&] { for (size_t i = 0; i < kBatch; ++i) o1[i] = std::cos(angle[i]); sum(); }, repeats, kBatch),
        best_ns([&] { for (size_t i = 0; i < kBatch; ++i) { o1[i] = std::sin(angle[i]); o2[i] = std::cos(angle[i]); } sum(); },
                repeats, kBatch),
        best_ns([&] { for (size_t i = 0; i < kBatch; ++i) o1[i] = std::acos(unit[i]); sum(); }, repeats, kBatch),
        best_ns([&] { for (size_t i = 0; i < kBatch; ++i) o1[i] = std::atan2(y[i], x[i]); sum(); }, repeats, kBatch),
    };
    std::printf("%-14s %8.2f %8.2f %8.2f %8.2f %8.2f\n", "C library", libc[0], libc[1], libc[2], libc[3], libc[4]);

    const double one[5] = {
        best_ns([&] { for (size_t i = 0; i < kBatch; ++i) o1[i] = vm_sin1(angle[i]); sum(); }, repeats, kBatch),
        best_ns([&] { for (size_t i = 0; i < kBatch; ++i) o1[i] = vm_cos1(angle[i]); sum(); }, repeats, kBatch),
        best_ns([&] { for (size_t i = 0; i < kBatch; ++i) vm_sincos1(angle[i], o1[i], o2[i]); sum(); }, repeats, kBatch),
        best_ns([&] { for (size_t i = 0; i < kBatch; ++i) o1[i] = vm_acos1(unit[i]); sum(); }, repeats, kBatch),
        best_ns([&] { for (size_t i = 0; i < kBatch; ++i) o1[i] = vm_atan2_1(y[i], x[i]); sum(); }, repeats, kBatch),
    };
    std::printf("%-14s %8.2f %8.2f %8.2f %8.2f %8.2f\n", "one lane", one[0], one[1], one[2], one[3], one[4]);

    for (int u = 0; u < kVectorIsaCount; ++u) {
        const VectorIsa isa = static_cast<VectorIsa>(u);
        // This test must precede the kernel calls, as running instructions the processor lacks
        // would end the program.
        if (!vector_isa_supported(isa)) {
            std::printf("%-14s (not in this build or on this processor)\n", vector_isa_name(isa));
            continue;
        }
        const VectorMathKernels& k = vector_math_kernels(isa);
        const double f[5] = {
            best_ns([&] { k.sin(angle.data(), o1.data(), kBatch); sum(); }, repeats, kBatch),
            best_ns([&] { k.cos(angle.data(), o1.data(), kBatch); sum(); }, repeats, kBatch),
            best_ns([&] { k.sincos(angle.data(), o1.data(), o2.data(), kBatch); sum(); }, repeats, kBatch),
            best_ns([&] { k.acos(unit.data(), o1.data(), kBatch); sum(); }, repeats, kBatch),
            best_ns([&] { k.atan2(y.data(), x.data(), o1.data(), kBatch); sum(); }, repeats, kBatch),
        };
        std::printf("%-14s %8.2f %8.2f %8.2f %8.2f %8.2f\n", vector_isa_name(isa), f[0], f[1], f[2], f[3], f[4]);
    }
    return 0;
}
