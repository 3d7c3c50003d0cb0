// The lighting kernels against their oracles: the face table's geometry
// against the converter's own cube, the white furnace, the brute-force sum
// over every source texel, a bright sun, and spherical harmonics that must
// come back from an environment made of them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "lighting/brdf.h"
#include "lighting/cube_texels.h"
#include "lighting/environment.h"
#include "lighting/prefilter.h"
#include "lighting/sh.h"
#include "format_clients.h"
#include "omniremap/omniremap.h"
#include "test_support.h"

namespace {

using namespace omniremap;

constexpr double kPi = 3.14159265358979323846;

// A cg cube whose texels hold f(direction) of their centres.
Panorama cube_of(int n, const std::function<void(const double*, float*)>& f)
{
    Panorama cube;
    cube.kind = MapKind::cg;
    cube.linear = true;
    for (int face = 0; face < 6; ++face) {
        Image image{n, n, 3, {}};
        image.pixels.resize(size_t(n) * n * 3);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                double d[3];
                texel_direction(n, face, i, j, d);
                f(d, &image.pixels[(size_t(j) * n + i) * 3]);
            }
        cube.faces.push_back(std::move(image));
    }
    return cube;
}

// Sky, ground and a few soft lights of different sizes: something with
// structure at every roughness.
void studio(const double* d, float* rgb)
{
    const double sky = d[1] > 0 ? 0.5 + 0.5 * d[1] : 0.2;
    const double lights[3][4] = {{0.6, 0.7, 0.39, 0.05}, {-0.8, 0.2, -0.56, 0.2}, {0.0, -0.3, 0.95, 0.5}};
    double extra = 0.0;
    for (const auto& l : lights) {
        const double n = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        const double c = (d[0] * l[0] + d[1] * l[1] + d[2] * l[2]) / n;
        extra += 3.0 * std::exp((c - 1.0) / (l[3] * l[3]));
    }
    rgb[0] = static_cast<float>(sky + extra);
    rgb[1] = static_cast<float>(sky + 0.5 * extra);
    rgb[2] = static_cast<float>(1.5 * sky);
}

double relative_rms(const std::vector<Image>& fast, const std::vector<Image>& reference)
{
    double err = 0.0, ref = 0.0;
    for (size_t f = 0; f < fast.size(); ++f)
        for (size_t i = 0; i < fast[f].pixels.size(); ++i) {
            if (i % 4 == 3) continue;
            const double e = fast[f].pixels[i] - reference[f].pixels[i];
            err += e * e;
            ref += double(reference[f].pixels[i]) * reference[f].pixels[i];
        }
    return std::sqrt(err / ref);
}

struct LobeCase {
    const char* name;
    Lobe lobe;
};

std::vector<LobeCase> lobes_to_check()
{
    std::vector<LobeCase> cases;
    for (double r : {0.1, 0.2, 0.4, 0.6, 0.8, 1.0}) cases.push_back({"ggx", {LobeKind::ggx, r, 1.0}});
    cases.push_back({"lambert", {LobeKind::lambert, 0.0, 1.0}});
    cases.push_back({"phong 8", {LobeKind::phong, 0.0, 8.0}});
    cases.push_back({"phong 200", {LobeKind::phong, 0.0, 200.0}});
    return cases;
}

