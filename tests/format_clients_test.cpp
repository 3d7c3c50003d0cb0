// Our codecs against two independent image tools, ImageMagick (convert)
// and OpenImageIO (oiiotool), both required: files the tools make from a
// PNM, PAM or PFM picture in each variant a codec reads come out as that
// picture (exactly for lossless formats, within the format's precision
// for half floats, RGBE and JPEG), and the files our codecs write decode
// in both tools to the values our own reader gives.
//
// The ImageMagick here keeps 16-bit samples (Q16, no HDRI), so the float
// files it writes or reads carry values in [0, 1] to 1 / 65535; values
// above 1 are checked through oiiotool.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "format_clients.h"
#include "imageio/exr.h"
#include "imageio/hdr.h"
#include "imageio/jpeg.h"
#include "imageio/png.h"
#include "imageio/sample_convert.h"
#include "imageio/tiff.h"
#include "test_support.h"

using namespace codec_test;
using namespace format_clients;
using omniremap::Codec;
using testing_support::TempDir;

namespace {

// 37 is 2 * 16 + 5 and 21 is 16 + 5, so 16x16 tiles and 8x8 JPEG blocks are cut short at the right
// and lower edges. The photo-sphere test spells both numbers out in the strings it looks for, so a
// change here has to be made there too.
constexpr int kWidth = 37;
constexpr int kHeight = 21;

// A kind fixes depth, channel count and formula together. source_channels, is_wide and is_float
// each list the kinds they care about, so a new kind named in none of them counts as 8-bit RGB and
// gets the general 8-bit formula.
enum class PictureKind {
    u8_rgb, u16_rgb, u8_grey, u16_grey, u8_grey_alpha, u8_rgba, u16_rgba, u8_few_colours,
    u8_smooth, u8_smooth_grey,  // for JPEG
    u8_grey_16_levels,          // multiples of 17, for 4-bit files
    u8_few_colours_cut_out,     // 40 colours, alpha 0 or 255, for palettes with transparency
    f32_unit, f32_wide, f32_grey_wide,
};

bool is_float(PictureKind s) { return s == PictureKind::f32_unit || s == PictureKind::f32_wide || s == PictureKind::f32_grey_wide; }

// Other code takes the parity of this count as the sign of alpha: 2 and 4 have it, 1 and 3 do not.
int source_channels(PictureKind s)
{
    switch (s) {
    case PictureKind::u8_grey: case PictureKind::u16_grey: case PictureKind::f32_grey_wide: case PictureKind::u8_smooth_grey: return 1;
    case PictureKind::u8_grey_alpha: return 2;
    case PictureKind::u8_rgba: case PictureKind::u16_rgba: case PictureKind::u8_few_colours_cut_out: return 4;
    case PictureKind::u8_grey_16_levels: return 1;
    default: return 3;
    }
}

bool is_wide(PictureKind s) { return s == PictureKind::u16_rgb || s == PictureKind::u16_grey || s == PictureKind::u16_rgba; }

// The values depend on nothing but the kind and the width. write_source and expected_picture call
// this separately, one for the tool's input and one for the reference, so a formula with
// randomness or state would make the two disagree.
Samples source_samples(PictureKind s, int width)
{
    Samples out;
    out.width = width;
    out.height = kHeight;
    out.channels = source_channels(s);
    out.maximum = is_wide(s) ? 65535 : 255;
    const size_t count = size_t(width) * kHeight * out.channels;
    for (size_t i = 0; i < count; ++i) {
        if (s == PictureKind::u8_smooth || s == PictureKind::u8_smooth_grey) {
            // `p` is the pixel and `c` shifts the phase per channel, so the channels differ while
            // neighbours stay close, which JPEG keeps well. The values lie between 27 and 227,
            // away from clipping; sample 0 is 127.
            const size_t p = i / out.channels;
            const double x = double(p % size_t(width)), y = double(p / size_t(width));
            const double c = double(i % out.channels);
            out.values.push_back(uint16_t(127.5 + 100 * std::sin(x * 0.15 + c) * std::cos(y * 0.2 - c)));
        } else if (s == PictureKind::u8_grey_16_levels) {
            // A 4-bit level n widens to n * 17, as 15 * 17 = 255, so these values survive 4-bit
            // storage unchanged. Sample 1 gives level 7 and the value 119; since 7 and 16 share no
            // factor, 16 samples in a row cover the 16 levels.
            out.values.push_back(uint16_t((i * 7) % 16 * 17));
        } else if (s == PictureKind::u8_few_colours_cut_out) {
            // ImageMagick makes transparent pixels white, so they are white here.
            const size_t p = i / 4, c = i % 4;
            // Pixels whose place in the run of 40 is divisible by 3 are clear. Pixel 0 becomes
            // 255, 255, 255, 0 and pixel 1 becomes 61, 101, 141, 255.
            const bool clear = (p % 40) % 3 == 0;
            out.values.push_back(uint16_t(c == 3 ? (clear ? 0 : 255) : clear ? 255 : ((p % 40) * (61 + 40 * c)) % 256));
        } else if (s == PictureKind::u8_few_colours) {
            const size_t p = i / 3;
            // The colours repeat after 40 pixels, so they fit a palette of 256 entries and PNG8
            // loses nothing. Pixel 5 is 305, 505 and 705 modulo 256, that is 49, 249 and 193.
            out.values.push_back(uint16_t(((p % 40) * (61 + 40 * (i % 3))) % 256));
        } else if (is_wide(s)) {
            // 7919 is odd, so the formula repeats no value within 65536 samples, far more than a
            // picture here has. High and low bytes both vary, which shows up swapped or dropped
            // bytes; sample 1 is 7932.
            out.values.push_back(uint16_t((i * 7919 + 13) % 65536));
        } else {
            // 37 shares no factor with 256, so 256 samples in a row run through the 256 byte
            // values; sample 1 is 48. The smallest picture of this kind, 777 grey samples, goes
            // through them three times.
            out.values.push_back(uint16_t((i * 37 + 11) % 256));
        }
    }
    // The ends of the range.
    if (s != PictureKind::u8_smooth && s != PictureKind::u8_smooth_grey && s != PictureKind::u8_grey_16_levels &&
        s != PictureKind::u8_few_colours_cut_out) {
        // The kinds left out would be harmed by this: a jump would break the smooth ones, and the
        // first pixel of the cut-out picture is clear and has to stay white. The few-colours
        // picture gains at most one colour from its changed last pixel.
        out.values[0] = 0;
        out.values[count - 1] = uint16_t(out.maximum);
    }
    return out;
}

// Like source_samples, a pure function of kind and width, so the file and the reference come out
// alike.
Floats source_floats(PictureKind s, int width)
{
    Floats out;
    out.width = width;
    out.height = kHeight;
    out.channels = source_channels(s);
    const size_t count = size_t(width) * kHeight * out.channels;
    for (size_t i = 0; i < count; ++i) {
        // The unit kind takes the fraction of multiples of 0.618..., which spreads values over [0,
        // 1): sample 2 is about 0.236. The other kinds run through 61 steps from exp(-7), about
        // 0.0009, to about 870, a span that calls for many different exponents.
        if (s == PictureKind::f32_unit)
            out.values.push_back(float(std::fmod(i * 0.6180339887, 1.0)));
        else
            out.values.push_back(float(std::exp(((i * 29) % 61) / 61.0 * 14.0 - 7.0)));
    }
    // The fractions stay below 1, so the upper end is put in by hand.
    if (s == PictureKind::f32_unit) out.values[count - 1] = 1.0f;
    return out;
}

// The picture a codec should read from a file made of the source: grey as
// three equal channels, alpha as the fourth.
Picture expected_picture(PictureKind s, int width)
{
    const int in = source_channels(s);
    // blank is asked for 3 or 4 channels, so grey with alpha grows from 2 to 4 and plain grey from
    // 1 to 3.
    Picture p = blank(width, kHeight, (in == 2 || in == 4) ? 4 : 3);
    std::vector<float> values;
    if (is_float(s)) {
        values = source_floats(s, width).values;
    } else {
        const Samples samples = source_samples(s, width);
        // The integers become floats through the library's own tables, and Compare::exact relies
        // on the codecs giving these same floats.
        const float* table = is_wide(s) ? omniremap::unorm16_floats() : omniremap::unorm8_floats();
        for (uint16_t v : samples.values) values.push_back(table[v]);
    }
    for (size_t px = 0; px < size_t(width) * kHeight; ++px) {
        const float* from = &values[px * in];
        float* to = &p.pixels[px * p.channels];
        to[0] = from[0];
        to[1] = in >= 3 ? from[1] : from[0];
        to[2] = in >= 3 ? from[2] : from[0];
        // Alpha is the last source channel, index 1 of 2 or index 3 of 4.
        if (p.channels == 4) to[3] = from[in - 1];
    }
    return p;
}

// Writes the source as the file a tool starts from and gives its path.
// 16-bit pictures reach oiiotool as PFM of the values v / 65535: its
// reading of 16-bit PNM files is not to be trusted.
std::string write_source(PictureKind s, int width, const TempDir& dir, bool for_oiio)
{
    // An odd channel count means no alpha. PFM holds 1 or 3 channels, so 16-bit pictures with
    // alpha fall through to the PAM branch below.
    if (for_oiio && is_wide(s) && source_channels(s) % 2 == 1) {
        const Samples samples = source_samples(s, width);
        Floats f;
        f.width = samples.width;
        f.height = samples.height;
        f.channels = samples.channels;
        // A float has 24 significant bits, so the rounding error of v / 65535, scaled back up, is
        // far below half a step and the tool's conversion to uint16 gives v again.
        for (uint16_t v : samples.values) f.values.push_back(float(v / 65535.0));
        const std::string path = dir.file("src16.pfm");
        write_pfm(path, f);
        return path;
    }
    if (is_float(s)) {
        const std::string path = dir.file(source_channels(s) == 1 ? "src_grey.pfm" : "src.pfm");
        write_pfm(path, source_floats(s, width));
        return path;
    }
    const int c = source_channels(s);
    // The extension follows the header write_pnm picks: P5 for 1 channel, P6 for 3, and P7 for 2
    // or 4.
    const std::string path = dir.file(c == 1 ? "src.pgm" : c == 3 ? "src.ppm" : "src.pam");
    write_pnm(path, source_samples(s, width));
    return path;
}

enum class Tool { magick, oiio };

// Decides which reference compare uses. exact, near and rgbe hold the picture against the source,
// as_oiio against oiiotool's decoding alone, and jpeg against both the source and ImageMagick's
// decoding.
enum class Compare {
    exact,
    near,   // |got - want| <= absolute + relative * |want|
    rgbe,   // within one mantissa step of the pixel's largest component, plus `absolute`
    jpeg,   // within `absolute` of the source and within 1/255 of ImageMagick's own decoding
    as_oiio,  // lossy: exactly as oiiotool decodes the same file
};

// A row tells how a tool makes one file, which codec reads it and how closely the result must
// match. Rows are filled by position, so a new member belongs at the end or needs the rows of
// kMade changed.
struct Made {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    Tool tool;
    PictureKind source;
    const char* options;  // between the input and the output
    // For ImageMagick this is a format prefix put before the path, which wins over the path's own
    // extension. oiiotool goes by the extension of the output path, which MadeByTool takes from
    // the codec.
    const char* extension;
    // A function and not a codec pointer, so the codec is looked up when the test runs and a null
    // result fails that test alone.
    const Codec* (*codec)();
    Compare compare = Compare::exact;
    double absolute = 0.0;
    double relative = 0.0;
    // The flat Radiance rows set 7: run-length scanlines need a width of at least 8, so a narrower
    // picture has to be stored flat.
    int width = kWidth;
};

// GoogleTest finds this by argument lookup and prints the name; otherwise it would dump the bytes
// of the struct.
void PrintTo(const Made& m, std::ostream* os) { *os << m.name; }

using omniremap::exr_codec;
using omniremap::hdr_codec;
using omniremap::jpeg_codec;
using omniremap::png_codec;
using omniremap::tiff_codec;

constexpr Tool M = Tool::magick;
constexpr Tool O = Tool::oiio;
constexpr double kHalf = 1.0 / 2048;      // half floats round to 11 significant bits
// The 1e-7 makes room for float rounding on top of one 16-bit step.
constexpr double kQ16 = 1.0 / 65535 + 1e-7;  // ImageMagick's own 16-bit step

// The numbers after the compare mode are the absolute and the relative limit. The JPEG rows allow
// 0.08, about 20 levels of 255, since the coding itself moves values. PXR24 drops the low 8 of a
// float's 23 mantissa bits, and the 15 that remain give the relative 1 / 32768. B44 and DWAA have
// no such simple bound, so those rows are held to oiiotool's decoding. ImageMagick's float rows
// add kQ16 for the 16-bit samples the values pass through.
const Made kMade[] = {
    // PNG
    {"png_magick_8_rgb", M, PictureKind::u8_rgb, "", "PNG24:", png_codec},
    {"png_magick_16_rgb", M, PictureKind::u16_rgb, "", "PNG48:", png_codec},
    {"png_magick_8_rgba", M, PictureKind::u8_rgba, "", "PNG32:", png_codec},
    {"png_magick_16_rgba", M, PictureKind::u16_rgba, "", "PNG64:", png_codec},
    {"png_magick_8_grey", M, PictureKind::u8_grey, "-define png:color-type=0 -define png:bit-depth=8", "PNG:", png_codec},
    {"png_magick_16_grey", M, PictureKind::u16_grey, "-define png:color-type=0 -define png:bit-depth=16", "PNG:", png_codec},
    {"png_magick_8_grey_alpha", M, PictureKind::u8_grey_alpha, "-define png:color-type=4 -define png:bit-depth=8", "PNG:", png_codec},
    {"png_magick_palette", M, PictureKind::u8_few_colours, "", "PNG8:", png_codec},
    {"png_magick_palette_transparency", M, PictureKind::u8_few_colours_cut_out, "", "PNG8:", png_codec},
    {"png_magick_4_bit_grey", M, PictureKind::u8_grey_16_levels, "-define png:bit-depth=4 -define png:color-type=0", "PNG:", png_codec},
    {"png_magick_interlaced_8", M, PictureKind::u8_rgb, "-interlace PNG", "PNG24:", png_codec},
    {"png_magick_interlaced_16_rgba", M, PictureKind::u16_rgba, "-interlace PNG", "PNG64:", png_codec},
    {"png_magick_interlaced_palette", M, PictureKind::u8_few_colours, "-interlace PNG", "PNG8:", png_codec},
    {"png_oiio_8_rgb", O, PictureKind::u8_rgb, "-d uint8", ".png", png_codec},
    {"png_oiio_16_rgb", O, PictureKind::u16_rgb, "-d uint16", ".png", png_codec},
    {"png_oiio_8_grey", O, PictureKind::u8_grey, "-d uint8", ".png", png_codec},
    {"png_oiio_16_grey", O, PictureKind::u16_grey, "-d uint16", ".png", png_codec},
    // JPEG
    {"jpg_magick_baseline", M, PictureKind::u8_smooth, "-quality 92", "JPG:", jpeg_codec, Compare::jpeg, 0.08},
    {"jpg_magick_progressive", M, PictureKind::u8_smooth, "-quality 92 -interlace JPEG", "JPG:", jpeg_codec, Compare::jpeg, 0.08},
    {"jpg_magick_420", M, PictureKind::u8_smooth, "-quality 85 -sampling-factor 2x2", "JPG:", jpeg_codec, Compare::jpeg, 0.08},
    {"jpg_magick_grey", M, PictureKind::u8_smooth_grey, "-quality 92 -type Grayscale", "JPG:", jpeg_codec, Compare::jpeg, 0.08},
    {"jpg_magick_grey_progressive", M, PictureKind::u8_smooth_grey, "-quality 92 -type Grayscale -interlace JPEG", "JPG:", jpeg_codec, Compare::jpeg, 0.08},
    {"jpg_oiio_baseline", O, PictureKind::u8_smooth, "--attrib Compression jpeg:92", ".jpg", jpeg_codec, Compare::jpeg, 0.08},
    {"jpg_oiio_grey", O, PictureKind::u8_smooth_grey, "", ".jpg", jpeg_codec, Compare::jpeg, 0.08},
    // OpenEXR
    {"exr_oiio_half_zip", O, PictureKind::f32_wide, "-d half --compression zip", ".exr", exr_codec, Compare::near, 0, kHalf},
    {"exr_oiio_float_zip", O, PictureKind::f32_wide, "-d float --compression zip", ".exr", exr_codec},
    {"exr_oiio_float_tiled", O, PictureKind::f32_wide, "-d float --tile 16 16 --compression zip", ".exr", exr_codec},
    {"exr_oiio_half_tiled_piz", O, PictureKind::f32_wide, "-d half --tile 16 8 --compression piz", ".exr", exr_codec, Compare::near, 0, kHalf},
    {"exr_oiio_half_piz", O, PictureKind::f32_wide, "-d half --compression piz", ".exr", exr_codec, Compare::near, 0, kHalf},
    {"exr_oiio_half_none", O, PictureKind::f32_wide, "-d half --compression none", ".exr", exr_codec, Compare::near, 0, kHalf},
    {"exr_oiio_half_rle", O, PictureKind::f32_wide, "-d half --compression rle", ".exr", exr_codec, Compare::near, 0, kHalf},
    {"exr_oiio_float_zips", O, PictureKind::f32_wide, "-d float --compression zips", ".exr", exr_codec},
    {"exr_oiio_float_pxr24", O, PictureKind::f32_wide, "-d float --compression pxr24", ".exr", exr_codec, Compare::near, 0, 1.0 / 32768},
    {"exr_oiio_half_b44", O, PictureKind::f32_wide, "-d half --compression b44", ".exr", exr_codec, Compare::as_oiio},
    {"exr_oiio_half_dwaa", O, PictureKind::f32_wide, "-d half --compression dwaa", ".exr", exr_codec, Compare::as_oiio},
    {"exr_oiio_half_grey_y", O, PictureKind::f32_grey_wide, "-d half --chnames Y", ".exr", exr_codec, Compare::near, 0, kHalf},
    {"exr_magick_half", M, PictureKind::f32_unit, "", "EXR:", exr_codec, Compare::near, kQ16, kHalf},
    // Radiance HDR
    {"hdr_oiio_run_length", O, PictureKind::f32_wide, "", ".hdr", hdr_codec, Compare::rgbe},
    {"hdr_oiio_flat", O, PictureKind::f32_wide, "", ".hdr", hdr_codec, Compare::rgbe, 0, 0, 7},
    {"hdr_magick_run_length", M, PictureKind::f32_unit, "", "HDR:", hdr_codec, Compare::rgbe, kQ16},
    {"hdr_magick_flat", M, PictureKind::f32_unit, "", "HDR:", hdr_codec, Compare::rgbe, kQ16, 0, 7},
    // TIFF
    {"tif_magick_8_strips", M, PictureKind::u8_rgb, "-depth 8 -compress none", "TIFF:", tiff_codec},
    {"tif_magick_8_lzw", M, PictureKind::u8_rgb, "-depth 8 -compress lzw", "TIFF:", tiff_codec},
    {"tif_magick_16_zip", M, PictureKind::u16_rgb, "-depth 16 -compress zip", "TIFF:", tiff_codec},
    {"tif_magick_16_rgba", M, PictureKind::u16_rgba, "-depth 16 -compress zip", "TIFF:", tiff_codec},
    {"tif_magick_8_grey", M, PictureKind::u8_grey, "-depth 8 -type Grayscale", "TIFF:", tiff_codec},
    {"tif_magick_8_tiles", M, PictureKind::u8_rgb, "-depth 8 -define tiff:tile-geometry=16x16", "TIFF:", tiff_codec},
    {"tif_magick_float", M, PictureKind::f32_unit, "-depth 32 -define quantum:format=floating-point -compress zip", "TIFF:", tiff_codec, Compare::near, kQ16},
    {"tif_oiio_8_strips", O, PictureKind::u8_rgb, "-d uint8", ".tif", tiff_codec},
    {"tif_oiio_16_lzw", O, PictureKind::u16_rgb, "-d uint16 --compression lzw", ".tif", tiff_codec},
    {"tif_oiio_16_grey", O, PictureKind::u16_grey, "-d uint16", ".tif", tiff_codec},
    {"tif_oiio_16_tiles", O, PictureKind::u16_rgb, "-d uint16 --tile 16 16", ".tif", tiff_codec},
    {"tif_oiio_float", O, PictureKind::f32_wide, "-d float --compression zip", ".tif", tiff_codec},
    {"tif_oiio_float_tiles", O, PictureKind::f32_wide, "-d float --tile 16 16", ".tif", tiff_codec},
};

// ImageMagick's decoding of a file as floats of 8-bit samples.
Picture magick_decoding(const std::string& path, int width, int height, std::string& errors)
{
    std::vector<uint16_t> samples;
    Picture p = blank(width, height, 3);
    // A failed decoding gives a picture without pixels, which the caller tests before comparing.
    if (!magick_samples16(path, width, height, 3, samples, errors)) return {};
    // ImageMagick widens an 8-bit sample b to b * 257, so 30583 divides back to 119 and the table
    // then gives the float for that level.
    for (size_t i = 0; i < samples.size(); ++i) p.pixels[i] = omniremap::unorm8_floats()[samples[i] / 257];
    return p;
}

// Returns void because GoogleTest's ASSERT macros leave the function by a plain return. A fatal
// failure ends this comparison and not the calling test, so compare is the caller's last step.
void compare(const Made& m, const Picture& got, const Picture& want, const std::string& path)
{
    switch (m.compare) {
    case Compare::exact: expect_same_pixels(got, want, m.name); break;
    case Compare::near: {
        ASSERT_EQ(got.pixels.size(), want.pixels.size()) << m.name;
        int reported = 0;
        // Stops after five reports, so that a wholly wrong picture does not flood the log.
        for (size_t i = 0; i < want.pixels.size() && reported < 5; ++i) {
            const double limit = m.absolute + m.relative * std::fabs(want.pixels[i]);
            // Written as a negated <= so that a NaN, for which the comparison is false, counts as
            // a failure. The factor just above 1 lets an error right at the limit pass: for a half
            // float near 100 the limit is 100 / 2048, about 0.049.
            if (!(std::fabs(double(got.pixels[i]) - want.pixels[i]) <= limit * 1.0000001)) {
                ADD_FAILURE() << m.name << ": sample " << i << " is " << got.pixels[i] << ", expected " << want.pixels[i];
                ++reported;
            }
        }
        break;
    }
    case Compare::rgbe: {
        ASSERT_EQ(got.pixels.size(), want.pixels.size()) << m.name;
        int reported = 0;
        for (size_t p = 0; p < size_t(want.width) * want.height && reported < 5; ++p) {
            const float* w = &want.pixels[p * 3];
            // RGBE pixels share one exponent, set by the largest component, so small components
            // carry its coarse step too. If the largest is 1.5 the mantissas count in steps of 2 /
            // 256 = 0.0078, and the limit 1.5 / 128 = 0.0117 covers one step. Dividing by 128 is
            // enough because the largest component is at least half the power of two that the
            // exponent stands for.
            const double largest = std::max(w[0], std::max(w[1], w[2]));
            for (int c = 0; c < 3; ++c)
                if (!(std::fabs(double(got.pixels[p * 3 + c]) - w[c]) <= largest / 128.0 + m.absolute)) {
                    ADD_FAILURE() << m.name << ": pixel " << p << " channel " << c << " is " << got.pixels[p * 3 + c]
                                  << ", expected " << w[c];
                    ++reported;
                }
        }
        break;
    }
    case Compare::as_oiio: {
        std::vector<float> floats;
        std::string errors;
        const TempDir scratch;
        // `want` plays no part here: after a lossy compression the source is no exact reference,
        // but two decoders of the same file can be held to equal floats.
        ASSERT_TRUE(oiio_floats(path, got.channels, scratch.path, floats, errors)) << errors;
        Picture theirs = blank(got.width, got.height, got.channels);
        theirs.pixels = floats;
        expect_same_pixels(got, theirs, std::string(m.name) + " against oiiotool's decoding");
        break;
    }
    case Compare::jpeg: {
        // Two checks with different aims: the wide limit against the source catches wrong colours
        // or a shifted picture, and the narrow one against ImageMagick catches decoding errors
        // that the coding loss would hide.
        expect_near_pixels(got, want, m.absolute, std::string(m.name) + " against the source");
        std::string errors;
        const Picture theirs = magick_decoding(path, got.width, got.height, errors);
        ASSERT_FALSE(theirs.pixels.empty()) << errors;
        // One 8-bit level is allowed, as decoders may round the inverse transform and colour
        // conversion differently; 1e-6 covers the float arithmetic.
        expect_near_pixels(got, theirs, 1.0 / 255 + 1e-6, std::string(m.name) + " against ImageMagick's decoding");
        break;
    }
    }
}

}  // namespace

