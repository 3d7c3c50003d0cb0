// The transform engine on panoramas built in memory: the rotation matrix,
// the azimuth correction between the two groups of kinds, the turns by half
// a revolution about each axis, weights, channels, face size 1 and the
// accumulation of several sources.
#include "resample/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "constants.h"
#include "panorama.h"
#include "projections/cube.h"
#include "projections/healpix.h"
#include "projections/latlong.h"
#include "projections/projection.h"
#include "projections/rhombic.h"
#include "image_test_util.h"

using namespace omniremap;

namespace {

struct Vec {
    double x = 0, y = 0, z = 0;
};

Vec direction(double theta, double phi)
{
    return {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
}

double distance(const Vec& a, const Vec& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

Vec unit(const Vec& a)
{
    const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / l, a.y / l, a.z / l};
}

PanoramaInfo latlong_info(int width, int height, int channels)
{
    return image_test::single_info(Format::ppm, width, height, channels);
}

PanoramaInfo face_info(MapKind kind, int n, int channels)
{
    PanoramaInfo p;
    p.face_count = face_count(kind);
    p.width = n;
    p.height = n;
    p.face_size = n;
    p.channels = channels;
    p.kind = kind;
    return p;
}

// A longitude-latitude source whose every pixel holds the direction of its
// own centre: after the engine, each output pixel holds (about) the
// direction at which the source was looked up.
FaceSet direction_latlong(int width, int height)
{
    FaceSet s;
    s.faces.assign(1, Plane(static_cast<size_t>(width) * height * 3));
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const Vec d = direction((j + 0.5) / height * M_PI, (i + 0.5) / width * 2 * M_PI);
            float* p = &s.faces[0][(static_cast<size_t>(j) * width + i) * 3];
            p[0] = static_cast<float>(d.x);
            p[1] = static_cast<float>(d.y);
            p[2] = static_cast<float>(d.z);
        }
    return s;
}

// The same for a cubemap source of six face files. The inverse projection
// reads each face in its own sampling frame, which is not always the way the
// file holds it; the engine's source views say where each texel of that
// frame lies in the stored face, and each pixel centre goes back through the
// inverse table: u / h = 1 + su d[iu] and v / h = 1 + sv d[iv], the dominant
// component being +-1.
FaceSet direction_cube(int n)
{
    FaceSet s;
    s.faces.assign(6, Plane(static_cast<size_t>(n) * n * 3));
    FaceView views[12];
    int count = 0;
    const PanoramaInfo info = face_info(MapKind::c, n, 3);
    if (!list_source_views(face_list(s), info, views, count)) return {};
    const double h = n * 0.5;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const cube_frame::InverseRow& row = cube_frame::kInverse[axis][side];
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    double d[3];
                    d[axis] = side == 0 ? 1.0 : -1.0;
                    d[row.iu] = ((i + 0.5) / h - 1.0) * row.su;
                    d[row.iv] = ((j + 0.5) / h - 1.0) * row.sv;
                    const Vec e = unit({d[0], d[1], d[2]});
                    const FaceView& view = views[row.face];
                    Plane& plane = s.faces[static_cast<size_t>(row.face)];
                    float* p = plane.data() + (view.origin - plane.data()) + i * view.di + j * view.dj;
                    p[0] = static_cast<float>(e.x);
                    p[1] = static_cast<float>(e.y);
                    p[2] = static_cast<float>(e.z);
                }
        }
    return s;
}

FaceSet constant_source(int faces, size_t pixels, const std::vector<float>& value)
{
    FaceSet s;
    s.faces.assign(static_cast<size_t>(faces), Plane());
    for (Plane& p : s.faces)
        for (size_t i = 0; i < pixels; ++i) p.insert(p.end(), value.begin(), value.end());
    return s;
}

FaceSet zero_output(const PanoramaInfo& out)
{
    const bool face_kind = is_face_kind(out.kind);
    const size_t w = static_cast<size_t>(face_kind ? out.face_size : out.width);
    const size_t h = static_cast<size_t>(face_kind ? out.face_size : out.height);
    FaceSet o;
    o.faces.assign(static_cast<size_t>(out.face_count), Plane(w * h * static_cast<size_t>(out.channels)));
    return o;
}

Vec pixel(const FaceSet& o, int face, int width, int q, int r)
{
    const float* p = &o.faces[static_cast<size_t>(face)][(static_cast<size_t>(r) * width + q) * 3];
    return {p[0], p[1], p[2]};
}