// The cg faces hold the directions of the face table: a linear function of
// the direction, converted by the converter from a longitude-latitude
// picture into cg, must read at each texel what the face table's direction
// says. The face table's frame is left-handed, as the graphics APIs' cube
// maps are: its (x, y, z) is the converter's (-z, y, -x).
TEST(LightingGeometry, FaceTableDirectionsAreTheConvertersCg)
{
    Panorama latlong;
    latlong.kind = MapKind::p;
    latlong.linear = true;
    Image picture{512, 256, 3, {}};
    picture.pixels.resize(size_t(512) * 256 * 3);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) {
            const testing_support::Dir d = testing_support::direction((y + 0.5) / 256 * kPi, (x + 0.5) / 512 * 2 * kPi);
            float* p = &picture.pixels[(size_t(y) * 512 + x) * 3];
            p[0] = static_cast<float>(2.0 + d.x);
            p[1] = static_cast<float>(2.0 + d.y);
            p[2] = static_cast<float>(2.0 + d.z);
        }
    latlong.faces.push_back(std::move(picture));
    Target target;
    target.kind = MapKind::cg;
    target.face_size = 16;
    Result<Panorama> cube = convert({Source{view_of(latlong)}}, target);
    ASSERT_TRUE(cube.ok());
    double worst = 0.0;
    for (int f = 0; f < 6; ++f)
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i) {
                double g[3];
                texel_direction(16, f, i, j, g);
                const double want[3] = {2.0 - g[2], 2.0 + g[1], 2.0 - g[0]};
                const float* got = &cube.value.faces[f].pixels[(size_t(j) * 16 + i) * 3];
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(got[c] - want[c]));
            }
    EXPECT_LT(worst, 0.01);
}

TEST(LightingGeometry, TexelSolidAnglesCoverTheSphere)
{
    for (int n : {1, 3, 32}) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) sum += texel_solid_angle(n, i, j);
        EXPECT_NEAR(6.0 * sum, 4.0 * kPi, 1e-12) << n;
    }
}

// A constant environment gives the constant in every level, texel and
// filter.
TEST(LightingFurnace, ConstantEnvironmentGivesTheConstantEverywhere)
{
    const Panorama white = cube_of(32, [](const double*, float* rgb) { rgb[0] = rgb[1] = rgb[2] = 2.5f; });
    for (PrefilterKind kind : {PrefilterKind::ggx, PrefilterKind::lambert, PrefilterKind::phong}) {
        LightingRequest request;
        request.prefilter = kind;
        request.phong_exponent = 64;
        request.mips = true;
        Result<Texture> texture = environment_texture(white, request, 4);
        ASSERT_TRUE(texture.ok()) << texture.status.message;
        ASSERT_EQ(texture.value.levels.size(), 6u);
        for (size_t l = 0; l < texture.value.levels.size(); ++l)
            for (const Image& face : texture.value.levels[l]) {
                ASSERT_EQ(face.width, 32 >> l);
                for (size_t i = 0; i < face.pixels.size(); ++i)
                    ASSERT_NEAR(face.pixels[i], i % 4 == 3 ? 1.0 : 2.5, 2.5e-4) << int(kind) << " level " << l;
            }
    }
}

// The fast path against the direct sum over every texel of the source, at
// face size 32, and a small sun of 1e4 that must make no texel brighter
// than the sum over every texel.
TEST(LightingBruteForce, FastPathAgreesWithTheSumOverEveryTexel)
{
    const Panorama source = cube_of(32, studio);
    const std::vector<CubeLevel> chain = cube_chain(source, true);
    for (const LobeCase& c : lobes_to_check()) {
        for (int size : {32, 8}) {
            const std::vector<Image> fast = prefilter_cube(chain, c.lobe, size, 4);
            const std::vector<Image> brute = prefilter_brute_force(chain[0], c.lobe, size, 4);
            EXPECT_LT(relative_rms(fast, brute), 0.005) << c.name << " r " << c.lobe.roughness << " size " << size;
        }
    }
}

