// The camera kinds against two real clients converting the same smooth
// 4096 x 2048 panorama: ffmpeg's v360 filter and Hugin's nona. Each row
// gives our options and theirs for the same picture (docs/maps.md has the
// table of option names); the two must agree to 35 dB over the pixels both
// cover. Both programs are test dependencies (.ci/run installs them): a
// missing one fails these tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace testing_support;

// The shared source, written once: every pixel 0.5 + 0.5 times its
// direction, a field that changes by at most half a level a texel.
class CameraClients : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        const int w = 4096, h = 2048;
        std::string bytes = "P6\n4096 2048\n255\n";
        bytes.reserve(bytes.size() + static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Dir d = direction((y + 0.5) / h * M_PI, (x + 0.5) / w * 2 * M_PI);
                for (double c : {d.x, d.y, d.z}) bytes.push_back(static_cast<char>(std::lround((0.5 + 0.5 * c) * 255)));
            }
        write_file(dir->file("src.ppm"), bytes);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static TempDir* dir;

    // Ours, as pano_<kind>.ppm.
    static Rgb8 ours(const std::vector<std::string>& options)
    {
        std::vector<std::string> args = {"/it", "ppm", "/if", "p", "/ot", "ppm"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"/o", "ours", "/i", "src"});
        const ProgramResult r = run_program(args, dir->path);
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        return read_ppm(dir->file("ours.ppm"));
    }

    // PSNR of the pixels both pictures cover (not black in either).
    static double covered_psnr(const Rgb8& a, const Rgb8& b, double& covered)
    {
        if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 0.0;
        double sum = 0;
        long count = 0;
        for (size_t k = 0; k < a.pixels.size(); k += 3) {
            const bool in_a = a.pixels[k] + a.pixels[k + 1] + a.pixels[k + 2] > 0;
            const bool in_b = b.pixels[k] + b.pixels[k + 1] + b.pixels[k + 2] > 0;
            if (!in_a || !in_b) continue;
            for (int c = 0; c < 3; ++c) {
                const double d = double(a.pixels[k + c]) - double(b.pixels[k + c]);
                sum += d * d;
            }
            ++count;
        }
        covered = static_cast<double>(count) / (a.pixels.size() / 3);
        return count == 0 ? 0.0 : 10 * std::log10(255.0 * 255.0 / (sum / (3.0 * count)));
    }
};

TempDir* CameraClients::dir = nullptr;

struct ClientCase {
    const char* what;
    std::vector<std::string> ours;
    std::string theirs;  // ffmpeg's v360 output options, or nona's panorama line
    double least_covered;  // of the picture, so a blank picture cannot pass
};

