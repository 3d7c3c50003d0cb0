// The vector math: every vector unit of this machine gives the bits of the
// one-lane functions, on edge values and a wide random spread, at every
// array length and alignment; the results stay within one unit in the last
// place of the C library; and a separate process gives the same bytes with
// the unit capped by OMNIREMAP_ISA and with the C library's own AVX2 and FMA
// code hidden from it.
#include "base/vector_math.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vector_math_cases.h"

extern char** environ;

namespace {

using namespace omniremap;

uint64_t bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Same bits, except that any NaN matches any NaN: the C library's NaNs
// carry signs and payloads of their own.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b); }

// Units in the last place between two finite doubles (any two zeros are
// apart by none); a huge number when one is NaN and the other not, or the
// signs differ away from zero.
uint64_t ulps(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    if (a == b) return 0;
    if (std::signbit(a) != std::signbit(b)) return UINT64_MAX;
    const uint64_t x = bits(std::fabs(a)), y = bits(std::fabs(b));
    return x > y ? x - y : y - x;
}

struct Arguments {
    std::vector<double> trig = vm_cases::trig_arguments(40000);
    std::vector<double> acos = vm_cases::acos_arguments(40000);
    std::vector<double> y, x;
    Arguments() { vm_cases::atan2_arguments(40000, y, x); }
};

const Arguments& arguments()
{
    static const Arguments a;
    return a;
}

std::vector<VectorIsa> supported_units()
{
    std::vector<VectorIsa> units;
    for (int i = 0; i < kVectorIsaCount; ++i)
        if (vector_isa_supported(static_cast<VectorIsa>(i))) units.push_back(static_cast<VectorIsa>(i));
    return units;
}

TEST(VectorMath, IsBuiltWithTheMachineIndependentLibrary)
{
    // Without it every function is the C library's and none of the checks
    // below means anything: the build must find libsleef-dev.
    ASSERT_TRUE(vector_math_machine_independent());
    // Every x86-64 processor has SSE2.
    EXPECT_TRUE(vector_isa_supported(VectorIsa::sse2));
    EXPECT_TRUE(vector_isa_supported(vector_isa_active()));
}

TEST(VectorMath, UnitNamesParseToTheirUnit)
{
    for (int i = 0; i < kVectorIsaCount; ++i) {
        const VectorIsa isa = static_cast<VectorIsa>(i);
        VectorIsa parsed = VectorIsa::avx512;
        ASSERT_TRUE(parse_vector_isa(vector_isa_name(isa), parsed)) << vector_isa_name(isa);
        EXPECT_EQ(parsed, isa);
    }
    VectorIsa parsed = VectorIsa::baseline;
    EXPECT_TRUE(parse_vector_isa("avx2", parsed));
    EXPECT_EQ(parsed, VectorIsa::avx);
    for (const char* bad : {"", "AVX", "sse", "avx5120", "native"}) EXPECT_FALSE(parse_vector_isa(bad, parsed)) << bad;
}

// The one-lane results of every function over the shared arguments.
struct OneLane {
    std::vector<double> sin, cos, sincos_s, sincos_c, acos, atan2;
    OneLane()
    {
        const Arguments& a = arguments();
        for (double t : a.trig) {
            sin.push_back(vm_sin1(t));
            cos.push_back(vm_cos1(t));
            double s, c;
            vm_sincos1(t, s, c);
            sincos_s.push_back(s);
            sincos_c.push_back(c);
        }
        for (double c : a.acos) acos.push_back(vm_acos1(c));
        for (size_t i = 0; i < a.y.size(); ++i) atan2.push_back(vm_atan2_1(a.y[i], a.x[i]));
    }
};

const OneLane& one_lane()
{
    static const OneLane o;
    return o;
}

// Counts the places where `got` differs from `want` in its bits, NaNs
// included: every path gives the same quiet NaN.
size_t mismatches(const std::vector<double>& got, const std::vector<double>& want, size_t from = 0)
{
    size_t n = 0;
    for (size_t i = 0; i < got.size(); ++i) n += bits(got[i]) != bits(want[from + i]);
    return n;
}

TEST(VectorMath, EveryUnitGivesTheOneLaneBits)
{
    const Arguments& a = arguments();
    const OneLane& o = one_lane();
    for (VectorIsa isa : supported_units()) {
        SCOPED_TRACE(vector_isa_name(isa));
        const VectorMathKernels& k = vector_math_kernels(isa);
        std::vector<double> s(a.trig.size()), c(a.trig.size()), ss(a.trig.size()), sc(a.trig.size());
        k.sin(a.trig.data(), s.data(), a.trig.size());
        k.cos(a.trig.data(), c.data(), a.trig.size());
        k.sincos(a.trig.data(), ss.data(), sc.data(), a.trig.size());
        EXPECT_EQ(mismatches(s, o.sin), 0u);
        EXPECT_EQ(mismatches(c, o.cos), 0u);
        EXPECT_EQ(mismatches(ss, o.sincos_s), 0u);
        EXPECT_EQ(mismatches(sc, o.sincos_c), 0u);
        std::vector<double> r(a.acos.size());
        k.acos(a.acos.data(), r.data(), a.acos.size());
        EXPECT_EQ(mismatches(r, o.acos), 0u);
        std::vector<double> t(a.y.size());
        k.atan2(a.y.data(), a.x.data(), t.data(), a.y.size());
        EXPECT_EQ(mismatches(t, o.atan2), 0u);
    }
}

TEST(VectorMath, EveryLengthAndOffsetFillsExactlyItsOutputs)
{
    // Lengths around each vector width, starting at every offset within a
    // vector, so whole vectors, the padded tail and unaligned arrays all
    // run; the value past the end must stay as it was. In place too.
    const Arguments& a = arguments();
    const OneLane& o = one_lane();
    constexpr double kGuard = 12345.0;
    for (VectorIsa isa : supported_units()) {
        SCOPED_TRACE(vector_isa_name(isa));
        const VectorMathKernels& k = vector_math_kernels(isa);
        for (size_t from = 0; from < 9; ++from)
            for (size_t n = 0; n <= 19; ++n) {
                SCOPED_TRACE("offset " + std::to_string(from) + " length " + std::to_string(n));
                std::vector<double> s(n + 1, kGuard), c(n + 1, kGuard), r(n + 1, kGuard), t(n + 1, kGuard);
                k.sincos(a.trig.data() + from, s.data(), c.data(), n);
                k.acos(a.acos.data() + from, r.data(), n);
                k.atan2(a.y.data() + from, a.x.data() + from, t.data(), n);
                EXPECT_EQ(s[n], kGuard);
                EXPECT_EQ(c[n], kGuard);
                EXPECT_EQ(r[n], kGuard);
                EXPECT_EQ(t[n], kGuard);
                s.pop_back(), c.pop_back(), r.pop_back(), t.pop_back();
                EXPECT_EQ(mismatches(s, o.sincos_s, from), 0u);
                EXPECT_EQ(mismatches(c, o.sincos_c, from), 0u);
                EXPECT_EQ(mismatches(r, o.acos, from), 0u);
                EXPECT_EQ(mismatches(t, o.atan2, from), 0u);

                std::vector<double> in(a.trig.begin() + from, a.trig.begin() + from + n);
                k.sin(in.data(), in.data(), n);
                EXPECT_EQ(mismatches(in, o.sin, from), 0u);
                in.assign(a.trig.begin() + from, a.trig.begin() + from + n);
                k.cos(in.data(), in.data(), n);
                EXPECT_EQ(mismatches(in, o.cos, from), 0u);
            }
    }
}

// The one-lane results against the C library: special values exactly
// alike, everything else at most one unit in the last place apart, and the
// share that differs at all, printed for the record.
void expect_near_libc(const char* name, const std::vector<double>& got, const std::vector<double>& libc,
                      size_t special_count)
{
    size_t differ = 0, far = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const uint64_t d = ulps(got[i], libc[i]);
        differ += d != 0;
        if (d > 1 && far++ < 5) ADD_FAILURE() << name << " element " << i << ": " << got[i] << " vs " << libc[i];
        if (i < special_count && !std::isfinite(libc[i])) {
            EXPECT_TRUE(same(got[i], libc[i])) << name << " element " << i;
        }
    }
    EXPECT_EQ(far, 0u) << name;
    std::printf("%s: %zu of %zu differ from the C library by one ulp (%.4f %%)\n", name, differ, got.size(),
                100.0 * static_cast<double>(differ) / static_cast<double>(got.size()));
}