TEST(LightingBruteForce, ASmallSunMakesNoFireflies)
{
    const double sun[3] = {0.48, 0.6, 0.64};
    const Panorama source = cube_of(32, [&](const double* d, float* rgb) {
        const double c = d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2];
        const float v = c > 0.9995 ? 1e4f : 0.1f;
        rgb[0] = rgb[1] = rgb[2] = v;
    });
    const std::vector<CubeLevel> chain = cube_chain(source, true);
    for (const LobeCase& c : lobes_to_check()) {
        const std::vector<Image> fast = prefilter_cube(chain, c.lobe, 32, 4);
        const std::vector<Image> brute = prefilter_brute_force(chain[0], c.lobe, 32, 4);
        double worst = 0.0;
        for (int f = 0; f < 6; ++f)
            for (size_t i = 0; i < fast[f].pixels.size(); ++i)
                if (i % 4 != 3) worst = std::max(worst, double(fast[f].pixels[i]) / brute[f].pixels[i]);
        EXPECT_LE(worst, 1.05) << c.name << " r " << c.lobe.roughness;
    }
}

// An environment made of known coefficients gives them back, and the
// irradiance the lambert prefilter makes of it is what the coefficients
// convolved with the clamped cosine say.
TEST(LightingSphericalHarmonics, KnownCoefficientsComeBack)
{
    const int bands = 8;
    const int count = (bands + 1) * (bands + 1);
    std::vector<double> known(3 * count);
    for (int k = 0; k < count; ++k)
        for (int c = 0; c < 3; ++c) known[3 * k + c] = std::sin(1.3 * k + 2.1 * c) / (1.0 + 0.2 * k);
    known[0] = known[1] = known[2] = 6.0;  // positive radiance
    std::vector<double> y(count);
    const Panorama env = cube_of(128, [&](const double* d, float* rgb) {
        sh_basis(bands, d, y.data());
        for (int c = 0; c < 3; ++c) {
            double v = 0.0;
            for (int k = 0; k < count; ++k) v += known[3 * k + c] * y[k];
            rgb[c] = static_cast<float>(v);
        }
    });
    const std::vector<CubeLevel> chain = cube_chain(env, true);
    const std::vector<double> got = sh_project(chain[0], bands);
    for (int k = 0; k < 3 * count; ++k) EXPECT_NEAR(got[k], known[k], 2e-3) << "coefficient " << k / 3;

    const std::vector<Image> irradiance = prefilter_cube(chain, {LobeKind::lambert, 0.0, 1.0}, 8, 4);
    double worst = 0.0;
    for (int f = 0; f < 6; ++f)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                double d[3];
                texel_direction(8, f, i, j, d);
                sh_basis(bands, d, y.data());
                double want = 0.0;
                for (int l = 0; l <= bands; ++l)
                    for (int m = -l; m <= l; ++m) want += sh_cosine_band(l) * known[3 * (l * (l + 1) + m)] * y[l * (l + 1) + m];
                worst = std::max(worst, std::fabs(irradiance[f].pixels[(size_t(j) * 8 + i) * 4] - want) / want);
            }
    EXPECT_LT(worst, 0.005);
}

