#include "projections/disc.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace omniremap;

namespace {

// A w x h picture whose pixel (i, j) holds (i + 0.5, j + 0.5, 1): sampling
// gives back the position looked up, clamped to the outermost centres.
FaceSet position_picture(int w, int h, int channels)
{
    FaceSet set;
    set.faces.resize(1);
    Plane& p = set.faces[0];
    p.resize(static_cast<size_t>(w) * h * channels);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            float* px = &p[(static_cast<size_t>(j) * w + i) * channels];
            px[0] = i + 0.5f;
            px[1] = j + 0.5f;
            px[2] = 1.0f;
            if (channels == 4) px[3] = 0.5f;
        }
    return set;
}

using Lookup = void (*)(const FaceSet&, int, int, int, double, double, Sample&);

}  // namespace

TEST(DiscLookups, PositionsInThePicture)
{
    struct Case {
        const char* what;
        Lookup lookup;
        int w, h;
        double theta, phi;
        double u, v;
    };
    const double closeup_v = 50 + 50 * std::sqrt(2.0) * std::sin(M_PI / 6);
    const Case cases[] = {
        {"ball centre", sample_mirror_ball, 100, 100, 0, 1.0, 50, 50},
        {"closeup centre", sample_mirror_ball_closeup, 100, 100, 0, 2.0, 50, 50},
        {"probe centre", sample_light_probe, 100, 100, 0, 3.0, 50, 50},
        {"ball quarter", sample_mirror_ball, 100, 100, M_PI / 2, M_PI / 2, 50, 50 + 50 * std::sin(M_PI / 4)},
        {"closeup pi/3", sample_mirror_ball_closeup, 100, 100, M_PI / 3, M_PI / 2, 50, closeup_v},
        {"probe right", sample_light_probe, 100, 100, M_PI / 2, 0, 75, 50},
        {"probe ellipse", sample_light_probe, 200, 100, M_PI / 2, M_PI / 2, 100, 75},
        {"probe left", sample_light_probe, 100, 100, M_PI / 2, M_PI, 25, 50},
    };
    for (const Case& c : cases) {
        const FaceSet pic = position_picture(c.w, c.h, 3);
        Sample s;
        c.lookup(pic, c.w, c.h, 3, c.theta, c.phi, s);
        EXPECT_NEAR(s.v[0], c.u, 1e-4) << c.what;
        EXPECT_NEAR(s.v[1], c.v, 1e-4) << c.what;
        EXPECT_EQ(s.v[2], 1.0f) << c.what;
    }
    EXPECT_NEAR(closeup_v, 50 + 50 * std::sin(M_PI / 4), 1e-12);  // same radius as the ball at pi/2
}

TEST(DiscLookups, OutsideTheDiscIsBlackAlphaIncluded)
{
    const FaceSet pic = position_picture(10, 10, 4);
    Sample s;
    sample_mirror_ball_closeup(pic, 10, 10, 4, 2 * M_PI / 3, 0.3, s);
    for (float v : s.v) EXPECT_EQ(v, 0.0f);
    // The rim itself is inside: the whole sphere fits the ball and the
    // probe, and the close-up reaches a right angle from the centre.
    for (double phi = 0; phi < 6.3; phi += 0.01) {
        s.v[2] = 0;
        sample_mirror_ball(pic, 10, 10, 4, M_PI, phi, s);
        EXPECT_GT(s.v[2], 0.0f) << phi;
        s.v[2] = 0;
        sample_mirror_ball_closeup(pic, 10, 10, 4, M_PI / 2, phi, s);
        EXPECT_GT(s.v[2], 0.0f) << phi;
    }
    sample_mirror_ball(pic, 10, 10, 4, M_PI, 0.0, s);
    EXPECT_GT(s.v[2], 0.0f);
    sample_light_probe(pic, 10, 10, 4, M_PI, M_PI / 2, s);
    EXPECT_GT(s.v[2], 0.0f);
}
