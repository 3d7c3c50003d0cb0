#include "resample/face_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace omniremap;

namespace {

// A w x h face whose pixel (i, j) holds (i, j, 10 i + j) and, with four
// channels, alpha 100 + i: every pixel differs from its neighbours.
std::vector<float> ramp(int w, int h, int channels)
{
    std::vector<float> p(static_cast<size_t>(w) * h * channels);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            float* px = &p[(static_cast<size_t>(j) * w + i) * channels];
            px[0] = static_cast<float>(i);
            px[1] = static_cast<float>(j);
            px[2] = static_cast<float>(10 * i + j);
            if (channels == 4) px[3] = static_cast<float>(100 + i);
        }
    return p;
}

Sample at(const std::vector<float>& face, int w, int h, int c, double u, double v)
{
    Sample s;
    s.v[3] = -7.0f;
    sample_face(face.data(), w, h, c, u, v, s);
    return s;
}

}  // namespace

TEST(FaceSampler, ExactAtCentresLinearBetweenClampedBeyond)
{
    const int w = 5, h = 4;
    const auto face = ramp(w, h, 3);
    struct Case {
        double u, v;
        float x, y;  // expected column and row coordinate
    };
    const Case cases[] = {
        {0.5, 0.5, 0, 0},        // centre of pixel (0, 0)
        {1.0, 0.5, 0.5f, 0},     // halfway between (0, 0) and (1, 0)
        {4.5, 2.0, 4, 1.5f},     // last column: only the vertical blend
        {0.25, 0.5, 0, 0},       // x0 = -1 clamps to column 0
        {-3.0, 1.5, 0, 1},       // far left
        {0.1, 0.1, 0, 0},        // both outside, top-left
        {4.8, 3.8, 4, 3},        // both outside, bottom-right
        {2.75, 1.25, 2.25f, 0.75f},
        {1e300, -1e300, 4, 0},   // huge positions are clamped, never converted
    };
    for (const Case& c : cases) {
        const Sample s = at(face, w, h, 3, c.u, c.v);
        EXPECT_FLOAT_EQ(s.v[0], c.x) << c.u << "," << c.v;
        EXPECT_FLOAT_EQ(s.v[1], c.y) << c.u << "," << c.v;
        EXPECT_FLOAT_EQ(s.v[2], 10 * c.x + c.y) << c.u << "," << c.v;
        EXPECT_EQ(s.v[3], -7.0f) << "three channels leave the fourth element alone";
    }
}

TEST(FaceSampler, UsesTheWidthAsRowStrideOnNonSquareBuffers)
{
    const auto face = ramp(8, 4, 3);
    const Sample s = at(face, 8, 4, 3, 7.9, 3.9);
    EXPECT_EQ(s.v[0], 7.0f);
    EXPECT_EQ(s.v[1], 3.0f);
    EXPECT_EQ(s.v[2], face[(3 * 8 + 7) * 3 + 2]);
}

TEST(FaceSampler, FourChannelsBlendAlphaToo)
{
    const auto face = ramp(3, 3, 4);
    const Sample s = at(face, 3, 3, 4, 1.0, 1.5);
    EXPECT_FLOAT_EQ(s.v[0], 0.5f);
    EXPECT_FLOAT_EQ(s.v[3], 100.5f);
}

TEST(FaceSampler, OnePixelWideFacesNeverBlendThatWay)
{
    const auto column = ramp(1, 4, 3);
    const Sample s = at(column, 1, 4, 3, 0.9, 2.0);
    EXPECT_EQ(s.v[0], 0.0f);
    EXPECT_FLOAT_EQ(s.v[1], 1.5f);
    const auto single = ramp(1, 1, 3);
    EXPECT_EQ(at(single, 1, 1, 3, 0.75, 0.25).v[2], 0.0f);
}

TEST(FaceSampler, NotANumberGivesABorderPixel)
{
    const auto face = ramp(4, 4, 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Sample s = at(face, 4, 4, 3, nan, nan);
    EXPECT_EQ(s.v[0], 0.0f);
    EXPECT_EQ(s.v[1], 0.0f);
}

TEST(FaceSampler, WeightsAreFormedInDoubleAndStoredAsFloat)
{
    // 1/3 of the way between two values that a float blend would round
    // differently from a double one.
    std::vector<float> face = {16777216.0f, 0, 0, 16777218.0f, 0, 0};
    Sample s;
    sample_face(face.data(), 2, 1, 3, 0.5 + 0.25, 0.5, s);
    EXPECT_EQ(s.v[0], static_cast<float>(0.75 * 16777216.0 + 0.25 * 16777218.0));
}
