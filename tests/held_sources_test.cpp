// The command line's conversions hold an 8- or 16-bit source as its file's
// samples: the run's memory check and /maxmem count its bytes or words, not
// floats, and the output is the one the float picture of the file gives.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "omniremap/files.h"
#include "omniremap/lighting.h"
#include "omniremap/samples.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// A panorama of `kind` written by the program itself from a 1024 x 512 PFM
// of a smooth field (into 8 or 16 bits): the picture itself for p (its
// float plane 6 MiB), faces of `face` for the others (6 face^2 x 12 bytes of
// floats for the cubes, twice that for rd).
std::string make_source(const TempDir& dir, const std::string& format, const std::string& bits,
                        const std::string& kind = "p", const std::string& face = "256")
{
    const int w = 1024, h = 512;
    std::string pfm = "PF\n" + std::to_string(w) + " " + std::to_string(h) + "\n-1.0\n";
    std::vector<float> values(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                values[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<float>(((x * (c + 1) + y * 3) % 997) / 996.0);
    pfm.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    write_file(dir.file("field.pfm"), pfm);
    std::vector<std::string> args = {"/it", "pfm", "/if", "p", "/ot", format, "/of", kind};
    if (kind == "p") args.insert(args.end(), {"/w", "1024", "/h", "512"});
    else args.insert(args.end(), {"/s", face});
    if (!bits.empty()) args.insert(args.end(), {"/bits", bits});
    args.insert(args.end(), {"/o", dir.file("src"), "/i", dir.file("field")});
    const ProgramResult made = run_program(args, dir.path);
    EXPECT_EQ(made.status, 0) << made.errors;
    return dir.file("src");
}

std::vector<std::string> to_cube(const std::string& format, const std::string& out, const std::string& source,
                                 const std::vector<std::string>& options, const std::string& kind = "p")
{
    std::vector<std::string> args = {"/it", format, "/if", kind, "/ot", "ppm", "/of", "c", "/s", "32"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"/o", out, "/i", source, "/y", "30"});
    return args;
}

}  // namespace

TEST(HeldSources, MaxmemCountsTheSamplesOfAnIntegerSourceAndTheOutputIsTheFloatSources)
{
    struct Case {
        const char* kind;
        MapKind map_kind;
        const char* format;
        Format file_format;
        const char* bits;
        const char* face;
        const char* within;  // enough for the samples, not for the floats
        const char* past;    // not enough for the samples
    };
    const Case cases[] = {{"p", MapKind::p, "ppm", Format::ppm, "", "", "3M", "1M"},
                          {"p", MapKind::p, "png", Format::png, "16", "", "5M", "2M"},
                          {"p", MapKind::p, "tga", Format::tga, "", "", "3M", "1M"},
                          {"cv", MapKind::cv, "ppm", Format::ppm, "", "512", "14M", "6M"},
                          {"c", MapKind::c, "tga", Format::tga, "", "256", "3M", "1M"},
                          {"rd", MapKind::rd, "png", Format::png, "16", "256", "8M", "2M"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.format + " " + c.bits);
        TempDir dir;
        const std::string source = make_source(dir, c.format, c.bits, c.kind, c.face);
        const ProgramResult within =
            run_program(to_cube(c.format, dir.file("held"), source, {"/maxmem", c.within}, c.kind), dir.path);
        ASSERT_EQ(within.status, 0) << within.errors;
        const ProgramResult past =
            run_program(to_cube(c.format, dir.file("past"), source, {"/maxmem", c.past}, c.kind), dir.path);
        EXPECT_EQ(past.status, 1);
        EXPECT_EQ(past.errors, std::string("omniremap: the run's pictures would take more than the ") + c.past[0] +
                                   " MiB /maxmem allows\n");
        // The same conversion from the floats of the same file, through the
        // library (which holds a Panorama of floats): the same bits.
        // Held as samples by the library's read_held, as the program does.
        const Result<HeldPanorama> held = read_held(source, c.map_kind, c.file_format);
        ASSERT_TRUE(held.ok()) << held.status.message;
        EXPECT_GT(held_bytes(source, c.map_kind, c.file_format), 0u);
        for (const ImageView& face : held.value.view.faces)
            EXPECT_EQ(face.bits, c.bits[0] == '\0' ? 8 : 16);
        const Result<Panorama> floats = read(source, c.map_kind, c.file_format);
        ASSERT_TRUE(floats.ok()) << floats.status.message;
        Source from;
        from.pixels = view_of(floats.value);
        from.pose.y_degrees = 30.0;
        Target target;
        target.kind = MapKind::c;
        target.face_size = 32;
        const Result<Panorama> converted = convert({from}, target);
        ASSERT_TRUE(converted.ok()) << converted.status.message;
        ASSERT_TRUE(write(converted.value, dir.file("floats"), Format::ppm).status.ok());
        for (const char* face : {"xp", "xn", "yp", "yn", "zp", "zn"}) {
            const std::string name = std::string(".") + face + ".ppm";
            EXPECT_EQ(read_file(dir.file("held") + name), read_file(dir.file("floats") + name)) << face;
        }
    }
}

