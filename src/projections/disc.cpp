#include "disc.h"

#include <cmath>

#include "../constants.h"
#include "../resample/face_sampler.h"

namespace {

// The disc point (a, b) with a^2 + b^2 <= 1 is picture position
// ((W * 0.5) * (a + 1), (H * 0.5) * (b + 1)); outside the disc is black.
// A direction on the rim belongs to the disc: the radius of the rim can
// round to just above 1, so the test allows a hair's breadth beyond it.
constexpr double kRimTolerance = 1e-12;

void sample_disc(const FaceSet& source, int width, int height, int channels, double a, double b,
                 Sample& sample)
{
    if (a * a + b * b > 1.0 + kRimTolerance || source.faces.empty() || source.faces[0].empty()) {
        for (int k = 0; k < channels && k < 4; ++k) sample.v[k] = 0.0f;
        return;
    }
    const double u = (width * 0.5) * (a + 1.0);
    const double v = (height * 0.5) * (b + 1.0);
    sample_face(source.faces[0].data(), width, height, channels, u, v, sample);
}

}  // namespace

void sample_mirror_ball(const FaceSet& source, int width, int height, int channels, double theta,
                        double phi, Sample& sample)
{
    const double r = std::sin(theta * 0.5);
    sample_disc(source, width, height, channels, std::cos(phi) * r, std::sin(phi) * r, sample);
}

void sample_mirror_ball_closeup(const FaceSet& source, int width, int height, int channels,
                                double theta, double phi, Sample& sample)
{
    const double root2 = std::sqrt(2.0);
    const double s = std::sin(theta * 0.5);
    sample_disc(source, width, height, channels, (std::cos(phi) * root2) * s,
                (std::sin(phi) * root2) * s, sample);
}

void sample_light_probe(const FaceSet& source, int width, int height, int channels, double theta,
                        double phi, Sample& sample)
{
    sample_disc(source, width, height, channels, (std::cos(phi) * theta) * kInvPi,
                (std::sin(phi) * theta) * kInvPi, sample);
}
