// Radiance HDR through its codec row: files built byte by byte in each
// layout the reader takes, the writer's RGBE rounding and run-length
// scanlines, and round trips that keep values far above 1.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "imageio/hdr.h"
#include "test_support.h"

using namespace codec_test;
using omniremap::hdr_codec;
using omniremap::ProbeResult;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

const std::string kHeader = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=2.0\n\n";

// The pixel of column x, row y of a 9 x 3 test picture, as RGBE bytes: every
// pixel differs, exponents 120 to 140 so values run from below 1/4000 to
// above 100.
std::string rgbe_of(int x, int y)
{
    const int i = y * 9 + x;
    return {char(100 + i), char(200 - i), char(128 + i), char(120 + (i * 7) % 21)};
}

float value_of(int byte, int exponent) { return float(std::ldexp(double(byte), exponent - 136)); }

// What rgbe_of(x, y) reads as.
void expect_pixel(const Picture& p, int x, int y, int file_x, int file_y, const std::string& what)
{
    const std::string q = rgbe_of(file_x, file_y);
    const int e = static_cast<unsigned char>(q[3]);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(p.at(x, y)[c], value_of(static_cast<unsigned char>(q[c]), e))
            << what << " pixel " << x << "," << y << " channel " << c;
}

// Scanline `line` of the file, flat or run-length encoded (one literal
// piece per component).
std::string scanline(int line, bool run_length)
{
    std::string s;
    if (!run_length) {
        for (int x = 0; x < 9; ++x) s += rgbe_of(x, line);
        return s;
    }
    s = {2, 2, 0, 9};
    for (int c = 0; c < 4; ++c) {
        s.push_back(9);
        for (int x = 0; x < 9; ++x) s.push_back(rgbe_of(x, line)[size_t(c)]);
    }
    return s;
}

}  // namespace

// The four row orders: scanline i of the file is row i from the top (-Y)
// or from the bottom (+Y), running left to right (+X) or right to left (-X);
// flat and run-length scanlines alike, mixed within one file.
TEST(HdrCodec, ReadsEachRowOrderFlatAndRunLength)
{
    struct Case {
        const char* resolution;
        bool bottom_up;
        bool right_to_left;
    };
    const Case cases[] = {
        {"-Y 3 +X 9", false, false},
        {"+Y 3 +X 9", true, false},
        {"-Y 3 -X 9", false, true},
        {"+Y 3 -X 9", true, true},
    };
    TempDir dir;
    for (const Case& c : cases)
        for (int mix = 0; mix < 3; ++mix) {  // all flat, all run-length, alternating
            std::string file = kHeader + c.resolution + "\n";
            for (int line = 0; line < 3; ++line)
                file += scanline(line, mix == 1 || (mix == 2 && line % 2 == 1));
            const std::string path = dir.file("order.hdr");
            write_file(path, file);
            const std::string what = std::string(c.resolution) + " mix " + std::to_string(mix);
            ReadResult r = read_picture(*hdr_codec(), path);
            ASSERT_EQ(r.probe, ProbeResult::ok) << what << r.status.message;
            ASSERT_TRUE(r.read) << what << r.status.message;
            ASSERT_EQ(r.picture.width, 9);
            ASSERT_EQ(r.picture.height, 3);
            ASSERT_EQ(r.picture.channels, 3);
            for (int line = 0; line < 3; ++line)
                for (int fx = 0; fx < 9; ++fx)
                    expect_pixel(r.picture, c.right_to_left ? 8 - fx : fx,
                                 c.bottom_up ? 2 - line : line, fx, line, what);
        }
}

// Runs and literal pieces of several lengths in one component, and the
// exponent 0 giving 0 whatever the mantissas hold.
TEST(HdrCodec, ReadsRunsAndLiteralsAcrossAScanline)
{
    const int w = 300;
    std::string file = kHeader + "-Y 1 +X 300\n" + std::string{2, 2, 1, 44};
    // Red: a run of 127, a literal of 128, a run of 45.
    file += char(128 + 127);
    file += char(7);
    file += char(128);
    for (int i = 0; i < 128; ++i) file += char(i);
    file += char(128 + 45);
    file += char(9);
    // Green, blue: runs of 127, 127 and 46.
    for (int c = 0; c < 2; ++c) file += std::string{char(255), char(50), char(255), char(50), char(128 + 46), char(50)};
    // Exponent: 137 for the first 200 pixels, 0 after.
    file += std::string{char(128 + 100), char(137), char(128 + 100), char(137), char(128 + 100), char(0)};
    TempDir dir;
    write_file(dir.file("runs.hdr"), file);
    ReadResult r = read_picture(*hdr_codec(), dir.file("runs.hdr"));
    ASSERT_TRUE(r.read) << r.status.message;
    for (int x = 0; x < w; ++x) {
        const int red = x < 127 ? 7 : x < 255 ? x - 127 : 9;
        const float* p = r.picture.at(x, 0);
        if (x < 200) {
            EXPECT_EQ(p[0], float(red) * 2.0f) << x;
            EXPECT_EQ(p[1], 100.0f) << x;
            EXPECT_EQ(p[2], 100.0f) << x;
        } else {
            EXPECT_EQ(p[0], 0.0f) << x;
            EXPECT_EQ(p[1], 0.0f) << x;
        }
    }
}

