// Independent image tools read the files we write as the same picture, and
// we read the TGA and PFM files they write as the same picture as the PPM
// they were made from. Each test is skipped when its tool is not installed.
//
// ImageMagick keeps a TGA file's rows in stored order and only records the
// origin, so its views of a TGA file go through -auto-orient; and it writes
// rows in memory order whatever origin it declares, so the bottom-left
// files it makes here are written with -flip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "imageio/plane.h"
#include "test_support.h"

using namespace omniremap;

using namespace testing_support;
using namespace image_test;

namespace {

// Full paths: another program named "convert" may come first on PATH.
const char* const kConvert = "/usr/bin/convert";
const char* const kPfmToPam = "/usr/bin/pfmtopam";
const char* const kPamToPnm = "/usr/bin/pamtopnm";
const char* const kPnmToPlain = "/usr/bin/pnmtoplainpnm";
const char* const kPamToPfm = "/usr/bin/pamtopfm";

bool have(const char* tool) { return access(tool, X_OK) == 0; }

// What `command` prints on standard output; `ok` false when it failed.
std::string output_of(const std::string& command, bool& ok)
{
    std::string out;
    ok = false;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ok = pclose(pipe) == 0;
    return out;
}

constexpr int kWidth = 7;
constexpr int kHeight = 5;

// An asymmetric 7 x 5 picture with runs of equal pixels (for run-length
// packets, some across row ends) between pixels that all differ.
std::string picture_bytes()
{
    std::string s;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool run = (y * kWidth + x) % 11 < 4;
            const int i = run ? 0 : y * kWidth + x;
            s.push_back(static_cast<char>(run ? 30 : (i * 37 + 11) % 256));
            s.push_back(static_cast<char>(run ? 200 : (i * 91 + 3) % 256));
            s.push_back(static_cast<char>(run ? 90 : 255 - i * 5));
        }
    return s;
}

// The same picture in grey levels only.
std::string grey_bytes()
{
    std::string s;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const char level = static_cast<char>((i * 53 + 7) % 256);
        s += std::string(3, level);
    }
    return s;
}

std::string ppm_file(const std::string& bytes)
{
    return "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n" + bytes;
}

Plane plane_of(const std::string& bytes)
{
    Plane plane;
    for (char b : bytes) plane.push_back(byte_to_float(static_cast<unsigned char>(b)));
    return plane;
}

std::string bytes_of(const Plane& plane)
{
    std::string s;
    for (float v : plane) s.push_back(static_cast<char>(to_byte(v)));
    return s;
}

// The samples of a plain PNM text ("P3 w h max v v v ...").
std::vector<int> plain_samples(const std::string& text)
{
    std::istringstream in(text);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    std::vector<int> v;
    int s;
    while (in >> s) v.push_back(s);
    return v;
}

}  // namespace

