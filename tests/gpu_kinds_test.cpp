// The graphics APIs' cube map and its one-picture layouts (cg, cs, ct, ch):
// every face pixel against the cube-map face table, the cells of the strips
// and the cross against the faces, the seams of the cross, the files each
// kind writes, and the round trip through the existing cubemap.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "omniremap/omniremap.h"
#include "test_support.h"

namespace {

using namespace testing_support;

constexpr double kPi = 3.141592653589793;

// A direction in the graphics APIs' frame: +X right, +Y up, +Z ahead.
struct G {
    double x = 0, y = 0, z = 0;
};

double angle(const G& a, const G& b)
{
    const double na = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    const double nb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    double c = (a.x * b.x + a.y * b.y + a.z * b.z) / (na * nb);
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    return std::acos(c);
}

// A longitude-latitude source whose every pixel holds, as (R, G, B), the
// direction of its own centre in the frame the GPU kinds promise: the
// middle of the picture ahead (+Z), its right-hand side +X, its top +Y.
Panorama position_coded_latlong(int width, int height)
{
    Panorama p;
    p.kind = MapKind::p;
    p.linear = true;
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double lon = ((x + 0.5) / width - 0.5) * 2 * kPi;  // 0 in the middle, + to the right
            const double lat = (0.5 - (y + 0.5) / height) * kPi;    // + upwards
            float* px = &image.pixels[(static_cast<size_t>(y) * width + x) * 3];
            px[0] = static_cast<float>(std::cos(lat) * std::sin(lon));
            px[1] = static_cast<float>(std::sin(lat));
            px[2] = static_cast<float>(std::cos(lat) * std::cos(lon));
        }
    p.faces.push_back(image);
    return p;
}

// The direction of texel (s, t) in [0, 1] of a face, from the graphics APIs'
// cube-map face table, faces in the order px, nx, py, ny, pz, nz.
G face_table_direction(int face, double s, double t)
{
    const double sc = 2 * s - 1, tc = 2 * t - 1;
    switch (face) {
    case 0: return {1, -tc, -sc};   // +X: sc = -z, tc = -y
    case 1: return {-1, -tc, sc};   // -X: sc = +z, tc = -y
    case 2: return {sc, 1, tc};     // +Y: sc = +x, tc = +z
    case 3: return {sc, -1, -tc};   // -Y: sc = +x, tc = -z
    case 4: return {sc, -tc, 1};    // +Z: sc = +x, tc = -y
    default: return {-sc, -tc, -1}; // -Z: sc = -x, tc = -y
    }
}

G pixel_of(const Image& image, int x, int y)
{
    const float* px = &image.pixels[(static_cast<size_t>(y) * image.width + x) * image.channels];
    return {px[0], px[1], px[2]};
}

// Checks every texel of one N x N face, held at (x0, y0) of `image`.
void expect_face_matches_table(const Image& image, int x0, int y0, int n, int face, const std::string& what)
{
    const double pixel_angle = (kPi / 2) / n;
    double worst = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const G want = face_table_direction(face, (i + 0.5) / n, (j + 0.5) / n);
            worst = std::max(worst, angle(pixel_of(image, x0 + i, y0 + j), want));
        }
    // Each texel is the mean of four bilinear samples of a smooth field; a
    // turned, mirrored or misplaced face is off by tens of pixels.
    EXPECT_LT(worst, pixel_angle) << what << " face " << face;
}

class GpuKinds : public ::testing::Test {
protected:
    static constexpr int kN = 32;
    Panorama source = position_coded_latlong(1024, 512);

    Panorama to(MapKind kind, int n = kN)
    {
        Target target;
        target.kind = kind;
        target.face_size = n;
        Result<Panorama> out = convert({{view_of(source)}}, target);
        EXPECT_TRUE(out.ok()) << out.status.message;
        return out.value;
    }
};

constexpr const char* kFaceNames[6] = {"px", "nx", "py", "ny", "pz", "nz"};

TEST_F(GpuKinds, EveryFacePixelHoldsTheDirectionOfTheFaceTable)
{
    const Panorama cg = to(MapKind::cg);
    ASSERT_EQ(cg.faces.size(), 6u);
    for (int f = 0; f < 6; ++f) expect_face_matches_table(cg.faces[f], 0, 0, kN, f, kFaceNames[f]);
    // The middle of the source is the middle of +Z, its right-hand side the
    // middle of +X, its top the middle of +Y.
    auto centre = [&](int f) { return pixel_of(cg.faces[f], kN / 2, kN / 2); };
    EXPECT_GT(centre(4).z, 0.99);
    EXPECT_GT(centre(0).x, 0.99);
    EXPECT_GT(centre(2).y, 0.99);
}