// The projection integrates a quarter of each face and gives the rest by
// the mirrors' signs: against every texel's own 3 x 3 Gauss sum, on even
// and odd faces (whose middle row and column are their own images), and
// the same bits on any number of threads.
TEST(LightingSphericalHarmonics, MirroredQuartersGiveEveryTexelsOwnSum)
{
    const int bands = 8;
    const int count = (bands + 1) * (bands + 1);
    for (int n : {16, 15}) {
        const Panorama env = cube_of(n, [](const double* d, float* rgb) {
            rgb[0] = static_cast<float>(1.0 + 0.5 * d[0] + 0.3 * d[1] * d[2] + 0.2 * std::sin(7 * d[0] * d[1]));
            rgb[1] = static_cast<float>(2.0 + std::exp(3 * d[2]) * 0.1);
            rgb[2] = static_cast<float>(0.5 + 0.4 * d[1] * d[1] * d[0]);
        });
        const CubeLevel level = cube_chain(env, false)[0];
        const double nodes[3] = {-std::sqrt(0.6), 0.0, std::sqrt(0.6)};
        const double weights[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
        std::vector<double> want(3 * count, 0.0), y(count);
        for (int f = 0; f < 6; ++f)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    for (int a = 0; a < 3; ++a)
                        for (int b = 0; b < 3; ++b) {
                            const double s = (2.0 * i + 1.0) / n - 1.0 + nodes[a] / n;
                            const double t = (2.0 * j + 1.0) / n - 1.0 + nodes[b] / n;
                            double p[3];
                            face_point(f, s, t, p);
                            const double r = std::sqrt(1.0 + s * s + t * t);
                            const double u[3] = {p[0] / r, p[1] / r, p[2] / r};
                            sh_basis(bands, u, y.data());
                            const double w = weights[a] * weights[b] / (double(n) * n * r * r * r);
                            const float* colour = &level.colours[3 * ((size_t(f) * n + j) * n + i)];
                            for (int k = 0; k < count; ++k)
                                for (int c = 0; c < 3; ++c) want[3 * k + c] += colour[c] * w * y[k];
                        }
        const std::vector<double> got = sh_project(level, bands, 1);
        for (int k = 0; k < 3 * count; ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << "size " << n << ", coefficient " << k / 3;
        for (int threads : {2, 7, 16}) EXPECT_EQ(sh_project(level, bands, threads), got) << threads << " threads";
    }
}

// Basis: orthonormal over the sphere (a fine cube's quadrature), and the
// first bands in their Cartesian forms.
TEST(LightingSphericalHarmonics, BasisIsOrthonormalWithTheStatedSigns)
{
    const double d[3] = {0.36, 0.48, 0.8};
    double y[9];
    sh_basis(2, d, y);
    EXPECT_NEAR(y[0], 0.2820947917738781, 1e-12);
    EXPECT_NEAR(y[1], 0.4886025119029199 * d[1], 1e-12);
    EXPECT_NEAR(y[2], 0.4886025119029199 * d[2], 1e-12);
    EXPECT_NEAR(y[3], 0.4886025119029199 * d[0], 1e-12);
    EXPECT_NEAR(y[4], 1.0925484305920792 * d[0] * d[1], 1e-12);
    EXPECT_NEAR(y[6], 0.31539156525252005 * (3 * d[2] * d[2] - 1), 1e-12);
    EXPECT_NEAR(y[8], 0.5462742152960396 * (d[0] * d[0] - d[1] * d[1]), 1e-12);
}

TEST(LightingChain, RoughnessOfEachLevel)
{
    EXPECT_EQ(level_roughness(0, 9), 0.0);
    EXPECT_EQ(level_roughness(4, 9), 0.5);
    EXPECT_EQ(level_roughness(8, 9), 1.0);
    EXPECT_EQ(level_roughness(0, 1), 0.0);
}

}  // namespace

namespace {

// The table as the command line writes it: into OpenEXR the scale and the
// bias as the file's only channels, R and G (the multiple-scattering term
// as a third, B); without OpenEXR a 16-bit PNG (else a PFM) of three, B 0
// or that term.
// OpenImageIO lists the channels; the values are the table's.
TEST(LightingBrdf, TheFileHoldsTheTableInItsChannels)
{
    testing_support::TempDir dir;
    testing_support::FloatImage picture{64, 32, std::vector<float>(64 * 32 * 3, 1.0f)};
    testing_support::write_pfm_file(dir.file("env.pfm"), picture);
    const bool exr = omniremap::has_format(omniremap::Format::exr);
    const omniremap::Format format = exr ? omniremap::Format::exr
                                     : omniremap::has_format(omniremap::Format::png) ? omniremap::Format::png
                                                                                      : omniremap::Format::pfm;
    const std::string name = std::string("env_brdf.") + omniremap::code_of(format);
    for (bool multiple : {false, true}) {
        std::vector<std::string> args = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "cg", "/s", "4",
                                         "/brdf", "16"};
        if (multiple) args.push_back("ms");
        args.insert(args.end(), {"/o", "env", "/i", "env"});
        const testing_support::ProgramResult made = testing_support::run_program(args, dir.path);
        ASSERT_EQ(made.status, 0) << made.errors;
        ASSERT_NE(made.output.find(name + "\n"), std::string::npos) << made.output;
        const std::string file = dir.file(name);
        bool ok = false;
        std::string errors;
        const std::string info = format_clients::run(std::string(format_clients::kOiiotool) + " --info -v '" + file + "'",
                                                     ok, &errors);
        ASSERT_TRUE(ok) << errors;
        const char* channels = multiple || !exr ? "channel list: R, G, B\n" : "channel list: R, G\n";
        EXPECT_NE(info.find(channels), std::string::npos) << info;

        const omniremap::Result<omniremap::Panorama> back =
            omniremap::read(file, omniremap::MapKind::p, format);
        ASSERT_TRUE(back.ok()) << back.status.message;
        const omniremap::Image& got = back.value.faces[0];
        const omniremap::Image want = omniremap::brdf_table(16, multiple, 4);
        ASSERT_EQ(got.width, 16);
        ASSERT_EQ(got.height, 16);
        for (size_t i = 0; i < want.pixels.size() / 3; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(got.pixels[i * got.channels + c], want.pixels[i * 3 + c], format == omniremap::Format::png ? 1.0 / 65535 : 0.0)
                    << "texel " << i << " channel " << c;
    }
}

// The split-sum table: a near-mirror reflects all (A + B = 1) with
// Schlick's Fresnel at the view angle (B = (1 - NdotV)^5); rougher lobes
// lose energy to the single-scattering visibility, never gain any; the
// table's columns run in NdotV and its rows in roughness.
TEST(LightingBrdf, MirrorLimitEnergyAndAxes)
{
    for (double v : {0.2, 0.5, 0.9}) {
        double a = 0.0, b = 0.0;
        omniremap::brdf_point(v, 0.02, 1024, a, b);
        EXPECT_NEAR(a + b, 1.0, 2e-3) << v;
        EXPECT_NEAR(b, std::pow(1.0 - v, 5.0), 2e-3) << v;
    }
    const omniremap::Image table = omniremap::brdf_table(16, true, 4);
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            const float* p = &table.pixels[(size_t(j) * 16 + i) * 3];
            EXPECT_GT(p[0] + p[1], 0.0f);
            EXPECT_LE(p[0] + p[1], 1.0f + 1e-3f);
            EXPECT_NEAR(p[2], 1.0 / (p[0] + p[1]) - 1.0, 1e-5);
        }
    // Against a direct quadrature over l of D V (n.l) at F0 = 1, where the
    // lobe is wide enough for a grid: grazing and rough, and midway.
    for (const auto& [v, r] : {std::pair{1.0 / 32, 0.97}, std::pair{0.5, 0.5}}) {
        const double a2 = std::pow(r, 4.0);
        const double view[3] = {std::sqrt(1.0 - v * v), 0.0, v};
        const int n = 600;
        double energy = 0.0;
        for (int p = 0; p < n; ++p)
            for (int q = 0; q < 2 * n; ++q) {
                const double th = (p + 0.5) / n * kPi / 2, ph = (q + 0.5) / (2 * n) * 2 * kPi;
                const double l[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
                double h[3] = {l[0] + view[0], l[1] + view[1], l[2] + view[2]};
                const double hn = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
                const double nh = h[2] / hn, nl = l[2];
                const double d = a2 / (kPi * std::pow(nh * nh * (a2 - 1.0) + 1.0, 2.0));
                const double vis = 0.5 / (nl * std::sqrt(v * v * (1.0 - a2) + a2) + v * std::sqrt(nl * nl * (1.0 - a2) + a2));
                energy += d * vis * nl * std::sin(th) * (kPi / 2 / n) * (kPi / n);
            }
        double a = 0.0, b = 0.0;
        omniremap::brdf_point(v, r, 1024, a, b);
        EXPECT_NEAR(a + b, energy, 0.015 * energy) << v << " " << r;
    }
}

}  // namespace