TEST_F(CameraClients, SamePicturesAsFfmpegsV360)
{
    // v360 puts the lens that looks at the middle of the panorama on the
    // right of its dfisheye picture; ours puts the front lens on the left,
    // so the comparison looks the other way.
    const ClientCase cases[] = {
        {"perspective", {"/of", "persp", "/w", "1920", "/h", "1080", "/fov", "90"},
         "flat:w=1920:h=1080:h_fov=90:v_fov=58.715507", 0.99},
        {"perspective 60 x 60 turned", {"/of", "persp", "/w", "800", "/h", "800", "/look", "40", "-20", "0", "/fov", "60", "60"},
         "flat:w=800:h=800:h_fov=60:v_fov=60:yaw=40:pitch=-20", 0.99},
        {"fisheye equidistant", {"/of", "fish", "/s", "1024", "/fov", "200"}, "fisheye:w=1024:h=1024:h_fov=200:v_fov=200", 0.75},
        {"fisheye equisolid", {"/of", "fish", "/s", "1024", "/fov", "180", "/lens", "equisolid"},
         "equisolid:w=1024:h=1024:h_fov=180:v_fov=180", 0.75},
        {"fisheye stereographic", {"/of", "fish", "/s", "1024", "/fov", "180", "/lens", "stereographic"},
         "sg:w=1024:h=1024:h_fov=180:v_fov=180", 0.75},
        {"fisheye orthographic", {"/of", "fish", "/s", "1024", "/fov", "180", "/lens", "orthographic"},
         "og:w=1024:h=1024:h_fov=180:v_fov=180", 0.75},
        {"dual fisheye", {"/of", "dfish", "/w", "2048", "/h", "1024", "/fov", "190", "/look", "180", "0", "0"},
         "dfisheye:w=2048:h=1024:h_fov=190:v_fov=190", 0.75},
        {"cylinder", {"/of", "cyl", "/w", "2048", "/h", "1024", "/fov", "120"}, "cylindrical:w=2048:h=1024:h_fov=360:v_fov=120", 0.99},
        {"mercator", {"/of", "merc", "/w", "2048", "/h", "2048", "/fov", "170.10226"}, "mercator:w=2048:h=2048", 0.99},
        {"stereographic", {"/of", "sg", "/w", "1024", "/h", "1024", "/fov", "180"}, "sg:w=1024:h=1024:h_fov=180:v_fov=180", 0.99},
        {"octahedral", {"/of", "oct", "/s", "1024"}, "octahedron:w=1024:h=1024", 0.99},
    };
    for (const ClientCase& c : cases) {
        const Rgb8 a = ours(c.ours);
        const std::string command = "cd '" + dir->path + "' && ffmpeg -nostdin -loglevel error -y -i src.ppm -vf v360=e:" +
                                    c.theirs + ":interp=linear theirs.ppm";
        ASSERT_EQ(std::system(command.c_str()), 0) << "ffmpeg is needed for this test: " << command;
        double covered = 0;
        const double db = covered_psnr(a, read_ppm(dir->file("theirs.ppm")), covered);
        RecordProperty(std::string("psnr ") + c.what, std::to_string(db));
        EXPECT_GE(db, 35.0) << c.what;
        EXPECT_GE(covered, c.least_covered) << c.what;
    }
}

TEST_F(CameraClients, SamePicturesAsHuginsNona)
{
    // nona's panorama projections: f0 rectilinear, f1 cylindrical, f3
    // equidistant fisheye, f4 stereographic, f5 Mercator, v the field of
    // view across the width. Its cylinder and Mercator keep the scale of
    // the width up and down, so 2048 x 1024 all round is our cylinder to
    // 2 atan(pi / 2) = 115.04 degrees, and 2048 x 2048 Mercator our
    // latitude limit of atan(sinh(pi)) = 85.05 degrees.
    const ClientCase cases[] = {
        {"perspective", {"/of", "persp", "/w", "1920", "/h", "1080", "/fov", "90"}, "f0 w1920 h1080 v90", 0.99},
        {"fisheye", {"/of", "fish", "/s", "1024", "/fov", "180"}, "f3 w1024 h1024 v180", 0.75},
        {"cylinder", {"/of", "cyl", "/w", "2048", "/h", "1024", "/fov", "115.03673"}, "f1 w2048 h1024 v360", 0.99},
        {"mercator", {"/of", "merc", "/w", "2048", "/h", "2048", "/fov", "170.10226"}, "f5 w2048 h2048 v360", 0.99},
        {"stereographic", {"/of", "sg", "/w", "1024", "/h", "1024", "/fov", "180"}, "f4 w1024 h1024 v180", 0.99},
    };
    for (const ClientCase& c : cases) {
        const Rgb8 a = ours(c.ours);
        write_file(dir->file("view.pto"), "p " + c.theirs + " E0 R0 n\"TIFF_m c:NONE\"\nm i0\n" +
                                             "i w4096 h2048 f4 v360 y0 p0 r0 n\"src.ppm\"\n");
        const std::string command = "cd '" + dir->path + "' && rm -f nona.tif && nona -o nona -m TIFF view.pto >/dev/null && " +
                                    "convert nona.tif -alpha off theirs.ppm";
        ASSERT_EQ(std::system(command.c_str()), 0) << "nona (hugin-tools) and ImageMagick are needed: " << command;
        double covered = 0;
        const double db = covered_psnr(a, read_ppm(dir->file("theirs.ppm")), covered);
        RecordProperty(std::string("psnr ") + c.what, std::to_string(db));
        EXPECT_GE(db, 35.0) << c.what;
        EXPECT_GE(covered, c.least_covered) << c.what;
    }
}

}  // namespace