TEST_F(GpuKinds, StripsAndCrossHoldTheSameFacesInTheirCells)
{
    const Panorama cg = to(MapKind::cg);
    struct Case {
        MapKind kind;
        int columns, rows;
        int cells[6][2];  // (column, row) of px, nx, py, ny, pz, nz
    };
    const Case cases[] = {
        {MapKind::cs, 6, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {MapKind::ct, 1, 6, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}},
        {MapKind::ch, 4, 3, {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}}},
    };
    for (const Case& c : cases) {
        const Panorama pano = to(c.kind);
        Result<Image> picture = assemble_picture(pano);
        ASSERT_TRUE(picture.ok()) << picture.status.message;
        ASSERT_EQ(picture.value.width, c.columns * kN);
        ASSERT_EQ(picture.value.height, c.rows * kN);
        std::vector<bool> filled(static_cast<size_t>(c.columns * c.rows), false);
        for (int f = 0; f < 6; ++f) {
            const int x0 = c.cells[f][0] * kN, y0 = c.cells[f][1] * kN;
            filled[static_cast<size_t>(c.cells[f][1] * c.columns + c.cells[f][0])] = true;
            expect_face_matches_table(picture.value, x0, y0, kN, f, code_of(c.kind));
            // The cell is the cg face unchanged, bit for bit.
            for (int j = 0; j < kN; ++j)
                for (int i = 0; i < kN; ++i) {
                    const G a = pixel_of(picture.value, x0 + i, y0 + j), b = pixel_of(cg.faces[f], i, j);
                    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << code_of(c.kind) << " face " << f;
                }
        }
        // The other cells of the cross are black.
        for (int cell = 0; cell < c.columns * c.rows; ++cell) {
            if (filled[static_cast<size_t>(cell)]) continue;
            for (int j = 0; j < kN; ++j)
                for (int i = 0; i < kN; ++i) {
                    const G a = pixel_of(picture.value, cell % c.columns * kN + i, cell / c.columns * kN + j);
                    ASSERT_TRUE(a.x == 0 && a.y == 0 && a.z == 0) << "cell " << cell;
                }
        }
        // Cutting the picture gives the faces back.
        Result<Panorama> cut = cut_picture(c.kind, picture.value, true);
        ASSERT_TRUE(cut.ok()) << cut.status.message;
        for (int f = 0; f < 6; ++f) EXPECT_EQ(cut.value.faces[f].pixels, pano.faces[f].pixels);
    }
}

TEST_F(GpuKinds, EverySharedEdgeOfTheHorizontalCrossJoinsWithoutASeam)
{
    const Panorama ch = to(MapKind::ch);
    Result<Image> picture = assemble_picture(ch);
    ASSERT_TRUE(picture.ok());
    const Image& im = picture.value;
    const double pixel_angle = (kPi / 2) / kN;
    // Pairs of cells side by side in the picture: (column, row) of the left
    // or upper cell, and whether the neighbour is to the right or below.
    struct Edge {
        int column, row;
        bool right;
    };
    const Edge edges[] = {
        {0, 1, true},   // nx | pz
        {1, 1, true},   // pz | px
        {2, 1, true},   // px | nz
        {1, 0, false},  // py over pz
        {1, 1, false},  // pz over ny
    };
    for (const Edge& e : edges) {
        double worst = 0;
        for (int k = 0; k < kN; ++k) {
            const int x0 = e.column * kN + (e.right ? kN - 1 : k);
            const int y0 = e.row * kN + (e.right ? k : kN - 1);
            const int x1 = e.right ? x0 + 1 : x0;
            const int y1 = e.right ? y0 : y0 + 1;
            worst = std::max(worst, angle(pixel_of(im, x0, y0), pixel_of(im, x1, y1)));
        }
        // Neighbouring pixels on either side are one pixel apart at most
        // (a little more in the face corners, where texels are smaller in
        // angle but further from the centre): a seam would be a jump of
        // tens of pixels.
        EXPECT_LT(worst, 1.5 * pixel_angle) << "edge at cell " << e.column << "," << e.row;
    }
    // The wrap round the back: nz's right edge meets nx's left edge.
    double worst = 0;
    for (int k = 0; k < kN; ++k)
        worst = std::max(worst, angle(pixel_of(im, 4 * kN - 1, kN + k), pixel_of(im, 0, kN + k)));
    EXPECT_LT(worst, 1.5 * pixel_angle);
}

