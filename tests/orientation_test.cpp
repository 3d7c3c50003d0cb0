// The orientation claims of the user's guide (docs/maps.md), each checked on
// whole runs of the program: which way each stored face looks, which edge of
// a face meets which neighbour, which cell holds which face, how "/y 90"
// moves a picture, and where the mirror-ball advice puts the ball.
//
// The sources are longitude-latitude maps whose every pixel holds its own
// direction (x, y, z) in the map's axes: the left edge looks along +x, a
// quarter of the width along +z, the middle along -x, the top is +y. A pixel
// of an output therefore shows, as its value, the direction of the map it
// was taken from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

using namespace omniremap;

using namespace testing_support;

namespace {

const Dir kPlusX{1, 0, 0}, kMinusX{-1, 0, 0}, kPlusY{0, 1, 0}, kMinusY{0, -1, 0}, kPlusZ{0, 0, 1},
    kMinusZ{0, 0, -1};

Dir at(const FloatImage& img, int col, int row)
{
    const float* p = img.at(col, row);
    return {p[0], p[1], p[2]};
}

// Directions are compared to within this many radians: a few output pixels
// of the sizes used below, far less than the 90 degrees between two faces or
// two axes.
constexpr double kNear = 0.12;

// The value of the output pixel nearest to the centre, the middle of the top
// edge, and so on, of an N x N face whose top-left pixel is (x0, y0).
struct FaceSpots {
    Dir centre, top, bottom, left, right, top_right;
};
FaceSpots spots(const FloatImage& img, int x0, int y0, int n)
{
    const int m = n / 2;
    return {at(img, x0 + m, y0 + m), at(img, x0 + m, y0),         at(img, x0 + m, y0 + n - 1),
            at(img, x0, y0 + m),     at(img, x0 + n - 1, y0 + m), at(img, x0 + n - 1, y0)};
}

// Towards which neighbour an edge point of a face looks: the direction there
// lies halfway between the face's own axis and the neighbour's.
Dir between(const Dir& a, const Dir& b)
{
    const Dir m{a.x + b.x, a.y + b.y, a.z + b.z};
    const double l = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
    return {m.x / l, m.y / l, m.z / l};
}

std::vector<std::string> args(const std::string& in, const std::string& out, std::vector<std::string> size,
                              const std::string& source, std::vector<std::string> options = {})
{
    std::vector<std::string> a = {"/it", "pfm", "/if", in, "/ot", "pfm", "/of", out};
    a.insert(a.end(), size.begin(), size.end());
    a.push_back("/i");
    a.push_back(source);
    a.insert(a.end(), options.begin(), options.end());
    return a;
}

struct Fixture {
    TempDir dir;
    Fixture() { write_pfm_file(dir.file("dirs.pfm"), direction_latlong(720, 360)); }
    void run(const std::vector<std::string>& a)
    {
        const ProgramResult r = run_program(a, dir.path);
        ASSERT_EQ(r.status, 0) << r.output;
    }
    FloatImage read(const std::string& name) { return read_pfm_file(dir.file(name)); }
};

#define EXPECT_LOOKS(got, want, what) EXPECT_LT(angle_between(want, got), kNear) << what

// Six face files made from a longitude-latitude map: the centre of pano.xp
// shows the map's +z (a quarter of the width), zn its +x (the left edge), xn
// its -z, zp its -x, yp the top and yn the bottom; the side faces stand
// upright, and the "yp" file is stored a half turn from the way the cross
// holds it.
TEST(GuideOrientation, SixFaceFilesLookWhereTheGuideSays)
{
    for (const char* kind : {"c", "u", "i"}) {
        Fixture fx;
        const int n = 32;
        fx.run(args("p", kind, {"/s", std::to_string(n)}, "dirs"));
        struct Side {
            const char* file;
            Dir centre;
        };
        for (const Side& s : {Side{"pano.xp.pfm", kPlusZ}, Side{"pano.zn.pfm", kPlusX}, Side{"pano.xn.pfm", kMinusZ},
                              Side{"pano.zp.pfm", kMinusX}}) {
            const FaceSpots f = spots(fx.read(s.file), 0, 0, n);
            EXPECT_LOOKS(f.centre, s.centre, kind << " " << s.file << " centre");
            EXPECT_GT(f.top.y, 0.3) << kind << " " << s.file << ": top edge towards +y";
            EXPECT_LT(f.bottom.y, -0.3) << kind << " " << s.file << ": bottom edge towards -y";
        }
        // Reading left to right along the side faces' horizon: xp, zp, xn, zn
        // follow one another, the right edge of each meeting the next.
        EXPECT_LOOKS(spots(fx.read("pano.xp.pfm"), 0, 0, n).right, between(kPlusZ, kMinusX), kind << " xp right");
        EXPECT_LOOKS(spots(fx.read("pano.zp.pfm"), 0, 0, n).right, between(kMinusX, kMinusZ), kind << " zp right");
        EXPECT_LOOKS(spots(fx.read("pano.xn.pfm"), 0, 0, n).right, between(kMinusZ, kPlusX), kind << " xn right");
        EXPECT_LOOKS(spots(fx.read("pano.zn.pfm"), 0, 0, n).right, between(kPlusX, kPlusZ), kind << " zn right");

        // pano.yp: top edge towards zp, bottom towards zn, left towards xn,
        // right towards xp (the half turn of the stored file).
        const FaceSpots yp = spots(fx.read("pano.yp.pfm"), 0, 0, n);
        EXPECT_LOOKS(yp.centre, kPlusY, kind << " yp centre");
        EXPECT_LOOKS(yp.top, between(kPlusY, kMinusX), kind << " yp top: zp side");
        EXPECT_LOOKS(yp.bottom, between(kPlusY, kPlusX), kind << " yp bottom: zn side");
        EXPECT_LOOKS(yp.left, between(kPlusY, kMinusZ), kind << " yp left: xn side");
        EXPECT_LOOKS(yp.right, between(kPlusY, kPlusZ), kind << " yp right: xp side");
        // pano.yn: top edge towards zn, bottom towards zp, left towards xn,
        // right towards xp.
        const FaceSpots yn = spots(fx.read("pano.yn.pfm"), 0, 0, n);
        EXPECT_LOOKS(yn.centre, kMinusY, kind << " yn centre");
        EXPECT_LOOKS(yn.top, between(kMinusY, kPlusX), kind << " yn top: zn side");
        EXPECT_LOOKS(yn.bottom, between(kMinusY, kMinusX), kind << " yn bottom: zp side");
        EXPECT_LOOKS(yn.left, between(kMinusY, kMinusZ), kind << " yn left: xn side");
        EXPECT_LOOKS(yn.right, between(kMinusY, kPlusZ), kind << " yn right: xp side");
    }
}

// The vertical cross: yp above zp, xp zp xn across the second row, yn and
// then zn below zp; the yn and zn cells are turned a half turn, so that the
// picture runs on across every edge between two cells.
TEST(GuideOrientation, CrossCellsAsDrawn)
{
    for (const char* kind : {"cv", "uv", "iv"}) {
        Fixture fx;
        const int n = 32;
        fx.run(args("p", kind, {"/s", std::to_string(n)}, "dirs"));
        const FloatImage img = fx.read("pano_cross.pfm");
        ASSERT_EQ(img.width, 3 * n);
        ASSERT_EQ(img.height, 4 * n);
        const FaceSpots yp = spots(img, n, 0, n), xp = spots(img, 0, n, n), zp = spots(img, n, n, n),
                        xn = spots(img, 2 * n, n, n), yn = spots(img, n, 2 * n, n), zn = spots(img, n, 3 * n, n);
        EXPECT_LOOKS(yp.centre, kPlusY, kind << " cell (1, 0)");
        EXPECT_LOOKS(xp.centre, kPlusZ, kind << " cell (0, 1)");
        EXPECT_LOOKS(zp.centre, kMinusX, kind << " cell (1, 1)");
        EXPECT_LOOKS(xn.centre, kMinusZ, kind << " cell (2, 1)");
        EXPECT_LOOKS(yn.centre, kMinusY, kind << " cell (1, 2)");
        EXPECT_LOOKS(zn.centre, kPlusX, kind << " cell (1, 3)");
        // Each pair of neighbouring cells meets along the edge they share.
        EXPECT_LOOKS(yp.bottom, between(kPlusY, kMinusX), kind << " yp | zp");
        EXPECT_LOOKS(yp.left, between(kPlusY, kPlusZ), kind << " yp left edge meets xp");
        EXPECT_LOOKS(yp.right, between(kPlusY, kMinusZ), kind << " yp right edge meets xn");
        EXPECT_LOOKS(yp.top, between(kPlusY, kPlusX), kind << " yp top edge meets zn");
        EXPECT_LOOKS(xp.right, between(kPlusZ, kMinusX), kind << " xp | zp");
        EXPECT_LOOKS(zp.right, between(kMinusX, kMinusZ), kind << " zp | xn");
        EXPECT_LOOKS(yn.top, between(kMinusY, kMinusX), kind << " zp | yn (yn turned)");
        EXPECT_LOOKS(yn.bottom, between(kMinusY, kPlusX), kind << " yn | zn");
        EXPECT_LOOKS(zn.top, between(kPlusX, kMinusY), kind << " zn upside down: its top edge meets yn");
        EXPECT_LOOKS(zn.bottom, between(kPlusX, kPlusY), kind << " zn bottom edge: the +y side");
    }
}

// The twelve-face image: the face of each cell, the diamond orientation of a
// HEALPix face (north vertex at the top right) and the rhombic dodecahedron
// faces on the axes.
TEST(GuideOrientation, TwelveFaceCellsAsDrawn)
{
    const double q = std::sqrt(0.5), t = 2.0 / 3.0, s = std::sqrt(1 - t * t);
    Fixture fx;
    const int n = 32;
    fx.run(args("p", "h", {"/s", std::to_string(n)}, "dirs"));
    {
        const FloatImage img = fx.read("pano.hp.pfm");
        // Cells left to right, top to bottom hold HEALPix faces
        // 0 11 4 / 5 1 8 / 9 6 2 / 3 10 7.
        const int faces[12] = {0, 11, 4, 5, 1, 8, 9, 6, 2, 3, 10, 7};
        for (int cell = 0; cell < 12; ++cell) {
            const int f = faces[cell];
            const double phi = f < 4 || f > 7 ? M_PI / 4 + (f % 4) * M_PI / 2 : (f - 4) * M_PI / 2;
            const double y = f < 4 ? t : f > 7 ? -t : 0.0;
            const double r = f < 4 || f > 7 ? s : 1.0;
            const Dir want{r * std::cos(phi), y, r * std::sin(phi)};
            const FaceSpots c = spots(img, (cell % 3) * n, (cell / 3) * n, n);
            EXPECT_LOOKS(c.centre, want, "h cell " << cell << " holds face " << f);
            if (f < 4) {
                EXPECT_GT(c.top_right.y, 0.97) << "h face " << f << ": north pole at the top right";
            }
        }
        // Face 4 (cell 2) is centred on +x; face 5 (cell 3) on +z.
        EXPECT_LOOKS(spots(img, 2 * n, 0, n).centre, kPlusX, "h face 4");
        EXPECT_LOOKS(spots(img, 0, n, n).centre, kPlusZ, "h face 5");
    }
    fx.run(args("p", "rd", {"/s", std::to_string(n)}, "dirs"));
    {
        const FloatImage img = fx.read("pano.hp.pfm");
        // Cells hold rhombic faces 1 10 6 / 5 0 9 / 8 4 3 / 2 11 7.
        EXPECT_LOOKS(spots(img, n, n, n).centre, kPlusZ, "rd cell 4: face 0 on +z");
        EXPECT_LOOKS(spots(img, n, 0, n).centre, kMinusZ, "rd cell 1: face 10 on -z");
        EXPECT_LOOKS(spots(img, 0, 3 * n, n).centre, kPlusY, "rd cell 9: face 2 on +y");
        EXPECT_LOOKS(spots(img, 0, 2 * n, n).centre, kMinusY, "rd cell 6: face 8 on -y");
        EXPECT_LOOKS(spots(img, 0, 0, n).centre, (Dir{q, 0.5, 0.5}), "rd cell 0: face 1");
        EXPECT_LOOKS(spots(img, 2 * n, 3 * n, n).centre, (Dir{-q, 0.5, -0.5}), "rd cell 11: face 7");
        // Face 0: its top-right corner is the vertex above it, its
        // bottom-left the vertex below.
        EXPECT_LOOKS(spots(img, n, n, n).top_right, (Dir{0, q, q}), "rd face 0 top right");
        EXPECT_GT(at(img, n, 2 * n - 1).y, -0.75) << "rd face 0 bottom left, towards -y";
        EXPECT_LT(at(img, n, 2 * n - 1).y, -0.6) << "rd face 0 bottom left, towards -y";
    }
}

// "/y 90": output direction d shows what the source has at Ry(90) d, so the
// output's +z shows the source's +x. Between a longitude-latitude map and a
// cube the rotation works in the output's axes: the zn cell of the turned
// cross shows what the xp cell of the unturned one shows.
TEST(GuideOrientation, WorkedExampleOfY90)
{
    Fixture fx;
    fx.run(args("p", "p", {"/w", "360", "/h", "180"}, "dirs", {"/y", "90"}));
    {
        const FloatImage img = fx.read("pano.pfm");
        EXPECT_LOOKS(at(img, 90, 90), kPlusX, "quarter width (+z) shows the source's +x");
        EXPECT_LOOKS(at(img, 180, 90), kPlusZ, "the middle (-x) shows the source's +z");
        EXPECT_LOOKS(at(img, 0, 90), kMinusZ, "the left edge (+x) shows the source's -z");
        EXPECT_LOOKS(at(img, 90, 5), kPlusY, "the top stays the top");
    }
    const int n = 32;
    fx.run(args("p", "cv", {"/s", std::to_string(n)}, "dirs"));
    const FloatImage plain = fx.read("pano_cross.pfm");
    fx.run(args("p", "cv", {"/s", std::to_string(n)}, "dirs", {"/y", "90"}));
    const FloatImage turned = fx.read("pano_cross.pfm");
    const FaceSpots plain_xp = spots(plain, 0, n, n), plain_zp = spots(plain, n, n, n);
    // zn (+z) of the turned cross, upside down in its cell, is the plain xp.
    EXPECT_LOOKS(spots(turned, n, 3 * n, n).centre, plain_xp.centre, "turned zn = plain xp");
    EXPECT_LOOKS(spots(turned, n, 3 * n, n).centre, kPlusZ, "turned zn shows the map's +z label");
    // xp (+x) of the turned cross: Ry(90) (1, 0, 0) = (0, 0, -1), the plain zp.
    EXPECT_LOOKS(spots(turned, 0, n, n).centre, plain_zp.centre, "turned xp = plain zp");
}

// A mirror ball source whose every pixel holds its own position (a, b) in
// the disc, a to the right and b downwards, both from -1 to 1.
FloatImage position_ball(int size)
{
    FloatImage img;
    img.width = img.height = size;
    img.pixels.assign(static_cast<size_t>(size) * size * 3, 0.0f);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            float* p = img.at(i, j);
            p[0] = static_cast<float>((i + 0.5) / size * 2 - 1);
            p[1] = static_cast<float>((j + 0.5) / size * 2 - 1);
            p[2] = 1.0f;
        }
    return img;
}