TEST(VectorMath, StaysWithinOneUlpOfTheCLibrary)
{
    const Arguments& a = arguments();
    const OneLane& o = one_lane();
    std::vector<double> s, c, r, t;
    for (double x : a.trig) {
        s.push_back(std::sin(x));
        c.push_back(std::cos(x));
    }
    for (double x : a.acos) r.push_back(std::acos(x));
    for (size_t i = 0; i < a.y.size(); ++i) t.push_back(std::atan2(a.y[i], a.x[i]));
    const size_t trig_special = a.trig.size() - 40000, acos_special = a.acos.size() - 40000;
    expect_near_libc("sin", o.sin, s, trig_special);
    expect_near_libc("cos", o.cos, c, trig_special);
    expect_near_libc("sincos (sine)", o.sincos_s, s, trig_special);
    expect_near_libc("sincos (cosine)", o.sincos_c, c, trig_special);
    expect_near_libc("acos", o.acos, r, acos_special);
    expect_near_libc("atan2", o.atan2, t, a.y.size() - 40000);
    // Where the exact result is a representable double the two agree to
    // the bit, signed zeros included.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(bits(o.sin[i]), bits(s[i])) << a.trig[i];
    EXPECT_EQ(bits(vm_acos1(1.0)), bits(0.0));
    EXPECT_EQ(bits(vm_cos1(0.0)), bits(1.0));
    for (size_t i = 0; i < 144; ++i) {  // the grid of special pairs
        const bool special = a.y[i] == 0.0 || std::isinf(a.y[i]) || std::isinf(a.x[i]) ||
                             std::isnan(a.y[i]) || std::isnan(a.x[i]);
        if (special) {
            EXPECT_TRUE(same(o.atan2[i], t[i])) << "atan2(" << a.y[i] << ", " << a.x[i] << ")";
        }
    }
}

