// Our tile pyramids and preview pages in the viewers people put on the web,
// run in headless Chromium by clients.mjs: each shows, at three views, what
// the source holds in the directions its pixels look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imageio/container_bytes.h"
#include "imageio/containers.h"
#include "omniremap/omniremap.h"
#include "test_support.h"

using namespace testing_support;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kShotWidth = 640;
constexpr int kShotHeight = 480;

// The source's colour in a direction of the view frame (x right, y up, z
// ahead): smooth, and different in every direction, so a face turned,
// mirrored or swapped shows as a large error.
void colour(double x, double y, double z, double rgb[3])
{
    const double longitude = std::atan2(x, z);
    const double latitude = std::asin(std::max(-1.0, std::min(1.0, y)));
    rgb[0] = 0.5 + 0.35 * x + 0.1 * std::sin(5 * longitude) * std::cos(latitude);
    rgb[1] = 0.5 + 0.35 * y + 0.1 * std::cos(4 * latitude);
    rgb[2] = 0.5 + 0.35 * z + 0.1 * std::sin(3 * longitude + 2 * latitude);
}

// A longitude-latitude PPM of the colour field: the middle ahead, the right
// half to the right.
void write_source(const std::string& path, int width, int height)
{
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int v = 0; v < height; ++v)
        for (int u = 0; u < width; ++u) {
            const double longitude = ((u + 0.5) / width - 0.5) * 2 * kPi;
            const double latitude = (0.5 - (v + 0.5) / height) * kPi;
            double rgb[3];
            colour(std::cos(latitude) * std::sin(longitude), std::sin(latitude),
                   std::cos(latitude) * std::cos(longitude), rgb);
            for (double c : rgb) bytes += static_cast<char>(std::lround(std::max(0.0, std::min(1.0, c)) * 255));
        }
    write_file(path, bytes);
}

struct View {
    double yaw;    // degrees to the right
    double pitch;  // degrees up
    double hfov;   // horizontal field of view, degrees
};

// Every face is seen in one of them: ahead and below, behind and above to
// the right, the left.
constexpr View kViews[] = {{30, -55, 100}, {140, 50, 80}, {-90, 10, 70}};