TEST(Clients, ImageMagickAndNetpbmReadOurPpm)
{
    ASSERT_TRUE(have(kConvert) && have(kPnmToPlain)) << "ImageMagick and netpbm are installed wherever the tests run";
    TempDir dir;
    const std::string path = dir.file("ours.ppm");
    const std::string bytes = picture_bytes();
    Plane plane = plane_of(bytes);
    const PanoramaInfo info = single_info(Format::ppm, kWidth, kHeight);
    ASSERT_TRUE(write_plane(plane, info, info, path.c_str()));
    bool ok = false;
    EXPECT_EQ(output_of(std::string(kConvert) + " " + path + " -depth 8 rgb:-", ok), bytes);
    EXPECT_TRUE(ok);
    const std::vector<int> samples = plain_samples(output_of(std::string(kPnmToPlain) + " " + path, ok));
    EXPECT_TRUE(ok);
    ASSERT_EQ(samples.size(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(samples[i], static_cast<unsigned char>(bytes[i])) << i;
}

TEST(Clients, NetpbmReadsOurPfm)
{
    ASSERT_TRUE(have(kPfmToPam) && have(kPamToPnm) && have(kPnmToPlain))
        << "netpbm is installed wherever the tests run";
    TempDir dir;
    const std::string path = dir.file("ours.pfm");
    const std::string bytes = picture_bytes();
    // Values that are whole multiples of 1/255, so that any rounding to 8
    // bits gives the byte back.
    Plane plane = plane_of(bytes);
    const PanoramaInfo info = single_info(Format::pfm, kWidth, kHeight);
    ASSERT_TRUE(write_plane(plane, info, info, path.c_str()));
    bool ok = false;
    const std::vector<int> samples = plain_samples(output_of(
        std::string(kPfmToPam) + " " + path + " | " + kPamToPnm + " | " + kPnmToPlain, ok));
    EXPECT_TRUE(ok);
    ASSERT_EQ(samples.size(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(samples[i], static_cast<unsigned char>(bytes[i])) << i;
}

TEST(Clients, WeReadNetpbmBigEndianPfm)
{
    ASSERT_TRUE(have(kPamToPfm)) << "netpbm is installed wherever the tests run";
    TempDir dir;
    const std::string ppm = dir.file("in.ppm");
    const std::string pfm = dir.file("theirs.pfm");
    const std::string bytes = picture_bytes();
    write_file(ppm, ppm_file(bytes));
    bool ok = false;
    output_of(std::string(kPamToPfm) + " -endian=big " + ppm + " > " + pfm, ok);
    ASSERT_TRUE(ok);
    Plane plane(bytes.size());
    ASSERT_TRUE(read_plane(plane, pfm.c_str(), single_info(Format::pfm, kWidth, kHeight)));
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_NEAR(plane[i], static_cast<unsigned char>(bytes[i]) / 255.0, 1e-6) << i;
}

TEST(Clients, ImageMagickReadsOurTga)
{
    ASSERT_TRUE(have(kConvert)) << "ImageMagick is installed wherever the tests run";
    TempDir dir;
    const std::string bytes = picture_bytes();
    for (int channels : {3, 4}) {
        std::string samples;
        for (size_t p = 0; p < bytes.size() / 3; ++p) {
            samples += bytes.substr(p * 3, 3);
            if (channels == 4) samples.push_back(static_cast<char>((p * 29 + 5) % 256));
        }
        const std::string path = dir.file("ours" + std::to_string(channels) + ".tga");
        Plane plane = plane_of(samples);
        const PanoramaInfo info = single_info(Format::tga, kWidth, kHeight, channels);
        ASSERT_TRUE(write_plane(plane, info, info, path.c_str()));
        bool ok = false;
        const std::string map = channels == 4 ? " rgba:-" : " rgb:-";
        EXPECT_EQ(output_of(std::string(kConvert) + " " + path + " -auto-orient -depth 8" + map, ok),
                  samples)
            << channels << " channels";
        EXPECT_TRUE(ok);
    }
}

struct MadeTga {
    const char* name;
    const char* options;  // ImageMagick options between the PPM and the TGA
    bool grey;            // made from the grey picture
    bool alpha;           // the TGA has an alpha channel
    int type;             // the TGA image type ImageMagick is expected to write
    int descriptor_origin;  // bit 5 of the descriptor it is expected to write
};

void PrintTo(const MadeTga& c, std::ostream* os) { *os << c.name << " (" << c.options << ")"; }

class ImageMagickTga : public testing::TestWithParam<MadeTga> {};

TEST_P(ImageMagickTga, ReadsAsThePpmItWasMadeFrom)
{
    ASSERT_TRUE(have(kConvert)) << "ImageMagick is installed wherever the tests run";
    const MadeTga& c = GetParam();
    TempDir dir;
    const std::string ppm = dir.file("in.ppm");
    const std::string tga = dir.file("theirs.tga");
    const std::string bytes = c.grey ? grey_bytes() : picture_bytes();
    write_file(ppm, ppm_file(bytes));
    bool ok = false;
    output_of(std::string(kConvert) + " " + ppm + " " + c.options + " " + tga, ok);
    ASSERT_TRUE(ok);
    const std::string file = read_file(tga);
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ(file[2], c.type) << "ImageMagick wrote another kind of TGA than this case is about";
    EXPECT_EQ(file[17] & 0x20, c.descriptor_origin);

    const int channels = c.alpha ? 4 : 3;
    const ImageProbe probe = probe_image(tga.c_str(), Format::tga);
    ASSERT_EQ(probe.status, ProbeStatus::ok);
    EXPECT_EQ(probe.width, kWidth);
    EXPECT_EQ(probe.height, kHeight);
    EXPECT_EQ(probe.channels, channels);
    Plane plane(static_cast<size_t>(kWidth) * kHeight * channels);
    ASSERT_TRUE(read_plane(plane, tga.c_str(), single_info(Format::tga, kWidth, kHeight, channels)));
    const std::string got = bytes_of(plane);
    // ImageMagick's own view of the file it made.
    const std::string theirs = output_of(std::string(kConvert) + " " + tga + " -auto-orient -depth 8 " +
                                             (c.alpha ? "rgba:-" : "rgb:-"),
                                         ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(got, theirs);
    if (!c.alpha) {
        EXPECT_EQ(got, bytes);
        return;
    }
    // With alpha: the colours are the PPM's, the alpha what ImageMagick says.
    ASSERT_EQ(got.size(), bytes.size() / 3 * 4);
    for (size_t p = 0; p < bytes.size() / 3; ++p) EXPECT_EQ(got.substr(p * 4, 3), bytes.substr(p * 3, 3)) << p;
}

INSTANTIATE_TEST_SUITE_P(
    Made, ImageMagickTga,
    testing::Values(
        MadeTga{"BottomLeftOrigin", "-flip", false, false, 2, 0},
        MadeTga{"TopLeftOrigin", "-orient TopLeft", false, false, 2, 0x20},
        MadeTga{"RunLength", "-flip -compress RLE", false, false, 10, 0},
        MadeTga{"RunLengthTopLeft", "-compress RLE -orient TopLeft", false, false, 10, 0x20},
        MadeTga{"WithAlpha", "-alpha set -channel A -fx 'i/7' +channel -flip", false, true, 2, 0},
        MadeTga{"WithAlphaTopLeft", "-alpha set -channel A -fx 'j/5' +channel -orient TopLeft",
                false, true, 2, 0x20},
        MadeTga{"WithAlphaRunLength",
                "-alpha set -channel A -fx 'j/5' +channel -flip -compress RLE", false, true, 10, 0},
        MadeTga{"Greyscale", "-type Grayscale -flip", true, false, 3, 0},
        MadeTga{"GreyscaleRunLengthTopLeft", "-type Grayscale -compress RLE -orient TopLeft", true,
                false, 11, 0x20},
        MadeTga{"ColourIndex", "-type Palette -flip", false, false, 1, 0},
        MadeTga{"ColourIndexRunLength", "-type Palette -compress RLE -flip", false, false, 9, 0}),
    [](const testing::TestParamInfo<MadeTga>& info) { return std::string(info.param.name); });