// Written pictures read back: exactly for values RGBE holds (whatever the
// width: flat below 8 pixels, run-length from 8), within the 8-bit
// mantissa's step of the largest component otherwise; alpha is dropped.
TEST(HdrCodec, RoundTripsKeepValuesAboveOne)
{
    TempDir dir;
    for (int width : {1, 7, 8, 130, 700})
        for (int channels : {3, 4}) {
            Picture exact = blank(width, 5, channels);
            Picture any = blank(width, 5, channels);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < width; ++x) {
                    const bool run = (x / 5) % 3 == 0;  // stretches of equal pixels
                    const int i = run ? 0 : y * width + x;
                    const int e = 128 + (i % 23) - 11;
                    for (int c = 0; c < 3; ++c) {
                        // The largest component's mantissa is 128 or more.
                        const int m = c == 0 ? 128 + i % 128 : (i * 31 + c * 57) % 256;
                        exact.at(x, y)[c] = value_of(m, e);
                        any.at(x, y)[c] = float(std::exp(double((i * (c + 3)) % 40) - 15.0)) * (c == 0 ? 4 : 1);
                    }
                    if (channels == 4) exact.at(x, y)[3] = any.at(x, y)[3] = 0.25f;
                }
            const std::string what = std::to_string(width) + " wide, " + std::to_string(channels) + " channels";
            const std::string path = dir.file("round.hdr");
            ASSERT_TRUE(write_picture(*hdr_codec(), path, exact).ok()) << what;
            if (width >= 130) {
                EXPECT_LT(read_file(path).size(), size_t(width) * 5 * 4) << what << ": not run-length";
            }
            ReadResult r = read_picture(*hdr_codec(), path);
            ASSERT_TRUE(r.read) << what << r.status.message;
            Picture want = exact;
            if (channels == 4) {
                want = blank(width, 5, 3);
                for (size_t p = 0; p < size_t(width) * 5; ++p)
                    for (int c = 0; c < 3; ++c) want.pixels[p * 3 + c] = exact.pixels[p * 4 + c];
            }
            expect_same_pixels(r.picture, want, what + ", exact values");

            ASSERT_TRUE(write_picture(*hdr_codec(), path, any).ok()) << what;
            r = read_picture(*hdr_codec(), path);
            ASSERT_TRUE(r.read) << what << r.status.message;
            for (size_t p = 0; p < size_t(width) * 5; ++p) {
                const float* in = &any.pixels[p * channels];
                const float largest = std::max(in[0], std::max(in[1], in[2]));
                for (int c = 0; c < 3; ++c) {
                    const float got = r.picture.pixels[p * 3 + c];
                    // Truncated: never above, less than one step of 1/128 of
                    // the largest component below.
                    EXPECT_LE(got, in[c]) << what << " pixel " << p;
                    EXPECT_GT(got, in[c] - largest / 128.0f) << what << " pixel " << p;
                }
            }
        }
}

// What RGBE cannot hold: negatives and NaN become 0, infinity and values
// beyond 255 * 2^119 the largest value, tiny values beside a large one and
// values below 2^-135 0; values down to 2^-135 are kept.
TEST(HdrCodec, WritesValuesOutsideItsRangeClamped)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float largest = value_of(255, 255);
    struct Case {
        float in[3];
        float out[3];
    };
    const Case cases[] = {
        {{-1.0f, nan, 0.5f}, {0.0f, 0.0f, 0.5f}},
        {{inf, 1.0f, 0.0f}, {largest, 0.0f, 0.0f}},
        {{3e38f, 3e38f, 2.0f}, {largest, largest, 0.0f}},
        {{1e-41f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        // The least exponent byte with mantissas below 128.
        {{0x1p-135f, 0x3p-135f, 0x1.8p-130f}, {0x1p-135f, 0x3p-135f, 0x1.8p-130f}},
        {{1000.0f, 0.001f, 1.0f}, {1000.0f, 0.0f, 0.0f}},
    };
    Picture p = blank(std::size(cases), 1, 3);
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int c = 0; c < 3; ++c) p.pixels[i * 3 + c] = cases[i].in[c];
    TempDir dir;
    ASSERT_TRUE(write_picture(*hdr_codec(), dir.file("range.hdr"), p).ok());
    ReadResult r = read_picture(*hdr_codec(), dir.file("range.hdr"));
    ASSERT_TRUE(r.read) << r.status.message;
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(r.picture.pixels[i * 3 + c], cases[i].out[c]) << i << " " << c;
}

// What the writer puts in front of the pixels, for other readers.
TEST(HdrCodec, WritesTheStandardHeader)
{
    TempDir dir;
    ASSERT_TRUE(write_picture(*hdr_codec(), dir.file("h.hdr"), blank(10, 2, 3)).ok());
    const std::string bytes = read_file(dir.file("h.hdr"));
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 10\n";
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_EQ(bytes.substr(header.size(), 4), std::string({2, 2, 0, 10}));
}

// Files of the format that are not read: columns as scanlines, refused
// with one line; files of other formats are not HDR at all.
TEST(HdrCodec, ProbeRefusesColumnsAndMissesOtherFiles)
{
    TempDir dir;
    write_file(dir.file("cols.hdr"), kHeader + "+X 9 -Y 3\n" + std::string(200, '\1'));
    omniremap::ImageHeader header;
    omniremap::Status status;
    EXPECT_EQ(hdr_codec()->probe(dir.file("cols.hdr").c_str(), header, status), ProbeResult::refused);
    EXPECT_EQ(line_count(status.message), 1) << status.message;
    EXPECT_NE(status.message.find("columns"), std::string::npos) << status.message;

    write_file(dir.file("p.hdr"), "P6\n1 1\n255\n\1\2\3");
    omniremap::Status quiet;
    EXPECT_EQ(hdr_codec()->probe(dir.file("p.hdr").c_str(), header, quiet), ProbeResult::missing);
    EXPECT_EQ(hdr_codec()->probe(dir.file("none.hdr").c_str(), header, quiet), ProbeResult::missing);
    EXPECT_TRUE(quiet.message.empty()) << quiet.message;
}