// PSNR in dB of a screenshot against the pinhole view of the colour field.
double psnr_of_view(const Image& shot, const View& view)
{
    const double t = std::tan(view.hfov * kPi / 360);
    const double aspect = static_cast<double>(shot.height) / shot.width;
    const double cp = std::cos(view.pitch * kPi / 180), sp = std::sin(view.pitch * kPi / 180);
    const double cy = std::cos(view.yaw * kPi / 180), sy = std::sin(view.yaw * kPi / 180);
    double squares = 0.0;
    for (int j = 0; j < shot.height; ++j)
        for (int i = 0; i < shot.width; ++i) {
            const double x = (2 * (i + 0.5) / shot.width - 1) * t;
            const double y = (1 - 2 * (j + 0.5) / shot.height) * t * aspect;
            // Pitch about x (up), then yaw about y (to the right).
            const double y1 = y * cp + sp, z1 = -y * sp + cp;
            const double x2 = x * cy + z1 * sy, z2 = -x * sy + z1 * cy;
            const double n = std::sqrt(x2 * x2 + y1 * y1 + z2 * z2);
            double rgb[3];
            colour(x2 / n, y1 / n, z2 / n, rgb);
            const float* got = &shot.pixels[(static_cast<size_t>(j) * shot.width + i) * shot.channels];
            for (int c = 0; c < 3; ++c) {
                const double d = (got[c] - std::max(0.0, std::min(1.0, rgb[c]))) * 255;
                squares += d * d;
            }
        }
    const double mse = squares / (3.0 * shot.width * shot.height);
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

// A scratch directory kept when OMNIREMAP_WEB_KEEP names where.
struct Scratch {
    TempDir temp;
    std::string path = std::getenv("OMNIREMAP_WEB_KEEP") ? std::getenv("OMNIREMAP_WEB_KEEP") : temp.path;
};

struct Shot {
    std::string page;
    View view;
    std::string out;
    std::string base = "/data";
    // More of the page's query, as JSON members ("\"files\": \"a,b\""), and
    // where to save the page's window.result instead of a picture.
    std::string query = {};
    std::string result = {};
};

// Runs the driver over the shots of files under `data`; its failure line
// when it fails.
std::string take_shots(const std::string& data, const std::vector<Shot>& shots)
{
    std::string jobs = "{\"data\": \"" + data + "\", \"width\": " + std::to_string(kShotWidth) +
                       ", \"height\": " + std::to_string(kShotHeight) + ", \"shots\": [";
    for (size_t i = 0; i < shots.size(); ++i) {
        char view[160];
        std::snprintf(view, sizeof view, "\"yaw\": %g, \"pitch\": %g, \"hfov\": %g", shots[i].view.yaw,
                      shots[i].view.pitch, shots[i].view.hfov);
        jobs += std::string(i ? ", " : "") + "{\"page\": \"" + shots[i].page + "\", " + view + ", \"out\": \"" +
                shots[i].out + "\", \"base\": \"" + shots[i].base + "\"" +
                (shots[i].query.empty() ? "" : ", \"query\": {" + shots[i].query + "}") +
                (shots[i].result.empty() ? "" : ", \"result\": \"" + shots[i].result + "\"") + "}";
    }
    jobs += "]}";
    write_file(data + "/jobs.json", jobs);
    const std::string command = "node " OMNIREMAP_SOURCE_DIR "/tests/web/clients.mjs " + data + "/jobs.json 2>" +
                                data + "/clients.err";
    if (std::system(command.c_str()) == 0) return {};
    const std::string errors = read_file(data + "/clients.err");
    return errors.empty() ? "clients.mjs did not run" : errors;
}

// The three views of a page, each at least 30 dB from the prediction.
void expect_views_match(const std::string& data, const std::string& page, const std::string& name,
                        const std::string& base = "/data")
{
    std::vector<Shot> shots;
    for (size_t v = 0; v < std::size(kViews); ++v)
        shots.push_back({page, kViews[v], data + "/" + name + "_view" + std::to_string(v), base});
    std::vector<Shot> files = shots;
    for (Shot& shot : files) shot.out += ".png";
    const std::string failure = take_shots(data, files);
    ASSERT_EQ(failure, "");
    for (size_t v = 0; v < shots.size(); ++v) {
        const Result<Panorama> shot = read(shots[v].out, MapKind::p, Format::png);
        ASSERT_TRUE(shot.ok()) << shot.status.message;
        ASSERT_EQ(shot.value.faces[0].width, kShotWidth);
        const double psnr = psnr_of_view(shot.value.faces[0], shots[v].view);
        std::printf("%s, view %zu: %.1f dB\n", name.c_str(), v, psnr);
        EXPECT_GE(psnr, 30.0)
            << name << " at yaw " << shots[v].view.yaw << ", pitch " << shots[v].view.pitch << ", field "
            << shots[v].view.hfov;
    }
}

// The source, 2048 x 1024: faces of 648 pixels, three levels of 256-pixel
// tiles for Pannellum.
std::string make_source(const std::string& dir)
{
    write_source(dir + "/source.ppm", 2048, 1024);
    return dir + "/source";
}

void make_tiles(const std::string& dir, const char* viewer, const std::vector<std::string>& more = {})
{
    std::vector<std::string> args = {"/it", "ppm", "/if", "p", "/ot", "jpg", "/of", "tiles", "/tiles", viewer,
                                     "/tile", "256", "/o", dir + "/tiles"};
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"/i", make_source(dir)});
    const ProgramResult made = run_program(args, dir);
    ASSERT_EQ(made.status, 0) << made.output << made.errors;
}

}  // namespace

TEST(WebClients, PannellumShowsOurPyramidAsTheSourcePredicts)
{
    Scratch dir;
    make_tiles(dir.path, "pannellum");
    expect_views_match(dir.path, "pannellum.html", "pannellum", "/data/tiles");
}

