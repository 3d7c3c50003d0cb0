#include "disc.h"

#include <cmath>

#include "../constants.h"

#include "../base/vector_math.h"

namespace omniremap {

namespace {

// The disc point (a, b) with a^2 + b^2 <= 1 is picture position
// ((W * 0.5) * (a + 1), (H * 0.5) * (b + 1)); outside the disc is black.
// A direction on the rim belongs to the disc: the radius of the rim can
// round to just above 1, so the test allows a hair's breadth beyond it.
constexpr double kRimTolerance = 1e-12;

FacePos disc_position(int width, int height, double a, double b, const std::optional<Disc>& disc)
{
    FacePos pos;
    if (a * a + b * b > 1.0 + kRimTolerance) {
        pos.face = -1;
        return pos;
    }
    if (disc) {
        // Past the picture's edge the sampler repeats the border, as it does
        // within half a pixel of it.
        pos.u = disc->x + disc->radius * a;
        pos.v = disc->y + disc->radius * b;
        return pos;
    }
    pos.u = (width * 0.5) * (a + 1.0);
    pos.v = (height * 0.5) * (b + 1.0);
    return pos;
}

}  // namespace

FacePos sphere_to_mirror_ball(int width, int height, double theta, double phi, const std::optional<Disc>& disc)
{
    const double r = std::sin(theta * 0.5);
    return disc_position(width, height, std::cos(phi) * r, std::sin(phi) * r, disc);
}

FacePos sphere_to_mirror_ball_closeup(int width, int height, double theta, double phi,
                                      const std::optional<Disc>& disc)
{
    const double root2 = std::sqrt(2.0);
    const double s = std::sin(theta * 0.5);
    return disc_position(width, height, (std::cos(phi) * root2) * s, (std::sin(phi) * root2) * s, disc);
}

FacePos sphere_to_light_probe(int width, int height, double theta, double phi, const std::optional<Disc>& disc)
{
    return disc_position(width, height, (std::cos(phi) * theta) * kInvPi,
                         (std::sin(phi) * theta) * kInvPi, disc);
}

FacePos sphere_to_mirror_ball(int width, int height, double theta, double phi)
{
    return sphere_to_mirror_ball(width, height, theta, phi, std::nullopt);
}

FacePos sphere_to_mirror_ball_closeup(int width, int height, double theta, double phi)
{
    return sphere_to_mirror_ball_closeup(width, height, theta, phi, std::nullopt);
}

FacePos sphere_to_light_probe(int width, int height, double theta, double phi)
{
    return sphere_to_light_probe(width, height, theta, phi, std::nullopt);
}

namespace {

// 1 + y of a unit direction, formed without cancellation towards -y.
double one_plus_y(const Vector3& d, double s2) { return d.y >= 0.0 ? 1.0 + d.y : s2 / (1.0 - d.y); }

// The mirror ball (rim 1.0 for a direction straight behind) and the
// close-up (2.0, outside its disc), whose disc point is sqrt 2 times the
// ball's.
template <bool Closeup>
inline FacePos ball_position(int width, int height, const std::optional<Disc>& disc, const Vector3& d)
{
    const double s2 = d.x * d.x + d.z * d.z;
    const double w = one_plus_y(d, s2);
    if (!(w > 0.0)) return disc_position(width, height, Closeup ? 2.0 : 1.0, 0.0, disc);
    const double k = 1.0 / std::sqrt(Closeup ? w : 2.0 * w);
    return disc_position(width, height, d.x * k, d.z * k, disc);
}

template <bool Closeup>
void ball_batch(const ProjectionParams& p, const double* x, const double* y, const double* z, int* face, double* u,
                double* v, int n)
{
    for (int i = 0; i < n; ++i) {
        const FacePos pos = ball_position<Closeup>(p.width, p.height, p.disc, {x[i], y[i], z[i]});
        face[i] = pos.face;
        u[i] = pos.u;
        v[i] = pos.v;
    }
}

}  // namespace

FacePos mirror_ball_inverse(const ProjectionParams& p, const Vector3& d)
{
    return ball_position<false>(p.width, p.height, p.disc, d);
}

FacePos mirror_ball_closeup_inverse(const ProjectionParams& p, const Vector3& d)
{
    return ball_position<true>(p.width, p.height, p.disc, d);
}

void mirror_ball_inverse_batch(const ProjectionParams& p, const double* x, const double* y, const double* z,
                               int* face, double* u, double* v, int n)
{
    ball_batch<false>(p, x, y, z, face, u, v, n);
}

void mirror_ball_closeup_inverse_batch(const ProjectionParams& p, const double* x, const double* y,
                                       const double* z, int* face, double* u, double* v, int n)
{
    ball_batch<true>(p, x, y, z, face, u, v, n);
}

void light_probe_inverse_batch(const ProjectionParams& p, const double* x, const double* y, const double* z,
                               int* face, double* u, double* v, int n)
{
    const std::optional<Disc>& placement = p.disc;
    constexpr int kChunk = 256;
    double s[kChunk], a[kChunk];
    for (int i0 = 0; i0 < n; i0 += kChunk) {
        const int m = n - i0 < kChunk ? n - i0 : kChunk;
        for (int i = 0; i < m; ++i) s[i] = std::sqrt(x[i0 + i] * x[i0 + i] + z[i0 + i] * z[i0 + i]);
        vm_atan2(s, y + i0, a, static_cast<size_t>(m));
        for (int i = 0; i < m; ++i) {
            const int at = i0 + i;
            FacePos pos;
            if (!(s[i] > 0.0)) {
                pos = disc_position(p.width, p.height, y[at] >= 0.0 ? 0.0 : 1.0, 0.0, placement);
            } else {
                const double k = a[i] * kInvPi / s[i];
                pos = disc_position(p.width, p.height, x[at] * k, z[at] * k, placement);
            }
            face[at] = pos.face;
            u[at] = pos.u;
            v[at] = pos.v;
        }
    }
}

FacePos light_probe_inverse(const ProjectionParams& p, const Vector3& d)
{
    const double s = std::sqrt(d.x * d.x + d.z * d.z);
    if (!(s > 0.0))
        return disc_position(p.width, p.height, d.y >= 0.0 ? 0.0 : 1.0, 0.0, p.disc);
    const double k = vm_atan2_1(s, d.y) * kInvPi / s;
    return disc_position(p.width, p.height, d.x * k, d.z * k, p.disc);
}

}  // namespace omniremap
