// The twelve base faces of the HEALPix scheme, in continuous form: a face
// position is a pair of reals, never a pixel number.
//
// Face frame. (a, b) in [0, N]^2: a grows from the face's south vertex towards
// its east vertex (larger phi), b from the south vertex towards its west
// vertex. Faces 0-3 surround the north pole, 4-7 the equator (4 straddles
// phi = 0), 8-11 the south pole.
//
// Buffer orientation. The point (a, b) is held at u = a, v = N - b of the face
// buffer, so a buffer reads
//
//        west ----------- north          (0, N) -------- (N, N)
//          |                |               |               |
//          |     face f     |     =         |  u = a        |
//          |                |               |  v = N - b    |
//        south ----------- east          (0, 0) -------- (N, 0)
//
// The engine mirrors the row before the forward call, so the forward
// projection receives (a, b) directly; the inverse hands back (u, v).
#pragma once

#include "projection.h"

namespace omniremap {

// Ring number R of each face: 2 north, 3 belt, 4 south.
inline constexpr int healpix_face_ring[12] = {
    2, 2, 2, 2,  // faces 0-3: north cap
    3, 3, 3, 3,  // faces 4-7: equatorial belt
    4, 4, 4, 4,  // faces 8-11: south cap
};

// Longitude index L: the face centre lies at phi = L * pi / 4.
inline constexpr int healpix_face_longitude[12] = {
    1, 3, 5, 7,  // faces 0-3: pi/4, 3pi/4, 5pi/4, 7pi/4
    0, 2, 4, 6,  // faces 4-7: 0, pi/2, pi, 3pi/2
    1, 3, 5, 7,  // faces 8-11: as the north faces
};

// Forward: face (0 to 11) and face-frame position (a, b) on a face of n x n
// pixels to a direction. phi lies in [0, 2 pi].
Angles healpix_to_sphere(int n, int face, double a, double b);
// Inverse: a direction (theta in [0, pi], phi in [0, 2 pi]) to a face and a
// position in face-sampler coordinates (u = a, v = N - b).
FacePos sphere_to_healpix(int n, double theta, double phi);

// The vector form (projection.h), the same way as the isocube's: sin theta
// from 1 - |z| as the ring gives it, and back 1 - |y| from x^2 + z^2.
Vector3 healpix_forward(const ProjectionParams& p, int face, double a, double b);
FacePos healpix_inverse(const ProjectionParams& p, const Vector3& d);
void healpix_forward_batch(const ProjectionParams& p, int face, const double* a, const double* b, double* x,
                           double* y, double* z, int n);

}  // namespace omniremap