TEST(WebClients, MarzipanoShowsOurPyramidAsTheSourcePredicts)
{
    Scratch dir;
    make_tiles(dir.path, "marzipano");
    expect_views_match(dir.path, "marzipano.html", "marzipano", "/data/tiles");
}

TEST(WebClients, PhotoSphereViewerShowsOurPyramidAsTheSourcePredicts)
{
    Scratch dir;
    make_tiles(dir.path, "psv");
    expect_views_match(dir.path, "psv.html", "psv", "/data/tiles");
}

// Our own page, beside a longitude-latitude output, a cross and the tile
// pyramids (whose page loads their tiles over http, the psv one with its
// top and bottom faces turned).
TEST(WebClients, OurPreviewPageShowsEachOutputAsTheSourcePredicts)
{
    struct Case {
        const char* name;
        std::vector<std::string> target;
        bool from_file = false;
    };
    const Case cases[] = {
        {"p", {"/ot", "jpg", "/of", "p", "/w", "2048", "/h", "1024"}},
        {"cv", {"/ot", "png", "/of", "cv", "/s", "512"}},
        {"pannellum", {"/ot", "jpg", "/of", "tiles", "/tiles", "pannellum", "/tile", "256"}},
        {"psv", {"/ot", "jpg", "/of", "tiles", "/tiles", "psv", "/tile", "256"}},
        // Opened as a file: the faces written into the page, for the
        // pyramid its level of 324 pixels.
        {"file_c", {"/ot", "jpg", "/of", "c", "/s", "512"}, true},
        {"file_pannellum", {"/ot", "jpg", "/of", "tiles", "/tiles", "pannellum", "/tile", "256"}, true},
    };
    for (const Case& c : cases) {
        Scratch dir;
        std::vector<std::string> args = {"/it", "ppm", "/if", "p"};
        args.insert(args.end(), c.target.begin(), c.target.end());
        args.insert(args.end(), {"/o", dir.path + "/out", "/preview", "/i", make_source(dir.path)});
        const ProgramResult made = run_program(args, dir.path);
        ASSERT_EQ(made.status, 0) << c.name << made.output << made.errors;
        EXPECT_NE(made.output.find(dir.path + "/out.html\n"), std::string::npos) << made.output;
        expect_views_match(dir.path, c.from_file ? "file://" + dir.path + "/out.html" : "/data/out.html",
                           std::string("preview_") + c.name);
    }
}

namespace {

using omniremap::TexelFormat;
using omniremap::Texture;

// A chain whose every texel says where it is, in steps every texel format
// holds exactly: red the face and column, green the level and row, blue the
// face and level together.
Texture labelled_chain(bool cube, int width, int height)
{
    Texture texture;
    texture.cube = cube;
    for (int l = 0; width >> l > 0 || height >> l > 0; ++l) {
        const int w = omniremap::level_size(width, l), h = omniremap::level_size(height, l);
        std::vector<omniremap::Image> faces;
        for (int f = 0; f < (cube ? 6 : 1); ++f) {
            omniremap::Image face{w, h, 4, {}};
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    face.pixels.insert(face.pixels.end(), {(f + 1) / 8.0f + x / 64.0f, (l + 1) / 8.0f + y / 64.0f,
                                                           ((3 * f + l) % 7 + 1) / 8.0f, 1.0f});
            faces.push_back(std::move(face));
        }
        texture.levels.push_back(std::move(faces));
    }
    return texture;
}

// The numbers of the JSON array that starts at `at` (arrays in it
// flattened), and where it ends.
std::vector<double> numbers_at(const std::string& json, size_t& at)
{
    std::vector<double> out;
    int depth = 0;
    do {
        const char c = json[at];
        if (c == '[') ++depth;
        else if (c == ']') --depth;
        else if (c == '-' || (c >= '0' && c <= '9')) {
            char* end = nullptr;
            out.push_back(std::strtod(json.c_str() + at, &end));
            at = static_cast<size_t>(end - json.c_str());
            continue;
        }
        ++at;
    } while (depth > 0 && at < json.size());
    return out;
}

}  // namespace

