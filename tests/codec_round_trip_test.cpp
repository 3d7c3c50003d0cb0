// Each codec row writes what it is given and reads it back: integer formats
// to the sample grid of their bit depth exactly (8-bit samples as
// byte_to_float, 16-bit as the smallest float not below v / 65535), float
// formats within their own precision, with values far above 1 kept, alpha
// kept where the format has it and dropped where not.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <cmath>
#include <cstring>
#include <string>

#include "codec_test_util.h"
#include "imageio/exr.h"
#include "imageio/hdr.h"
#include "imageio/jpeg.h"
#include "imageio/plane.h"
#include "imageio/png.h"
#include "imageio/sample_convert.h"
#include "imageio/tiff.h"
#include "test_support.h"

using namespace codec_test;
using omniremap::Codec;
using testing_support::TempDir;

namespace {

enum class Grid {
    unorm8,   // values on the 8-bit grid come back exactly
    unorm16,  // on the 16-bit grid
    half,     // half floats, above 1 too
    float32,  // any float
    rgbe,     // shared-exponent values
    lossy8,   // 8-bit values, within a JPEG's error
};

struct Variant {
    const char* name;
    const Codec* (*codec)();
    int bits;  // WriteSettings::bits
    int channels;
    Grid grid;
    bool alpha_kept;
};

const Variant kVariants[] = {
    {"png_8_rgb", omniremap::png_codec, 0, 3, Grid::unorm8, true},
    {"png_8_rgba", omniremap::png_codec, 8, 4, Grid::unorm8, true},
    {"png_16_rgb", omniremap::png_codec, 16, 3, Grid::unorm16, true},
    {"png_16_rgba", omniremap::png_codec, 16, 4, Grid::unorm16, true},
    {"jpg_rgb", omniremap::jpeg_codec, 0, 3, Grid::lossy8, false},
    {"jpg_rgba", omniremap::jpeg_codec, 0, 4, Grid::lossy8, false},
    {"exr_half_rgb", omniremap::exr_codec, 0, 3, Grid::half, true},
    {"exr_half_rgba", omniremap::exr_codec, 16, 4, Grid::half, true},
    {"exr_float_rgb", omniremap::exr_codec, 32, 3, Grid::float32, true},
    {"exr_float_rgba", omniremap::exr_codec, 32, 4, Grid::float32, true},
    {"hdr_rgb", omniremap::hdr_codec, 0, 3, Grid::rgbe, false},
    {"tif_16_rgb", omniremap::tiff_codec, 0, 3, Grid::unorm16, true},
    {"tif_16_rgba", omniremap::tiff_codec, 16, 4, Grid::unorm16, true},
    {"tif_float_rgb", omniremap::tiff_codec, 32, 3, Grid::float32, true},
    {"tif_float_rgba", omniremap::tiff_codec, 32, 4, Grid::float32, true},
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

// Sample i of the test picture on the variant's grid: every value of the
// grid's range is met, 0 and the maximum included.
float sample(Grid grid, size_t i, int x, int y, int c)
{
    switch (grid) {
    case Grid::unorm8: return omniremap::unorm8_floats()[(i * 37 + 11) % 256];
    case Grid::unorm16: return omniremap::unorm16_floats()[(i * 7919 + 13) % 65536];
    case Grid::half: {
        // Halves from 2^-14 up to 2^15 and a few exact small integers.
        const int mantissa = int(i * 13 % 1024);
        const int exponent = int(i * 7 % 30) - 14;
        return float(std::ldexp(1.0 + mantissa / 1024.0, exponent));
    }
    case Grid::float32: return float(std::exp(double((i * 29) % 61) - 30.0) * (1.0 + (i % 7) / 7.0));
    case Grid::rgbe: {
        // One exponent per pixel, red's mantissa the largest (128 or more).
        const size_t pixel = i / 3;
        const int mantissa = c == 0 ? 128 + int(pixel % 128) : int((pixel * (31 + 26 * c)) % 128);
        return float(std::ldexp(double(mantissa), int(pixel % 40) - 28));
    }
    case Grid::lossy8: {
        // Smooth, so that the JPEG error stays small.
        const double v = 0.5 + 0.4 * std::sin(x * 0.09 + c) * std::cos(y * 0.07 - c);
        return omniremap::unorm8_floats()[int(v * 255.0)];
    }
    }
    return 0.0f;
}

Picture test_picture(const Variant& v, int width, int height)
{
    Picture p = blank(width, height, v.channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < v.channels; ++c) {
                const size_t i = (size_t(y) * width + x) * v.channels + c;
                p.at(x, y)[c] = sample(v.grid, i, x, y, c);
            }
    return p;
}

Picture without_alpha(const Picture& p)
{
    if (p.channels == 3) return p;
    Picture q = blank(p.width, p.height, 3);
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i)
        for (int c = 0; c < 3; ++c) q.pixels[i * 3 + c] = p.pixels[i * 4 + c];
    return q;
}

}  // namespace