// Pixel (q, r) of output face f in the frame the forward projection fills,
// wherever the kind stores it (a file's or a cell's way up).
Vec forward_pixel(FaceSet& o, const PanoramaInfo& out, int face, int q, int r)
{
    float* origin[12] = {};
    ptrdiff_t di[12] = {};
    ptrdiff_t dj[12] = {};
    if (!list_output_views(o, out, out.face_count, origin, di, dj)) return {};
    const float* p = origin[face] + q * di[face] + r * dj[face];
    return {p[0], p[1], p[2]};
}

// The mean direction of the four sub-samples of output pixel (q, r) of a
// longitude-latitude output, each passed through `turn`.
template <typename Turn>
Vec expected_latlong_pixel(int width, int height, int q, int r, const Turn& turn)
{
    Vec sum;
    for (int j = 1; j <= 3; j += 2)
        for (int k = 1; k <= 3; k += 2) {
            const Angles a = latlong_to_sphere(width, height, q + 0.25 * k, r + 0.25 * j);
            const Vec e = turn(direction(a.theta, a.phi));
            sum.x += e.x;
            sum.y += e.y;
            sum.z += e.z;
        }
    return {sum.x / 4, sum.y / 4, sum.z / 4};
}

// Runs a direction source through the engine into a 48 x 24 longitude-
// latitude output and checks every pixel against `turn` applied to the
// output's own directions. The source pixels are small, so away from the
// poles the filtered direction is within a few hundredths of the exact one.
template <typename Turn>
void check_latlong_turn(double xrot, double yrot, double zrot, const Turn& turn)
{
    const int sw = 512, sh = 256;
    const FaceSet source = direction_latlong(sw, sh);
    const PanoramaInfo in = latlong_info(sw, sh, 3);
    const PanoramaInfo out = latlong_info(48, 24, 3);
    FaceSet o = zero_output(out);
    SourceSetup source_setup;
    source_setup.pose.x_degrees = xrot / kDegToRad;
    source_setup.pose.y_degrees = yrot / kDegToRad;
    source_setup.pose.z_degrees = zrot / kDegToRad;
    ASSERT_TRUE(transform_source(source, in, source_setup, out, o));
    for (int r = 2; r < 22; ++r)
        for (int q = 0; q < 48; ++q) {
            const Vec want = expected_latlong_pixel(48, 24, q, r, turn);
            EXPECT_LT(distance(pixel(o, 0, 48, q, r), want), 0.02) << "pixel " << q << ", " << r;
        }
}

}  // namespace

TEST(Rotation, RowsAreTheProductOfTheThreeTurns)
{
    const double a = 0.3, b = -1.1, c = 2.4;
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
    const double ry[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
    const double rz[3][3] = {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}};
    double xy[3][3] = {};
    double xyz[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) xy[i][j] += rx[i][k] * ry[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) xyz[i][j] += xy[i][k] * rz[k][j];
    const Rotation r = make_rotation(a, b, c);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.m[i][j], xyz[i][j], 1e-15) << i << ", " << j;
}

TEST(Rotation, RowsAsWrittenOut)
{
    const double x = 0.7, y = 0.2, z = -0.9;
    const double sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y);
    const double sz = std::sin(z), cz = std::cos(z);
    const Rotation r = make_rotation(x, y, z);
    EXPECT_EQ(r.m[0][0], cy * cz);
    EXPECT_EQ(r.m[0][1], -cy * sz);
    EXPECT_EQ(r.m[0][2], sy);
    EXPECT_EQ(r.m[1][0], sx * sy * cz + cx * sz);
    EXPECT_EQ(r.m[1][1], cx * cz - sx * sy * sz);
    EXPECT_EQ(r.m[1][2], -sx * cy);
    EXPECT_EQ(r.m[2][0], sx * sz - cx * sy * cz);
    EXPECT_EQ(r.m[2][1], cx * sy * sz + sx * cz);
    EXPECT_EQ(r.m[2][2], cx * cy);
}

