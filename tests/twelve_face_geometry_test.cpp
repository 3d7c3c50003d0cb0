// Whole runs of the program into and out of the twelve-face kinds: every cell
// of a written ".hp" image holds the right face in the right orientation, and
// a smooth panorama survives the trip through "h" and "rd" and back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "layouts/cell_grid.h"
#include "projections/healpix.h"
#include "projections/rhombic.h"
#include "test_support.h"

using namespace omniremap;

using namespace testing_support;

namespace {

std::vector<std::string> conversion(const std::string& from, const std::string& to, const std::string& source,
                                    std::vector<std::string> size)
{
    std::vector<std::string> a = {"/it", "pfm", "/if", from, "/ot", "pfm", "/of", to};
    a.insert(a.end(), size.begin(), size.end());
    a.push_back("/i");
    a.push_back(source);
    return a;
}

// Where the engine aims at the centre of output pixel (q, r): "h" hands the
// projection the mirrored row, "rd" the mirrored row and column. "p", "h" and
// "rd" are in the same azimuth group, so no correction follows.
Dir pixel_centre_direction(MapKind kind, int n, int face, int q, int r)
{
    Angles a;
    if (kind == MapKind::h) a = healpix_to_sphere(n, face, q + 0.5, n - r - 0.5);
    else a = rhombic_to_sphere(n, face, n - q - 0.5, n - r - 0.5);
    return direction(a.theta, a.phi);
}

struct KindCase {
    MapKind kind;
    const char* code;
};

// A longitude-latitude picture of its own directions, converted to a
// twelve-face kind: each pixel of each cell holds the direction of its centre.
TEST(TwelveFaceGeometry, EveryCellHoldsItsFaceInItsOrientation)
{
    const int n = 16;
    TempDir dir;
    write_pfm_file(dir.file("dirs.pfm"), direction_latlong(1024, 512));
    for (const KindCase& c : {KindCase{MapKind::h, "h"}, KindCase{MapKind::rd, "rd"}}) {
        const ProgramResult run = run_program(conversion("p", c.code, "dirs", {"/s", std::to_string(n)}), dir.path);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("pano.hp.pfm\n"), std::string::npos) << run.output;
        const FloatImage image = read_pfm_file(dir.file("pano.hp.pfm"));
        ASSERT_EQ(image.width, 3 * n);
        ASSERT_EQ(image.height, 4 * n);
        const GridCell* cells = cell_grid(c.kind)->cells;
        // One output pixel spans about 60 / 16 degrees, some 0.065 radians; a
        // wrong face, turn, mirror or half-pixel shift is 0.03 or more.
        const double pixel = 0.065;
        double worst = 0, sum = 0;
        for (int cell = 0; cell < 12; ++cell)
            for (int r = 0; r < n; ++r)
                for (int q = 0; q < n; ++q) {
                    const float* v = image.at((cell % 3) * n + q, (cell / 3) * n + r);
                    const Dir got{v[0], v[1], v[2]};
                    const double e = angle_between(pixel_centre_direction(c.kind, n, cells[cell].face, q, r), got);
                    worst = std::max(worst, e);
                    sum += e;
                    EXPECT_LT(e, 0.1 * pixel) << c.code << " cell " << cell << " (" << q << ", " << r << ")";
                }
        EXPECT_LT(sum / (12.0 * n * n), 0.01 * pixel) << c.code;
        std::printf("[ %s ] direction error: mean %.3g rad, max %.3g rad (%.3f of an output pixel)\n", c.code,
                    sum / (12.0 * n * n), worst, worst / pixel);
    }
}

// Low-order spherical harmonics as colours: smooth enough that bilinear
// filtering both ways loses little.
void smooth_colour(const Dir& d, float out[3])
{
    out[0] = static_cast<float>(0.5 + 0.3 * d.x + 0.1 * d.y * d.z);
    out[1] = static_cast<float>(0.5 + 0.2 * d.y + 0.15 * (d.x * d.x - d.z * d.z));
    out[2] = static_cast<float>(0.5 + 0.25 * d.z - 0.1 * d.x * d.y + 0.1 * (3 * d.y * d.y - 1) / 2);
}

FloatImage smooth_latlong(int w, int h)
{
    FloatImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            smooth_colour(direction((y + 0.5) / h * M_PI, (x + 0.5) / w * 2 * M_PI), image.at(x, y));
    return image;
}

struct Chain {
    std::vector<std::string> kinds;  // from "p" through these and back to "p"
    double max_error;
    double min_psnr;
};

TEST(TwelveFaceGeometry, SmoothPanoramaSurvivesTheRoundTrip)
{
    const int w = 512, h = 256, n = 96;
    const Chain chains[] = {
        {{"h"}, 0.005, 70},
        {{"rd"}, 0.002, 80},
        {{"h", "rd"}, 0.003, 75},
    };
    for (const Chain& chain : chains) {
        TempDir dir;
        const FloatImage original = smooth_latlong(w, h);
        write_pfm_file(dir.file("smooth.pfm"), original);
        std::string from = "p", source = "smooth", label = "p";
        for (const std::string& kind : chain.kinds) {
            const ProgramResult run = run_program(conversion(from, kind, source, {"/s", std::to_string(n)}), dir.path);
            ASSERT_EQ(run.status, 0) << run.output;
            // Each step reads the last one's pano.hp.pfm under a name of its own.
            const std::string next = "step_" + kind;
            ASSERT_EQ(std::rename(dir.file("pano.hp.pfm").c_str(), dir.file(next + ".hp.pfm").c_str()), 0);
            from = kind;
            source = next;
            label += " -> " + kind;
        }
        const ProgramResult back =
            run_program(conversion(from, "p", source, {"/w", std::to_string(w), "/h", std::to_string(h)}), dir.path);
        ASSERT_EQ(back.status, 0) << back.output;
        const FloatImage result = read_pfm_file(dir.file("pano.pfm"));
        ASSERT_EQ(result.width, w);
        ASSERT_EQ(result.height, h);
        double worst = 0, squares = 0;
        for (size_t i = 0; i < original.pixels.size(); ++i) {
            const double e = std::fabs(static_cast<double>(result.pixels[i]) - original.pixels[i]);
            worst = std::max(worst, e);
            squares += e * e;
        }
        const double psnr = 10 * std::log10(1.0 / (squares / original.pixels.size()));
        std::printf("[ %s -> p ] face size %d: PSNR %.1f dB, max error %.2g\n", label.c_str(), n, psnr, worst);
        EXPECT_LT(worst, chain.max_error) << label;
        EXPECT_GT(psnr, chain.min_psnr) << label;
    }
}

}  // namespace
