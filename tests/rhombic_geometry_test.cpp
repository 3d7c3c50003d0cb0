// The rhombic dodecahedron's tables and face parametrisation, checked by
// geometry: vertices on the sphere, planes through the right edges, the sign
// masks, the pencils of great circles and the closed-form inverse.
#include "projections/rhombic_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace omniremap;

namespace {

constexpr double kPiRef = 3.14159265358979323846;

struct FaceVerts {
    Vector3 v[4];
};

FaceVerts verts(int face)
{
    FaceVerts out;
    for (int k = 0; k < 4; ++k) out.v[k] = rd_solid().vertices[rd_faces[face][k]];
    return out;
}

Vector3 lerp_unit(const Vector3& a, const Vector3& b, double w)
{
    Vector3 p{a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w};
    vec_normalize(p);
    return p;
}

double dist(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

bool same_bits(const Vector3& a, const Vector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_frame(const PencilFrame& a, const PencilFrame& b)
{
    return same_bits(a.axis, b.axis) && same_bits(a.centre, b.centre) && same_bits(a.start, b.start) &&
           same_bits(a.quarter, b.quarter) && same_bits(a.end, b.end) && same_bits(a.sweep, b.sweep) &&
           same_bits(a.radius, b.radius);
}

// Face centres: nearest centre is the face, since every edge lies on the
// great circle that bisects the two centres beside it.
Vector3 centre_of(int face)
{
    Vector3 c;
    for (const Vector3& v : verts(face).v) {
        c.x += v.x;
        c.y += v.y;
        c.z += v.z;
    }
    vec_normalize(c);
    return c;
}

TEST(RhombicGeometry, VectorOperations)
{
    Vector3 zero;
    EXPECT_FALSE(vec_normalize(zero));
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
    EXPECT_EQ(zero.z, 0.0);
    Vector3 a{3, 0, 4};
    EXPECT_EQ(vec_length(a), 5.0);
    EXPECT_TRUE(vec_normalize(a));
    EXPECT_EQ(a.x, 3.0 * (1.0 / 5.0));
    EXPECT_EQ(a.z, 4.0 * (1.0 / 5.0));
    // The dot product sums z first, then y, then x: here z + y rounds the
    // small term away before x cancels the rest.
    const Vector3 p{-1, 1e-16, 1}, q{1, 1, 1};
    EXPECT_EQ(vec_dot(p, q), 0.0);
    Vector3 c;
    vec_cross(Vector3{1, 0, 0}, Vector3{0, 1, 0}, c);
    EXPECT_EQ(c.x, 0.0);
    EXPECT_EQ(c.y, 0.0);
    EXPECT_EQ(c.z, 1.0);
    Vector3 d{0, 0, 1};
    vec_cross(d, Vector3{1, 0, 0}, d);  // the output may be an input
    EXPECT_EQ(d.y, 1.0);
}

TEST(RhombicGeometry, VerticesAndConstants)
{
    const RdSolid& solid = rd_solid();
    EXPECT_EQ(solid.face_count, 12);
    EXPECT_EQ(solid.vertex_count, 14);
    EXPECT_EQ(solid.faces, rd_faces);
    const Vector3* v = solid.vertices;
    // The four constants, each one square root and at most one division.
    EXPECT_EQ(v[0].y, 1.0 / std::sqrt(2.0));
    EXPECT_EQ(v[2].x, 1.0 / std::sqrt(3.0));
    EXPECT_EQ(v[2].z, std::sqrt(0.6666666666666666));
    EXPECT_EQ(rd_split_normals()[0].y, -1.0 / std::sqrt(6.0));
    for (int i = 0; i < 14; ++i) EXPECT_NEAR(vec_length(v[i]), 1.0, 1e-15) << i;
    // Every edge spans arccos(1/sqrt3); the short diagonal 90 degrees, the long one 70.5288.
    const double edge = std::acos(1.0 / std::sqrt(3.0));
    for (int f = 0; f < 12; ++f) {
        const FaceVerts fv = verts(f);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(std::acos(vec_dot(fv.v[k], fv.v[(k + 1) % 4])), edge, 1e-12) << f << " " << k;
        const double d02 = std::acos(vec_dot(fv.v[0], fv.v[2])) * 180 / kPiRef;
        const double d13 = std::acos(vec_dot(fv.v[1], fv.v[3])) * 180 / kPiRef;
        const bool starts_four_edged = f >= 4 && f <= 7;
        EXPECT_NEAR(starts_four_edged ? d13 : d02, 70.5288, 1e-4) << f;
        EXPECT_NEAR(starts_four_edged ? d02 : d13, 90.0, 1e-9) << f;
        // Counter-clockwise seen from outside: (V1 - V0) x (V2 - V1) points out.
        const Vector3 e1{fv.v[1].x - fv.v[0].x, fv.v[1].y - fv.v[0].y, fv.v[1].z - fv.v[0].z};
        const Vector3 e2{fv.v[2].x - fv.v[1].x, fv.v[2].y - fv.v[1].y, fv.v[2].z - fv.v[1].z};
        Vector3 n;
        vec_cross(e1, e2, n);
        EXPECT_GT(vec_dot(n, centre_of(f)), 0.0) << f;
    }
    // The centres of the table.
    const double r2 = 1.0 / std::sqrt(2.0);
    const Vector3 centres[12] = {{0, 0, 1},       {r2, .5, .5},  {0, 1, 0},      {-r2, .5, .5},
                                 {-r2, -.5, .5},  {r2, -.5, .5}, {r2, .5, -.5},  {-r2, .5, -.5},
                                 {0, -1, 0},      {r2, -.5, -.5}, {0, 0, -1},    {-r2, -.5, -.5}};
    for (int f = 0; f < 12; ++f) EXPECT_LT(dist(centre_of(f), centres[f]), 1e-15) << f;
}

// Each plane's circle holds the long diagonal of the faces marked 1/2 and
// leaves the faces marked 1 and 0 on its positive and negative side.
TEST(RhombicGeometry, SplitPlanesAgreeWithTheSigns)
{
    const Vector3* d = rd_split_normals();
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(vec_length(d[k]), std::sqrt(2.0 / 3.0), 1e-15);
    for (int f = 0; f < 12; ++f) {
        const FaceVerts fv = verts(f);
        for (int k = 0; k < 6; ++k) {
            const float sign = rd_face_signs[f][k];
            const double c = vec_dot(centre_of(f), d[k]);
            if (sign == 0.5f) {
                EXPECT_NEAR(c, 0.0, 1e-15) << f << " " << k;
                const int a = (f >= 4 && f <= 7) ? 1 : 0;  // the three-edged vertices
                EXPECT_NEAR(vec_dot(fv.v[a], d[k]), 0.0, 1e-15) << f << " " << k;
                EXPECT_NEAR(vec_dot(fv.v[a + 2], d[k]), 0.0, 1e-15) << f << " " << k;
            } else {
                EXPECT_GT(sign == 1.0f ? c : -c, 0.3) << f << " " << k;
                for (const Vector3& v : fv.v) EXPECT_GT(sign == 1.0f ? vec_dot(v, d[k]) : -vec_dot(v, d[k]), -1e-15);
            }
        }
    }
}

TEST(RhombicGeometry, MaskTable)
{
    const int masks[12][2] = {{62, 63}, {43, 47}, {13, 15}, {23, 31}, {22, 54}, {42, 58},
                              {9, 41},  {5, 21},  {48, 50}, {32, 40}, {0, 1},   {16, 20}};
    int named = 0;
    for (int m = 0; m < 64; ++m) {
        int expected = -1;
        for (int f = 0; f < 12; ++f)
            if (masks[f][0] == m || masks[f][1] == m) expected = f;
        EXPECT_EQ(rd_mask_faces[static_cast<size_t>(m)], expected) << m;
        if (expected >= 0) ++named;
    }
    EXPECT_EQ(named, 24);
}

struct FaceOfCase {
    Vector3 p;
    int mask;
    int face;
};

TEST(RhombicGeometry, FaceOfNamedDirections)
{
    const double a = 0.3;
    const FaceOfCase cases[] = {
        {{0, 0, 1}, 63, 0},
        {{0, 1, 0}, 15, 2},
        {{0, -1, 0}, 50, 8},
        {{0, 0, -1}, 1, 10},  // its dot product with D5 is exactly 0: positive
        {{1, 0, 0}, 43, 1},   // a four-edged vertex
        {{std::sin(a), 0, std::cos(a)}, 63, 0},    // on face 0's long diagonal y = 0
        {{-std::sin(a), 0, std::cos(a)}, 63, 0},
    };
    for (const FaceOfCase& c : cases) {
        EXPECT_EQ(rd_mask_of(c.p), c.mask) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_EQ(rd_face_of(c.p), c.face) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
    EXPECT_EQ(vec_dot(Vector3{0, 0, -1}, rd_split_normals()[5]), 0.0);
    for (int f = 0; f < 12; ++f) EXPECT_EQ(rd_face_of(centre_of(f)), f);
    // Random directions: the face with the nearest centre.
    std::mt19937_64 rng(5);
    std::normal_distribution<double> g;
    for (int i = 0; i < 50000; ++i) {
        Vector3 p{g(rng), g(rng), g(rng)};
        vec_normalize(p);
        double best = -2, second = -2;
        int face = -1;
        for (int f = 0; f < 12; ++f) {
            const double d = vec_dot(p, centre_of(f));
            if (d > best) {
                second = best;
                best = d;
                face = f;
            } else if (d > second) {
                second = d;
            }
        }
        if (best - second < 1e-12) continue;
        ASSERT_EQ(rd_face_of(p), face) << p.x << " " << p.y << " " << p.z;
    }
}

// At a three-edged vertex three circles meet and two of the eight sign
// patterns of those circles name no face; rounding could produce them. Such
// a mask gives one of the three faces that meet there.
TEST(RhombicGeometry, MaskThatNamesNoFace)
{
    const Vector3* d = rd_split_normals();
    int unnamed_seen = 0;
    for (int vi : {1, 2, 3, 4, 9, 10, 11, 12}) {
        const Vector3 v = rd_solid().vertices[vi];
        int around[3], count = 0;
        for (int f = 0; f < 12; ++f)
            for (int k = 0; k < 4; ++k)
                if (rd_faces[f][k] == vi) around[count++] = f;
        ASSERT_EQ(count, 3);
        int fixed = 0, free_bits[6], n_free = 0;
        for (int k = 0; k < 6; ++k) {
            const double c = vec_dot(v, d[k]);
            if (std::fabs(c) < 1e-12) free_bits[n_free++] = 1 << (5 - k);
            else if (c > 0) fixed += 1 << (5 - k);
        }
        ASSERT_EQ(n_free, 3) << vi;
        int unnamed = 0;
        for (int combo = 0; combo < 8; ++combo) {
            int mask = fixed;
            for (int b = 0; b < 3; ++b)
                if (combo & (1 << b)) mask += free_bits[b];
            const int named = rd_mask_faces[static_cast<size_t>(mask)];
            const int got = rd_face_for_mask(mask, v);
            EXPECT_TRUE(got == around[0] || got == around[1] || got == around[2]) << vi << " " << mask << " " << got;
            if (named < 0) ++unnamed;
            else EXPECT_EQ(got, named);
        }
        EXPECT_EQ(unnamed, 2) << vi;
        unnamed_seen += unnamed;
        // Directions within rounding of the vertex.
        std::mt19937_64 rng(static_cast<unsigned>(vi));
        std::normal_distribution<double> g;
        for (int i = 0; i < 2000; ++i) {
            const double e = std::ldexp(1.0, -50 - (i % 8));
            const Vector3 p{v.x + e * g(rng), v.y + e * g(rng), v.z + e * g(rng)};
            const int face = rd_face_of(p);
            EXPECT_TRUE(face == around[0] || face == around[1] || face == around[2]) << vi;
        }
    }
    EXPECT_EQ(unnamed_seen, 16);
    // Any mask at all, even one no direction can give, names a real face.
    for (int m = -1; m <= 64; ++m) {
        const int f = rd_face_for_mask(m, Vector3{0.1, 0.2, 0.97});
        EXPECT_GE(f, 0);
        EXPECT_LE(f, 11);
    }
}

TEST(RhombicGeometry, PencilsWithAndWithoutTheBend)
{
    EXPECT_EQ(static_cast<double>(rd_bend), 0.12136899679899216);
    for (int f = 0; f < 12; ++f) {
        const FaceVerts fv = verts(f);
        const FacePencils bent = rd_pencil_frames(fv.v[0], fv.v[1], fv.v[2], fv.v[3], rd_bend);
        const FacePencils flat = rd_pencil_frames(fv.v[0], fv.v[1], fv.v[2], fv.v[3], 0.0f);
        for (const PencilFrame* p : {&bent.t, &bent.s}) {
            EXPECT_NEAR(p->sweep, 1.1322906457, 1e-10) << f;
            EXPECT_NEAR(p->radius, 0.9321700997, 1e-10) << f;
            EXPECT_NEAR(vec_length(p->start), p->radius, 1e-15);
            EXPECT_NEAR(vec_length(p->quarter), p->radius, 1e-15);
            EXPECT_NEAR(vec_dot(p->start, p->quarter), 0.0, 1e-15);
            EXPECT_NEAR(vec_dot(p->axis, p->start), 0.0, 1e-15);
        }
        for (const PencilFrame* p : {&flat.t, &flat.s}) {
            EXPECT_NEAR(p->sweep * 180 / kPiRef, 66.2324, 1e-4) << f;
            EXPECT_NEAR(p->radius, 0.9151825574, 1e-10) << f;
        }
        // The cached pencils are the very bits rd_pencil_frames gives.
        EXPECT_TRUE(same_frame(rd_face_pencils(f).t, bent.t)) << f;
        EXPECT_TRUE(same_frame(rd_face_pencils(f).s, bent.s)) << f;
    }
}

struct PointCase {
    double s, t;
    Vector3 p;
};

TEST(RhombicGeometry, FacePointsOfFaceZero)
{
    const FaceVerts fv = verts(0);
    const PointCase cases[] = {
        {0.5, 0.5, {0, 0, 1}},
        {0.25, 0.25, {-0.323587808, 0, 0.946198145}},
        {0.5, 0.25, {-0.167139974, -0.208251839, 0.963688435}},
        {0.25, 0.5, {-0.167139974, 0.208251839, 0.963688435}},
    };
    for (const PointCase& c : cases) {
        const Vector3 p = rd_face_point(fv.v[0], fv.v[1], fv.v[2], fv.v[3], rd_bend, c.s, c.t);
        EXPECT_LT(dist(p, c.p), 1e-9) << c.s << " " << c.t;
    }
    // Without the bend (1/4, 1/4) moves along the equator.
    const Vector3 flat = rd_face_point(fv.v[0], fv.v[1], fv.v[2], fv.v[3], 0.0f, 0.25, 0.25);
    EXPECT_NEAR(flat.y, 0.0, 1e-15);
    EXPECT_NEAR(std::atan2(flat.z, flat.x), 1.902448266, 1e-9);
    const Vector3 bent = rd_face_point(fv.v[0], fv.v[1], fv.v[2], fv.v[3], rd_bend, 0.25, 0.25);
    EXPECT_NEAR(std::atan2(bent.z, bent.x), 1.900315183, 1e-9);
}

// Corners land on the vertices, (1/2, 1/2) on the centre, and the pencils'
// fractions are 0 and 1 on their start and end edges.
TEST(RhombicGeometry, CornersAndEdges)
{
    for (int f = 0; f < 12; ++f) {
        const FaceVerts fv = verts(f);
        const FacePencils& fp = rd_face_pencils(f);
        const double st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k)
            EXPECT_LT(dist(rd_face_point(fp, st[k][0], st[k][1]), fv.v[k]), 1e-12) << f << " " << k;
        EXPECT_LT(dist(rd_face_point(fp, 0.5, 0.5), centre_of(f)), 1e-12) << f;
        for (double w : {0.1, 0.5, 0.9}) {
            const FaceFractions e01 = rd_face_fractions(lerp_unit(fv.v[0], fv.v[1], w), fp);
            const FaceFractions e32 = rd_face_fractions(lerp_unit(fv.v[3], fv.v[2], w), fp);
            const FaceFractions e30 = rd_face_fractions(lerp_unit(fv.v[3], fv.v[0], w), fp);
            const FaceFractions e21 = rd_face_fractions(lerp_unit(fv.v[2], fv.v[1], w), fp);
            EXPECT_NEAR(e01.t, 0.0, 1e-12) << f;
            EXPECT_NEAR(e32.t, 1.0, 1e-12) << f;
            EXPECT_NEAR(e30.s, 0.0, 1e-12) << f;
            EXPECT_NEAR(e21.s, 1.0, 1e-12) << f;
        }
    }
}

// Inverse of the parametrisation, and the margin of its square root.
TEST(RhombicGeometry, FractionsInvertFacePoints)
{
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int f = 0; f < 12; ++f) {
        const FacePencils& fp = rd_face_pencils(f);
        for (int i = 0; i < 3000; ++i) {
            const double s = unit(rng), t = unit(rng);
            const Vector3 p = rd_face_point(fp, s, t);
            const Vector3 longer{3 * p.x, 3 * p.y, 3 * p.z};  // any length will do
            const FaceFractions back = rd_face_fractions(longer, fp);
            EXPECT_NEAR(back.s, s, 1e-12) << f;
            EXPECT_NEAR(back.t, t, 1e-12) << f;
            for (const PencilFrame* pf : {&fp.t, &fp.s}) {
                const double g = vec_dot(p, pf->start), h = std::sin(pf->sweep);
                const double y = h * g, u = h * vec_dot(p, pf->centre);
                const double x = vec_dot(p, pf->end) - std::cos(pf->sweep) * g;
                EXPECT_GT(x * x + y * y - u * u, 0.9 * (x * x + y * y)) << f;
            }
        }
    }
}

// The face's pencils built once give the same bits as building them from the
// vertices on every call, in both directions.
TEST(RhombicGeometry, CachedPencilsGiveTheSameBits)
{
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> unit(-0.1, 1.1);
    for (int f = 0; f < 12; ++f) {
        const FaceVerts fv = verts(f);
        for (int i = 0; i < 5000; ++i) {
            const double s = unit(rng), t = unit(rng);
            const Vector3 rebuilt = rd_face_point(fv.v[0], fv.v[1], fv.v[2], fv.v[3], rd_bend, s, t);
            const Vector3 cached = rd_face_point(rd_face_pencils(f), s, t);
            ASSERT_TRUE(same_bits(rebuilt, cached)) << f << " " << s << " " << t;
            const Vector3 q{rebuilt.x + 0.01 * unit(rng), rebuilt.y, rebuilt.z - 0.01 * unit(rng)};
            const FaceFractions a = rd_face_fractions(q, fv.v[0], fv.v[1], fv.v[2], fv.v[3], rd_bend);
            const FaceFractions b = rd_face_fractions(q, rd_face_pencils(f));
            ASSERT_TRUE(same_bits(a.s, b.s) && same_bits(a.t, b.t)) << f << " " << s << " " << t;
        }
    }
}

}  // namespace
