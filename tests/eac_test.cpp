// The equi-angular cubemap: its warp, and its picture against a real client,
// ffmpeg's v360 filter, converting the same source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "omniremap/omniremap.h"
#include "projections/eac.h"
#include "test_support.h"

namespace {

using namespace testing_support;

constexpr double kPi = 3.141592653589793;

TEST(EacWarp, EvenAnglesAcrossAFace)
{
    // x in [-1, 1] across the face is the cube coordinate tan(pi/4 x): the
    // ends, the middle and the quarter points at even angles of 22.5 degrees.
    const double cases[][2] = {{-1, -1}, {-0.5, std::tan(-kPi / 8)}, {0, 0}, {0.5, std::tan(kPi / 8)}, {1, 1}};
    for (const auto& c : cases) {
        EXPECT_NEAR(eac_warp(c[0]), c[1], 1e-15);
        EXPECT_NEAR(eac_unwarp(c[1]), c[0], 1e-15);
    }
    // Every column of a face spans the same angle seen from the centre.
    const int n = 16;
    for (int i = 0; i < n; ++i) {
        const double a = std::atan(eac_warp(-1 + 2.0 * (i + 1) / n)) - std::atan(eac_warp(-1 + 2.0 * i / n));
        EXPECT_NEAR(a, (kPi / 2) / n, 1e-12);
    }
}

void write_ppm(const std::string& path, const Rgb8& image)
{
    std::string bytes = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    bytes.append(image.pixels.begin(), image.pixels.end());
    write_file(path, bytes);
}

// A smooth source that tells every direction apart: each pixel of a
// longitude-latitude picture holds 0.5 + 0.5 times its direction.
Rgb8 direction_coded_latlong(int width, int height)
{
    Rgb8 image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Dir d = direction((y + 0.5) / height * kPi, (x + 0.5) / width * 2 * kPi);
            unsigned char* px = &image.pixels[(static_cast<size_t>(y) * width + x) * 3];
            const double c[3] = {d.x, d.y, d.z};
            for (int k = 0; k < 3; ++k) px[k] = static_cast<unsigned char>(std::lround((0.5 + 0.5 * c[k]) * 255));
        }
    return image;
}

TEST(EacAgainstFfmpeg, SamePictureAsTheV360FilterCellByCell)
{
    TempDir dir;
    write_ppm(dir.file("src.ppm"), direction_coded_latlong(1024, 512));
    const int n = 128;
    const ProgramResult ours = run_program(
        {"/it", "ppm", "/if", "p", "/ot", "ppm", "/of", "eac", "/s", std::to_string(n), "/i", "src"}, dir.path);
    ASSERT_EQ(ours.status, 0) << ours.output;
    // ffmpeg is a test dependency (.ci/run installs it): without it this
    // test fails rather than passes unseen.
    const std::string command = "cd '" + dir.path + "' && ffmpeg -nostdin -loglevel error -y -i src.ppm -vf v360=e:eac:w=" +
                                std::to_string(3 * n) + ":h=" + std::to_string(2 * n) +
                                ":interp=linear theirs.ppm";
    ASSERT_EQ(std::system(command.c_str()), 0) << "ffmpeg is needed for this test: " << command;
    const Rgb8 a = read_ppm(dir.file("pano_eac.ppm"));
    const Rgb8 b = read_ppm(dir.file("theirs.ppm"));
    ASSERT_EQ(a.width, 3 * n);
    ASSERT_EQ(a.height, 2 * n);
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    // Per cell, the largest channel difference of each pixel, in steps of
    // 1/255. The source changes by at most 0.5 per radian, so by 1.6 steps
    // over one output texel of 90/128 degrees. The two programs differ by
    // each rounding to 8 bits (1 step together), by ffmpeg taking one
    // bilinear sample where omniremap averages four (well under a step on
    // a field this smooth) and by where each puts a texel's centre (a
    // fraction of a texel: under 1.6 steps). So the mean stays within 3.5
    // steps and no pixel is more than 8 steps off; a face turned, mirrored
    // or put in another cell is off by some hundred steps over most of it.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            double sum = 0;
            int worst = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const size_t k = (static_cast<size_t>(row * n + j) * a.width + column * n + i) * 3;
                    int d = 0;
                    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.pixels[k + c]) - int(b.pixels[k + c])));
                    sum += d;
                    worst = std::max(worst, d);
                }
            EXPECT_LT(sum / (n * n), 3.5) << "cell " << column << "," << row;
            EXPECT_LE(worst, 8) << "cell " << column << "," << row;
        }
}

}  // namespace
