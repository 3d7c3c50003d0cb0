// Tile pyramids through the command line: the sizes, levels and file names
// the viewers' own tools give for the same picture, and the refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <string>
#include <vector>

#include "omniremap/tiles.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// A grey longitude-latitude PPM of width x width / 2.
std::string grey_source(const TempDir& dir, int width)
{
    const int height = width / 2;
    write_file(dir.file("src.ppm"), "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
                                        std::string(static_cast<size_t>(width) * height * 3, '\x80'));
    return dir.file("src");
}

std::vector<std::string> tile_args(const std::string& out, const std::string& source,
                                   const std::vector<std::string>& options = {})
{
    std::vector<std::string> args = {"/it", "ppm", "/if", "p", "/ot", "jpg", "/of", "tiles"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"/o", out, "/i", source});
    return args;
}

// Every file under `dir`, relative to it, sorted.
std::vector<std::string> files_under(const std::string& dir, const std::string& prefix = "")
{
    std::vector<std::string> found;
    for (const std::string& name : list_dir(dir)) {
        struct stat info {};
        const std::string path = dir + "/" + name;
        ::stat(path.c_str(), &info);
        if (S_ISDIR(info.st_mode)) {
            for (const std::string& inner : files_under(path, prefix + name + "/")) found.push_back(inner);
        } else {
            found.push_back(prefix + name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A plan needs only the source's size: a view of no pixels.
Source source_of(const PanoramaView& view)
{
    Source source;
    source.pixels = view;
    return source;
}

PanoramaView latlong(int width) { return PanoramaView{MapKind::p, false, {ImageView{width, width / 2, 3, nullptr, 0}}}; }

}  // namespace

// Pannellum's tiler: cube 8 x floor(W / pi / 8), tile min(512, cube),
// ceil(log2(cube / tile)) + 1 levels, each half the one above rounded down.
TEST(Tiles, DefaultsGivePannellumsCubeSizeAndLevels)
{
    struct Case {
        int width;
        int cube;
        int tile;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {4096, 1296, 512, {324, 648, 1296}},
        {8192, 2600, 512, {325, 650, 1300, 2600}},
        {16384, 5208, 512, {325, 651, 1302, 2604, 5208}},
        {1000, 312, 312, {312}},
        {3000, 952, 512, {476, 952}},
    };
    for (const Case& c : cases) {
        const PanoramaView p = latlong(c.width);
        const Result<TilePlan> plan = plan_tiles(source_of(p), TileOptions{});
        ASSERT_TRUE(plan.ok()) << plan.status.message;
        EXPECT_EQ(plan.value.face_size, c.cube) << c.width;
        EXPECT_EQ(plan.value.tile_size, c.tile) << c.width;
        EXPECT_EQ(plan.value.level_sizes, c.sizes) << c.width;
    }
}

// Marzipano and psv: tiles of one side, 1, 2, 4 ... a side.
TEST(Tiles, MarzipanoAndPsvLevelsDoubleWithTheirTiles)
{
    const PanoramaView p = latlong(8192);  // a 2600-pixel face
    for (TileViewer viewer : {TileViewer::marzipano, TileViewer::psv}) {
        TileOptions options;
        options.viewer = viewer;
        const Result<TilePlan> plan = plan_tiles(source_of(p), options);
        ASSERT_TRUE(plan.ok());
        EXPECT_EQ(plan.value.tile_size, 325);
        EXPECT_EQ(plan.value.level_sizes, (std::vector<int>{325, 650, 1300, 2600}));
        EXPECT_EQ(plan.value.tiles_a_side, (std::vector<int>{1, 2, 4, 8}));
        options.tile_size = 256;
        options.levels = 2;
        const Result<TilePlan> two = plan_tiles(source_of(p), options);
        ASSERT_TRUE(two.ok());
        EXPECT_EQ(two.value.level_sizes, (std::vector<int>{1296, 2592}));
        EXPECT_EQ(two.value.tiles_a_side, (std::vector<int>{8, 16}));
    }
}

TEST(Tiles, PannellumFileNamesAndConfig)
{
    TempDir dir;
    const std::string source = grey_source(dir, 2048);  // face 648: 2 x 2 tiles of 512, then 1
    const ProgramResult r = run_program(tile_args(dir.file("out"), source), dir.path);
    ASSERT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_EQ(r.output, dir.file("out") + "/config.json\n");
    EXPECT_EQ(r.errors, "");
    std::vector<std::string> expected = {"1/b0_0.jpg", "1/d0_0.jpg", "1/f0_0.jpg", "1/l0_0.jpg", "1/r0_0.jpg",
                                         "1/u0_0.jpg"};
    for (const char* face : {"b", "d", "f", "l", "r", "u"})
        for (const char* tile : {"0_0", "0_1", "1_0", "1_1"}) expected.push_back(std::string("2/") + face + tile + ".jpg");
    expected.push_back("config.json");
    for (const char* face : {"b", "d", "f", "l", "r", "u"}) expected.push_back(std::string("fallback/") + face + ".jpg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_under(dir.file("out")), expected);
    const std::string config = read_file(dir.file("out/config.json"));
    for (const char* line : {"\"type\": \"multires\"", "\"path\": \"/%l/%s%y_%x\"", "\"fallbackPath\": \"/fallback/%s\"",
                             "\"extension\": \"jpg\"", "\"tileResolution\": 512", "\"maxLevel\": 2",
                             "\"cubeResolution\": 648"})
        EXPECT_NE(config.find(line), std::string::npos) << line;
    // The last tile of a row is the rest of the face: 648 - 512.
    const Result<Panorama> last = read(dir.file("out/2/f1_1"), MapKind::p, Format::jpg);
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(last.value.faces[0].width, 136);
    EXPECT_EQ(last.value.faces[0].height, 136);
}

TEST(Tiles, RefusalsAreOneLineOnStandardErrorWithStatusOne)
{
    TempDir dir;
    const std::string source = grey_source(dir, 1024);  // face 320
    write_file(dir.file("plain"), "a file");
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {tile_args(dir.file("out"), source, {"/tile", "384"}), "omniremap: /tile needs a power of two, not 384\n"},
        {tile_args(dir.file("out"), source, {"/tile", "512"}),
         "omniremap: /tile needs a power of two no larger than the face size 320, not 512\n"},
        {tile_args(dir.file("out"), source, {"/s", "100", "/tile", "128"}),
         "omniremap: /tile needs a power of two no larger than the face size 100, not 128\n"},
        {tile_args(dir.file("plain/out"), source), "omniremap: cannot make the directory " + dir.file("plain/out") +
                                                        ": Not a directory\n"},
        {tile_args(dir.file("out"), source, {"/tiles", "krpano"}),
         "omniremap: /tiles needs pannellum, marzipano or psv, not krpano\n"},
        {tile_args(dir.file("out"), source, {"/levels", "3"}),
         "omniremap: /levels needs a whole number from 1 to 1 for this face and tile, not 3\n"},
        {{"/it", "ppm", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "8", "/h", "4", "/tile", "8", "/i", source},
         "omniremap: /tile makes tiles: it needs /of tiles\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = run_program(c.args, dir.path);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.output, "") << c.line;
        EXPECT_EQ(r.errors, c.line);
    }
    std::vector<std::string> ppm = tile_args(dir.file("out"), source);
    ppm[5] = "ppm";
    const ProgramResult r = run_program(ppm, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "omniremap: tiles are written as jpg or png, not ppm\n");
}

// The config goes before the first tile and comes back after the last, so
// a run that stops part way leaves none pointing at tiles not written.
TEST(Tiles, ARunThatFailsPartWayLeavesNoConfig)
{
    TempDir dir;
    const std::string source = grey_source(dir, 2048);
    ASSERT_EQ(run_program(tile_args(dir.file("out"), source), dir.path).status, 0);
    ASSERT_TRUE(file_exists(dir.file("out/config.json")));
    // The smallest level's directory a file: that level cannot be written.
    ASSERT_EQ(std::system(("rm -r " + dir.file("out/1") + " && touch " + dir.file("out/1")).c_str()), 0);
    const ProgramResult r = run_program(tile_args(dir.file("out"), source), dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "omniremap: cannot make the directory " + dir.file("out/1") + ": Not a directory\n");
    EXPECT_FALSE(file_exists(dir.file("out/config.json")));
}

TEST(Tiles, MarzipanoAndPsvFiles)
{
    TempDir dir;
    const std::string source = grey_source(dir, 2048);  // face 648, tiles 162 with /tile 256
    ASSERT_EQ(run_program(tile_args(dir.file("m"), source, {"/tiles", "marzipano", "/tile", "256"}), dir.path).status, 0);
    const std::vector<std::string> m = files_under(dir.file("m"));
    EXPECT_EQ(m.size(), 6u * (4 + 16) + 2);
    for (const char* name : {"l1/b/0/0.jpg", "l1/u/1/1.jpg", "l2/f/3/3.jpg", "preview.jpg", "marzipano.json"})
        EXPECT_NE(std::find(m.begin(), m.end(), name), m.end()) << name;
    const Result<Panorama> preview = read(dir.file("m/preview"), MapKind::p, Format::jpg);
    ASSERT_TRUE(preview.ok());
    EXPECT_EQ(preview.value.faces[0].width, 162);
    EXPECT_EQ(preview.value.faces[0].height, 6 * 162);

    ASSERT_EQ(run_program(tile_args(dir.file("p"), source, {"/tiles", "psv", "/tile", "256"}), dir.path).status, 0);
    const std::vector<std::string> p = files_under(dir.file("p"));
    EXPECT_EQ(p.size(), 6u * (1 + 4 + 16) + 1);
    for (const char* name : {"0/front_0_0.jpg", "1/top_1_0.jpg", "2/bottom_3_2.jpg", "psv.json"})
        EXPECT_NE(std::find(p.begin(), p.end(), name), p.end()) << name;
    const std::string json = read_file(dir.file("p/psv.json"));
    EXPECT_NE(json.find("\"faceSize\": 648,\n  \"nbTiles\": 4,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"tileUrl\": \"{level}/{face}_{col}_{row}.jpg\""), std::string::npos);
}

namespace {

// A panorama with detail everywhere: smooth colour washes and a fine
// pattern, so that a face turned or a level shifted by a pixel shows.
Panorama detailed_panorama(int width, int channels)
{
    Panorama pano;
    Image image;
    image.width = width;
    image.height = width / 2;
    image.channels = channels;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * channels);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            float* px = &image.pixels[(static_cast<size_t>(y) * image.width + x) * channels];
            const double u = (x + 0.5) / image.width;
            const double v = (y + 0.5) / image.height;
            px[0] = static_cast<float>(u);
            px[1] = static_cast<float>(v);
            px[2] = static_cast<float>(0.5 + 0.4 * std::sin(40 * u) * std::sin(23 * v));
            if (channels == 4) px[3] = 1.0f;
        }
    pano.faces.push_back(std::move(image));
    return pano;
}

double psnr(const Image& a, const Image& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = 255.0 * (a.pixels[i] - b.pixels[i]);
        sum += d * d;
    }
    const double mse = sum / a.pixels.size();
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

// A longitude-latitude source is made into tiles straight from the source,
// each tile on its own; the engine's way (asked for by naming its bilinear
// lookup) goes through the cube faces and shrinks each level from the one
// above. Both must give the same pyramid: the same files, the same faces
// the same way up, the same levels, within the rounding of the lookups.
TEST(Tiles, StraightFromTheSourceGivesTheCubesPyramid)
{
    struct Case {
        TileViewer viewer;
        int channels;
        double x_degrees;
        bool flop;
    };
    const Case cases[] = {{TileViewer::pannellum, 3, 0.0, false},
                          {TileViewer::marzipano, 4, 30.0, false},
                          {TileViewer::psv, 3, 0.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(code_of(c.viewer));
        TempDir dir;
        const Panorama pano = detailed_panorama(1200, c.channels);
        Source source{view_of(pano), {c.x_degrees}};
        source.pose.flop = c.flop;
        TileOptions options;
        options.viewer = c.viewer;
        options.tile_size = 128;
        options.format = Format::png;
        ASSERT_TRUE(write_tiles({source}, options, dir.file("straight")).status.ok());
        ConvertOptions cube_way;
        cube_way.filter = Filter::bilinear;
        cube_way.samples = 1;
        ASSERT_TRUE(write_tiles({source}, options, dir.file("cube"), cube_way).status.ok());
        const std::vector<std::string> files = files_under(dir.file("cube"));
        ASSERT_EQ(files_under(dir.file("straight")), files);
        int pictures = 0;
        for (const std::string& name : files) {
            if (name.size() < 4 || name.substr(name.size() - 4) != ".png") {
                EXPECT_EQ(read_file(dir.file("straight/" + name)), read_file(dir.file("cube/" + name))) << name;
                continue;
            }
            const std::string base = name.substr(0, name.size() - 4);
            const Result<Panorama> a = read(dir.file("straight/" + base), MapKind::p, Format::png);
            const Result<Panorama> b = read(dir.file("cube/" + base), MapKind::p, Format::png);
            ASSERT_TRUE(a.ok() && b.ok()) << name;
            ASSERT_EQ(a.value.faces[0].width, b.value.faces[0].width) << name;
            ASSERT_EQ(a.value.faces[0].height, b.value.faces[0].height) << name;
            EXPECT_GE(psnr(a.value.faces[0], b.value.faces[0]), 50.0) << name;
            ++pictures;
        }
        EXPECT_GT(pictures, 6 * 4);
    }
}

// An 8-bit or 16-bit file read for a pyramid is held as its samples, each
// standing for the float read() gives; a float file as read()'s floats.
// The pyramid made from the samples is the pyramid made from the floats,
// file for file.
TEST(Tiles, An8Or16BitSourceIsHeldAsItsSamplesAndGivesTheFloatsPyramid)
{
    struct Case {
        Format format;
        int bits;
        int channels;
        int held_bits;
    };
    const Case cases[] = {{Format::jpg, 0, 3, 8},   {Format::png, 8, 4, 8},   {Format::ppm, 0, 3, 8},
                          {Format::tga, 0, 4, 8},   {Format::png, 16, 3, 16}, {Format::tif, 16, 4, 16},
                          {Format::tif, 8, 3, 8},   {Format::pfm, 0, 3, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(code_of(c.format)) + " " + std::to_string(c.bits));
        TempDir dir;
        WriteOptions bits;
        bits.bits = c.bits;
        ASSERT_TRUE(write(detailed_panorama(640, c.channels), dir.file("src"), c.format, bits).status.ok());
        const Result<Panorama> floats = read(dir.file("src"), MapKind::p, c.format);
        const Result<TileSourcePicture> held = read_tile_source(dir.file("src"), c.format);
        ASSERT_TRUE(floats.ok() && held.ok());
        const Image& image = floats.value.faces[0];
        const TileSourcePicture& picture = held.value;
        ASSERT_EQ(picture.bits, c.held_bits);
        ASSERT_EQ(picture.width, image.width);
        ASSERT_EQ(picture.height, image.height);
        ASSERT_EQ(picture.channels, image.channels);
        EXPECT_EQ(picture.linear, floats.value.linear);
        size_t differ = 0;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(picture.samples.data());
        const uint16_t* words = reinterpret_cast<const uint16_t*>(picture.samples.data());
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            // A byte b stands for b times the float nearest 1/255; a word w
            // for the smallest float not below w / 65535.
            float v = 0.0f;
            if (picture.bits == 32) v = picture.samples[i];
            if (picture.bits == 8) v = static_cast<float>(bytes[i]) * std::bit_cast<float>(uint32_t{0x3B808081u});
            if (picture.bits == 16) {
                v = static_cast<float>(words[i] / 65535.0);
                if (static_cast<double>(v) < words[i] / 65535.0) v = std::nextafter(v, 2.0f);
            }
            if (v != image.pixels[i]) ++differ;
        }
        EXPECT_EQ(differ, 0u);

        TileOptions options;
        options.tile_size = 64;
        options.format = Format::png;
        options.preview = true;
        Source setup;
        setup.pose.y_degrees = 20.0;
        // Names no base64 text holds, so the pages differ only in them.
        ASSERT_TRUE(write_tiles(picture, setup, options, dir.file("by_bytes")).status.ok());
        Source source = setup;
        source.pixels = view_of(floats.value);
        ASSERT_TRUE(write_tiles({source}, options, dir.file("by_float")).status.ok());
        const std::vector<std::string> files = files_under(dir.file("by_float"));
        ASSERT_EQ(files_under(dir.file("by_bytes")), files);
        for (const std::string& name : files)
            EXPECT_TRUE(read_file(dir.file("by_bytes/" + name)) == read_file(dir.file("by_float/" + name))) << name;
        // With a resampling option the pyramid goes through the engine's
        // cube, which reads the held samples where they lie: the same files.
        ConvertOptions filtered;
        filtered.filter = Filter::lanczos;
        filtered.antialias = true;
        TileOptions plain = options;
        plain.preview = false;
        ASSERT_TRUE(write_tiles(picture, setup, plain, dir.file("filtered_bytes"), filtered).status.ok());
        ASSERT_TRUE(write_tiles({source}, plain, dir.file("filtered_float"), filtered).status.ok());
        const std::vector<std::string> filtered_files = files_under(dir.file("filtered_float"));
        ASSERT_EQ(files_under(dir.file("filtered_bytes")), filtered_files);
        EXPECT_FALSE(filtered_files.empty());
        for (const std::string& name : filtered_files)
            EXPECT_TRUE(read_file(dir.file("filtered_bytes/" + name)) == read_file(dir.file("filtered_float/" + name)))
                << name;
        std::string page = read_file(dir.file("by_bytes.html"));
        for (size_t at = page.find("by_bytes"); at != std::string::npos; at = page.find("by_bytes", at))
            page.replace(at, 8, "by_float");
        EXPECT_TRUE(page == read_file(dir.file("by_float.html")));
    }
}

// /maxmem counts the source's bytes: a 1024 x 512 PPM (1.5 MiB of bytes,
// 6 MiB of floats) makes its pyramid within 4 MiB and is refused within 1.
TEST(Tiles, MaxmemCountsTheBytesOfAnEightBitSource)
{
    TempDir dir;
    const std::string source = grey_source(dir, 1024);
    const ProgramResult within = run_program(tile_args(dir.file("out"), source, {"/maxmem", "4M"}), dir.path);
    EXPECT_EQ(within.status, 0) << within.errors;
    EXPECT_TRUE(file_exists(dir.file("out/config.json")));
    const ProgramResult past = run_program(tile_args(dir.file("past"), source, {"/maxmem", "1M"}), dir.path);
    EXPECT_EQ(past.status, 1);
    EXPECT_EQ(past.errors, "omniremap: the run's pictures would take more than the 1 MiB /maxmem allows\n");
    EXPECT_FALSE(file_exists(dir.file("past/config.json")));
}
