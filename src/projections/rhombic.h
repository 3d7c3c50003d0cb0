// The "rd" map kind: one square face buffer per face of the rhombic
// dodecahedron (rhombic_geometry.h), its four corners on the face's vertices.
//
// The forward projection takes (u, v) in [0, N]^2 as the face fractions
// s = u / N, t = v / N. A face buffer holds the point (s, t) at
// u = N - N s, v = N - N t, mirrored in both axes; the engine mirrors column
// and row before the forward call, so buffers read
//
//        V2 ---------- V3
//         |             |
//         |   face f    |        (V0 ... V3 in rd_faces order)
//         |             |
//        V1 ---------- V0
#pragma once

#include <algorithm>
#include <cmath>

#include "../constants.h"
#include "projection.h"
#include "rhombic_geometry.h"

namespace omniremap {

// Forward: face (0 to 11) and position (u, v) on a face of n x n pixels, in
// the un-mirrored frame (s = u / n, t = v / n), to a direction; phi in (0, 2 pi].
Angles rhombic_to_sphere(int n, int face, double u, double v);
// Inverse: a direction to a face and a position in face-sampler coordinates
// (u = n - n s, v = n - n t).
FacePos sphere_to_rhombic(int n, double theta, double phi);

// The angles of a unit face point: theta = arccos(p.y), phi = atan2(p.z, p.x)
// brought into (0, 2 pi]. Inline, for the resampling loop.
inline Angles rhombic_angles(const Vector3& p)
{
    Angles out;
    // A unit vector's component can round just past 1 at the poles.
    out.theta = std::acos(std::clamp(p.y, -1.0, 1.0));
    out.phi = std::atan2(p.z, p.x);
    if (out.phi <= 0.0) out.phi += kTwoPi;  // z = 0, x > 0 gives 2 pi, not 0
    return out;
}

// The vector form (projection.h): the face point itself, and the fractions
// of the direction; the geometry is on vectors already.
Vector3 rhombic_forward(const ProjectionParams& p, int face, double u, double v);
FacePos rhombic_inverse(const ProjectionParams& p, const Vector3& d);

}  // namespace omniremap
