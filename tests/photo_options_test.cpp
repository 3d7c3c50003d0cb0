// The source options for photographs: the camera angles /yaw /pitch /roll,
// /flop and /disc, in the library and on the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "omniremap/omniremap.h"
#include "test_support.h"

namespace {

using namespace testing_support;

constexpr double kPi = 3.141592653589793;

// A longitude-latitude source whose pixels hold their own direction in the
// view frame: the middle ahead (+Z), the right-hand side +X, the top +Y.
Panorama view_coded_latlong(int width, int height)
{
    Panorama p;
    p.kind = MapKind::p;
    p.linear = true;
    Image image{width, height, 3, Pixels(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double lon = ((x + 0.5) / width - 0.5) * 2 * kPi;
            const double lat = (0.5 - (y + 0.5) / height) * kPi;
            float* px = &image.pixels[(static_cast<size_t>(y) * width + x) * 3];
            px[0] = static_cast<float>(std::cos(lat) * std::sin(lon));
            px[1] = static_cast<float>(std::sin(lat));
            px[2] = static_cast<float>(std::cos(lat) * std::cos(lon));
        }
    p.faces.push_back(image);
    return p;
}

Panorama convert_to(const Source& source, MapKind kind, int size_or_width, int height = 0)
{
    Target target;
    target.kind = kind;
    target.face_size = size_or_width;
    target.width = size_or_width;
    target.height = height;
    Result<Panorama> out = convert({source}, target);
    EXPECT_TRUE(out.ok()) << out.status.message;
    return out.value;
}

const float* texel(const Image& im, int x, int y)
{
    return &im.pixels[(static_cast<size_t>(y) * im.width + x) * im.channels];
}

double largest_difference(const Image& a, const Image& b)
{
    double worst = 0;
    for (size_t k = 0; k < a.pixels.size() && k < b.pixels.size(); ++k)
        worst = std::max(worst, std::fabs(double(a.pixels[k]) - b.pixels[k]));
    return a.pixels.size() == b.pixels.size() ? worst : 1e9;
}

// Face `face` of a cg output turned: out(x, y) = in(f(x, y)).
Image quarter_turn_anticlockwise(const Image& in)
{
    Image out = in;
    const int n = in.width;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c)
                out.pixels[(static_cast<size_t>(y) * n + x) * 3 + c] = texel(in, n - 1 - y, x)[c];
    return out;
}

enum { px, nx, py, ny, pz, nz };

TEST(CameraAngles, EachAngleTurnsTheViewAsNamed)
{
    const Panorama source = view_coded_latlong(1024, 512);
    const int n = 32;
    const Panorama plain = convert_to({view_of(source)}, MapKind::cg, n);
    struct Case {
        const char* what;
        double yaw, pitch, roll;
        int face;  // what the view ahead (+Z) now shows
        bool turned;
    };
    const Case cases[] = {
        {"yaw 90: ahead shows the right", 90, 0, 0, px, false},
        {"yaw -90: ahead shows the left", -90, 0, 0, nx, false},
        {"pitch 90: ahead shows the top", 0, 90, 0, py, false},
        {"pitch -90: ahead shows the bottom", 0, -90, 0, ny, false},
        // Rolled clockwise, the view's top shows what was on its right: the
        // picture ahead is the plain one turned a quarter anticlockwise.
        {"roll 90", 0, 0, 90, pz, true},
    };
    for (const Case& c : cases) {
        Source s{view_of(source)};
        s.pose.yaw_degrees = c.yaw;
        s.pose.pitch_degrees = c.pitch;
        s.pose.roll_degrees = c.roll;
        const Panorama turned = convert_to(s, MapKind::cg, n);
        const Image want = c.turned ? quarter_turn_anticlockwise(plain.faces[c.face]) : plain.faces[c.face];
        EXPECT_LT(largest_difference(turned.faces[pz], want), 1e-5) << c.what;
    }
}

TEST(CameraAngles, RollThenPitchThenYaw)
{
    // With yaw 90 and pitch 30 the view ahead looks 30 degrees up from the
    // right-hand side; pitch applied after yaw would look 30 degrees up from
    // ahead, turned. Roll first: the view's axis does not move with roll.
    const Panorama source = view_coded_latlong(1024, 512);
    Source s{view_of(source)};
    s.pose.yaw_degrees = 90;
    s.pose.pitch_degrees = 30;
    s.pose.roll_degrees = 40;
    const Panorama out = convert_to(s, MapKind::cg, 33);
    const float* ahead = texel(out.faces[pz], 16, 16);
    const double c = std::cos(kPi / 6), sn = std::sin(kPi / 6);
    EXPECT_NEAR(ahead[0], c, 2e-3);
    EXPECT_NEAR(ahead[1], sn, 2e-3);
    EXPECT_NEAR(ahead[2], 0, 2e-3);
}

TEST(CameraAngles, EachEqualsOneTurnOfTheOutputsAxes)
{
    // The camera angles mean the same whatever the output; /x /y /z act in
    // the output's axes, so which turn an angle equals depends on the
    // output's group (docs/maps.md).
    const Panorama source = view_coded_latlong(512, 256);
    struct Case {
        MapKind kind;
        double yaw, pitch, roll;
        double x, y, z;
    };
    const Case cases[] = {
        {MapKind::cg, 35, 0, 0, 0, 35, 0},  {MapKind::cg, 0, 35, 0, 35, 0, 0},
        {MapKind::cg, 0, 0, 35, 0, 0, 35},  {MapKind::p, 35, 0, 0, 0, -35, 0},
        {MapKind::p, 0, 35, 0, 0, 0, -35},  {MapKind::p, 0, 0, 35, -35, 0, 0},
        {MapKind::c, 0, 35, 0, 35, 0, 0},   {MapKind::h, 0, 0, 35, -35, 0, 0},
    };
    for (const Case& c : cases) {
        Source camera{view_of(source)};
        camera.pose.yaw_degrees = c.yaw;
        camera.pose.pitch_degrees = c.pitch;
        camera.pose.roll_degrees = c.roll;
        const Source turn{view_of(source), {c.x, c.y, c.z}};
        const int size = c.kind == MapKind::p ? 256 : 24;
        const Panorama a = convert_to(camera, c.kind, size, 128);
        const Panorama b = convert_to(turn, c.kind, size, 128);
        for (size_t f = 0; f < a.faces.size(); ++f)
            EXPECT_LT(largest_difference(a.faces[f], b.faces[f]), 1e-6)
                << code_of(c.kind) << " yaw " << c.yaw << " pitch " << c.pitch << " roll " << c.roll;
    }
}

TEST(CameraAngles, YawTurnsTheExampleAQuarterToTheRight)
{
    TempDir dir;
    const std::string make = "cd '" + dir.path + "' && '" + OMNIREMAP_MAKE_EXAMPLE + "' example 512 256 >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::vector<std::string> head = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "512", "/h", "256"};
    auto run = [&](const std::string& out, std::vector<std::string> tail) {
        std::vector<std::string> args = head;
        args.insert(args.end(), {"/o", out, "/i", "example"});
        args.insert(args.end(), tail.begin(), tail.end());
        const ProgramResult r = run_program(args, dir.path);
        EXPECT_EQ(r.status, 0) << r.output;
        return read_pfm_file(dir.file(out + ".pfm"));
    };
    const FloatImage plain = run("plain", {});
    const FloatImage yawed = run("yawed", {"/yaw", "90"});
    ASSERT_EQ(yawed.width, 512);
    // Turned 90 degrees to the right, the view's middle shows what was a
    // quarter of the width to its right: the example's "-Z" label, which
    // stood at three quarters, is now in the middle.
    double worst = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(double(yawed.at(x, y)[c]) - plain.at((x + 128) % 512, y)[c]));
    EXPECT_LT(worst, 1e-3);
}

