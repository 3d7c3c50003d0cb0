// The brute-force reference of the lighting row of tools/bench.sh: from the
// same longitude-latitude source, the sum over every texel of the 256 cube
// (the program's level 0) for a spread of texels of each GGX level and of
// the irradiance, and the harmonics summed over every pixel of the source
// with its exact solid angle; printed as each output's error.
//
//   lighting_reference SOURCE.hdr CHAIN.ktx2 IRRADIANCE.ktx2 SH.json
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imageio/containers.h"
#include "lighting/cube_texels.h"
#include "lighting/prefilter.h"
#include "lighting/sh.h"
#include "omniremap/omniremap.h"
#include "resample/workers.h"

using namespace omniremap;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Relative RMS and the largest ratio over the brute force, at every
// `stride`-th texel of the level.
void compare(const char* what, const std::vector<Image>& faces, const CubeLevel& source, const Lobe& lobe, int stride)
{
    const int n = faces[0].width;
    std::vector<int64_t> picks;
    for (int64_t t = 0; t < int64_t(6) * n * n; t += stride) picks.push_back(t);
    std::vector<double> fast(picks.size()), brute(picks.size());
    for_each_index(static_cast<int64_t>(picks.size()), usable_cpu_count(), [&](int64_t k) {
        const int64_t t = picks[k];
        const int f = static_cast<int>(t / (int64_t(n) * n)), j = static_cast<int>(t / n % n), i = static_cast<int>(t % n);
        double d[3];
        texel_direction(n, f, i, j, d);
        double sum = 0.0, weight = 0.0;
        for (size_t s = 0; s < source.solid_angles.size(); ++s) {
            const float* p = &source.directions[3 * s];
            const double w = lobe_weight(lobe, d[0] * p[0] + d[1] * p[1] + d[2] * p[2]) * source.solid_angles[s];
            sum += w * (source.colours[3 * s] + source.colours[3 * s + 1] + source.colours[3 * s + 2]);
            weight += w;
        }
        const float* q = &faces[f].pixels[(size_t(j) * n + i) * 4];
        fast[k] = q[0] + q[1] + q[2];
        brute[k] = sum / weight;
    });
    double err = 0.0, ref = 0.0, worst = 0.0;
    for (size_t k = 0; k < fast.size(); ++k) {
        err += (fast[k] - brute[k]) * (fast[k] - brute[k]);
        ref += brute[k] * brute[k];
        worst = std::max(worst, fast[k] / brute[k]);
    }
    std::printf("  %-28s %6zu texels: %.4f %% RMS, largest ratio %.4f\n", what, fast.size(), 100.0 * std::sqrt(err / ref),
                worst);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: lighting_reference SOURCE.hdr CHAIN.ktx2 IRRADIANCE.ktx2 SH.json\n");
        return 2;
    }
    std::string base = argv[1];
    base = base.substr(0, base.size() - 4);
    Result<Panorama> source = read(base, MapKind::p, Format::hdr);
    if (!source.ok()) {
        std::fputs(source.status.message.c_str(), stderr);
        return 1;
    }
    Target target;
    target.kind = MapKind::cg;
    target.face_size = 256;
    target.keep_alpha = false;
    const Result<Panorama> cube = convert({Source{view_of(source.value)}}, target);
    const std::vector<CubeLevel> chain = cube_chain(cube.value, false);
    Texture texture, irradiance;
    Status status;
    if (!read_ktx2(argv[2], texture, status) || !read_ktx2(argv[3], irradiance, status)) {
        std::fputs(status.message.c_str(), stderr);
        return 1;
    }
    std::printf("Errors against the brute force (every texel of the 256 cube, exact solid angles):\n");
    const int levels = static_cast<int>(texture.levels.size());
    for (int l = 1; l < levels; ++l) {
        const double r = level_roughness(l, levels);
        const std::string what = "GGX level " + std::to_string(l) + ", roughness " + std::to_string(r).substr(0, 5);
        const int n = texture.levels[l][0].width;
        compare(what.c_str(), texture.levels[l], chain[0], {LobeKind::ggx, r, 1.0}, std::max(1, 6 * n * n / 1536));
    }
    compare("irradiance / pi", irradiance.levels[0], chain[0], {LobeKind::lambert, 0.0, 1.0}, 4);

    // The harmonics over every pixel of the source: sin(theta) dtheta dphi
    // exactly for each pixel's band of latitude.
    const Image& p = source.value.faces[0];
    std::ifstream in(argv[4]);
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    const size_t at = json.find("\"radiance\"");
    std::vector<double> written;
    for (size_t k = json.find('[', at) + 1; written.size() < 81 * 3;) {
        k = json.find_first_of("-0123456789", k);
        char* end = nullptr;
        written.push_back(std::strtod(json.c_str() + k, &end));
        k = static_cast<size_t>(end - json.c_str());
    }
    std::vector<std::vector<double>> rows(p.height, std::vector<double>(81 * 3, 0.0));
    for_each_index(p.height, usable_cpu_count(), [&](int64_t y) {
        double basis[81];
        const double band = 2.0 * kPi / p.width * (std::cos(kPi * y / p.height) - std::cos(kPi * (y + 1) / p.height));
        const double theta = kPi * (y + 0.5) / p.height;
        for (int x = 0; x < p.width; ++x) {
            const double phi = 2.0 * kPi * (x + 0.5) / p.width;
            // The converter's direction, then the face table's frame
            // (x, y, z) = (-z, y, -x) of it.
            const double c[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            const double g[3] = {-c[2], c[1], -c[0]};
            sh_basis(8, g, basis);
            const float* v = &p.pixels[(size_t(y) * p.width + x) * p.channels];
            for (int k = 0; k < 81; ++k)
                for (int ch = 0; ch < 3; ++ch) rows[y][3 * k + ch] += band * v[ch] * basis[k];
        }
    });
    double err = 0.0, ref = 0.0, worst = 0.0;
    for (int k = 0; k < 81 * 3; ++k) {
        double sum = 0.0;
        for (const auto& row : rows) sum += row[k];
        err += (written[k] - sum) * (written[k] - sum);
        ref += sum * sum;
        worst = std::max(worst, std::fabs(written[k] - sum));
    }
    std::printf("  %-28s %6d pixels: %.4f %% RMS of the coefficients, largest difference %.2e (band-0 R %.4f)\n",
                "harmonics, bands 0 to 8", p.width * p.height, 100.0 * std::sqrt(err / ref), worst, written[0]);
    return 0;
}
