#include "camera.h"

#include <algorithm>
#include <cmath>

#include "../constants.h"
#include "../base/vector_math.h"

namespace omniremap {

namespace {

// The tangent from the deterministic sine and cosine (every angle here is
// below a right angle).
double tangent(double x) { return vm_sin1(x) / vm_cos1(x); }

// The Mercator ordinate of a latitude whose tangent is t: asinh(t), as
// log1p(|t| + t^2 / (1 + hypot(1, t))) so nothing cancels near the
// equator, with the sign put back (odd, so both halves have the same bits).
double mercator_ordinate(double t)
{
    const double a = std::fabs(t);
    return std::copysign(vm_log1p1(a + a * a / (1.0 + std::sqrt(1.0 + a * a))), t);
}

// The inverse: the tangent of the latitude at ordinate y, sinh(y), as
// e (e + 2) / (2 (e + 1)) with e = expm1(|y|), exact near 0.
double mercator_tangent(double y)
{
    const double e = vm_expm1_1(std::fabs(y));
    return std::copysign(e * (e + 2.0) / (2.0 * (e + 1.0)), y);
}

// A direction on the edge of a picture's cone (the rim of a lens, the limit
// of Mercator) belongs to it: rounding may carry it a hair beyond.
constexpr double kEdgeTolerance = 1e-12;

// The lens's own frame has its axis along +z; (a, b) is the point of its
// unit disc, b up. False outside the disc.
bool lens_to_direction(Lens lens, double rim, double a, double b, Vector3& d)
{
    const double rho2 = a * a + b * b;
    if (rho2 > 1.0 + kEdgeTolerance) return false;
    const double rho = std::sqrt(rho2);
    // k is sin(theta) / rho, each lens's closed form that needs no
    // division by a vanishing rho.
    double k = 0.0;
    double cos_theta = 1.0;
    switch (lens) {
    case Lens::equidistant: {
        const double half = rim;
        const double theta = rho * half;
        cos_theta = vm_cos1(theta);
        k = rho > 1e-8 ? vm_sin1(theta) / rho : half;
        break;
    }
    case Lens::equisolid: {
        const double sq = rim;
        const double s = std::min(rho * sq, 1.0);  // sin(theta / 2)
        cos_theta = 1.0 - 2.0 * s * s;
        k = 2.0 * sq * std::sqrt((1.0 - s) * (1.0 + s));
        break;
    }
    case Lens::stereographic: {
        const double tq = rim;
        const double t = rho * tq;  // tan(theta / 2)
        const double q = 1.0 + t * t;
        cos_theta = (1.0 - t * t) / q;
        k = 2.0 * tq / q;
        break;
    }
    case Lens::orthographic: {
        const double sh = rim;
        const double st = std::min(rho * sh, 1.0);  // sin(theta), theta at most 90 degrees
        cos_theta = std::sqrt((1.0 - st) * (1.0 + st));
        k = sh;
        break;
    }
    }
    d = {k * a, k * b, cos_theta};
    return true;
}

// The disc radius of a direction theta from the lens's axis.
[[gnu::always_inline]] inline double lens_radius(Lens lens, double rim, double theta, double h)
{
    switch (lens) {
    case Lens::equidistant: return theta / rim;
    case Lens::equisolid: return vm_sin1(0.5 * theta) / rim;
    case Lens::stereographic: return tangent(0.5 * theta) / rim;
    case Lens::orthographic: return h / rim;
    }
    return 0.0;
}

// The disc point of a direction (x, y, .) at radius rho, h = hypot(x, y).
[[gnu::always_inline]] inline void disc_point(double rho, double x, double y, double h, double& a, double& b)
{
    if (h > 0.0) {
        a = rho * (x / h);
        b = rho * (y / h);
    } else {
        // On the axis, or at the antipode of a 360-degree lens, whose whole
        // rim shows it: one point of the rim stands for it.
        a = rho;
        b = 0.0;
    }
}

// The back lens of a dual fisheye looks along -z, its right to the view's
// left: a half turn about the up axis, its own inverse.
Vector3 half_turn(const Vector3& d) { return {-d.x, d.y, -d.z}; }

bool disc_to_direction(const CameraParams& p, int lens, double u, double v, Vector3& d)
{
    const LensDisc& disc = p.disc[lens];
    if (!(disc.radius > 0.0)) return false;
    const double a = (u - disc.cx) / disc.radius;
    const double b = (disc.cy - v) / disc.radius;
    if (!lens_to_direction(p.lens, p.rim[lens], a, b, d)) return false;
    if (lens == 1) d = half_turn(d);
    return true;
}

// Lens `lens`'s picture position of a direction theta from its axis, whose
// components across the lens are (x, y) with h = hypot(x, y); false
// beyond its rim (half its field of view `half`).
[[gnu::always_inline]] inline bool direction_to_disc(const CameraParams& p, int lens, double half, double theta, double x, double y, double h,
                       FacePos& pos)
{
    if (theta > half * (1.0 + kEdgeTolerance)) return false;
    double a = 0.0, b = 0.0;
    disc_point(lens_radius(p.lens, p.rim[lens], theta, h), x, y, h, a, b);
    const LensDisc& disc = p.disc[lens];
    pos.face = 0;
    pos.u = disc.cx + disc.radius * a;
    pos.v = disc.cy - disc.radius * b;
    return true;
}

// The weight of the front lens where both lenses see a direction: its
// share of the overlap, eased so that it and its slope fall to 0 at the
// front lens's rim and rise to 1 at the back lens's; the back lens takes
// the rest, so the two always add up to 1.
[[gnu::always_inline]] inline double front_share(double theta_front, double half_front, double half_back)
{
    const double overlap = half_front + half_back - kPi;
    if (!(overlap > 0.0)) return 1.0;
    const double t = std::clamp((half_front - theta_front) / overlap, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

void complete_camera(CameraParams& p)
{
    const double w = p.width;
    const double h = p.height;
    switch (p.model) {
    case CameraModel::perspective:
        if (p.fov_h == 0.0) p.fov_h = 90.0 * kDegToRad;
        if (p.fov_v == 0.0) p.fov_v = 2.0 * vm_atan2_1(tangent(0.5 * p.fov_h) * h, w);
        break;
    case CameraModel::fisheye:
        if (p.fov_h == 0.0) p.fov_h = kPi;
        if (!(p.disc[0].radius > 0.0)) p.disc[0] = {0.5 * w, 0.5 * h, 0.5 * std::min(w, h)};
        break;
    case CameraModel::dual_fisheye: {
        if (p.fov_h == 0.0) p.fov_h = 195.0 * kDegToRad;
        if (p.fov_v == 0.0) p.fov_v = p.fov_h;
        const bool sbs = p.dual == DualLayout::side_by_side;
        const double r = 0.5 * (sbs ? std::min(0.5 * w, h) : std::min(w, 0.5 * h));
        const LensDisc front = sbs ? LensDisc{0.25 * w, 0.5 * h, r} : LensDisc{0.5 * w, 0.25 * h, r};
        if (!(p.disc[0].radius > 0.0)) p.disc[0] = front;
        if (!(p.disc[1].radius > 0.0)) {
            // The back lens where the front one lies, in the other half.
            p.disc[1] = p.disc[0];
            if (sbs)
                p.disc[1].cx += 0.5 * w;
            else
                p.disc[1].cy += 0.5 * h;
        }
        break;
    }
    case CameraModel::cylindrical:
    case CameraModel::mercator:
        if (p.fov_v == 0.0) p.fov_v = (p.model == CameraModel::cylindrical ? 120.0 : 170.0) * kDegToRad;
        break;
    case CameraModel::stereographic:
        if (p.fov_h == 0.0) p.fov_h = 270.0 * kDegToRad;
        break;
    case CameraModel::octahedral: break;
    }
    auto lens_rim = [&p](double fov) {
        switch (p.lens) {
        case Lens::equidistant: return 0.5 * fov;
        case Lens::equisolid: return vm_sin1(0.25 * fov);
        case Lens::stereographic: return tangent(0.25 * fov);
        case Lens::orthographic: return vm_sin1(0.5 * fov);
        }
        return 0.0;
    };
    switch (p.model) {
    case CameraModel::perspective: p.rim[0] = tangent(0.5 * p.fov_h), p.rim[1] = tangent(0.5 * p.fov_v); break;
    case CameraModel::fisheye: p.rim[0] = lens_rim(p.fov_h); break;
    case CameraModel::dual_fisheye: p.rim[0] = lens_rim(p.fov_h), p.rim[1] = lens_rim(p.fov_v); break;
    case CameraModel::cylindrical: p.rim[0] = tangent(0.5 * p.fov_v); break;
    case CameraModel::mercator: p.rim[0] = mercator_ordinate(tangent(0.5 * p.fov_v)); break;
    case CameraModel::stereographic: p.rim[0] = tangent(0.25 * p.fov_h); break;
    case CameraModel::octahedral: break;
    }
}

bool camera_to_direction(const CameraParams& p, double u, double v, Vector3& d)
{
    const double w = p.width;
    const double h = p.height;
    switch (p.model) {
    case CameraModel::perspective: {
        const double a = (2.0 * (u / w) - 1.0) * p.rim[0];
        const double b = (1.0 - 2.0 * (v / h)) * p.rim[1];
        const double n = std::sqrt(a * a + b * b + 1.0);
        d = {a / n, b / n, 1.0 / n};
        return true;
    }
    case CameraModel::fisheye: return disc_to_direction(p, 0, u, v, d);
    case CameraModel::dual_fisheye: {
        const bool back = p.dual == DualLayout::side_by_side ? u >= 0.5 * w : v >= 0.5 * h;
        return disc_to_direction(p, back ? 1 : 0, u, v, d);
    }
    case CameraModel::cylindrical: {
        const double lambda = (2.0 * (u / w) - 1.0) * kPi;
        const double y = (1.0 - 2.0 * (v / h)) * p.rim[0];
        const double n = std::sqrt(1.0 + y * y);
        d = {vm_sin1(lambda) / n, y / n, vm_cos1(lambda) / n};
        return true;
    }
    case CameraModel::mercator: {
        const double lambda = (2.0 * (u / w) - 1.0) * kPi;
        const double y = (1.0 - 2.0 * (v / h)) * p.rim[0];
        // As the cylinder's, with the latitude's tangent from the ordinate.
        const double t = mercator_tangent(y);
        const double n = std::sqrt(1.0 + t * t);
        d = {vm_sin1(lambda) / n, t / n, vm_cos1(lambda) / n};
        return true;
    }
    case CameraModel::stereographic: {
        const double big_a = p.rim[0];
        const double a = (2.0 * (u / w) - 1.0) * big_a;
        const double b = (1.0 - 2.0 * (v / h)) * (big_a * (h / w));
        const double t2 = a * a + b * b;
        const double q = 1.0 + t2;
        d = {2.0 * a / q, 2.0 * b / q, (1.0 - t2) / q};
        return true;
    }
    case CameraModel::octahedral: {
        const double px = 2.0 * (u / w) - 1.0;
        const double py = 1.0 - 2.0 * (v / h);
        double x = px, y = py;
        const double z = 1.0 - std::fabs(px) - std::fabs(py);
        if (z < 0.0) {
            x = std::copysign(1.0 - std::fabs(py), px);
            y = std::copysign(1.0 - std::fabs(px), py);
        }
        const double n = std::sqrt(x * x + y * y + z * z);
        d = {x / n, y / n, z / n};
        return true;
    }
    }
    return false;
}

CameraLookup direction_to_camera(const CameraParams& p, const Vector3& d)
{
    const double theta = camera_takes_axis_angle(p.model) ? vm_atan2_1(std::sqrt(d.x * d.x + d.y * d.y), d.z) : 0.0;
    return direction_to_camera(p, d, theta);
}

namespace {

// direction_to_camera's body, inlined into the batch's loop.
[[gnu::always_inline]] inline CameraLookup lookup_of(const CameraParams& p, const Vector3& d, double theta)
{
    CameraLookup out;
    const double w = p.width;
    const double h = p.height;
    FacePos pos;
    switch (p.model) {
    case CameraModel::perspective: {
        const double tx = p.rim[0];
        const double ty = p.rim[1];
        const double reach = d.z * (1.0 + kEdgeTolerance);
        if (!(d.z > 0.0) || std::fabs(d.x) > tx * reach || std::fabs(d.y) > ty * reach) return out;
        pos.u = ((d.x / d.z) / tx + 1.0) * (0.5 * w);
        pos.v = (1.0 - (d.y / d.z) / ty) * (0.5 * h);
        break;
    }
    case CameraModel::fisheye: {
        const double hxy = std::sqrt(d.x * d.x + d.y * d.y);
        if (!direction_to_disc(p, 0, 0.5 * p.fov_h, theta, d.x, d.y, hxy, pos)) return out;
        break;
    }
    case CameraModel::dual_fisheye: {
        // One angle for both lenses: the back lens's is its supplement, and
        // across it the view's x is reversed.
        const double hxy = std::sqrt(d.x * d.x + d.y * d.y);
        const double half_front = 0.5 * p.fov_h;
        const double half_back = 0.5 * p.fov_v;
        FacePos front, back;
        const bool sees_front = direction_to_disc(p, 0, half_front, theta, d.x, d.y, hxy, front);
        const bool sees_back = direction_to_disc(p, 1, half_back, kPi - theta, -d.x, d.y, hxy, back);
        if (sees_front && sees_back) {
            const double share = front_share(theta, half_front, half_back);
            out.count = 2;
            out.pos[0] = front;
            out.pos[1] = back;
            out.weight[0] = share;
            out.weight[1] = 1.0 - share;
            return out;
        }
        if (!sees_front && !sees_back) return out;
        pos = sees_front ? front : back;
        break;
    }
    case CameraModel::cylindrical: {
        const double hz = std::sqrt(d.x * d.x + d.z * d.z);
        const double ty = p.rim[0];
        if (!(hz > 0.0) || std::fabs(d.y) > ty * hz * (1.0 + kEdgeTolerance)) return out;
        pos.u = (vm_atan2_1(d.x, d.z) * kInvPi + 1.0) * (0.5 * w);
        pos.v = (1.0 - (d.y / hz) / ty) * (0.5 * h);
        break;
    }
    case CameraModel::mercator: {
        const double hz = std::sqrt(d.x * d.x + d.z * d.z);
        const double limit = 0.5 * p.fov_v;
        if (std::fabs(vm_atan2_1(d.y, hz)) > limit * (1.0 + kEdgeTolerance)) return out;
        pos.u = (vm_atan2_1(d.x, d.z) * kInvPi + 1.0) * (0.5 * w);
        pos.v = (1.0 - mercator_ordinate(d.y / hz) / p.rim[0]) * (0.5 * h);
        break;
    }
    case CameraModel::stereographic: {
        // 1 + z without the cancellation near the antipode, where it vanishes.
        const double q = d.z >= 0.0 ? 1.0 + d.z : (d.x * d.x + d.y * d.y) / (1.0 - d.z);
        const double big_a = p.rim[0];
        const double big_b = big_a * (h / w);
        const double reach = q * (1.0 + kEdgeTolerance);
        if (!(q > 0.0) || std::fabs(d.x) > big_a * reach || std::fabs(d.y) > big_b * reach) return out;
        pos.u = ((d.x / q) / big_a + 1.0) * (0.5 * w);
        pos.v = (1.0 - (d.y / q) / big_b) * (0.5 * h);
        break;
    }
    case CameraModel::octahedral: {
        const double l1 = std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z);
        double px = d.x / l1, py = d.y / l1;
        if (d.z < 0.0) {
            const double fx = std::copysign(1.0 - std::fabs(py), px);
            py = std::copysign(1.0 - std::fabs(px), py);
            px = fx;
        }
        pos.u = (px + 1.0) * (0.5 * w);
        pos.v = (1.0 - py) * (0.5 * h);
        break;
    }
    }
    out.count = 1;
    out.pos[0] = pos;
    out.weight[0] = 1.0;
    return out;
}

}  // namespace

CameraLookup direction_to_camera(const CameraParams& p, const Vector3& d, double theta)
{
    return lookup_of(p, d, theta);
}

void directions_to_camera(const CameraParams& p, const double* x, const double* y, const double* z,
                          const double* theta, int n, const bool* live, WeightedLookups& out)
{
    for (int i = 0; i < n; ++i) {
        if (live != nullptr && !live[i]) continue;
        const Vector3 d{x[i], y[i], z[i]};
        const CameraLookup look = theta != nullptr ? lookup_of(p, d, theta[i]) : direction_to_camera(p, d);
        out.count[i] = static_cast<signed char>(look.count);
        out.u0[i] = look.pos[0].u;
        out.v0[i] = look.pos[0].v;
        out.w0[i] = look.weight[0];
        out.u1[i] = look.pos[1].u;
        out.v1[i] = look.pos[1].v;
        out.w1[i] = look.weight[1];
    }
}

bool camera_forward(const ProjectionParams& p, int, double u, double v, Vector3& d)
{
    Vector3 g;
    if (!camera_to_direction(p.camera, u, v, g)) return false;
    d = {-g.z, g.y, -g.x};
    return true;
}

void camera_inverse_weighted(const ProjectionParams& p, const double* ex, const double* ey, const double* ez, int n,
                             const bool* live, WeightedLookups& out)
{
    alignas(64) double x[WeightedLookups::kMax];
    alignas(64) double z[WeightedLookups::kMax];
    for (int i = 0; i < n; ++i) {
        x[i] = -ez[i];
        z[i] = -ex[i];
    }
    if (!camera_takes_axis_angle(p.camera.model)) {
        directions_to_camera(p.camera, x, ey, z, nullptr, n, live, out);
        return;
    }
    // A fisheye's angle from its front axis over the batch, on the vector
    // math (the bits of the one-value call).
    alignas(64) double across[WeightedLookups::kMax];
    alignas(64) double theta[WeightedLookups::kMax];
    for (int i = 0; i < n; ++i) across[i] = std::sqrt(x[i] * x[i] + ey[i] * ey[i]);
    vm_atan2(across, z, theta, static_cast<size_t>(n));
    directions_to_camera(p.camera, x, ey, z, theta, n, live, out);
}

double camera_fov_limit(CameraModel model, Lens lens)
{
    switch (model) {
    case CameraModel::fisheye:
    case CameraModel::dual_fisheye: return lens == Lens::orthographic ? 180.0 : 360.0;
    case CameraModel::stereographic: return 360.0;
    default: return 180.0;
    }
}

bool camera_fov_inclusive(CameraModel model, Lens lens)
{
    const bool fisheye = model == CameraModel::fisheye || model == CameraModel::dual_fisheye;
    return fisheye && lens != Lens::stereographic;
}

}  // namespace omniremap