// The flop mirrors the picture before it is used: converted to a
// longitude-latitude map, the result is the mirror image of the unflopped
// one, for a source of every kind.
TEST(Flop, MirrorsTheSourceOfEveryKind)
{
    const Panorama base = view_coded_latlong(512, 256);
    const MapKind kinds[] = {MapKind::p, MapKind::cv, MapKind::cg, MapKind::ch, MapKind::eac, MapKind::h, MapKind::rd};
    for (MapKind kind : kinds) {
        const Panorama source = kind == MapKind::p ? base : convert_to({view_of(base)}, kind, 64);
        Source flopped{view_of(source)};
        flopped.pose.flop = true;
        flopped.pose.x_degrees = 20;  // turned after the mirror: the mirror of the turned source
        const Panorama a = convert_to(flopped, MapKind::p, 256, 128);
        Source unflopped{view_of(source)};
        unflopped.pose.x_degrees = -20;  // seen in the mirror, a turn about an axis in its plane goes the other way
        const Panorama b = convert_to(unflopped, MapKind::p, 256, 128);
        double worst = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::fabs(double(texel(a.faces[0], x, y)[c]) -
                                                      texel(b.faces[0], 255 - x, y)[c]));
        EXPECT_LT(worst, 1e-4) << code_of(kind);
    }
}