// The help text's advice for disc sources: "/x 180 /z 90" puts the ball's
// centre in the middle of the longitude-latitude map and the ball's top at
// the map's top; the ball's right half lands right of the middle, which
// makes a photographed ball come out mirrored. "/y 180" keeps the ball's
// centre at the map's top edge.
TEST(GuideOrientation, MirrorBallAdvice)
{
    Fixture fx;
    write_pfm_file(fx.dir.file("ball.pfm"), position_ball(256));
    fx.run(args("b", "p", {"/w", "360", "/h", "180"}, "ball", {"/x", "180", "/z", "90"}));
    {
        const FloatImage img = fx.read("pano.pfm");
        const float* centre = img.at(180, 90);
        EXPECT_NEAR(centre[0], 0.0, 0.02) << "ball centre in the middle of the map";
        EXPECT_NEAR(centre[1], 0.0, 0.02) << "ball centre in the middle of the map";
        EXPECT_LT(img.at(180, 60)[1], -0.2) << "above the middle: the ball's upper half";
        EXPECT_NEAR(img.at(180, 60)[0], 0.0, 0.02) << "straight above the middle: the ball's vertical";
        EXPECT_GT(img.at(210, 90)[0], 0.2) << "right of the middle: the ball's right half";
        EXPECT_NEAR(img.at(210, 90)[1], 0.0, 0.02) << "on the horizon: the ball's horizontal";
    }
    fx.run(args("b", "p", {"/w", "360", "/h", "180"}, "ball", {"/y", "180"}));
    {
        const FloatImage img = fx.read("pano.pfm");
        for (int col : {0, 90, 180, 270}) {
            const float* top = img.at(col, 0);
            EXPECT_LT(std::hypot(top[0], top[1]), 0.02) << "the top row is the ball's centre, column " << col;
        }
        const float* bottom = img.at(90, 179);
        EXPECT_GT(std::hypot(bottom[0], bottom[1]), 0.95) << "the bottom row is the ball's rim";
    }
}