TEST(Rotation, ZeroAnglesGiveTheIdentity)
{
    const Rotation r = make_rotation(0, 0, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(r.m[i][j], i == j ? 1.0 : 0.0);
}

TEST(Rotation, QuarterTurnAboutYTakesZToX)
{
    // Ry(90 degrees) (0, 0, 1) = (sin 90, 0, cos 90) = (1, 0, 0).
    const Rotation r = make_rotation(0, M_PI / 2, 0);
    EXPECT_NEAR(r.m[0][2], 1.0, 1e-15);
    EXPECT_NEAR(r.m[1][2], 0.0, 1e-15);
    EXPECT_NEAR(r.m[2][2], 0.0, 1e-15);
}

TEST(AzimuthCorrection, AppliedExactlyBetweenTheTwoGroups)
{
    const MapKind group_a[] = {MapKind::h, MapKind::rd, MapKind::p};
    auto in_a = [&](MapKind k) {
        for (MapKind a : group_a)
            if (a == k) return true;
        return false;
    };
    for (int in = static_cast<int>(MapKind::c); in <= static_cast<int>(MapKind::r); ++in)
        for (int out = static_cast<int>(MapKind::c); out <= static_cast<int>(MapKind::p); ++out) {
            const MapKind a = static_cast<MapKind>(in), b = static_cast<MapKind>(out);
            EXPECT_EQ(azimuth_mirrored(a, b), in_a(a) != in_a(b)) << code_of(a) << " to " << code_of(b);
        }
    EXPECT_FALSE(azimuth_mirrored(MapKind::p, MapKind::p));
    EXPECT_FALSE(azimuth_mirrored(MapKind::c, MapKind::cv));
    EXPECT_FALSE(azimuth_mirrored(MapKind::b, MapKind::u));
    EXPECT_FALSE(azimuth_mirrored(MapKind::h, MapKind::rd));
    EXPECT_TRUE(azimuth_mirrored(MapKind::c, MapKind::p));
    EXPECT_TRUE(azimuth_mirrored(MapKind::p, MapKind::c));
    EXPECT_TRUE(azimuth_mirrored(MapKind::b, MapKind::h));
    EXPECT_TRUE(azimuth_mirrored(MapKind::rd, MapKind::iv));
}

TEST(TransformEngine, ZeroAnglesLookUpTheOutputDirection)
{
    check_latlong_turn(0, 0, 0, [](const Vec& d) { return d; });
}

TEST(TransformEngine, HalfTurnAboutYAddsPiToTheAzimuth)
{
    // theta' = theta, phi' = phi + pi: x and z change sign.
    check_latlong_turn(0, M_PI, 0, [](const Vec& d) { return Vec{-d.x, d.y, -d.z}; });
}

TEST(TransformEngine, HalfTurnAboutXMirrorsThePolarAngleAndTheAzimuth)
{
    // theta' = pi - theta, phi' = 2 pi - phi: y and z change sign.
    check_latlong_turn(M_PI, 0, 0, [](const Vec& d) { return Vec{d.x, -d.y, -d.z}; });
}

TEST(TransformEngine, HalfTurnAboutZ)
{
    // theta' = pi - theta, phi' = pi - phi: x and y change sign.
    check_latlong_turn(0, 0, M_PI, [](const Vec& d) { return Vec{-d.x, -d.y, d.z}; });
}

TEST(TransformEngine, QuarterTurnAboutYFollowsTheMatrix)
{
    const Rotation r = make_rotation(0, M_PI / 2, 0);
    check_latlong_turn(0, M_PI / 2, 0, [&r](const Vec& d) {
        return Vec{r.m[0][0] * d.x + r.m[0][1] * d.y + r.m[0][2] * d.z,
                   r.m[1][0] * d.x + r.m[1][1] * d.y + r.m[1][2] * d.z,
                   r.m[2][0] * d.x + r.m[2][1] * d.y + r.m[2][2] * d.z};
    });
}

TEST(TransformEngine, CubeSourceIntoLatlongMirrorsTheAzimuth)
{
    // "c" and "p" lie in different groups: the lookup direction has azimuth
    // pi/2 - phi, that is x and z swapped.
    const int n = 128;
    const FaceSet source = direction_cube(n);
    const PanoramaInfo in = face_info(MapKind::c, n, 3);
    const PanoramaInfo out = latlong_info(48, 24, 3);
    FaceSet o = zero_output(out);
    ASSERT_TRUE(transform_source(source, in, SourceSetup(), out, o));
    for (int r = 2; r < 22; ++r)
        for (int q = 0; q < 48; ++q) {
            const Vec want = expected_latlong_pixel(48, 24, q, r, [](const Vec& d) { return Vec{d.z, d.y, d.x}; });
            EXPECT_LT(distance(pixel(o, 0, 48, q, r), want), 0.03) << "pixel " << q << ", " << r;
        }
}

TEST(TransformEngine, LatlongSourceIntoCubeMirrorsTheAzimuth)
{
    const int n = 16;
    const FaceSet source = direction_latlong(512, 256);
    const PanoramaInfo in = latlong_info(512, 256, 3);
    const PanoramaInfo out = face_info(MapKind::c, n, 3);
    FaceSet o = zero_output(out);
    ASSERT_TRUE(transform_source(source, in, SourceSetup(), out, o));
    for (int f = 0; f < 6; ++f)
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                const Angles a = cube_to_sphere(n, f, q + 0.5, r + 0.5);
                const Vec d = direction(a.theta, a.phi);
                const Vec want{d.z, d.y, d.x};
                // The mean of four sub-sample directions is a little shorter
                // than a unit vector; compare directions.
                const Vec got = unit(forward_pixel(o, out, f, q, r));
                EXPECT_LT(distance(got, want), 0.02) << "face " << f << " pixel " << q << ", " << r;
            }
}

