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

#include "projection.h"

// Forward: face (0 to 11) and position (u, v) on a face of n x n pixels, in
// the un-mirrored frame (s = u / n, t = v / n), to a direction; phi in (0, 2 pi].
Angles rhombic_to_sphere(int n, int face, double u, double v);
// Inverse: a direction to a face and a position in face-sampler coordinates
// (u = n - n s, v = n - n t).
FacePos sphere_to_rhombic(int n, double theta, double phi);