TEST_F(GpuKinds, FilesAreNamedAndReadBackAsTheyWereWritten)
{
    TempDir dir;
    struct Case {
        MapKind kind;
        std::vector<std::string> tails;
    };
    const Case cases[] = {
        {MapKind::cg, {"_px", "_nx", "_py", "_ny", "_pz", "_nz"}},
        {MapKind::cs, {"_strip"}},
        {MapKind::ct, {"_column"}},
        {MapKind::ch, {"_hcross"}},
        {MapKind::eac, {"_eac"}},
    };
    for (const Case& c : cases) {
        const Panorama pano = to(c.kind, 8);
        const std::string base = dir.file(std::string("pano_") + code_of(c.kind));
        std::vector<std::string> expected;
        for (const std::string& tail : c.tails) expected.push_back(base + tail + ".pfm");
        EXPECT_EQ(file_names(base, c.kind, Format::pfm), expected);
        const WriteReport report = write(pano, base, Format::pfm);
        ASSERT_TRUE(report.status.ok()) << report.status.message;
        EXPECT_EQ(report.files, expected);
        Result<Panorama> back = read(base, c.kind, Format::pfm);
        ASSERT_TRUE(back.ok()) << back.status.message;
        ASSERT_EQ(back.value.faces.size(), 6u);
        for (int f = 0; f < 6; ++f) EXPECT_EQ(back.value.faces[f].pixels, pano.faces[f].pixels) << code_of(c.kind);
    }
    // A picture of the wrong shape is refused with one line.
    FloatImage wrong;
    wrong.width = 40;
    wrong.height = 8;
    wrong.pixels.assign(40 * 8 * 3, 0.5f);
    write_pfm_file(dir.file("bad_strip.pfm"), wrong);
    Result<Panorama> bad = read(dir.file("bad"), MapKind::cs, Format::pfm);
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.status.message.find("not the 6N x N of a cs picture"), std::string::npos)
        << bad.status.message;
}

// A cubemap whose faces hold smooth colours of their own direction, through
// cg and back at the same size.
TEST_F(GpuKinds, CubemapThroughCgAndBackComesBackWithinInterpolation)
{
    const Panorama c = to(MapKind::c);
    const Panorama cg = [&] {
        Target t;
        t.kind = MapKind::cg;
        t.face_size = kN;
        return convert({{view_of(c)}}, t).value;
    }();
    Target back_target;
    back_target.kind = MapKind::c;
    back_target.face_size = kN;
    Result<Panorama> back = convert({{view_of(cg)}}, back_target);
    ASSERT_TRUE(back.ok());
    // Each pass averages four bilinear samples a quarter pixel from the
    // texel centre: on this field, whose colours change by at most 1.6% of
    // their range per texel at this size, two passes move a colour by far
    // less than the change over one texel. The bound, a third of that
    // change, also catches a face shifted by half a texel.
    const double per_texel = (kPi / 2) / kN;
    double worst = 0;
    for (int f = 0; f < 6; ++f)
        for (size_t k = 0; k < c.faces[f].pixels.size(); ++k)
            worst = std::max(worst, std::fabs(double(back.value.faces[f].pixels[k]) - c.faces[f].pixels[k]));
    EXPECT_LT(worst, per_texel / 3);
    // And cg's faces are c's own files, renamed and two of them turned:
    // px = xn, nx = xp, pz = zp, nz = zn as they are; py = yp and ny = yn a
    // half turn.
    struct Pair {
        int cg_face, c_face;
        bool half_turn;
    };
    const Pair pairs[] = {{0, 2, false}, {1, 0, false}, {2, 4, true}, {3, 5, true}, {4, 3, false}, {5, 1, false}};
    for (const Pair& p : pairs) {
        double diff = 0;
        for (int j = 0; j < kN; ++j)
            for (int i = 0; i < kN; ++i) {
                const int ci = p.half_turn ? kN - 1 - i : i, cj = p.half_turn ? kN - 1 - j : j;
                const G a = pixel_of(cg.faces[p.cg_face], i, j), b = pixel_of(c.faces[p.c_face], ci, cj);
                diff = std::max(diff, angle(a, b));
            }
        EXPECT_LT(diff, per_texel / 3) << kFaceNames[p.cg_face];
    }
}

}  // namespace