class MadeByTool : public testing::TestWithParam<Made> {};

// Writes the source picture, has the tool turn it into the format under test, reads the result
// with our codec and compares. The reference is computed anew from the formulas and not read back
// from the source file, so an error in writing the source shows up as well.
TEST_P(MadeByTool, ReadsAsTheToolsSource)
{
    const Made& m = GetParam();
    const Codec* codec = m.codec();
    // A codec missing from the build fails the test here, before the pointer is used.
    ASSERT_NE(codec, nullptr) << "this build has no codec for " << m.name;
    TempDir dir;
    std::string source = write_source(m.source, m.width, dir, m.tool == Tool::oiio);
    const std::string path = dir.file(std::string("made") + codec->extension);
    std::string errors;
    // oiiotool reads no PAM: pictures with alpha reach it as 16-bit PNG.
    if (m.tool == Tool::oiio && source_channels(m.source) % 2 == 0) {
        const std::string png = dir.file("src.png");
        ASSERT_TRUE(magick(source, "", "PNG64:" + png, errors)) << errors;
        source = png;
    }
    // The prefix goes straight before the path for ImageMagick, giving for example "PNG24:" and
    // then the file name; oiio takes the bare path and quotes it.
    const bool made = m.tool == Tool::magick
                          ? magick(source, m.options, std::string(m.extension) + path, errors)
                          : oiio(source, m.options, path, errors);
    ASSERT_TRUE(made) << errors;
    ReadResult r = read_picture(*codec, path);
    // The probe is checked apart from the read, so a file that is not recognised is told from one
    // that is recognised but fails to decode.
    ASSERT_EQ(r.probe, omniremap::ProbeResult::ok) << r.status.message;
    ASSERT_TRUE(r.read) << r.status.message;
    compare(m, r.picture, expected_picture(m.source, m.width), path);
}