// The one-value logarithm and exponential, for the Mercator formulas: near
// the C library over the whole range they are used on (each within its own
// ulp of the exact value, so at most two apart), and exact on the arguments
// so small that the result is the argument, where log(1 + x) would cancel.
TEST(VectorMath, LogOnePlusAndExpMinusOneAreNearTheCLibraryAndExactNearZero)
{
    size_t far = 0;
    for (double e = -300.0; e <= 2.8; e += 0.0137) {
        for (double sign : {1.0, -1.0}) {
            const double x = sign * std::pow(10.0, e);
            if (x > -1.0) {
                const uint64_t d = ulps(vm_log1p1(x), std::log1p(x));
                if (d > 2 && far++ < 5) ADD_FAILURE() << "log1p(" << x << "): " << vm_log1p1(x) << " vs " << std::log1p(x);
            }
            const uint64_t d = ulps(vm_expm1_1(x), std::expm1(x));
            if (std::isfinite(std::expm1(x)) && d > 2 && far++ < 5)
                ADD_FAILURE() << "expm1(" << x << "): " << vm_expm1_1(x) << " vs " << std::expm1(x);
        }
    }
    EXPECT_EQ(far, 0u);
    for (double x : {0.0, -0.0, 1e-20, -3e-18, 1e-300}) {
        EXPECT_EQ(bits(vm_log1p1(x)), bits(x)) << x;
        EXPECT_EQ(bits(vm_expm1_1(x)), bits(x)) << x;
    }
}

// Runs the dump helper in `mode` with the environment of this process less
// the variables that steer the choices, plus `extra`.
std::string run_dump(const char* mode, const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "OMNIREMAP_ISA=", 14) != 0 && std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0)
            env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = OMNIREMAP_VECTOR_MATH_DUMP;
    std::string arg = mode;
    char* argv[] = {exe.data(), arg.data(), nullptr};

    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execve(exe.c_str(), argv, envp.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mode;
    return out;
}

// What glibc 2.36 takes to hide its AVX, AVX2 and FMA code paths from its
// own selection (the older names with "_Usable" are silently ignored).
const char kHideLibcPaths[] = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX,-AVX512F";

TEST(VectorMath, AnotherProcessGivesTheSameBytesUnderEveryCapAndLibcPath)
{
    const std::string plain = run_dump("vm", {});
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain.size() % 2, 0u);
    // Its array results and its one-lane results are the same bytes.
    EXPECT_TRUE(plain.compare(0, plain.size() / 2, plain, plain.size() / 2, plain.size() / 2) == 0);

    EXPECT_EQ(run_dump("isa", {}), std::string(vector_isa_name(vector_isa_active())) + "\n");
    for (VectorIsa isa : supported_units()) {
        const std::string cap = std::string("OMNIREMAP_ISA=") + vector_isa_name(isa);
        SCOPED_TRACE(cap);
        // The cap takes effect...
        EXPECT_EQ(run_dump("isa", {cap}), std::string(vector_isa_name(isa)) + "\n");
        // ...and changes no bit, nor does it with the C library's paths hidden.
        EXPECT_TRUE(run_dump("vm", {cap}) == plain);
        EXPECT_TRUE(run_dump("vm", {cap, kHideLibcPaths}) == plain);
    }
    // An unknown name caps nothing.
    EXPECT_EQ(run_dump("isa", {"OMNIREMAP_ISA=fastest"}), run_dump("isa", {}));

    // The tunable does reach the C library: on a processor with AVX2 and FMA
    // its results change, which is the machine dependence avoided here.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        const std::string libc = run_dump("libc", {});
        const std::string hidden = run_dump("libc", {kHideLibcPaths});
        ASSERT_EQ(libc.size(), hidden.size());
        EXPECT_FALSE(libc == hidden) << "GLIBC_TUNABLES had no effect on the C library";
    }
}

// The one-value base-2 logarithm (a footprint's level) gives the same bits
// under every cap and with the C library's own paths hidden, where the C
// library's log2 does not.
TEST(VectorMath, OneValueLogarithmIsTheSameBytesWithTheLibcPathsHidden)
{
    const std::string plain = run_dump("one", {});
    ASSERT_EQ(plain.size(), (size_t{1} << 20) * sizeof(double));
    for (VectorIsa isa : supported_units()) {
        const std::string cap = std::string("OMNIREMAP_ISA=") + vector_isa_name(isa);
        SCOPED_TRACE(cap);
        EXPECT_TRUE(run_dump("one", {cap}) == plain);
        EXPECT_TRUE(run_dump("one", {cap, kHideLibcPaths}) == plain);
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        const std::string libc = run_dump("libc-one", {});
        EXPECT_FALSE(libc == run_dump("libc-one", {kHideLibcPaths})) << "the C library's log2 no longer differs";
    }
}

}  // namespace
