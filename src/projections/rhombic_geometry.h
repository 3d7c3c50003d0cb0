// The rhombic dodecahedron the "rd" map kind projects onto: its fourteen
// vertices on the unit sphere, its twelve rhombic faces, the six great
// circles that cut the sphere along the faces' long diagonals, and the
// parametrisation that lays the unit square onto one face.
//
// Axes are those of every projection: the direction of (theta, phi) is
// (sin theta cos phi, cos theta, sin theta sin phi), so y is the polar axis.
//
// Face parametrisation. Two pencils of great circles sweep each face: pencil
// T (fraction t) from the circle through edge V0-V1 to the one through edge
// V3-V2, pencil S (fraction s) from edge V3-V0 to edge V2-V1. The point
// (s, t) is where the circle of T at t meets the circle of S at s:
//
//            V3 ------ t = 1 ------ V2
//             |                      |
//           s = 0                  s = 1
//             |                      |
//            V0 ------ t = 0 ------ V1
//
// The poles of a pencil's circles run along a small circle of the sphere
// through the start pole, a middle pole and the end pole; the middle pole is
// turned slightly (rd_bend) towards the bisector of the two edge poles, which
// evens out the pixel sizes across the face.
#pragma once

#include <cmath>

#include <array>

#include "projection.h"