class CodecRoundTrip : public testing::TestWithParam<Variant> {};

TEST_P(CodecRoundTrip, ReadsBackWhatItWrote)
{
    const Variant& v = GetParam();
    const Codec* codec = v.codec();
    ASSERT_NE(codec, nullptr) << "this build has no codec for " << v.name;
    TempDir dir;
    // Odd sizes, one wide enough for the row paths of the libraries, and a
    // single pixel.
    const int sizes[][2] = {{37, 23}, {300, 5}, {1, 1}};
    for (const auto& size : sizes) {
        const std::string what = std::string(v.name) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]);
        const Picture written = test_picture(v, size[0], size[1]);
        omniremap::WriteSettings settings;
        settings.bits = v.bits;
        const std::string path = dir.file(std::string("round") + codec->extension);
        const omniremap::Status wrote = write_picture(*codec, path, written, settings);
        ASSERT_TRUE(wrote.ok()) << what << ": " << wrote.message;
        ReadResult r = read_picture(*codec, path);
        ASSERT_EQ(r.probe, omniremap::ProbeResult::ok) << what << ": " << r.status.message;
        ASSERT_TRUE(r.read) << what << ": " << r.status.message;
        const Picture want = v.alpha_kept ? written : without_alpha(written);
        switch (v.grid) {
        case Grid::lossy8: expect_near_pixels(r.picture, want, 6.0 / 255.0, what); break;
        default: expect_same_pixels(r.picture, want, what); break;
        }
        EXPECT_EQ(testing_support::list_dir(dir.path), std::vector<std::string>{std::string("round") + codec->extension})
            << what << ": a temporary is left";
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, CodecRoundTrip, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

// Integer formats convert each float with their own rounding: v times the
// maximum, truncated toward zero, 0 below and for NaN, the maximum above.
TEST(CodecRoundTrip, IntegerFormatsTruncateAndClamp)
{
    struct Case {
        const Codec* (*codec)();
        int bits;
        double maximum;
    };
    const Case cases[] = {{omniremap::png_codec, 8, 255}, {omniremap::png_codec, 16, 65535}, {omniremap::tiff_codec, 16, 65535}};
    const float values[] = {-1.0f, NAN, 0.0f, 0.5f, 0.99f, 1.0f, 7.0f, INFINITY, 1.0f / 3.0f, 0.0039f};
    TempDir dir;
    for (const Case& c : cases) {
        const Codec* codec = c.codec();
        ASSERT_NE(codec, nullptr);
        Picture p = blank(int(std::size(values)), 1, 3);
        for (size_t i = 0; i < std::size(values); ++i) p.pixels[i * 3] = p.pixels[i * 3 + 1] = p.pixels[i * 3 + 2] = values[i];
        omniremap::WriteSettings settings;
        settings.bits = c.bits;
        const std::string path = dir.file(std::string("t") + codec->extension);
        ASSERT_TRUE(write_picture(*codec, path, p, settings).ok());
        ReadResult r = read_picture(*codec, path);
        ASSERT_TRUE(r.read) << r.status.message;
        for (size_t i = 0; i < std::size(values); ++i) {
            const double scaled = double(values[i]) * c.maximum;
            const double expected = !(scaled > 0) ? 0 : scaled >= c.maximum ? c.maximum : std::floor(scaled);
            const float want = c.bits == 8 ? byte_to_float((unsigned char)expected) : omniremap::unorm16_floats()[int(expected)];
            EXPECT_EQ(r.picture.pixels[i * 3], want) << codec->code << " " << c.bits << " bits, value " << values[i];
        }
    }
}