// The rows' own names replace the default running numbers, so a test can be picked by a name such
// as Files/MadeByTool.ReadsAsTheToolsSource/png_oiio_8_rgb.
INSTANTIATE_TEST_SUITE_P(Files, MadeByTool, testing::ValuesIn(kMade),
                         [](const testing::TestParamInfo<Made>& info) { return std::string(info.param.name); });

// JPEG files of every sampling shape read as ImageMagick decodes them, to
// half a level: the shapes beyond the named 4:4:4, 4:2:2, 4:4:0 and 4:2:0
// included (three or four luma columns to a chroma one, the two chroma
// components sampled unlike each other). The source picture is no use as
// the reference here: chroma at a quarter of the width is far from it.
TEST(JpegSamplings, EveryShapeReadsAsImageMagickDecodesIt)
{
    const Codec* codec = jpeg_codec();
    ASSERT_NE(codec, nullptr) << "this build has no JPEG codec";
    // A single pair such as "4x1" sets the luma factors, with chroma at 1x1. The lists give the
    // factors per component, so in "2x2,2x1,1x1" the first chroma component has twice the columns
    // of the second.
    for (const char* sampling : {"1x1", "2x1", "1x2", "2x2", "4x1", "3x1", "2x2,2x1,1x1", "1x2,1x1,2x1"}) {
        // The sampling is added to the failure messages, since the shapes share one test and
        // nothing else would tell them apart.
        SCOPED_TRACE(sampling);
        TempDir dir;
        const std::string source = write_source(PictureKind::u8_smooth, kWidth, dir, false);
        const std::string path = dir.file("made.jpg");
        std::string errors;
        ASSERT_TRUE(magick(source, std::string("-quality 85 -sampling-factor ") + sampling, "JPG:" + path, errors))
            << errors;
        const ReadResult r = read_picture(*codec, path);
        ASSERT_TRUE(r.read) << r.status.message;
        std::vector<uint16_t> theirs;
        ASSERT_TRUE(magick_samples16(path, r.picture.width, r.picture.height, 3, theirs, errors)) << errors;
        // The loop below indexes both arrays by one counter, so their sizes have to agree; this
        // also requires our reader to give three channels.
        ASSERT_EQ(theirs.size(), r.picture.pixels.size());
        size_t off = 0;
        // The floats are scaled to the 16-bit range, where one 8-bit level is 257, so the limit of
        // half a level is 128.5. Samples beyond it are counted and reported once, which says how
        // widespread an error is.
        for (size_t i = 0; i < theirs.size(); ++i)
            if (std::abs(double(r.picture.pixels[i]) * 65535.0 - double(theirs[i])) > 0.5 * 257) ++off;
        EXPECT_EQ(off, 0u) << "of " << theirs.size() << " samples";
    }
}

