// What the filtered resampling is for, measured: prefiltering keeps a fine
// pattern's mean when shrinking, the seams of a magnified cube vanish, and
// Lanczos keeps more of a smooth panorama through a round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "filter_fixtures.h"
#include "projections/cube.h"

using namespace omniremap;
using namespace filter_fixtures;

namespace {

struct Moments {
    double mean = 0.0;
    double deviation = 0.0;
};

Moments moments(const Panorama& p)
{
    double sum = 0.0, square = 0.0;
    size_t count = 0;
    for (const Image& face : p.faces)
        for (float v : face.pixels) {
            sum += v;
            square += static_cast<double>(v) * v;
            ++count;
        }
    Moments m;
    m.mean = sum / static_cast<double>(count);
    m.deviation = std::sqrt(std::max(0.0, square / static_cast<double>(count) - m.mean * m.mean));
    return m;
}

TEST(FilterQuality, PrefilteringShrinksAOnePixelCheckerboardToItsMean)
{
    Panorama board = blank(MapKind::p, 0, 4096, 2048);
    for (int y = 0; y < 2048; ++y)
        for (int x = 0; x < 4096; ++x) {
            float* px = &board.faces[0].pixels[(static_cast<size_t>(y) * 4096 + x) * 3];
            px[0] = px[1] = px[2] = static_cast<float>((x + y) & 1);
        }
    ConvertOptions plain;
    const Moments sparse = moments(convert_one(board, MapKind::c, 64, 0, 0, plain));
    // Four sub-samples of 4096 texels a turn: a sparse pick, far from flat.
    EXPECT_GT(sparse.deviation, 0.05);

    ConvertOptions aa;
    aa.antialias = true;
    const Moments filtered = moments(convert_one(board, MapKind::c, 64, 0, 0, aa));
    EXPECT_LE(filtered.deviation, 0.01);
    EXPECT_NEAR(filtered.mean, 0.5, 0.01);

    // With an explicit filter the levels cross the seams; the mean holds.
    aa.filter = Filter::lanczos;
    const Moments lanczos = moments(convert_one(board, MapKind::c, 64, 0, 0, aa));
    EXPECT_LE(lanczos.deviation, 0.01);
    EXPECT_NEAR(lanczos.mean, 0.5, 0.01);
    std::printf("checkerboard to 64-pixel faces: default mean %.4f deviation %.4f, /aa %.4f %.4f, "
                "/aa /filter lanczos %.4f %.4f\n",
                sparse.mean, sparse.deviation, filtered.mean, filtered.deviation, lanczos.mean, lanczos.deviation);
}

TEST(FilterQuality, LanczosRoundTripKeepsASmoothPanoramaBetterThanTheDefault)
{
    const SmoothField field(80, 8.0, 400.0);
    const Panorama source = from_function(MapKind::p, 0, 1024, 512, field);
    ConvertOptions plain;
    const Panorama cube = convert_one(source, MapKind::c, 512, 0, 0, plain);
    const double plain_db = psnr(source, convert_one(cube, MapKind::p, 0, 1024, 512, plain));

    ConvertOptions lanczos;
    lanczos.filter = Filter::lanczos;
    const Panorama cube_l = convert_one(source, MapKind::c, 512, 0, 0, lanczos);
    const double lanczos_db = psnr(source, convert_one(cube_l, MapKind::p, 0, 1024, 512, lanczos));
    RecordProperty("default_db", std::to_string(plain_db));
    RecordProperty("lanczos_db", std::to_string(lanczos_db));
    std::printf("round trip p -> c 512 -> p: default %.2f dB, lanczos %.2f dB\n", plain_db, lanczos_db);
    EXPECT_GE(lanczos_db, plain_db + 2.0);
}

// The mean error of a magnified 16-pixel cube against the function it
// samples, within one source texel of a face edge and further in.
struct EdgeErrors {
    double edge = 0.0;
    double interior = 0.0;
};

EdgeErrors edge_errors(const Panorama& result, const SmoothField& field, int n)
{
    const Image& map = result.faces[0];
    double sum[2] = {0.0, 0.0};
    size_t count[2] = {0, 0};
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            Angles a;
            a.theta = (y + 0.5) / map.height * 3.141592653589793;
            a.phi = (x + 0.5) / map.width * 6.283185307179586;
            // The cube's frame is the map's with x and z swapped (the azimuth
            // is mirrored between the two groups of kinds).
            Vector3 d = direction_of(a);
            std::swap(d.x, d.z);
            const double theta = std::acos(d.y);
            double phi = std::atan2(d.z, d.x);
            if (phi < 0.0) phi += 6.283185307179586;
            const FacePos pos = sphere_to_cube(n, theta, phi);
            const double to_edge = std::min({pos.u, n - pos.u, pos.v, n - pos.v});
            const int k = to_edge < 1.0 ? 0 : 1;
            sum[k] += std::fabs(map.pixels[(static_cast<size_t>(y) * map.width + x) * 3] - field(d));
            ++count[k];
        }
    return {sum[0] / static_cast<double>(count[0]), sum[1] / static_cast<double>(count[1])};
}

TEST(FilterQuality, MagnifiedCubeFacesMeetWithoutSeams)
{
    const SmoothField field(12, 1.0, 4.0);
    const int n = 16;
    const Panorama cube = from_function(MapKind::c, n, 0, 0, field);
    ConvertOptions plain;
    const EdgeErrors clamped = edge_errors(convert_one(cube, MapKind::p, 0, 1024, 512, plain), field, n);
    ConvertOptions bilinear;
    bilinear.filter = Filter::bilinear;
    const EdgeErrors seams = edge_errors(convert_one(cube, MapKind::p, 0, 1024, 512, bilinear), field, n);
    std::printf("edge / interior mean error: default %.5f / %.5f, bilinear %.5f / %.5f\n", clamped.edge,
                clamped.interior, seams.edge, seams.interior);
    // The clamped edge is the seam the filters remove: it must show here.
    EXPECT_GT(clamped.edge, 2.5 * clamped.interior);
    EXPECT_LE(seams.edge, 1.5 * seams.interior);
}

}  // namespace