// The 16-bit samples read as floats that write back to themselves, within
// one step of v / 65535, and 8-bit ones as byte_to_float.
TEST(CodecRoundTrip, SampleTablesRoundTripEveryValue)
{
    const float* t16 = omniremap::unorm16_floats();
    for (int v = 0; v < 65536; ++v) {
        ASSERT_EQ(omniremap::float_to_unorm16(t16[v]), v);
        ASSERT_LE(std::fabs(double(t16[v]) - v / 65535.0), std::ldexp(1.0, -24) * 1.0000001) << v;
    }
    EXPECT_EQ(t16[65535], 1.0f);
    const float* t8 = omniremap::unorm8_floats();
    for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(t8[b], byte_to_float((unsigned char)b));
        ASSERT_EQ(omniremap::float_to_unorm8(t8[b]), b);
    }
    for (float f = -2.0f; f < 2.0f; f += 0.0001234f) ASSERT_EQ(omniremap::float_to_unorm8(f), to_byte(f)) << f;
    // The 8-bit conversion rounds its product in float: every 61st float
    // from 0 to 1.001, where that could differ from the exact product.
    uint32_t last = 0;
    const float end = 1.001f;
    std::memcpy(&last, &end, 4);
    for (uint32_t u = 0; u <= last; u += 61) {
        float f;
        std::memcpy(&f, &u, 4);
        ASSERT_EQ(omniremap::float_to_unorm8(f), to_byte(f)) << f;
    }
    for (float f : {NAN, INFINITY, -INFINITY, 255.5f, 1e30f, -0.0f}) EXPECT_EQ(omniremap::float_to_unorm8(f), to_byte(f)) << f;
    for (float f : {NAN, INFINITY, -INFINITY, 1.0f, 1.5f, -0.0f, 0.5f}) {
        const double s = double(f) * 65535.0;
        EXPECT_EQ(omniremap::float_to_unorm16(f), !(s > 0) ? 0 : s >= 65535 ? 65535 : int(s)) << f;
    }
}

// A write that fails leaves what was under the name as it was and no
// temporary beside it, with one line: a disk that fills up (a file size
// limit of 4 KiB stands in for it), a directory that does not exist, and
// a bit depth the format does not write.
TEST(CodecRoundTrip, FailedWritesLeaveNothingBehind)
{
    const Codec* (*codecs[])() = {omniremap::png_codec, omniremap::jpeg_codec, omniremap::exr_codec,
                                  omniremap::hdr_codec, omniremap::tiff_codec};
    Picture noise = blank(300, 200, 3);
    uint32_t state = 2463534242u;  // xorshift: no format compresses it below 4 KiB
    for (float& v : noise.pixels) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v = float(state % 1000) / 999.0f;
    }
    for (auto accessor : codecs) {
        const Codec* codec = accessor();
        ASSERT_NE(codec, nullptr);
        TempDir dir;
        const std::string path = dir.file(std::string("kept") + codec->extension);
        testing_support::write_file(path, "a good old picture");

        rlimit old_limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        rlimit limit = old_limit;
        limit.rlim_cur = 4096;
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        omniremap::Status full;
        omniremap::WriteSettings settings;
        settings.width = noise.width;
        settings.height = noise.height;
        const size_t row = size_t(noise.width) * 3;
        const bool wrote = omniremap::write_codec_rows(
            *codec,             path.c_str(), settings, [&](int y, float* out) { std::memcpy(out, &noise.pixels[size_t(y) * row], row * 4); },
            full);
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_FALSE(wrote) << codec->code;
        EXPECT_EQ(line_count(full.message), 1) << codec->code << ": " << full.message;
        EXPECT_TRUE(testing_support::read_file(path) == "a good old picture") << codec->code;
        EXPECT_EQ(testing_support::list_dir(dir.path), std::vector<std::string>{std::string("kept") + codec->extension})
            << codec->code;

        const omniremap::Status nowhere = write_picture(*codec, dir.file("no/such/dir/x") + codec->extension, noise);
        EXPECT_TRUE(nowhere.failed) << codec->code;
        EXPECT_EQ(line_count(nowhere.message), 1) << codec->code << ": " << nowhere.message;

        settings.bits = 12;
        omniremap::Status odd;
        EXPECT_FALSE(omniremap::write_codec_rows(*codec, dir.file("odd").c_str(), settings, [](int, float*) {}, odd)) << codec->code;
        EXPECT_EQ(line_count(odd.message), 1) << codec->code << ": " << odd.message;
        EXPECT_EQ(testing_support::list_dir(dir.path), std::vector<std::string>{std::string("kept") + codec->extension})
            << codec->code;
    }
}
