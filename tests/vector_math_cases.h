// Arguments for the vector math checks, shared by the tests and the dump
// helper they run under different environments: the edge values of each
// function followed by a fixed pseudo-random spread, the same on every run.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vm_cases {

// xorshift64*, so the spread does not depend on the standard library.
struct Random {
    uint64_t s = 0x9e3779b97f4a7c15ULL;
    uint64_t next()
    {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 0x2545f4914f6cdd1dULL;
    }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1p-53; }
    // Any magnitude from 2^-60 to 2^60, either sign.
    double wide()
    {
        const double m = uniform(1.0, 2.0);
        const int e = static_cast<int>(next() % 121) - 60;
        return (next() & 1 ? -1.0 : 1.0) * std::ldexp(m, e);
    }
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

// Sines and cosines: zeros, tiny and huge values, infinities, NaN, and the
// multiples of pi/2 (and the doubles next to them), where the results pass
// through zero and one.
inline std::vector<double> trig_arguments(size_t random_count)
{
    std::vector<double> v = {0.0, -0.0, 1e-300, -1e-300, 4.9e-324, -4.9e-324, 1e-8, -1e-8, 1.0, -1.0,
                             1e15, -1e15, 1e22, 1e300, -1e300, 1.7976931348623157e308, kInf, -kInf, kNaN};
    for (int k = -64; k <= 64; ++k) {
        const double m = k * (kPi / 2);
        v.push_back(m);
        v.push_back(std::nextafter(m, kInf));
        v.push_back(std::nextafter(m, -kInf));
    }
    Random r;
    for (size_t i = 0; i < random_count; ++i) v.push_back(i % 4 == 3 ? r.wide() : r.uniform(-8.0, 8.0));
    return v;
}

// Arc cosines: the ends of the domain and the doubles just inside and
// outside them, zeros, values just past the domain, infinities and NaN.
inline std::vector<double> acos_arguments(size_t random_count)
{
    std::vector<double> v = {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 1e-300, -1e-300, 1.0000000000000002,
                             -1.0000000000000002, 2.0, -2.0, kInf, -kInf, kNaN};
    double in = 1.0;
    for (int k = 0; k < 16; ++k) {
        in = std::nextafter(in, 0.0);
        v.push_back(in);
        v.push_back(-in);
    }
    for (int k = 1; k <= 52; ++k) {  // 1 - 2^-k, approaching the end of the domain
        v.push_back(1.0 - std::ldexp(1.0, -k));
        v.push_back(-1.0 + std::ldexp(1.0, -k));
    }
    Random r;
    for (size_t i = 0; i < random_count; ++i) {
        const double u = r.uniform(-1.0, 1.0);
        v.push_back(i % 4 == 3 ? std::copysign(1.0 - std::ldexp(std::fabs(u), -20), u) : u);
    }
    return v;
}

// Arc tangents of (y, x): every combination of signed zeros, infinities,
// NaN and finite values at the quadrant boundaries, then random pairs of
// the spread above.
inline void atan2_arguments(size_t random_count, std::vector<double>& y, std::vector<double>& x)
{
    const double special[] = {0.0, -0.0, 1.0, -1.0, 1e-300, -1e-300, 1e300, -1e300, 4.9e-324, kInf, -kInf, kNaN};
    for (double a : special)
        for (double b : special) {
            y.push_back(a);
            x.push_back(b);
        }
    Random r;
    for (size_t i = 0; i < random_count; ++i) {
        const int kind = static_cast<int>(i % 4);
        const double a = kind == 3 ? r.wide() : r.uniform(-1.0, 1.0);
        const double b = kind == 3 ? r.wide() : r.uniform(-1.0, 1.0);
        // One pair in four sits on a diagonal or next to an axis.
        if (kind == 2) {
            y.push_back(a);
            x.push_back(i % 8 == 2 ? std::fabs(a) * (b < 0 ? -1.0 : 1.0) : a * 1e-17);
        } else {
            y.push_back(a);
            x.push_back(b);
        }
    }
}

}  // namespace vm_cases
