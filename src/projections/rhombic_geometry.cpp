#include "rhombic_geometry.h"

#include <cmath>

#include "../constants.h"
#include "../base/vector_math.h"

namespace omniremap {

namespace {

// Everything that needs a square root, filled once by the first caller (a
// function-local static, so also safe when several threads arrive at once).
struct RdTables {
    Vector3 vertices[rd_vertex_count];
    Vector3 split_normals[6];
    Vector3 centres[rd_face_count];  // unit face centres, for masks that name no face
};

RdTables build_tables()
{
    const double r2 = 1.0 / std::sqrt(2.0);                 // 1/sqrt2
    const double r3 = 1.0 / std::sqrt(3.0);                 // 1/sqrt3
    const double s23 = std::sqrt(0.6666666666666666);       // sqrt(2/3)
    const double r6 = 1.0 / std::sqrt(6.0);                 // 1/sqrt6
    RdTables t{
        {
            {0, r2, r2},      // 0: four-edged
            {-r3, 0, s23},    // 1
            {r3, 0, s23},     // 2
            {r3, s23, 0},     // 3
            {-r3, s23, 0},    // 4
            {0, -r2, r2},     // 5: four-edged
            {1, 0, 0},        // 6: four-edged
            {0, r2, -r2},     // 7: four-edged
            {-1, 0, 0},       // 8: four-edged
            {-r3, -s23, 0},   // 9
            {r3, -s23, 0},    // 10
            {r3, 0, -s23},    // 11
            {-r3, 0, -s23},   // 12
            {0, -r2, -r2},    // 13: four-edged
        },
        {
            {r3, -r6, r6},    // D0, mask bit 32
            {-r3, -r6, r6},   // D1, mask bit 16
            {r3, r6, r6},     // D2, mask bit 8
            {-r3, r6, r6},    // D3, mask bit 4
            {0, 0, s23},      // D4, mask bit 2
            {0, s23, 0},      // D5, mask bit 1
        },
        {},
    };
    for (int f = 0; f < rd_face_count; ++f) {
        Vector3 c;
        for (int k = 0; k < 4; ++k) {
            const Vector3& v = t.vertices[rd_faces[f][k]];
            c.x += v.x;
            c.y += v.y;
            c.z += v.z;
        }
        vec_normalize(c);
        t.centres[f] = c;
    }
    return t;
}

const RdTables& tables()
{
    static const RdTables t = build_tables();
    return t;
}

Vector3 add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 scale(double k, const Vector3& a) { return {k * a.x, k * a.y, k * a.z}; }
// k a + l b, each component as one sum of two products.
Vector3 combine(double k, const Vector3& a, double l, const Vector3& b)
{
    return {k * a.x + l * b.x, k * a.y + l * b.y, k * a.z + l * b.z};
}
Vector3 cross(const Vector3& a, const Vector3& b)
{
    Vector3 out;
    vec_cross(a, b, out);
    return out;
}
Vector3 unit(Vector3 a)
{
    vec_normalize(a);
    return a;
}

// The frame of one pencil from its start pole P, end pole Q and middle pole
// M, all unit.
PencilFrame pencil_frame(const Vector3& p, const Vector3& q, Vector3 m, float bend)
{
    const double b = bend;
    if (std::fabs(b) > 1e-7) {
        const Vector3 w = unit(add(p, q));
        const double d = vec_dot(w, m);
        const double gamma = d >= 0.999999999999999 ? 0.0 : vm_acos1(d) * b;
        const Vector3 w_perp = unit(cross(m, cross(w, m)));
        m = unit(combine(vm_cos1(gamma), m, vm_sin1(gamma), w_perp));
    }
    PencilFrame f;
    f.axis = unit(cross(sub(m, p), sub(q, m)));
    f.centre = scale(vec_dot(f.axis, p), f.axis);
    f.start = sub(p, f.centre);
    f.radius = vec_length(f.start);
    f.end = sub(q, f.centre);
    const double inv = 1.0 / f.radius;
    f.sweep = vm_acos1(inv * (inv * vec_dot(f.start, f.end)));
    f.quarter = scale(f.radius, unit(cross(f.axis, f.start)));
    return f;
}

FacePencils build_face_pencils(int face)
{
    const Vector3* v = rd_solid().vertices;
    const int* ix = rd_faces[face];
    return rd_pencil_frames(v[ix[0]], v[ix[1]], v[ix[2]], v[ix[3]], rd_bend);
}

struct PencilCache {
    FacePencils face[rd_face_count];
};

PencilCache build_pencil_cache()
{
    PencilCache c;
    for (int f = 0; f < rd_face_count; ++f) c.face[f] = build_face_pencils(f);
    return c;
}

}  // namespace


double vec_dot(const Vector3& a, const Vector3& b) { return a.z * b.z + a.y * b.y + a.x * b.x; }

const RdSolid& rd_solid()
{
    static const RdSolid solid{tables().vertices, rd_faces, rd_face_count, rd_vertex_count};
    return solid;
}

const Vector3* rd_split_normals() { return tables().split_normals; }

int rd_mask_of(const Vector3& p)
{
    const Vector3* d = rd_split_normals();
    int mask = 0;
    for (int k = 0; k < 6; ++k)
        if (vec_dot(p, d[k]) >= 0.0) mask += 1 << (5 - k);
    return mask;
}

int rd_face_for_mask(int mask, const Vector3& p)
{
    if (mask >= 0 && mask < 64 && rd_mask_faces[static_cast<size_t>(mask)] >= 0)
        return rd_mask_faces[static_cast<size_t>(mask)];
    // Only rounding right at a three-edged vertex gets here. Near such a
    // vertex the three faces that meet there have the nearest centres.
    const Vector3* c = tables().centres;
    int best = 0;
    double best_dot = vec_dot(p, c[0]);
    for (int f = 1; f < rd_face_count; ++f) {
        const double d = vec_dot(p, c[f]);
        if (d > best_dot) {
            best_dot = d;
            best = f;
        }
    }
    return best;
}

int rd_face_of(const Vector3& p) { return rd_face_for_mask(rd_mask_of(p), p); }

FacePencils rd_pencil_frames(const Vector3& v0, const Vector3& v1, const Vector3& v2,
                             const Vector3& v3, float bend)
{
    FacePencils out;
    out.t = pencil_frame(unit(cross(v0, v1)), unit(cross(v3, v2)),
                         unit(cross(add(v0, v3), add(v1, v2))), bend);
    out.s = pencil_frame(unit(cross(v3, v0)), unit(cross(v2, v1)),
                         unit(cross(add(v2, v3), add(v0, v1))), bend);
    return out;
}

const FacePencils& rd_face_pencils(int face)
{
    static const PencilCache cache = build_pencil_cache();
    if (face < 0 || face >= rd_face_count) face = 0;
    return cache.face[face];
}

Vector3 pencil_pole(const PencilFrame& frame, double tau)
{
    const double beta = tau * frame.sweep;
    const Vector3 x = unit(combine(vm_cos1(beta), frame.start, vm_sin1(beta), frame.quarter));
    return unit(add(scale(frame.radius, x), frame.centre));
}

double pencil_fraction(const PencilFrame& frame, const Vector3& p)
{
    const double g = vec_dot(p, frame.start);
    const double h = vm_sin1(frame.sweep);
    const double y = h * g;
    const double big_u = h * vec_dot(p, frame.centre);
    const double x = vec_dot(p, frame.end) - vm_cos1(frame.sweep) * g;
    const double psi = vm_atan2_1(y, x);
    // Inside a face the radicand is at least about 0.95 (x^2 + y^2); only a
    // direction far outside the face could drive it below zero.
    double radicand = x * x + y * y - big_u * big_u;
    if (radicand < 0.0) radicand = 0.0;
    double beta = vm_atan2_1(-big_u, -std::sqrt(radicand)) - psi;
    if (beta < 0.0) beta += kTwoPi;
    if (beta >= kTwoPi) beta -= kTwoPi;
    return beta / frame.sweep;
}

Vector3 rd_face_point(const FacePencils& pencils, double s, double t)
{
    const Vector3 n_t = pencil_pole(pencils.t, t);
    const Vector3 n_s = pencil_pole(pencils.s, s);
    return rd_point_from_poles(n_s, n_t);
}

Vector3 rd_face_point(const Vector3& v0, const Vector3& v1, const Vector3& v2, const Vector3& v3,
                      float bend, double s, double t)
{
    return rd_face_point(rd_pencil_frames(v0, v1, v2, v3, bend), s, t);
}

FaceFractions rd_face_fractions(const Vector3& p, const FacePencils& pencils)
{
    const Vector3 d = unit(p);
    FaceFractions out;
    out.t = pencil_fraction(pencils.t, d);
    out.s = pencil_fraction(pencils.s, d);
    return out;
}

FaceFractions rd_face_fractions(const Vector3& p, const Vector3& v0, const Vector3& v1,
                                const Vector3& v2, const Vector3& v3, float bend)
{
    return rd_face_fractions(p, rd_pencil_frames(v0, v1, v2, v3, bend));
}

}  // namespace omniremap