namespace omniremap {

// sqrt(x^2 + y^2 + z^2), summed in that order.
inline double vec_length(const Vector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// a.z b.z + a.y b.y + a.x b.x, summed in that order.
double vec_dot(const Vector3& a, const Vector3& b);
// out = a x b; out may be a or b.
inline void vec_cross(const Vector3& a, const Vector3& b, Vector3& out)
{
    const Vector3 r{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    out = r;
}
// Scales a to unit length in place; a zero vector is left as it is and gives false.
inline bool vec_normalize(Vector3& a)
{
    const double len = vec_length(a);
    if (len == 0.0) return false;
    const double k = 1.0 / len;
    a.x *= k;
    a.y *= k;
    a.z *= k;
    return true;
}

inline constexpr int rd_face_count = 12;
inline constexpr int rd_vertex_count = 14;

// Each face as its vertices (V0, V1, V2, V3), counter-clockwise seen from
// outside. Faces 4 to 7 begin with a four-edged vertex, the others with a
// three-edged one.
inline constexpr int rd_faces[rd_face_count][4] = {
    {1, 5, 2, 0},      // 0: centre (0, 0, 1)
    {2, 6, 3, 0},      // 1: centre (1/sqrt2, 1/2, 1/2)
    {3, 7, 4, 0},      // 2: centre (0, 1, 0), the north pole
    {4, 8, 1, 0},      // 3: centre (-1/sqrt2, 1/2, 1/2)
    {8, 9, 5, 1},      // 4: centre (-1/sqrt2, -1/2, 1/2)
    {5, 10, 6, 2},     // 5: centre (1/sqrt2, -1/2, 1/2)
    {6, 11, 7, 3},     // 6: centre (1/sqrt2, 1/2, -1/2)
    {7, 12, 8, 4},     // 7: centre (-1/sqrt2, 1/2, -1/2)
    {9, 13, 10, 5},    // 8: centre (0, -1, 0), the south pole
    {10, 13, 11, 6},   // 9: centre (1/sqrt2, -1/2, -1/2)
    {11, 13, 12, 7},   // 10: centre (0, 0, -1)
    {12, 13, 9, 8},    // 11: centre (-1/sqrt2, -1/2, -1/2)
};

// The solid: vertices (filled once, on first use, from the square roots),
// faces and counts.
struct RdSolid {
    const Vector3* vertices = nullptr;  // rd_vertex_count unit vectors
    const int (*faces)[4] = nullptr;    // rd_faces
    int face_count = rd_face_count;
    int vertex_count = rd_vertex_count;
};
const RdSolid& rd_solid();

// The normals D0 ... D5 of the six planes through the centre (each of length
// sqrt(2/3); only the signs of dot products with them matter).
const Vector3* rd_split_normals();

// Side of each plane (columns) each face (rows) lies on: 1 the side the
// normal points to, 0 the other, 0.5 when the plane runs along the face's
// long diagonal.
inline constexpr float rd_face_signs[rd_face_count][6] = {
    {1, 1, 1, 1, 1, 0.5f},   // 0
    {1, 0, 1, 0.5f, 1, 1},   // 1
    {0, 0, 1, 1, 0.5f, 1},   // 2
    {0, 1, 0.5f, 1, 1, 1},   // 3
    {0.5f, 1, 0, 1, 1, 0},   // 4
    {1, 0.5f, 1, 0, 1, 0},   // 5
    {0.5f, 0, 1, 0, 0, 1},   // 6
    {0, 0.5f, 0, 1, 0, 1},   // 7
    {1, 1, 0, 0, 0.5f, 0},   // 8
    {1, 0, 0.5f, 0, 0, 0},   // 9
    {0, 0, 0, 0, 0, 0.5f},   // 10
    {0, 1, 0, 0.5f, 0, 0},   // 11
};

namespace rd_detail {
constexpr bool is_half(float v) { return (v - 0.5 < 0 ? 0.5 - v : v - 0.5) < 1e-7; }
// Two masks per face, bit (5 - k) for plane k: the low one counts the planes
// the face lies on the positive side of, the high one also its diagonal's.
constexpr std::array<int, 64> build_mask_faces()
{
    std::array<int, 64> t{};
    for (int& f : t) f = -1;
    for (int f = 0; f < rd_face_count; ++f) {
        int low = 0;
        int high = 0;
        for (int k = 0; k < 6; ++k) {
            const int weight = 1 << (5 - k);
            const float v = rd_face_signs[f][k];
            if (is_half(v)) {
                high += weight;
            } else if (v == 1.0f) {
                low += weight;
                high += weight;
            }
        }
        t[low] = f;
        t[high] = f;
    }
    return t;
}
}  // namespace rd_detail

// Face of each 6-bit sign mask, -1 for the 40 masks that name no face.
inline constexpr std::array<int, 64> rd_mask_faces = rd_detail::build_mask_faces();

// How far the middle pole of each pencil is turned towards the edge poles'
// bisector, as a fraction of the angle between them.
inline constexpr float rd_bend = 0.121369f;

// One pencil of great circles, by the small circle their poles run along.
struct PencilFrame {
    Vector3 axis;        // unit normal K of the small circle's plane
    Vector3 centre;      // centre O of the small circle
    Vector3 start;       // E = P - O, towards the start pole
    Vector3 quarter;     // F: |F| = |E|, perpendicular to E, the way the sweep turns
    Vector3 end;         // G = Q - O, towards the end pole
    double sweep = 0.0;  // alpha, the angle from E to G
    double radius = 0.0; // rho = |E|
};

struct FacePencils {
    PencilFrame t;  // swept by t, from edge V0-V1 to edge V3-V2
    PencilFrame s;  // swept by s, from edge V3-V0 to edge V2-V1
};

// The sign mask of direction p against the six planes: bit (5 - k) set when
// p . Dk >= 0, so a direction on a circle counts as on its positive side.
int rd_mask_of(const Vector3& p);
// The face for a mask; for a mask that names no face (rounding within about
// 1e-16 of a three-edged vertex) the face whose centre is nearest p, which
// is one of the three that meet there.
int rd_face_for_mask(int mask, const Vector3& p);
// The face whose spherical rhombus contains direction p.
int rd_face_of(const Vector3& p);

// Both pencils of the face with vertices v0 ... v3.
FacePencils rd_pencil_frames(const Vector3& v0, const Vector3& v1, const Vector3& v2,
                             const Vector3& v3, float bend);
// The pencils of solid face `face` with rd_bend, built once for all faces on
// first use by rd_pencil_frames, so they are the same bits.
const FacePencils& rd_face_pencils(int face);

// Unit pole of the pencil's great circle at fraction tau (0 start, 1 end).
Vector3 pencil_pole(const PencilFrame& frame, double tau);
// The tau of the pencil's great circle through unit direction p, in closed form.
double pencil_fraction(const PencilFrame& frame, const Vector3& p);

// Unit direction at (s, t) of the face with vertices v0 ... v3.
Vector3 rd_face_point(const Vector3& v0, const Vector3& v1, const Vector3& v2, const Vector3& v3,
                      float bend, double s, double t);
// The same from a face's pencils already built.
Vector3 rd_face_point(const FacePencils& pencils, double s, double t);
// The last step of a face point: where the great circles of the two poles
// meet on the face's side, n(n_s x n_t). Inline, for the resampling loop
// that takes its poles from a table.
inline Vector3 rd_point_from_poles(const Vector3& n_s, const Vector3& n_t)
{
    Vector3 p;
    vec_cross(n_s, n_t, p);
    vec_normalize(p);
    return p;
}

struct FaceFractions {
    double s = 0.0;
    double t = 0.0;
};
// Fractions of direction p (any length but zero) on the face with vertices
// v0 ... v3.
FaceFractions rd_face_fractions(const Vector3& p, const Vector3& v0, const Vector3& v1,
                                const Vector3& v2, const Vector3& v3, float bend);
// The same from a face's pencils already built.
FaceFractions rd_face_fractions(const Vector3& p, const FacePencils& pencils);

}  // namespace omniremap