// A ball photographed on a larger picture, not cropped to the disc, with
// /disc and /flop, gives the map that the cropped ball flopped in an image
// program gives today.
TEST(DiscAndFlop, AnUncroppedBallConvertsLikeTheCroppedFloppedFile)
{
    TempDir dir;
    const std::string make = "cd '" + dir.path + "' && '" + OMNIREMAP_MAKE_EXAMPLE + "' --ball ball 256 >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const FloatImage ball = read_pfm_file(dir.file("ball.pfm"));
    ASSERT_EQ(ball.width, 256);
    FloatImage flopped = ball;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 3; ++c) flopped.at(x, y)[c] = ball.at(255 - x, y)[c];
    write_pfm_file(dir.file("flopped.pfm"), flopped);
    // Margins of different widths on each side, so that a centre read the
    // wrong way round or a radius off shows. They repeat the cropped
    // picture's border, as the sampler does past the edge of the cropped
    // file, so that the texels looked up within half a pixel of the rim
    // agree too; any other margin differs there alone.
    const int left = 40, top = 24, right = 8, bottom = 16;
    FloatImage padded;
    padded.width = left + 256 + right;
    padded.height = top + 256 + bottom;
    padded.pixels.assign(static_cast<size_t>(padded.width) * padded.height * 3, 0.0f);
    for (int y = 0; y < padded.height; ++y)
        for (int x = 0; x < padded.width; ++x)
            for (int c = 0; c < 3; ++c)
                padded.at(x, y)[c] = ball.at(std::clamp(x - left, 0, 255), std::clamp(y - top, 0, 255))[c];
    write_pfm_file(dir.file("padded.pfm"), padded);

    const std::vector<std::string> head = {"/it", "pfm", "/if", "b", "/ot", "pfm", "/of", "p", "/w", "256", "/h", "128"};
    auto run = [&](std::vector<std::string> tail) {
        std::vector<std::string> args = head;
        args.insert(args.end(), tail.begin(), tail.end());
        const ProgramResult r = run_program(args, dir.path);
        EXPECT_EQ(r.status, 0) << r.output;
    };
    run({"/o", "today", "/i", "flopped", "/x", "180", "/z", "90"});
    run({"/o", "disc", "/i", "padded", "/x", "180", "/z", "90", "/disc", std::to_string(left + 128),
         std::to_string(top + 128), "128", "/flop"});
    const FloatImage today = read_pfm_file(dir.file("today.pfm"));
    const FloatImage disc = read_pfm_file(dir.file("disc.pfm"));
    ASSERT_EQ(today.width, 256);
    ASSERT_EQ(disc.width, 256);
    double worst = 0;
    for (size_t k = 0; k < today.pixels.size(); ++k)
        worst = std::max(worst, std::fabs(double(today.pixels[k]) - disc.pixels[k]));
    // The two look up the same texels at positions that differ by rounding
    // alone; a centre or radius a pixel off moves every colour.
    EXPECT_LT(worst, 1e-4);
}

TEST(PhotoOptions, CommandLineRefusals)
{
    TempDir dir;
    FloatImage tiny;
    tiny.width = 8;
    tiny.height = 4;
    tiny.pixels.assign(8 * 4 * 3, 0.5f);
    write_pfm_file(dir.file("src.pfm"), tiny);
    const std::vector<std::string> head = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "8", "/h", "4"};
    struct Case {
        std::vector<std::string> tail;
        int status;
    };
    const Case cases[] = {
        {{"/i", "src", "/yaw", "10", "/pitch", "-5", "/roll", "3", "/flop"}, 0},
        {{"/yaw", "10", "/i", "src"}, 1},           // before the first /i
        {{"/i", "src", "/disc", "4", "2", "2"}, 1},  // p has no disc
        {{"/i", "src", "/pitch"}, 1},               // no value
        {{"/i", "src", "/roll", "inf"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = head;
        args.insert(args.end(), c.tail.begin(), c.tail.end());
        const ProgramResult r = run_program(args, dir.path);
        EXPECT_EQ(r.status, c.status) << c.tail[0] << " " << c.tail.back();
        // The refusals of the new options say why on standard error only.
        if (c.status != 0) {
            EXPECT_EQ(r.output, "") << c.tail.back();
        }
    }
    // A disc kind takes /disc, but not a radius of 0.
    Panorama ball;
    ball.kind = MapKind::b;
    ball.faces.push_back({8, 8, 3, Pixels(8 * 8 * 3, 0.5f)});
    Source bad{view_of(ball)};
    bad.disc = Disc{4, 4, -2};
    Target target;
    target.kind = MapKind::p;
    target.width = 8;
    target.height = 4;
    EXPECT_FALSE(convert({bad}, target).ok());
    Panorama plain = view_coded_latlong(8, 4);
    Source not_a_disc{view_of(plain)};
    not_a_disc.disc = Disc{4, 2, 3};
    EXPECT_FALSE(convert({not_a_disc}, target).ok());
}

}  // namespace
