#include "prefilter.h"

#include <algorithm>
#include <cmath>

#include "../resample/workers.h"

namespace omniremap {

namespace {

// The lobe with what each evaluation would otherwise recompute.
struct PreparedLobe {
    LobeKind kind;
    double a2;
    double exponent;
    explicit PreparedLobe(const Lobe& lobe)
        : kind(lobe.kind), a2(lobe.roughness * lobe.roughness * lobe.roughness * lobe.roughness),
          exponent(lobe.exponent)
    {
    }
    double operator()(double c) const
    {
        if (c <= 0.0) return 0.0;
        if (kind == LobeKind::ggx) {
            const double q = 0.5 * (1.0 + c) * (a2 - 1.0) + 1.0;
            return a2 / (q * q) * c;
        }
        return kind == LobeKind::lambert ? c : std::pow(c, exponent);
    }
};

constexpr double kPi = 3.14159265358979323846;
// Each ring reaches this many of its level's texels from the centre.
constexpr double kRingTexels = 6.0;
// The finest level read has at least this many texels across the lobe's
// half-weight angle.
constexpr double kTexelsPerHalfAngle = 2.5;

const double kFaceFrames[6][3][3] = {
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
};

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The angle from the centre at which the lobe falls to half its peak.
double half_weight_angle(const Lobe& lobe)
{
    const double peak = lobe_weight(lobe, 1.0);
    double lo = 0.0, hi = kPi / 2;
    for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        (lobe_weight(lobe, std::cos(mid)) > 0.5 * peak ? lo : hi) = mid;
    }
    return lo;
}

struct Box {
    int i0, i1, j0, j1;  // inclusive; empty when i0 > i1
};

// The texels of face f (n x n) that may lie within `angle` of direction d.
Box cone_box(const double d[3], double angle, int f, int n)
{
    const Box whole{0, n - 1, 0, n - 1};
    if (angle > 1.0) return whole;
    const double(*frame)[3] = kFaceFrames[f];
    // Two unit vectors across d.
    double u[3], v[3];
    const double helper[3] = {std::fabs(d[0]) < 0.9 ? 1.0 : 0.0, std::fabs(d[0]) < 0.9 ? 0.0 : 1.0, 0.0};
    u[0] = d[1] * helper[2] - d[2] * helper[1];
    u[1] = d[2] * helper[0] - d[0] * helper[2];
    u[2] = d[0] * helper[1] - d[1] * helper[0];
    const double lu = std::sqrt(dot(u, u));
    for (double& x : u) x /= lu;
    v[0] = d[1] * u[2] - d[2] * u[1];
    v[1] = d[2] * u[0] - d[0] * u[2];
    v[2] = d[0] * u[1] - d[1] * u[0];
    double s0 = 1e30, s1 = -1e30, t0 = 1e30, t1 = -1e30;
    constexpr int kPoints = 32;
    struct Circle {
        double cos_psi[kPoints], sin_psi[kPoints];
        Circle()
        {
            for (int k = 0; k < kPoints; ++k) {
                cos_psi[k] = std::cos(2.0 * kPi * k / kPoints);
                sin_psi[k] = std::sin(2.0 * kPi * k / kPoints);
            }
        }
    };
    static const Circle circle;
    // The whole cap lies behind the face's plane: nothing to read.
    if (dot(d, frame[0]) < -std::sin(angle)) return {1, 0, 1, 0};
    const double c = std::cos(angle), s = std::sin(angle);
    double pa[kPoints], ps[kPoints], pt[kPoints];
    int in_front = 0;
    for (int k = 0; k < kPoints; ++k) {
        double p[3];
        for (int q = 0; q < 3; ++q) p[q] = c * d[q] + s * (circle.cos_psi[k] * u[q] + circle.sin_psi[k] * v[q]);
        pa[k] = dot(p, frame[0]);
        ps[k] = dot(p, frame[1]);
        pt[k] = dot(p, frame[2]);
        if (pa[k] <= 0.0) continue;
        ++in_front;
        s0 = std::min(s0, ps[k] / pa[k]);
        s1 = std::max(s1, ps[k] / pa[k]);
        t0 = std::min(t0, pt[k] / pa[k]);
        t1 = std::max(t1, pt[k] / pa[k]);
    }
    if (in_front == 0) return {1, 0, 1, 0};
    if (dot(d, frame[0]) > 0.0) {
        const double a = dot(d, frame[0]);
        s0 = std::min(s0, dot(d, frame[1]) / a);
        s1 = std::max(s1, dot(d, frame[1]) / a);
        t0 = std::min(t0, dot(d, frame[2]) / a);
        t1 = std::max(t1, dot(d, frame[2]) / a);
    }
    // Where the outline crosses the face's plane the cap's picture on the
    // plane runs off to infinity, towards the side the crossing points lie
    // on: the box reaches the face's edge there.
    for (int k = 0; k < kPoints; ++k) {
        const int next = (k + 1) % kPoints;
        if ((pa[k] > 0.0) == (pa[next] > 0.0)) continue;
        for (int e : {k, next}) {
            if (ps[e] > 0.0) s1 = 1e30;
            if (ps[e] < 0.0) s0 = -1e30;
            if (pt[e] > 0.0) t1 = 1e30;
            if (pt[e] < 0.0) t0 = -1e30;
        }
    }
    s0 = std::max(s0, -2.0);
    t0 = std::max(t0, -2.0);
    s1 = std::min(s1, 2.0);
    t1 = std::min(t1, 2.0);
    // The sampled outline cuts inside the true one between points.
    const double pad = 0.02 * std::max(s1 - s0, t1 - t0) + 2.0 / n;
    auto index = [n](double x) { return static_cast<int>(std::floor((x + 1.0) * 0.5 * n)); };
    Box box{index(s0 - pad), index(s1 + pad), index(t0 - pad), index(t1 + pad)};
    box.i0 = std::max(box.i0, 0);
    box.j0 = std::max(box.j0, 0);
    box.i1 = std::min(box.i1, n - 1);
    box.j1 = std::min(box.j1, n - 1);
    return box;
}

// Adds the texels of `level` that belong to this ring: those farther from
// d than the ring's inner edge (cosine at most `inner`) whose parent on the
// next level is still within its outer edge (cosine above `outer`), so that
// every texel of level 0 is counted once, in the ring of the one ancestor
// that is far enough out and not yet too far. `parent` is nullptr for the
// last ring, which takes everything beyond its inner edge.
void add_ring(const CubeLevel& level, const CubeLevel* parent, const PreparedLobe& lobe, const double d[3],
              double box_angle, double outer, double inner, double sum[4])
{
    const int n = level.size;
    // Level 0's light comes from its texels' centres.
    const bool same_light = level.light_directions.data() == level.directions.data() || level.size == 0 ||
                            level.light_is_centre;
    for (int f = 0; f < 6; ++f) {
        const Box box = cone_box(d, box_angle, f, n);
        for (int j = box.j0; j <= box.j1; ++j)
            for (int i = box.i0; i <= box.i1; ++i) {
                const size_t t = (size_t(f) * n + j) * n + i;
                const float* p = &level.directions[3 * t];
                const double c = d[0] * p[0] + d[1] * p[1] + d[2] * p[2];
                if (!(c <= inner)) continue;
                if (parent != nullptr) {
                    const int m = parent->size;
                    const float* q = &parent->directions[3 * ((size_t(f) * m + j / 2) * m + i / 2)];
                    if (!(d[0] * q[0] + d[1] * q[1] + d[2] * q[2] > outer)) continue;
                }
                // The lobe's own integral from the texel's centre, its light
                // from where the light is.
                const double w = lobe(c) * level.solid_angles[t];
                double w_light = w;
                if (!same_light) {
                    const float* q = &level.light_directions[3 * t];
                    w_light = lobe(d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * level.solid_angles[t];
                }
                const float* colour = &level.colours[3 * t];
                sum[0] += w_light * colour[0];
                sum[1] += w_light * colour[1];
                sum[2] += w_light * colour[2];
                sum[3] += w;
            }
    }
}

std::vector<Image> blank_cube(int size)
{
    std::vector<Image> faces(6);
    for (Image& face : faces) {
        face.width = face.height = size;
        face.channels = 4;
        face.pixels.assign(size_t(size) * size * 4, 1.0f);
    }
    return faces;
}

template <typename Texel>
std::vector<Image> fill_cube(int size, int threads, const Texel& texel)
{
    std::vector<Image> faces = blank_cube(size);
    for_each_index(int64_t(6) * size, threads, [&](int64_t row) {
        const int f = static_cast<int>(row / size), j = static_cast<int>(row % size);
        for (int i = 0; i < size; ++i) {
            double d[3];
            texel_direction(size, f, i, j, d);
            double sum[4] = {0, 0, 0, 0};
            texel(d, sum);
            float* out = &faces[f].pixels[(size_t(j) * size + i) * 4];
            for (int k = 0; k < 3; ++k) out[k] = sum[3] > 0.0 ? static_cast<float>(sum[k] / sum[3]) : 0.0f;
        }
    });
    return faces;
}

}  // namespace

double lobe_weight(const Lobe& lobe, double c) { return PreparedLobe(lobe)(c); }

double level_roughness(int level, int levels) { return levels > 1 ? double(level) / (levels - 1) : 0.0; }

std::vector<Image> prefilter_cube(const std::vector<CubeLevel>& chain, const Lobe& lobe, int size, int threads)
{
    const double half = half_weight_angle(lobe);
    // The coarsest level whose texels (2 / n radians across at a face's
    // centre) still resolve the lobe.
    size_t first = 0;
    while (first + 1 < chain.size() && 2.0 / chain[first + 1].size <= half / kTexelsPerHalfAngle) ++first;
    const PreparedLobe prepared(lobe);
    return fill_cube(size, threads, [&](const double d[3], double sum[4]) {
        // Ring l reads level first + l between its inner and outer angles;
        // the first reaches the centre, the last the whole sphere.
        double inner = 2.0;
        for (size_t l = first; l < chain.size(); ++l) {
            const double angle = kRingTexels * 2.0 / chain[l].size;
            const bool last = l + 1 == chain.size() || angle >= kPi / 2 + 0.1;
            const double outer = std::cos(angle);
            // A texel whose parent lies within the outer angle lies within
            // it and the parent's half-diagonal.
            const double box_angle = last ? kPi : angle + 1.5 * 2.0 / chain[l].size;
            add_ring(chain[l], last ? nullptr : &chain[l + 1], prepared, d, box_angle, outer, inner, sum);
            if (last) break;
            inner = outer;
        }
    });
}

std::vector<Image> prefilter_brute_force(const CubeLevel& source, const Lobe& lobe, int size, int threads)
{
    const PreparedLobe prepared(lobe);
    return fill_cube(size, threads, [&](const double d[3], double sum[4]) {
        add_ring(source, nullptr, prepared, d, kPi, -2.0, 2.0, sum);
    });
}

}  // namespace omniremap
