/*
 * Maps face positions to directions and back for the resampling. A FaceGeometry taken from a
 * panorama's kind and sizes drives both ways: positions are turned into the forward projection's
 * own frame and, past a face's edge, continued from the directions inside it. The way back picks
 * the inverse form the projection offers, one direction at a time or over arrays. Output positions
 * go straight to the forward projection.
 */
#include "source_frame.h"

#include <algorithm>
#include <cmath>

#include "../constants.h"
#include "../projections/cube.h"
#include "../projections/projection_frames.h"
#include "../projections/projection_table.h"
#include "../base/vector_math.h"

namespace omniremap {

namespace {

bool cube_family(Projection p)
{
    return p == Projection::cube || p == Projection::unicube || p == Projection::isocube ||
           p == Projection::eac;
}

// Only these five fields are carried over; the rest of ProjectionParams keeps its defaults.
// face_geometry does not set disc, so a value other than the default must be put into the geometry
// by the caller.
ProjectionParams params_of(const FaceGeometry& g)
{
    ProjectionParams p;
    p.face_size = g.n;
    p.width = g.width;
    p.height = g.height;
    p.disc = g.disc;
    p.camera = g.camera;
    return p;
}

// The forward projection's direction at its own (canonical) position.
Vector3 forward_direction(const FaceGeometry& g, int face, double u, double v)
{
    const ForwardVectorFn forward = projection_pair(g.projection).forward;
    return forward != nullptr ? forward(params_of(g), face, u, v) : Vector3{0.0, 1.0, 0.0};
}

Vector3 add_scaled(const Vector3& a, const Vector3& b, double s)
{
    return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
}
Vector3 difference(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace

// Kinds sized by one face length take it as n, width and height alike. Kinds sized by width and
// height are a single face with n = 0, so n must not be used as their size.
FaceGeometry face_geometry(const PanoramaInfo& info)
{
    const KindTraits& traits = kind_traits(info.kind);
    FaceGeometry g;
    g.projection = traits.projection;
    const bool square = traits.size != SizeRule::width_height;
    g.faces = square ? traits.faces : 1;
    g.n = square ? info.face_size : 0;
    g.width = square ? info.face_size : info.width;
    g.height = square ? info.face_size : info.height;
    g.camera = info.camera;
    return g;
}

// For the kinds that answer false, fill_apron repeats the face's edge texels instead of looking
// across seams.
bool has_forward(Projection projection)
{
    switch (projection) {
    case Projection::ball:
    case Projection::closeup:
    case Projection::probe: return false;
    default: return true;
    }
}

// Theta is measured from the +y axis and phi from +x towards +z: theta = pi / 2 with phi = 0 gives
// (1, 0, 0).
Vector3 direction_of(const Angles& a)
{
    const double st = std::sin(a.theta);
    return {st * std::cos(a.phi), std::cos(a.theta), st * std::sin(a.phi)};
}

Vector3 sampling_direction(const FaceGeometry& g, int face, double u, double v)
{
    const int n = g.n;
    // From the sampling frame to the frame the forward projection reads:
    // the cube family's faces 4 and 5 are sampled a quarter turn clockwise
    // from the way they are written (canonical (u, v) at (n - v, u)), the
    // HEALPix faces hold b = n - v, the rhombic faces are mirrored both ways.
    double cu = u;
    double cv = v;
    // The face range is tested before the table is read, so an index outside 0 to 5 skips the
    // turn.
    if (cube_family(g.projection) && face >= 0 && face < 6 && kCubeSamplingTurns[face] == 1) {
        // This undoes the quarter turn: with n = 4, the sampled position (1, 0) reads canonical
        // (0, 3).
        cu = v;
        cv = n - u;
    } else if (g.projection == Projection::healpix) {
        cv = n - v;
    } else if (g.projection == Projection::rhombic) {
        cu = n - u;
        cv = n - v;
    }
    return forward_direction(g, face, cu, cv);
}

Vector3 continued_direction(const FaceGeometry& g, int face, double u, double v)
{
    const double w = g.width;
    const double h = g.height;
    // These two projections' formulas carry on past the edge by themselves. The others, the rest
    // of the cube family included, are continued below; a position exactly on the edge counts as
    // inside.
    if (g.projection == Projection::latlong || g.projection == Projection::cube ||
        (u >= 0.0 && u <= w && v >= 0.0 && v <= h))
        return sampling_direction(g, face, u, v);
    // The edge point nearest the position, and the steps beyond it along
    // each axis, each continued by the quadratic through the edge point and
    // two points a step and two steps inside.
    const double uc = std::clamp(u, 0.0, w);
    const double vc = std::clamp(v, 0.0, h);
    const Vector3 d0 = sampling_direction(g, face, uc, vc);
    Vector3 d = d0;
    auto continue_along = [&](double beyond, double size, bool along_u) {
        if (beyond == 0.0) return;
        // Half the size caps the step so that the second point stays on the face: at size 1 the
        // step is 0.5 and two steps end on the opposite edge.
        const double step = std::min(1.0, size * 0.5);
        const double inward = beyond > 0.0 ? -step : step;
        const Vector3 d1 = along_u ? sampling_direction(g, face, uc + inward, vc)
                                   : sampling_direction(g, face, uc, vc + inward);
        const Vector3 d2 = along_u ? sampling_direction(g, face, uc + 2 * inward, vc)
                                   : sampling_direction(g, face, uc, vc + 2 * inward);
        // Distance past the edge in steps, which weights the backward differences. On a face 8
        // wide, u = 8.5 gives d0 at 8, d1 at 7, d2 at 6 and x = 0.5, so the first difference
        // counts 0.5 and the second 0.375.
        const double x = std::fabs(beyond) / step;
        const Vector3 first = difference(d0, d1);
        const Vector3 second = add_scaled(difference(d0, d1), difference(d2, d1), 1.0);  // d0 - 2 d1 + d2
        d = add_scaled(d, first, x);
        d = add_scaled(d, second, 0.5 * x * (x + 1.0));
    };
    // Both axes start from the same edge point d0 and add their own change to d, so past a corner
    // the two changes simply sum. The sum is no longer of unit length, hence the normalizing.
    continue_along(u - uc, w, true);
    continue_along(v - vc, h, false);
    return normalized(d);
}

namespace {

// Through a weighted inverse: its first position, or nothing.
void locate_weighted(const FaceGeometry& g, const double* x, const double* y, const double* z, int n, FacePos* out)
{
    const InverseWeightedFn inverse = projection_pair(g.projection).inverse_weighted;
    const ProjectionParams p = params_of(g);
    // One buffer per thread, reused between calls, so concurrent lookups do not overwrite each
    // other's results. It holds kMax directions, which sets the batch size below.
    thread_local WeightedLookups looks;
    for (int i0 = 0; i0 < n; i0 += WeightedLookups::kMax) {
        const int m = std::min(WeightedLookups::kMax, n - i0);
        inverse(p, x + i0, y + i0, z + i0, m, nullptr, looks);
        for (int i = 0; i < m; ++i)
            out[i0 + i] = looks.count[i] > 0 ? FacePos{0, looks.u0[i], looks.v0[i]} : FacePos{kNotCovered, 0.0, 0.0};
    }
}

}  // namespace

FacePos locate(const FaceGeometry& g, const Vector3& d)
{
    // A weighted inverse takes precedence over the plain one, as in locate_batch, so both choose
    // the same kind of lookup for a projection. The single direction is passed as arrays of length
    // one.
    if (projection_pair(g.projection).inverse_weighted != nullptr) {
        FacePos at;
        locate_weighted(g, &d.x, &d.y, &d.z, 1, &at);
        return at;
    }
    const InverseVectorFn inverse = projection_pair(g.projection).inverse;
    if (inverse == nullptr) return {kNotCovered, 0.0, 0.0};
    return inverse(params_of(g), d);
}

// Tries the array forms first and falls back to one call per direction. A projection without any
// inverse gets kNotCovered for all n entries.
void locate_batch(const FaceGeometry& g, const double* x, const double* y, const double* z, int n, FacePos* out)
{
    if (g.projection == Projection::latlong) {
        // latlong_position, step by step over the array.
        constexpr int kChunk = 256;
        double phi[kChunk], theta[kChunk];
        for (int i0 = 0; i0 < n; i0 += kChunk) {
            const int m = std::min(kChunk, n - i0);
            // Theta first holds the distance from the y axis; the second arctangent below then
            // overwrites it in place with the angle.
            for (int i = 0; i < m; ++i) theta[i] = std::sqrt(x[i0 + i] * x[i0 + i] + z[i0 + i] * z[i0 + i]);
            vm_atan2(z + i0, x + i0, phi, static_cast<size_t>(m));
            vm_atan2(theta, y + i0, theta, static_cast<size_t>(m));
            for (int i = 0; i < m; ++i) {
                double a = phi[i];
                // The arctangent is negative for half the circle, while u runs from 0: phi = -pi /
                // 2 becomes 3 pi / 2, which lands at 0.75 of the width.
                if (a < 0.0) a += kTwoPi;
                out[i0 + i] = {0, (a * kInvTwoPi) * g.width, (theta[i] * kInvPi) * g.height};
            }
        }
        return;
    }
    if (g.projection == Projection::cube) {
        for (int i = 0; i < n; ++i) out[i] = cube_face_of(g.n, {x[i], y[i], z[i]});
        return;
    }
    if (projection_pair(g.projection).inverse_weighted != nullptr) {
        locate_weighted(g, x, y, z, n, out);
        return;
    }
    const InverseVectorFn inverse = projection_pair(g.projection).inverse;
    const InverseBatchFn inverse_batch = projection_pair(g.projection).inverse_batch;
    const ProjectionParams p = params_of(g);
    if (inverse_batch != nullptr) {
        constexpr int kChunk = 256;
        int face[kChunk];
        double u[kChunk], v[kChunk];
        for (int i0 = 0; i0 < n; i0 += kChunk) {
            const int m = std::min(kChunk, n - i0);
            // The batch inverse fills separate arrays for face, u and v, which are then gathered
            // into FacePos entries; the chunk keeps those arrays small enough for the stack.
            inverse_batch(p, x + i0, y + i0, z + i0, face, u, v, m);
            for (int i = 0; i < m; ++i) out[i0 + i] = {face[i], u[i], v[i]};
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = inverse != nullptr ? inverse(p, {x[i], y[i], z[i]}) : FacePos{kNotCovered, 0.0, 0.0};
}

// The position is in the forward projection's own frame, without the turns and mirrorings of
// sampling_direction. A projection with no forward function gives the constant +y direction.
Vector3 output_direction(const PanoramaInfo& output, int face, double u, double v)
{
    const KindTraits& traits = kind_traits(output.kind);
    const ForwardVectorFn forward = projection_pair(traits.projection).forward;
    if (forward == nullptr) return {0.0, 1.0, 0.0};
    return forward(projection_params(output, nullptr), face, u, v);
}

}  // namespace omniremap
