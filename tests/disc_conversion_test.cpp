// Whole runs from the three disc kinds to longitude-latitude maps: a disc
// picture whose every pixel holds the direction it stands for must come out
// as the map of those directions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "test_support.h"

using namespace omniremap;

using namespace testing_support;

namespace {

enum class DiscKind { ball, closeup, probe };

// The polar angle (from the disc's centre direction) at disc radius r, or
// a negative value where the disc holds nothing.
double theta_at_radius(DiscKind kind, double r)
{
    switch (kind) {
    case DiscKind::ball: return 2 * std::asin(r);
    case DiscKind::closeup: return 2 * std::asin(r / std::sqrt(2.0));
    default: return r * M_PI;
    }
}

// A size x size disc picture: inside the disc each pixel holds the unit
// direction of its centre; the corners outside hold (9, 9, 9).
FloatImage direction_disc(DiscKind kind, int size)
{
    FloatImage img;
    img.width = img.height = size;
    img.pixels.assign(static_cast<size_t>(size) * size * 3, 9.0f);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            const double a = (i + 0.5) / (size * 0.5) - 1;
            const double b = (j + 0.5) / (size * 0.5) - 1;
            const double r = std::sqrt(a * a + b * b);
            if (r > 1) continue;
            const Dir d = direction(theta_at_radius(kind, r), std::atan2(b, a));
            float* p = img.at(i, j);
            p[0] = static_cast<float>(d.x);
            p[1] = static_cast<float>(d.y);
            p[2] = static_cast<float>(d.z);
        }
    return img;
}

}  // namespace

TEST(DiscConversion, EachDiscKindUnrollsIntoTheMapOfItsDirections)
{
    struct Case {
        DiscKind kind;
        const char* code;
        double reach;    // polar angle up to which the disc holds the sphere
        double checked;  // up to which its resolution allows a close check
    };
    // Near the rim of the mirror ball a whole hemisphere's rim is squeezed
    // into a few pixels, so the close check stops at three quarters of a turn.
    const Case cases[] = {{DiscKind::ball, "b", M_PI, 0.75 * M_PI},
                          {DiscKind::closeup, "m", M_PI / 2, M_PI / 2 - 0.15},
                          {DiscKind::probe, "r", M_PI, M_PI - 0.15}};
    for (const Case& c : cases) {
        TempDir dir;
        write_pfm_file(dir.file("disc.pfm"), direction_disc(c.kind, 512));
        const int w = 96, h = 48;
        const auto r = run_program({"/it", "pfm", "/if", c.code, "/ot", "pfm", "/of", "p", "/w", std::to_string(w),
                                    "/h", std::to_string(h), "/i", "disc"},
                                   dir.path);
        ASSERT_EQ(r.status, 0) << r.output;
        const FloatImage out = read_pfm_file(dir.file("pano.pfm"));
        ASSERT_EQ(out.width, w);
        for (int y = 0; y < h; ++y) {
            const double theta = (y + 0.5) / h * M_PI;
            for (int x = 0; x < w; ++x) {
                const double phi = (x + 0.5) / w * 2 * M_PI;
                const float* p = out.at(x, y);
                // The disc kinds and the map lie in different groups, so the
                // map's azimuth phi looks up the disc at pi/2 - phi.
                const Dir want = direction(theta, M_PI / 2 - phi);
                if (theta < c.checked) {
                    EXPECT_LT(angle_between(want, {p[0], p[1], p[2]}), 0.03) << c.code << " " << x << "," << y;
                } else if (theta > c.reach + 0.1) {
                    EXPECT_EQ(p[0], 0.0f) << c.code << " " << x << "," << y;  // beyond the close-up's reach: black
                }
            }
        }
    }
}

TEST(DiscConversion, TheAdvisedRotationBringsTheCentreToTheMiddleOfTheMap)
{
    // "/x 180 /z 90" turns the direction at the disc's centre to the middle
    // of the longitude-latitude map (theta = pi/2, phi = pi).
    TempDir dir;
    write_pfm_file(dir.file("disc.pfm"), direction_disc(DiscKind::ball, 256));
    const auto r = run_program({"/it", "pfm", "/if", "b", "/ot", "pfm", "/of", "p", "/w", "64", "/h", "32", "/i",
                                "disc", "/x", "180", "/z", "90"},
                               dir.path);
    ASSERT_EQ(r.status, 0) << r.output;
    const FloatImage out = read_pfm_file(dir.file("pano.pfm"));
    double best = 10;
    int bx = -1, by = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const float* p = out.at(x, y);
            const double d = angle_between({0, 1, 0}, {p[0], p[1], p[2]});
            if (d < best) {
                best = d;
                bx = x;
                by = y;
            }
        }
    EXPECT_NEAR(bx, 32, 1);
    EXPECT_NEAR(by, 16, 1);
}