TEST(TransformEngine, CubeSourceIntoCubeKeepsTheAzimuth)
{
    const int n = 16;
    const FaceSet source = direction_cube(128);
    const PanoramaInfo in = face_info(MapKind::c, 128, 3);
    const PanoramaInfo out = face_info(MapKind::cv, n, 3);
    FaceSet o = zero_output(out);
    ASSERT_TRUE(transform_source(source, in, SourceSetup(), out, o));
    for (int f = 0; f < 6; ++f)
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                const Angles a = cube_to_sphere(n, f, q + 0.5, r + 0.5);
                EXPECT_LT(distance(unit(forward_pixel(o, out, f, q, r)), direction(a.theta, a.phi)), 0.02)
                    << "face " << f << " pixel " << q << ", " << r;
            }
}

TEST(TransformEngine, WeightOneGivesThePlainMeanAndWeightZeroAddsNothing)
{
    const std::vector<float> colour = {0.5f, 0.25f, 2.0f};
    const FaceSet source = constant_source(1, 64 * 32, colour);
    const PanoramaInfo in = latlong_info(64, 32, 3);
    const PanoramaInfo out = face_info(MapKind::u, 8, 3);
    FaceSet o = zero_output(out);
    SourceSetup source_setup;
    source_setup.pose.y_degrees = 0.4 / kDegToRad;
    ASSERT_TRUE(transform_source(source, in, source_setup, out, o));
    for (const Plane& p : o.faces)
        for (size_t i = 0; i < p.size(); ++i) ASSERT_EQ(p[i], colour[i % 3]) << i;

    FaceSet before = o;
    source_setup.weight = 0.0;
    ASSERT_TRUE(transform_source(source, in, source_setup, out, o));
    EXPECT_EQ(o.faces, before.faces);
}

TEST(TransformEngine, FourChannelSourceIntoThreeChannelOutputDropsAlpha)
{
    const FaceSet source = constant_source(6, 16 * 16, {1.0f, 2.0f, 3.0f, 4.0f});
    const PanoramaInfo in = face_info(MapKind::c, 16, 4);
    const PanoramaInfo out = latlong_info(16, 8, 3);
    FaceSet o = zero_output(out);
    ASSERT_EQ(o.faces[0].size(), 16u * 8 * 3);
    ASSERT_TRUE(transform_source(source, in, SourceSetup(), out, o));
    for (size_t i = 0; i < o.faces[0].size(); ++i) ASSERT_EQ(o.faces[0][i], static_cast<float>(i % 3 + 1)) << i;
}

TEST(TransformEngine, FourChannelSourceIntoFourChannelOutputAddsAlpha)
{
    const FaceSet source = constant_source(1, 32 * 16, {1.0f, 2.0f, 3.0f, 4.0f});
    const PanoramaInfo in = latlong_info(32, 16, 4);
    const PanoramaInfo out = face_info(MapKind::h, 4, 4);
    FaceSet o = zero_output(out);
    ASSERT_TRUE(transform_source(source, in, SourceSetup(), out, o));
    for (const Plane& p : o.faces)
        for (size_t i = 0; i < p.size(); ++i) ASSERT_EQ(p[i], static_cast<float>(i % 4 + 1)) << i;
}

TEST(TransformEngine, OutsideTheCloseUpDiscIsBlackAlphaIncluded)
{
    // A close-up holds the sphere up to a right angle from its centre
    // direction, half the sphere: the other half of the output is black,
    // alpha 0 too, and the half the disc covers keeps the source's colour
    // and alpha.
    const int size = 64;
    const FaceSet source = constant_source(1, size * size, {1.0f, 2.0f, 3.0f, 0.5f});
    PanoramaInfo in = latlong_info(size, size, 4);
    in.kind = MapKind::m;
    const PanoramaInfo out = latlong_info(64, 32, 4);
    FaceSet o = zero_output(out);
    for (float& v : o.faces[0]) v = 0.0f;
    ASSERT_TRUE(transform_source(source, in, SourceSetup(), out, o));
    size_t black = 0, covered = 0;
    for (size_t px = 0; px < o.faces[0].size() / 4; ++px) {
        const float* v = &o.faces[0][px * 4];
        if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f) ++black;
        if (v[0] == 1.0f && v[1] == 2.0f && v[2] == 3.0f && v[3] == 0.5f) ++covered;
    }
    // Pixels whose four sub-samples straddle the rim are neither.
    const size_t all = o.faces[0].size() / 4;
    EXPECT_GT(black, all * 4 / 10);
    EXPECT_GT(covered, all * 4 / 10);
    EXPECT_GT(black + covered, all * 9 / 10);
}

