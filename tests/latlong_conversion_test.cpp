// Whole runs of the program from longitude-latitude PFM sources to
// longitude-latitude output: rotations, blending, sizes and the refusals of
// the run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_support.h"

using namespace omniremap;

using namespace testing_support;

namespace {

// Indexed as m[row][column]. It stays a plain aggregate so that rotation can fill it with nested
// braces.
struct Matrix {
    double m[3][3];
};

Matrix multiply(const Matrix& a, const Matrix& b)
{
    // The braces set all nine elements to zero, which the += below needs as its starting point.
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// R = Rx . Ry . Rz, built from the three elementary turns.
Matrix rotation(double xdeg, double ydeg, double zdeg)
{
    const double a = xdeg * M_PI / 180, b = ydeg * M_PI / 180, c = zdeg * M_PI / 180;
    const Matrix rx{{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
    const Matrix ry{{{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}};
    const Matrix rz{{{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}}};
    // With column vectors the rightmost factor acts first: a direction is turned about z, then y,
    // then x. Swapping factors changes the result as soon as two angles differ from zero.
    return multiply(multiply(rx, ry), rz);
}

// Matrix times column vector. With 90 degrees about x, (0, 1, 0) becomes (0, 0, 1).
Dir apply(const Matrix& r, const Dir& d)
{
    return {r.m[0][0] * d.x + r.m[0][1] * d.y + r.m[0][2] * d.z,
            r.m[1][0] * d.x + r.m[1][1] * d.y + r.m[1][2] * d.z,
            r.m[2][0] * d.x + r.m[2][1] * d.y + r.m[2][2] * d.z};
}

Dir pixel_value(const FloatImage& img, int x, int y)
{
    const float* p = img.at(x, y);
    return {p[0], p[1], p[2]};
}

// The options shared by the runs come first, then the sources, each "/i name" followed by its own
// options. No output name is given, which is why the tests look for pano.pfm.
std::vector<std::string> latlong_args(int w, int h, std::vector<std::string> sources)
{
    std::vector<std::string> a = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p",
                                  "/w", std::to_string(w), "/h", std::to_string(h)};
    a.insert(a.end(), sources.begin(), sources.end());
    return a;
}

}  // namespace

// Every output pixel of a direction-encoding source holds the direction
// that the output pixel looks at, turned by the source's rotation.
TEST(LatlongConversion, RotationsAboutEachAxisMoveDirectionsAsTheMatrixSays)
{
    TempDir dir;
    write_pfm_file(dir.file("dirs.pfm"), direction_latlong(256, 128));
    struct Case {
        const char* axis;
        double x, y, z;
    };
    // At most one angle of a row differs from zero, so the sum taken below is that angle. The
    // first row has no axis and checks the run without a rotation option.
    const Case cases[] = {{"", 0, 0, 0},     {"/x", 90, 0, 0}, {"/x", 180, 0, 0}, {"/y", 90, 0, 0},
                          {"/y", 180, 0, 0}, {"/z", 90, 0, 0}, {"/z", 180, 0, 0}};
    for (const Case& c : cases) {
        std::vector<std::string> src = {"/i", "dirs"};
        double deg = c.x + c.y + c.z;
        if (*c.axis) {
            src.push_back(c.axis);
            src.push_back(std::to_string(deg));
        }
        const double xd = std::string(c.axis) == "/x" ? deg : 0;
        const double yd = std::string(c.axis) == "/y" ? deg : 0;
        const double zd = std::string(c.axis) == "/z" ? deg : 0;
        // The output size is no divisor of the 256 x 128 source, so the run has to resample. Each
        // case overwrites the pano.pfm of the one before.
        const auto r = run_program(latlong_args(120, 60, src), dir.path);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "pano.pfm\n");
        const FloatImage out = read_pfm_file(dir.file("pano.pfm"));
        ASSERT_EQ(out.width, 120);
        ASSERT_EQ(out.height, 60);
        const Matrix rot = rotation(xd, yd, zd);
        double worst = 0;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                // The half steps aim at pixel centres: pixel (0, 0) of 120 x 60 looks 1.5 degrees
                // down from the pole and 1.5 degrees around.
                const Dir want = apply(rot, direction((y + 0.5) / 60 * M_PI, (x + 0.5) / 120 * 2 * M_PI));
                worst = std::max(worst, angle_between(want, pixel_value(out, x, y)));
            }
        // Within about two source pixels (1.4 degrees each): the supersampling
        // and the bilinear filter blur a little, the seam and poles clamp.
        EXPECT_LT(worst, 0.05) << c.axis << " " << deg;
    }
}

TEST(LatlongConversion, SourcesBlendWithTheirWeightsAtTheirOwnSizes)
{
    TempDir dir;
    write_pfm_file(dir.file("big.pfm"), direction_latlong(256, 128));
    write_pfm_file(dir.file("small.pfm"), direction_latlong(64, 32));
    FloatImage flat;
    flat.width = 8;
    flat.height = 4;
    flat.pixels.assign(8 * 4 * 3, 0.0f);
    // A constant colour with three different channels, so that a swapped channel would show.
    for (size_t i = 0; i < flat.pixels.size(); i += 3) {
        flat.pixels[i] = 1;
        flat.pixels[i + 1] = 2;
        flat.pixels[i + 2] = 4;
    }
    write_pfm_file(dir.file("flat.pfm"), flat);
    // The two direction maps share a total weight of 0.5 + 0.5 = 1 and give back a unit direction.
    // The flat source adds 0.25 * (1, 2, 4) = (0.25, 0.5, 1) on top, which the loop takes off
    // again.
    const auto r = run_program(
        latlong_args(48, 24, {"/i", "big", "/a", "0.5", "/i", "small", "/a", "0.5", "/i", "flat", "/a", "0.25"}),
        dir.path);
    ASSERT_EQ(r.status, 0) << r.output;
    const FloatImage out = read_pfm_file(dir.file("pano.pfm"));
    ASSERT_EQ(out.width, 48);
    for (int y = 2; y < 22; ++y)  // away from the poles, where the small map is coarse
        for (int x = 0; x < 48; ++x) {
            Dir v = pixel_value(out, x, y);
            v = {v.x - 0.25, v.y - 0.5, v.z - 1.0};  // remove the flat source
            const Dir want = direction((y + 0.5) / 24 * M_PI, (x + 0.5) / 48 * 2 * M_PI);
            EXPECT_LT(angle_between(want, v), 0.1) << x << "," << y;
            // The angle says nothing about the scale of the sum; the length does. Had the weights
            // been divided by their total of 1.25, it would be far from 1.
            EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0, 0.05);
        }
}

