// How the engine's batch loop would use the array functions of
// base/vector_math.h, and what it gains: the middle of transform_row
// (angles -> direction -> rotation -> turned angles) for one batch of 128
// pixels x 4 sub-samples, in four forms:
//   libc batch   the loop as it is now, the C library per value
//   vector batch the same steps on arrays (structure of arrays), the
//                trigonometry through vm_sincos, vm_acos and vm_atan2
//   one-lane     what the plain reference loop becomes: the same steps one
//                sample at a time through vm_sincos1, vm_acos1, vm_atan2_1
//   libc plain   the reference loop as it is now
// The vector batch and the one-lane forms must give the same bits, which
// the sketch checks. The angles come from the cube forward projection of a
// 1024 face; the lookups are left out, as they are the same in every form.
//   vector_kernel_sketch [rows]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "constants.h"
#include "projections/cube.h"
#include "resample/transform.h"
#include "base/vector_math.h"

namespace {

using namespace omniremap;
constexpr int kBatch = 4 * 128;

struct Turn {
    double R[3][3];
    bool mirror;
};

// The loop of transform_row as it is now: arrays of structures, one C
// library call per value.
void libc_batch(const Turn& t, Angles* a, int n)
{
    double d[kBatch][3], e[kBatch][3];
    for (int i = 0; i < n; ++i) {
        const double st = std::sin(a[i].theta);
        d[i][0] = st * std::cos(a[i].phi);
        d[i][1] = std::cos(a[i].theta);
        d[i][2] = st * std::sin(a[i].phi);
    }
    for (int i = 0; i < n; ++i) {
        e[i][0] = t.R[0][0] * d[i][0] + t.R[0][1] * d[i][1] + t.R[0][2] * d[i][2];
        double e1 = t.R[1][0] * d[i][0] + t.R[1][1] * d[i][1] + t.R[1][2] * d[i][2];
        e[i][2] = t.R[2][0] * d[i][0] + t.R[2][1] * d[i][1] + t.R[2][2] * d[i][2];
        if (e1 > 1.0) e1 = 1.0;
        if (e1 < -1.0) e1 = -1.0;
        e[i][1] = e1;
    }
    for (int i = 0; i < n; ++i) a[i].theta = std::acos(e[i][1]);
    for (int i = 0; i < n; ++i) {
        double phi = std::atan2(e[i][2], e[i][0]);
        if (phi < 0.0) phi += kTwoPi;
        if (t.mirror) {
            phi = kHalfPi - phi;
            if (phi < 0.0) phi += kTwoPi;
        }
        a[i].phi = phi;
    }
}

// The same steps with the batch in separate arrays per quantity, so each
// trigonometric step is one call over the whole batch. theta and phi are
// read and then overwritten with the turned angles.
void vector_batch(const Turn& t, double* theta, double* phi, int n)
{
    alignas(64) double st[kBatch], ct[kBatch], sp[kBatch], cp[kBatch];
    alignas(64) double e0[kBatch], e1[kBatch], e2[kBatch];
    const size_t m = static_cast<size_t>(n);
    vm_sincos(theta, st, ct, m);
    vm_sincos(phi, sp, cp, m);
    for (int i = 0; i < n; ++i) {
        const double d0 = st[i] * cp[i], d1 = ct[i], d2 = st[i] * sp[i];
        e0[i] = t.R[0][0] * d0 + t.R[0][1] * d1 + t.R[0][2] * d2;
        double y = t.R[1][0] * d0 + t.R[1][1] * d1 + t.R[1][2] * d2;
        e2[i] = t.R[2][0] * d0 + t.R[2][1] * d1 + t.R[2][2] * d2;
        if (y > 1.0) y = 1.0;
        if (y < -1.0) y = -1.0;
        e1[i] = y;
    }
    vm_acos(e1, theta, m);
    vm_atan2(e2, e0, phi, m);
    for (int i = 0; i < n; ++i) {
        double p = phi[i];
        if (p < 0.0) p += kTwoPi;
        if (t.mirror) {
            p = kHalfPi - p;
            if (p < 0.0) p += kTwoPi;
        }
        phi[i] = p;
    }
}

// One sample as the reference loop would compute it: the same operations
// in the same order, one value at a time.
template <bool Vm>
Angles one_sample(const Turn& t, Angles a)
{
    double st, ct, sp, cp;
    if constexpr (Vm) {
        vm_sincos1(a.theta, st, ct);
        vm_sincos1(a.phi, sp, cp);
    } else {
        st = std::sin(a.theta), ct = std::cos(a.theta), sp = std::sin(a.phi), cp = std::cos(a.phi);
    }
    const double d0 = st * cp, d1 = ct, d2 = st * sp;
    const double e0 = t.R[0][0] * d0 + t.R[0][1] * d1 + t.R[0][2] * d2;
    double e1 = t.R[1][0] * d0 + t.R[1][1] * d1 + t.R[1][2] * d2;
    const double e2 = t.R[2][0] * d0 + t.R[2][1] * d1 + t.R[2][2] * d2;
    if (e1 > 1.0) e1 = 1.0;
    if (e1 < -1.0) e1 = -1.0;
    Angles out;
    out.theta = Vm ? vm_acos1(e1) : std::acos(e1);
    double phi = Vm ? vm_atan2_1(e2, e0) : std::atan2(e2, e0);
    if (phi < 0.0) phi += kTwoPi;
    if (t.mirror) {
        phi = kHalfPi - phi;
        if (phi < 0.0) phi += kTwoPi;
    }
    out.phi = phi;
    return out;
}

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = 1024;
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1024;
    // The sub-sample angles of `rows` rows of face 0, one batch of 128
    // pixels per row.
    std::vector<Angles> input(static_cast<size_t>(rows) * kBatch);
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < 128; ++i)
            for (int jj = 0; jj < 2; ++jj)
                for (int kk = 0; kk < 2; ++kk)
                    input[static_cast<size_t>(r) * kBatch + 4 * i + 2 * jj + kk] = cube_to_sphere(
                        n, 0, (i * 8 % n) + 0.25 * (2 * kk + 1), (r % n) + 0.25 * (2 * jj + 1));
    const Rotation rot = make_rotation(0.3, 1.1, -0.7);
    Turn turn;
    std::memcpy(turn.R, rot.m, sizeof turn.R);
    turn.mirror = false;

    const size_t total = input.size();
    std::vector<Angles> out_libc(input), out_plain(total), out_one(total);
    std::vector<double> theta(total), phi(total);
    for (size_t i = 0; i < total; ++i) theta[i] = input[i].theta, phi[i] = input[i].phi;

    double best[4] = {1e30, 1e30, 1e30, 1e30};
    for (int k = 0; k < 5; ++k) {
        out_libc = input;
        auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rows; ++r) libc_batch(turn, out_libc.data() + static_cast<size_t>(r) * kBatch, kBatch);
        best[0] = std::min(best[0], seconds(t0));

        for (size_t i = 0; i < total; ++i) theta[i] = input[i].theta, phi[i] = input[i].phi;
        t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rows; ++r)
            vector_batch(turn, theta.data() + static_cast<size_t>(r) * kBatch,
                         phi.data() + static_cast<size_t>(r) * kBatch, kBatch);
        best[1] = std::min(best[1], seconds(t0));

        t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < total; ++i) out_one[i] = one_sample<true>(turn, input[i]);
        best[2] = std::min(best[2], seconds(t0));

        t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < total; ++i) out_plain[i] = one_sample<false>(turn, input[i]);
        best[3] = std::min(best[3], seconds(t0));
    }
    size_t differ = 0, libc_differ = 0;
    for (size_t i = 0; i < total; ++i) {
        differ += std::memcmp(&theta[i], &out_one[i].theta, 8) != 0 || std::memcmp(&phi[i], &out_one[i].phi, 8) != 0;
        libc_differ += std::memcmp(&out_libc[i], &out_plain[i], sizeof(Angles)) != 0;
    }
    const char* names[4] = {"libc batch", "vector batch", "one-lane", "libc plain"};
    std::printf("%zu samples, active unit %s\n", total, vector_isa_name(vector_isa_active()));
    for (int k = 0; k < 4; ++k) std::printf("%-13s %7.2f ns per sample\n", names[k], 1e9 * best[k] / static_cast<double>(total));
    std::printf("vector batch vs one-lane: %zu samples differ; libc batch vs libc plain: %zu differ\n", differ,
                libc_differ);
    return differ == 0 && libc_differ == 0 ? 0 : 1;
}