TEST(TransformEngine, OtherChannelCountsAddNothing)
{
    const FaceSet source = constant_source(1, 32 * 16, {1.0f, 2.0f});
    PanoramaInfo in = latlong_info(32, 16, 2);
    const PanoramaInfo out = latlong_info(8, 4, 3);
    FaceSet o = zero_output(out);
    ASSERT_TRUE(transform_source(source, in, SourceSetup(), out, o));
    for (float v : o.faces[0]) EXPECT_EQ(v, 0.0f);
}

TEST(TransformEngine, FaceSizeOneTakesItsSamplesAtQuarterPositions)
{
    // Every face of one pixel: the mean of the directions at u, v in
    // {0.25, 0.75}; for "h" and "rd" the mirrored position s - 1 - r (and
    // for "rd" s - 1 - q) is 0 as well.
    const FaceSet source = direction_latlong(1024, 512);
    const PanoramaInfo in = latlong_info(1024, 512, 3);
    for (MapKind kind : {MapKind::c, MapKind::h, MapKind::rd}) {
        const PanoramaInfo out = face_info(kind, 1, 3);
        FaceSet o = zero_output(out);
        ASSERT_TRUE(transform_source(source, in, SourceSetup(), out, o));
        for (int f = 0; f < out.face_count; ++f) {
            Vec sum;
            for (double v : {0.25, 0.75})
                for (double u : {0.25, 0.75}) {
                    Angles a;
                    if (kind == MapKind::c) a = cube_to_sphere(1, f, u, v);
                    if (kind == MapKind::h) a = healpix_to_sphere(1, f, u, v);
                    if (kind == MapKind::rd) a = rhombic_to_sphere(1, f, u, v);
                    Vec d = direction(a.theta, a.phi);
                    if (kind == MapKind::c) d = {d.z, d.y, d.x};  // the azimuth correction
                    sum.x += d.x / 4;
                    sum.y += d.y / 4;
                    sum.z += d.z / 4;
                }
            EXPECT_LT(distance(pixel(o, f, 1, 0, 0), sum), 0.01) << "kind " << code_of(kind) << " face " << f;
        }
    }
}

TEST(TransformEngine, LatlongOutputCoversEveryRowAndColumnOfFaceZero)
{
    const FaceSet source = constant_source(1, 64 * 32, {1.0f, 1.0f, 1.0f});
    const PanoramaInfo in = latlong_info(64, 32, 3);
    const PanoramaInfo out = latlong_info(1024, 512, 3);
    FaceSet o = zero_output(out);
    ASSERT_EQ(o.faces.size(), 1u);
    ASSERT_EQ(o.faces[0].size(), 1024u * 512 * 3);
    ASSERT_TRUE(transform_source(source, in, SourceSetup(), out, o));
    for (size_t i = 0; i < o.faces[0].size(); ++i) ASSERT_EQ(o.faces[0][i], 1.0f) << i;
}

TEST(TransformEngine, SecondSourceAddsOntoTheFirst)
{
    const FaceSet source = direction_latlong(256, 128);
    const PanoramaInfo in = latlong_info(256, 128, 3);
    const PanoramaInfo out = face_info(MapKind::i, 8, 3);
    SourceSetup source_setup;
    source_setup.pose.z_degrees = 0.8 / kDegToRad;

    FaceSet once = zero_output(out);
    ASSERT_TRUE(transform_source(source, in, source_setup, out, once));

    FaceSet twice = zero_output(out);
    source_setup.weight = 0.5;
    ASSERT_TRUE(transform_source(source, in, source_setup, out, twice));
    FaceSet half = twice;
    ASSERT_TRUE(transform_source(source, in, source_setup, out, twice));
    for (size_t f = 0; f < once.faces.size(); ++f)
        for (size_t i = 0; i < once.faces[f].size(); ++i) {
            // The second adds exactly what the first added.
            EXPECT_EQ(twice.faces[f][i], half.faces[f][i] + half.faces[f][i]);
            EXPECT_NEAR(twice.faces[f][i], once.faces[f][i], 1e-6);
        }
}