TEST(HeldSources, AFloatSourceIsStillCountedAsFloats)
{
    TempDir dir;
    make_source(dir, "ppm", "");
    const ProgramResult past = run_program(to_cube("pfm", dir.file("out"), dir.file("field"), {"/maxmem", "5M"}), dir.path);
    EXPECT_EQ(past.status, 1);
    EXPECT_EQ(past.errors, "omniremap: the run's pictures would take more than the 5 MiB /maxmem allows\n");
}

// The filters (/filter, /samples, /aa) read a held source's samples in
// place too: the run fits a /maxmem its floats would not, and gives the
// bits the library gives from the floats of the same file with the same
// options.
TEST(HeldSources, TheFilteredPathsReadTheSamplesAndGiveTheFloatSourcesBits)
{
    struct Case {
        const char* kind;
        MapKind map_kind;
        const char* format;
        Format file_format;
        const char* bits;
        const char* face;
        const char* within;
        std::vector<std::string> options;
        Filter filter;
        int samples;
        bool antialias;
    };
    const Case cases[] = {
        {"p", MapKind::p, "ppm", Format::ppm, "", "", "3M", {"/filter", "lanczos"}, Filter::lanczos, 0, false},
        {"p", MapKind::p, "png", Format::png, "16", "", "5M", {"/aa"}, Filter::standard, 0, true},
        {"p", MapKind::p, "tga", Format::tga, "", "", "3M", {"/filter", "bicubic", "/samples", "3", "/aa"},
         Filter::bicubic, 3, true},
        {"cv", MapKind::cv, "ppm", Format::ppm, "", "512", "14M", {"/filter", "bilinear"}, Filter::bilinear, 0, false},
        {"c", MapKind::c, "tga", Format::tga, "", "256", "3M", {"/filter", "nearest", "/aa"}, Filter::nearest, 0,
         true},
        {"rd", MapKind::rd, "png", Format::png, "16", "256", "8M", {"/filter", "lanczos", "/aa"}, Filter::lanczos, 0,
         true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.format + " " + c.bits + " " + c.options[0] + " " + c.options.back());
        TempDir dir;
        const std::string source = make_source(dir, c.format, c.bits, c.kind, c.face);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"/maxmem", c.within});
        const ProgramResult within = run_program(to_cube(c.format, dir.file("held"), source, options, c.kind), dir.path);
        ASSERT_EQ(within.status, 0) << within.errors;
        const Result<Panorama> floats = read(source, c.map_kind, c.file_format);
        ASSERT_TRUE(floats.ok()) << floats.status.message;
        Source from;
        from.pixels = view_of(floats.value);
        from.pose.y_degrees = 30.0;
        Target target;
        target.kind = MapKind::c;
        target.face_size = 32;
        ConvertOptions convert_options;
        convert_options.filter = c.filter;
        convert_options.samples = c.samples;
        convert_options.antialias = c.antialias;
        const Result<Panorama> converted = convert({from}, target, convert_options);
        ASSERT_TRUE(converted.ok()) << converted.status.message;
        ASSERT_TRUE(write(converted.value, dir.file("floats"), Format::ppm).status.ok());
        for (const char* face : {"xp", "xn", "yp", "yn", "zp", "zn"}) {
            const std::string name = std::string(".") + face + ".ppm";
            const std::string held = read_file(dir.file("held") + name);
            EXPECT_FALSE(held.empty()) << face;
            EXPECT_EQ(held, read_file(dir.file("floats") + name)) << face;
        }
    }
}