// three.js's KTX2 loader reads our files, and its renderer samples every
// level (and every face of a cube along the graphics APIs' face directions)
// to the values the file holds. The loader (0.188) makes a 2-D DataTexture
// of every uncompressed format, a cube's faces one after the other in each
// level; the page makes those levels' faces a CubeTexture, as a three.js
// program has to.
TEST(WebClients, ThreeJsRendersEveryLevelOfOurKtx2AsTheFileHoldsIt)
{
    Scratch dir;
    struct File {
        std::string name;
        TexelFormat format;
        bool cube;
        int zstd;
    };
    std::vector<File> files;
    for (TexelFormat format : {TexelFormat::rgba16f, TexelFormat::rgba32f, TexelFormat::rgb9e5, TexelFormat::rg11b10f,
                               TexelFormat::rgba8srgb})
        for (bool cube : {true, false}) {
            const std::string word = omniremap::texel_format_row(format).word;
            files.push_back({(cube ? "cube_" : "flat_") + word + ".ktx2", format, cube, 0});
        }
    if (omniremap::has_zstd()) files.push_back({"cube_rgba16f_zstd.ktx2", TexelFormat::rgba16f, true, 19});

    std::string list;
    for (const File& file : files) {
        omniremap::ContainerWrite how;
        how.texels = file.format;
        how.zstd_level = file.zstd;
        omniremap::Status status;
        ASSERT_TRUE(omniremap::write_ktx2((dir.path + "/" + file.name).c_str(),
                                          labelled_chain(file.cube, 8, file.cube ? 8 : 4), how, status))
            << status.message;
        list += (list.empty() ? "" : ",") + file.name;
    }
    Shot shot{"three_ktx2.html", {0, 0, 90}, "", "/data", "\"files\": \"" + list + "\"", dir.path + "/three.json"};
    ASSERT_EQ(take_shots(dir.path, {shot}), "");
    const std::string json = read_file(dir.path + "/three.json");

    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        size_t at = json.find("{\"file\":\"" + file.name + "\"");
        ASSERT_NE(at, std::string::npos) << json.substr(0, 400);
        const size_t made = json.find("\"made\":\"", at);
        std::printf("%s: three.js made a %s\n", file.name.c_str(),
                    json.substr(made + 8, json.find('"', made + 8) - made - 8).c_str());
        EXPECT_NE(json.find(file.cube ? "\"cube\":true" : "\"cube\":false", at), std::string::npos);
        const Texture texture = labelled_chain(file.cube, 8, file.cube ? 8 : 4);
        const int bytes = omniremap::texel_format_row(file.format).bytes;
        // The GPU's sRGB decoding may round apart from ours; the float
        // formats' values come back exactly.
        const double tolerance = file.format == TexelFormat::rgba8srgb ? 2e-3 : 0.0;
        for (size_t l = 0; l < texture.levels.size(); ++l) {
            const int w = texture.levels[l][0].width, h = texture.levels[l][0].height;
            at = json.find("{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + ",\"faces\":", at);
            ASSERT_NE(at, std::string::npos) << "level " << l << " missing";
            at = json.find('[', at);
            const std::vector<double> got = numbers_at(json, at);
            ASSERT_EQ(got.size(), texture.levels[l].size() * w * h * 4) << "level " << l;
            size_t worst_at = 0;
            double worst = 0;
            for (size_t f = 0; f < texture.levels[l].size(); ++f) {
                std::vector<unsigned char> held(size_t(w) * h * bytes);
                omniremap::encode_face(texture.levels[l][f], file.format, held.data());
                const omniremap::Image expected = omniremap::decode_face(held.data(), w, h, file.format);
                for (size_t i = 0; i < expected.pixels.size(); ++i) {
                    const double d = std::abs(got[f * w * h * 4 + i] - expected.pixels[i]);
                    if (d > worst) worst = d, worst_at = f * w * h * 4 + i;
                }
            }
            EXPECT_LE(worst, tolerance) << "level " << l << ": texel " << worst_at / 4 % (w * h) << " of face "
                                        << worst_at / (4 * w * h) << ", channel " << worst_at % 4;
        }
    }
}