namespace {

// A file of ours, decoded by both tools.
struct Ours {
    const char* name;
    const Codec* (*codec)();
    // Passed on as WriteSettings::bits. The test below takes 0 as 16 bits for TIFF and as 8-bit
    // samples for JPEG, and 32 as floats.
    int bits;
    // No float kind has four channels, so the float rows with alpha use u16_rgba, whose values
    // expected_picture has already turned into floats within [0, 1].
    PictureKind picture;  // an 8-bit, 16-bit or float source, with alpha or not
    // False leaves out the ImageMagick half of the float check; the f32_wide pictures reach about
    // 870, which its 16-bit samples cannot hold. The integer branch does not look at this flag.
    bool unit;       // values within [0, 1], for ImageMagick's float reading
    double magick_relative = 0.0;  // ImageMagick's error beyond its 16-bit step
};

void PrintTo(const Ours& o, std::ostream* os) { *os << o.name; }

// exr_float_rgba alone has a relative allowance: its full floats are rounded to half as
// ImageMagick reads them. exr_half_rgb_unit needs none, because its values are halves already when
// our reader and ImageMagick see them.
const Ours kOurs[] = {
    {"png_8_rgb", png_codec, 8, PictureKind::u8_rgb, true},
    {"png_8_rgba", png_codec, 8, PictureKind::u8_rgba, true},
    {"png_16_rgb", png_codec, 16, PictureKind::u16_rgb, true},
    {"png_16_rgba", png_codec, 16, PictureKind::u16_rgba, true},
    {"jpg_rgb", jpeg_codec, 0, PictureKind::u8_smooth, true},
    {"exr_half_rgb", exr_codec, 0, PictureKind::f32_wide, false},
    // ImageMagick reads OpenEXR files as half floats.
    {"exr_half_rgb_unit", exr_codec, 0, PictureKind::f32_unit, true},
    {"exr_float_rgb", exr_codec, 32, PictureKind::f32_wide, false},
    {"exr_float_rgba", exr_codec, 32, PictureKind::u16_rgba, true, kHalf},
    {"hdr_rgb", hdr_codec, 0, PictureKind::f32_wide, false},
    {"hdr_rgb_unit", hdr_codec, 0, PictureKind::f32_unit, true},
    {"tif_16_rgb", tiff_codec, 0, PictureKind::u16_rgb, true},
    {"tif_16_rgba", tiff_codec, 16, PictureKind::u16_rgba, true},
    {"tif_8_rgb", tiff_codec, 8, PictureKind::u8_rgb, true},
    {"tif_float_rgb", tiff_codec, 32, PictureKind::f32_wide, false},
    {"tif_float_rgb_unit", tiff_codec, 32, PictureKind::f32_unit, true},
    {"tif_float_rgba", tiff_codec, 32, PictureKind::u16_rgba, true},
};

}  // namespace