TEST(LatlongConversion, WeightsAreNotNormalised)
{
    TempDir dir;
    FloatImage flat;
    flat.width = 4;
    flat.height = 2;
    flat.pixels.assign(4 * 2 * 3, 0.5f);
    write_pfm_file(dir.file("half.pfm"), flat);
    // Two sources without /a count fully and the third has weight 0: 0.5 + 0.5 + 0 = 1. Normalised
    // weights would give 0.5. Each of these numbers is exact in a float, so the test can ask for
    // equality.
    const auto r = run_program(latlong_args(6, 3, {"/i", "half", "/i", "half", "/i", "half", "/a", "0"}), dir.path);
    ASSERT_EQ(r.status, 0) << r.output;
    const FloatImage out = read_pfm_file(dir.file("pano.pfm"));
    ASSERT_EQ(out.pixels.size(), 6u * 3 * 3);
    for (float v : out.pixels) EXPECT_EQ(v, 1.0f);
}

TEST(LatlongConversion, AMissingSecondSourceStopsTheRunWithoutOutput)
{
    TempDir dir;
    write_pfm_file(dir.file("a.pfm"), direction_latlong(16, 8));
    // The first source exists and is good, so the refusal comes from the second alone.
    const auto r = run_program(latlong_args(16, 8, {"/i", "a", "/i", "b"}), dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Error reading file b.pfm\nNo such image:b.pfm!\n");
    // Neither a finished nor a half-written pano.pfm may remain.
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"a.pfm"});
}

TEST(LatlongConversion, ANameIsLookedForWithTheExtensionAddedFirstThenAsGiven)
{
    TempDir dir;
    write_pfm_file(dir.file("room.pfm"), direction_latlong(16, 8));
    // There is no room.pfm.pfm yet, so the name as given is used, and the failed first try leaves
    // no line in the output.
    const auto r = run_program(latlong_args(16, 8, {"/i", "room.pfm"}), dir.path);
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_EQ(r.output, "pano.pfm\n");
    const std::string as_given = read_file(dir.file("pano.pfm"));
    // A file with the extension added, when there is one, is read as always.
    write_pfm_file(dir.file("room.pfm.pfm"), direction_latlong(8, 4));
    // Same arguments and output size as before. The bytes can differ only because the new, smaller
    // room.pfm.pfm is now read in place of room.pfm.
    const auto added = run_program(latlong_args(16, 8, {"/i", "room.pfm"}), dir.path);
    EXPECT_EQ(added.status, 0);
    EXPECT_NE(read_file(dir.file("pano.pfm")), as_given);
    // Nothing under either name: the line of today, with the extension added.
    const auto missing = run_program(latlong_args(16, 8, {"/i", "hall.pfm"}), dir.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "Error reading file hall.pfm.pfm\nNo such image:hall.pfm.pfm!\n");
}