// The lighting outputs hold an integer source as its samples as well (the
// library's first step resamples it into floats): every file they write is
// the one the library writes from read()'s floats of the same file.
TEST(HeldSources, LightingFromAnIntegerSourceGivesTheFloatSourcesFiles)
{
    struct Case {
        const char* kind;
        MapKind map_kind;
        const char* format;
        Format file_format;
        const char* bits;
        const char* face;
        const char* out;  // the output format and kind
        Format out_format;
        MapKind out_kind;
        std::vector<std::string> options;
        LightingOutputs outputs;
    };
    LightingOutputs irradiance;
    irradiance.irradiance_size = 8;
    irradiance.sh_bands = 2;
    LightingOutputs ggx;
    ggx.request.prefilter = PrefilterKind::ggx;
    ggx.request.mips = true;
    LightingOutputs lambert;
    lambert.request.prefilter = PrefilterKind::lambert;
    const Case cases[] = {
        {"p", MapKind::p, "ppm", Format::ppm, "", "", "pfm", Format::pfm, MapKind::cg,
         {"/irradiance", "8", "/sh", "2"}, irradiance},
        {"cv", MapKind::cv, "ppm", Format::ppm, "", "128", "ppm", Format::ppm, MapKind::c, {"/mips", "/prefilter", "ggx"},
         ggx},
        {"rd", MapKind::rd, "png", Format::png, "16", "128", "pfm", Format::pfm, MapKind::c,
         {"/prefilter", "lambert"}, lambert}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.format + " " + c.bits + " " + c.options[0]);
        TempDir dir;
        const std::string source = make_source(dir, c.format, c.bits, c.kind, c.face);
        std::vector<std::string> args = {"/it", c.format, "/if", c.kind, "/ot", c.out, "/of", code_of(c.out_kind),
                                         "/s", "16"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"/o", dir.file("held"), "/i", source});
        const ProgramResult held = run_program(args, dir.path);
        ASSERT_EQ(held.status, 0) << held.errors;
        const Result<Panorama> floats = read(source, c.map_kind, c.file_format);
        ASSERT_TRUE(floats.ok()) << floats.status.message;
        Target target;
        target.kind = c.out_kind;
        target.face_size = 16;
        const LightingReport report = write_lighting({Source{view_of(floats.value)}}, target, ConvertOptions{},
                                                     c.outputs, dir.file("floats"), c.out_format, WriteOptions{});
        ASSERT_TRUE(report.status.ok()) << report.status.message;
        ASSERT_FALSE(report.files.empty());
        std::string listed;
        for (const std::string& file : report.files) {
            const std::string ours = dir.file("held") + file.substr(dir.file("floats").size());
            listed += ours + "\n";
            const std::string want = read_file(file);
            EXPECT_FALSE(want.empty()) << file;
            EXPECT_EQ(read_file(ours), want) << ours;
        }
        EXPECT_EQ(held.output, listed);
    }
}

// A stereo pair's one picture is held as its samples too, whatever the
// kind of its eyes (a picture of cells is read as one picture and cut per
// eye, then into cells, as views of the samples): the run fits a /maxmem
// its floats would not and gives the bits the library gives from the
// floats of the same file.
TEST(HeldSources, AStereoPairIsHeldAsItsSamples)
{
    struct Case {
        const char* kind;
        MapKind map_kind;
        const char* face;
        const char* file_suffix;
        const char* within;  // enough for the samples, not for the floats
        const char* past;    // not enough for the samples
    };
    const Case cases[] = {{"p", MapKind::p, "", "", "3M", "1M"},
                          {"eac", MapKind::eac, "256", "_eac", "6M", "2M"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        // The source picture read as a top-bottom pair: the p field's two
        // halves, or for eac its picture of cells above itself.
        std::string source = make_source(dir, "ppm", "", c.kind, c.face);
        if (std::string(c.kind) != "p") {
            const std::string bytes = read_file(source + c.file_suffix + ".ppm");
            std::istringstream header(bytes);
            std::string magic;
            int width = 0, height = 0, maxval = 0;
            header >> magic >> width >> height >> maxval;
            const std::string pixels = bytes.substr(bytes.size() - static_cast<size_t>(width) * height * 3);
            source = dir.file("pair");
            write_file(source + c.file_suffix + ".ppm", "P6\n" + std::to_string(width) + " " +
                                                           std::to_string(2 * height) + "\n255\n" + pixels + pixels);
        }
        const std::string file = source + c.file_suffix + ".ppm";
        std::vector<std::string> args = {"/it", "ppm", "/if", c.kind, "/ot", "ppm", "/of", "p", "/w", "64", "/h", "64",
                                         "/stereo", "tb"};
        auto run = [&](const std::string& out, const char* maxmem) {
            std::vector<std::string> a = args;
            a.insert(a.end(), {"/maxmem", maxmem, "/o", dir.file(out), "/i", source, "/stereo", "tb", "/y", "30"});
            return run_program(a, dir.path);
        };
        const ProgramResult within = run("held", c.within);
        ASSERT_EQ(within.status, 0) << within.output << within.errors;
        const ProgramResult past = run("past", c.past);
        EXPECT_EQ(past.status, 1);
        EXPECT_EQ(past.errors, std::string("omniremap: the run's pictures would take more than the ") + c.past[0] +
                                   " MiB /maxmem allows\n");
        const Result<Panorama> floats = read(file, MapKind::p, Format::ppm);
        ASSERT_TRUE(floats.ok()) << floats.status.message;
        PanoramaView pair = view_of(floats.value);
        pair.kind = c.map_kind;
        Source from;
        from.pixels = pair;
        from.pose.y_degrees = 30.0;
        from.stereo = StereoLayout::top_bottom;
        Target target;
        target.kind = MapKind::p;
        target.width = 64;
        target.height = 64;
        target.stereo = StereoLayout::top_bottom;
        const Result<Panorama> converted = convert({from}, target);
        ASSERT_TRUE(converted.ok()) << converted.status.message;
        ASSERT_TRUE(write(converted.value, dir.file("floats"), Format::ppm).status.ok());
        EXPECT_EQ(read_file(dir.file("held.ppm")), read_file(dir.file("floats.ppm")));
        EXPECT_GT(read_file(dir.file("held.ppm")).size(), 64u * 64u * 3u);
    }
}