class ReadByTool : public testing::TestWithParam<Ours> {};

// Writes a picture with our codec and reads it back with our reader; what that gives is the
// reference for both tools. The source picture would not do, since JPEG, half floats and RGBE
// change values on writing, and that loss is not what is tested here.
TEST_P(ReadByTool, BothToolsDecodeOurValues)
{
    const Ours& o = GetParam();
    const Codec* codec = o.codec();
    ASSERT_NE(codec, nullptr) << "this build has no codec for " << o.name;
    TempDir dir;
    const Picture picture = expected_picture(o.picture, kWidth);
    const std::string path = dir.file(std::string("ours") + codec->extension);
    omniremap::WriteSettings settings;
    settings.bits = o.bits;
    ASSERT_TRUE(write_picture(*codec, path, picture, settings).ok());
    ReadResult ours = read_picture(*codec, path);
    ASSERT_TRUE(ours.read) << ours.status.message;
    // The count comes from the picture as read, so the tools are asked for the channels our reader
    // reports.
    const int channels = ours.picture.channels;
    std::string errors;

    // A TIFF file is of floats when written with 32 bits.
    if (!codec->is_float && o.bits != 32) {
        // Integer files: both tools' 16-bit samples, as the floats of the
        // file's own depth.
        const bool eight = o.bits != 16 && !(codec == tiff_codec() && o.bits == 0);
        // Both tools deliver 16-bit samples whatever the file's depth, so an 8-bit file is brought
        // back to its own levels before the comparison.
        std::vector<uint16_t> magick16, oiio16;
        ASSERT_TRUE(magick_samples16(path, kWidth, kHeight, channels, magick16, errors)) << errors;
        ASSERT_TRUE(oiio_samples16(path, channels, dir.path, oiio16, errors)) << errors;
        // Iterating over pointers lets the address tell below which tool the samples came from.
        for (const auto* samples : {&magick16, &oiio16}) {
            Picture theirs = blank(kWidth, kHeight, channels);
            for (size_t i = 0; i < samples->size(); ++i) {
                const uint16_t v = (*samples)[i];
                // For an 8-bit file 30583 / 257 = 119 picks the same table entry that our reader's
                // float is expected to hold; 16-bit samples index their table directly.
                theirs.pixels[i] = eight ? omniremap::unorm8_floats()[v / 257] : omniremap::unorm16_floats()[v];
                if (eight && codec != jpeg_codec()) {
                    // An 8-bit sample b widens to b * 257.
                    EXPECT_EQ(v % 257, 0) << o.name << " sample " << i;
                }
            }
            const std::string who = std::string(o.name) + (samples == &magick16 ? " by ImageMagick" : " by oiiotool");
            // JPEG decoders may differ by a level, so one step is allowed. The other formats
            // reaching this point store integers without loss and have to match exactly.
            if (codec == jpeg_codec())
                expect_near_pixels(theirs, ours.picture, 1.0 / 255 + 1e-6, who);
            else
                expect_same_pixels(theirs, ours.picture, who);
        }
        return;
    }
    // Float files: oiiotool's floats exactly, ImageMagick's to its 16-bit
    // step for pictures within [0, 1].
    std::vector<float> floats;
    ASSERT_TRUE(oiio_floats(path, channels, dir.path, floats, errors)) << errors;
    Picture theirs = blank(kWidth, kHeight, channels);
    // blank sets up the size and channel count, and its pixels are then replaced. `floats` is
    // copied, so it can be filled again by magick_floats below.
    theirs.pixels = floats;
    expect_same_pixels(theirs, ours.picture, std::string(o.name) + " by oiiotool");
    if (o.unit) {
        ASSERT_TRUE(magick_floats(path, dir.path, floats, errors)) << errors;
        // PFM has no alpha, so the comparison is made on three channels and `want` takes the first
        // three of each of our pixels.
        Picture colour = blank(kWidth, kHeight, 3);
        colour.pixels = floats;
        Picture want = blank(kWidth, kHeight, 3);
        for (size_t p = 0; p < size_t(kWidth) * kHeight; ++p)
            for (int c = 0; c < 3; ++c) want.pixels[p * 3 + c] = ours.picture.pixels[p * channels + c];
        // Checked before the loop, which would otherwise read past the end of a shorter picture.
        ASSERT_EQ(colour.pixels.size(), want.pixels.size()) << o.name;
        // For exr_float_rgba a value of 0.5 may be off by about 0.000015 + 0.5 / 2048, together
        // 0.00026. ASSERT_NEAR stops at the first sample outside its limit.
        for (size_t i = 0; i < want.pixels.size(); ++i)
            ASSERT_NEAR(colour.pixels[i], want.pixels[i], kQ16 + o.magick_relative * want.pixels[i])
                << o.name << " by ImageMagick, sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadByTool, testing::ValuesIn(kOurs),
                         [](const testing::TestParamInfo<Ours>& info) { return std::string(info.param.name); });

// The photo-sphere packet of an equirectangular JPEG, as both tools see it.
TEST(ReadByTool, JpegPhotoSphereFieldsReachBothTools)
{
    const Codec* codec = jpeg_codec();
    ASSERT_NE(codec, nullptr);
    TempDir dir;
    const std::string path = dir.file("pano.jpg");
    omniremap::WriteSettings settings;
    // Asks the writer for the photo-sphere packet; the size fields in it are expected to describe
    // this 37x21 picture as an uncropped panorama.
    settings.equirectangular = true;
    ASSERT_TRUE(write_picture(*codec, path, expected_picture(PictureKind::u8_rgb, kWidth), settings).ok());
    bool ok = false;
    // Both commands print their report on standard output, which run returns, so the packet is
    // looked up in plain text and not parsed here.
    const std::string oiio_info = run(std::string(kOiiotool) + " --info -v " + path, ok);
    ASSERT_TRUE(ok);
    const std::string magick_info = run("/usr/bin/identify -verbose " + path, ok);
    ASSERT_TRUE(ok);
    // The sizes are kWidth and kHeight written out, with full and cropped size equal and both
    // offsets 0. A failure prints the tool's whole report, so a field that is merely spelt
    // differently can be seen at once.
    for (const std::string field :
         {"GPano:ProjectionType", "GPano:UsePanoramaViewer", "GPano:FullPanoWidthPixels: 37",
          "GPano:FullPanoHeightPixels: 21", "GPano:CroppedAreaImageWidthPixels: 37",
          "GPano:CroppedAreaImageHeightPixels: 21", "GPano:CroppedAreaLeftPixels: 0", "GPano:CroppedAreaTopPixels: 0"}) {
        EXPECT_NE(oiio_info.find(field), std::string::npos) << field << "\n" << oiio_info;
        EXPECT_NE(magick_info.find(field), std::string::npos) << field << "\n" << magick_info;
    }
    EXPECT_NE(magick_info.find("GPano:ProjectionType: equirectangular"), std::string::npos) << magick_info;
    // Without the flag there is no packet, and the picture is the same.
    ReadResult with = read_picture(*codec, path);
    // The same settings object is used again with one flag changed, so the packet is the one
    // intended difference between the two files.
    settings.equirectangular = false;
    ASSERT_TRUE(write_picture(*codec, dir.file("plain.jpg"), expected_picture(PictureKind::u8_rgb, kWidth), settings).ok());
    // The raw bytes are searched and no tool is asked, so a packet that a tool failed to
    // understand would be found too.
    EXPECT_EQ(testing_support::read_file(dir.file("plain.jpg")).find("GPano"), std::string::npos);
    ReadResult without = read_picture(*codec, dir.file("plain.jpg"));
    // Both files pass through the same lossy coding of the same picture, so their decoded pixels
    // can be compared exactly.
    expect_same_pixels(with.picture, without.picture, "with and without the packet");
}