// The mean difference, over the band 30 to 150 degrees from the top and 60
// degrees either side of the middle, between a 512 x 256 map and the
// 1024 x 512 example at the same directions.
double band_difference(const FloatImage& map, const FloatImage& example)
{
    double sum = 0;
    int count = 0;
    for (int row = 43; row < 213; ++row)
        for (int col = 171; col < 341; ++col) {
            const float* a = map.at(col, row);
            for (int c = 0; c < 3; ++c) {
                double e = 0;  // the four example pixels under this map pixel
                for (int k = 0; k < 4; ++k) e += example.at(2 * col + k % 2, 2 * row + k / 2)[c];
                sum += std::fabs(a[c] - e / 4);
                ++count;
            }
        }
    return sum / count;
}

// The example's mirror ball (a camera looking along +x photographs it) is a
// mirror image of the scene. Converted with "/x 180 /z 90" it gives the
// example mirrored; flopped left to right first, it gives the example back.
TEST(GuideOrientation, PhotographedBallNeedsAFlop)
{
    Fixture fx;
    const std::string make = std::string("cd '") + fx.dir.path + "' && '" + OMNIREMAP_MAKE_EXAMPLE +
                             "' example >/dev/null && '" + OMNIREMAP_MAKE_EXAMPLE + "' --ball ball 512 >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const FloatImage example = fx.read("example.pfm");
    FloatImage ball = fx.read("ball.pfm");
    ASSERT_EQ(example.width, 1024);
    ASSERT_EQ(ball.width, 512);
    FloatImage flopped = ball;
    for (int row = 0; row < ball.height; ++row)
        for (int col = 0; col < ball.width; ++col)
            for (int c = 0; c < 3; ++c) flopped.at(col, row)[c] = ball.at(ball.width - 1 - col, row)[c];
    write_pfm_file(fx.dir.file("flopped.pfm"), flopped);

    fx.run(args("b", "p", {"/w", "512", "/h", "256"}, "ball", {"/x", "180", "/z", "90"}));
    const double as_photographed = band_difference(fx.read("pano.pfm"), example);
    fx.run(args("b", "p", {"/w", "512", "/h", "256"}, "flopped", {"/x", "180", "/z", "90"}));
    const double flopped_first = band_difference(fx.read("pano.pfm"), example);
    EXPECT_LT(flopped_first, 0.05);
    EXPECT_GT(as_photographed, 3 * flopped_first);
    std::printf("[ ball ] mean difference from the example: flopped %.4f, as photographed %.4f\n", flopped_first,
                as_photographed);
}

}  // namespace
