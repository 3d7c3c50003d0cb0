// Every image format converts to every other, through the program: the
// files each format leaves hold what the same conversion leaves through a
// reference format of its class (PFM for float formats, PPM for 8-bit
// ones), exactly where both are lossless and within the format's own
// precision where it is not:
//
//   exr (half)  round to nearest, 11 significant bits: at most 2^-11 of the
//               value, 2^-10 for the values of these pictures (up to 2);
//   hdr (RGBE)  a shared exponent and 8-bit mantissas truncated: at most
//               2^-7 of the pixel's largest channel, 2^-6 here;
//   jpg         lossy: at quality 95 these pictures stay within kJpegBound
//               (20 levels; measured 14, where a cross's faces meet its
//               black background and the 8 x 8 blocks ring), and the mean
//               within 2 levels (measured 1.02);
//   tif 16-bit  (written for 8-bit sources) 1/65535 below the value.
//
// Resampling blends source pixels with weights that are positive and sum to
// one, so a source's error bound carries to the output unchanged; an 8-bit
// output may then land one level away, and the 1/2.2 power of a float
// source written to an 8-bit format has slope below 1 over these values
// (all at least 0.25), so it widens no bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "omniremap/omniremap.h"
#include "test_support.h"

using namespace testing_support;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 32;
constexpr int kFace = 16;
constexpr double kJpegBound = 20.0 / 255;

// The source: a smooth longitude-latitude field from 0.25 to 2 in every
// channel, so float formats have values above 1 to keep and 8-bit formats
// values to clamp.
FloatImage source_field()
{
    FloatImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.resize(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double u = (x + 0.5) / kWidth, v = (y + 0.5) / kHeight;
            float* p = image.at(x, y);
            p[0] = static_cast<float>(0.25 + 1.75 * u * v);
            p[1] = static_cast<float>(0.25 + 1.75 * (1 - u) * v);
            p[2] = static_cast<float>(0.25 + 0.875 * (1 + std::sin(6.283185307179586 * u)) * (1 - v));
        }
    return image;
}

bool is_float_format(Format f) { return f == Format::pfm || f == Format::exr || f == Format::hdr; }

// What a file of format `f` holds when written from a float source
// (`float_source`) or an 8-bit one: float, 16-bit or 8-bit samples.
enum class Samples { eight, sixteen, floats };
Samples samples_of(Format f, bool float_source)
{
    if (is_float_format(f)) return Samples::floats;
    if (f == Format::tif) return float_source ? Samples::floats : Samples::sixteen;
    return Samples::eight;
}

// The reference format of the same class.
Format reference_of(Format f, bool float_source)
{
    return samples_of(f, float_source) == Samples::eight ? Format::ppm : Format::pfm;
}

// How far a file of format `f` may be from its reference, in value units.
double bound_of(Format f, bool float_source)
{
    switch (f) {
    case Format::exr: return std::ldexp(1.0, -10);
    case Format::hdr: return std::ldexp(1.0, -6);
    case Format::jpg: return kJpegBound;
    case Format::tif: return float_source ? 0.0 : 1.0 / 65535;
    default: return 0.0;
    }
}

std::string code(Format f) { return code_of(f); }
std::string code(MapKind k) { return code_of(k); }

// The arguments of one conversion in the scratch directory.
std::vector<std::string> conversion(Format in, MapKind in_kind, Format out, MapKind out_kind,
                                    const std::string& in_base, const std::string& out_base)
{
    std::vector<std::string> args = {"/it", code(in), "/if", code(in_kind), "/ot", code(out), "/of", code(out_kind)};
    if (has_square_faces(out_kind)) {
        args.insert(args.end(), {"/s", std::to_string(kFace)});
    } else {
        args.insert(args.end(), {"/w", std::to_string(kWidth), "/h", std::to_string(kHeight)});
    }
    args.insert(args.end(), {"/o", out_base, "/i", in_base});
    return args;
}

struct Scratch {
    TempDir dir;
    Scratch() { write_pfm_file(dir.file("src.pfm"), source_field()); }

    // Runs a conversion; false (with the failure recorded) when the program fails.
    bool run(Format in, MapKind in_kind, Format out, MapKind out_kind, const std::string& in_base,
             const std::string& out_base)
    {
        const ProgramResult r = run_program(conversion(in, in_kind, out, out_kind, in_base, out_base), dir.path);
        EXPECT_EQ(r.status, 0) << code(in) << " " << code(in_kind) << " -> " << code(out) << " "
                               << code(out_kind) << ": " << r.errors;
        return r.status == 0;
    }

    std::vector<Image> faces(const std::string& base, MapKind kind, Format format)
    {
        Result<Panorama> read_back = read(dir.file(base), kind, format);
        EXPECT_TRUE(read_back.ok()) << base << " as " << code(format);
        return read_back.ok() ? read_back.value.faces : std::vector<Image>{};
    }
};

struct Difference {
    bool same_shape = true;
    double largest = 0;  // over the colour channels
    double mean = 0;
    float highest = 0;   // of the first picture's colour channels
};

Difference compare(const std::vector<Image>& a, const std::vector<Image>& b)
{
    Difference d;
    if (a.size() != b.size() || a.empty()) {
        d.same_shape = false;
        return d;
    }
    double sum = 0;
    size_t count = 0;
    for (size_t f = 0; f < a.size(); ++f) {
        const Image& x = a[f];
        const Image& y = b[f];
        if (x.width != y.width || x.height != y.height || x.channels != 3 || y.channels != 3) {
            d.same_shape = false;
            return d;
        }
        for (size_t i = 0; i < x.pixels.size(); ++i) {
            const double e = std::fabs(static_cast<double>(x.pixels[i]) - y.pixels[i]);
            d.largest = std::max(d.largest, e);
            d.highest = std::max(d.highest, x.pixels[i]);
            sum += e;
            ++count;
        }
    }
    d.mean = sum / static_cast<double>(count);
    return d;
}

const std::vector<Format> kFormats = {Format::ppm, Format::pfm, Format::tga, Format::png,
                                      Format::jpg, Format::exr, Format::hdr, Format::tif};

// Every pair of formats on one pair of kinds: the source written in the
// first format (p to p), then converted to a cross in the second.
TEST(FormatMatrix, EveryFormatConvertsToEveryOther)
{
    Scratch s;
    for (Format in : kFormats)
        ASSERT_TRUE(s.run(Format::pfm, MapKind::p, in, MapKind::p, "src", "a_" + code(in)));
    for (Format in : kFormats)
        for (Format out : kFormats)
            ASSERT_TRUE(s.run(in, MapKind::p, out, MapKind::cv, "a_" + code(in), "b_" + code(in) + "_" + code(out)));

    for (Format in : kFormats)
        for (Format out : kFormats) {
            SCOPED_TRACE(code(in) + " -> " + code(out));
            // The first step's output is float (pfm, exr, hdr and a TIFF of a
            // linear source) or 8-bit.
            const bool float_in = samples_of(in, true) == Samples::floats;
            const Format ref_in = reference_of(in, true);
            const Format ref_out = reference_of(out, float_in);
            // The file is named with its format's extension.
            EXPECT_TRUE(file_exists(s.dir.file("b_" + code(in) + "_" + code(out) + "_cross." + code(out))));
            const std::vector<Image> got = s.faces("b_" + code(in) + "_" + code(out), MapKind::cv, out);
            const std::vector<Image> want =
                s.faces("b_" + code(ref_in) + "_" + code(ref_out), MapKind::cv, ref_out);
            const Difference d = compare(got, want);
            ASSERT_TRUE(d.same_shape);
            const double source_bound = bound_of(in, true);
            double bound = source_bound + bound_of(out, float_in);
            if (samples_of(out, float_in) == Samples::eight && source_bound > 0) bound += 1.0 / 255;
            if (bound == 0) {
                EXPECT_EQ(d.largest, 0.0);
            } else {
                EXPECT_LE(d.largest, bound);
            }
            if (in == Format::jpg || out == Format::jpg) {
                EXPECT_LT(d.mean, 2.0 / 255);
            }
            // Values above 1 stay where both steps hold floats, and are
            // clamped to 1 in every 8-bit or 16-bit file.
            if (samples_of(out, float_in) == Samples::floats && float_in) {
                EXPECT_GT(d.highest, 1.8f);
            } else {
                EXPECT_LE(d.highest, 1.0f);
            }
        }
}

// Every target kind written in every format, and read back as a source
// into a longitude-latitude PFM: the same as through the reference format.
TEST(FormatMatrix, EveryKindWrittenAndReadInEveryFormat)
{
    Scratch s;
    const std::vector<MapKind> kinds = {MapKind::c,  MapKind::cv, MapKind::u,  MapKind::uv, MapKind::i,
                                        MapKind::iv, MapKind::h,  MapKind::rd, MapKind::p,  MapKind::cg,
                                        MapKind::cs, MapKind::ct, MapKind::ch, MapKind::eac};
    for (MapKind kind : kinds)
        for (Format f : kFormats) {
            const std::string a = "k_" + code(kind) + "_" + code(f);
            ASSERT_TRUE(s.run(Format::pfm, MapKind::p, f, kind, "src", a));
            ASSERT_TRUE(s.run(f, kind, Format::pfm, MapKind::p, a, a + "_back"));
        }
    for (MapKind kind : kinds)
        for (Format f : kFormats) {
            SCOPED_TRACE(code(kind) + " in " + code(f));
            const Format ref = reference_of(f, true);
            const std::string a = "k_" + code(kind) + "_" + code(f);
            const std::string r = "k_" + code(kind) + "_" + code(ref);
            // The files of the kind itself, then the picture read back from them.
            const Difference written = compare(s.faces(a, kind, f), s.faces(r, kind, ref));
            const Difference back = compare(s.faces(a + "_back", MapKind::p, Format::pfm),
                                            s.faces(r + "_back", MapKind::p, Format::pfm));
            ASSERT_TRUE(written.same_shape);
            ASSERT_TRUE(back.same_shape);
            const double bound = bound_of(f, true);
            if (bound == 0) {
                EXPECT_EQ(written.largest, 0.0);
                EXPECT_EQ(back.largest, 0.0);
            } else {
                EXPECT_LE(written.largest, bound);
                EXPECT_LE(back.largest, bound);
            }
            if (samples_of(f, true) == Samples::floats) {
                EXPECT_GT(back.highest, 1.8f);
            } else {
                EXPECT_LE(back.highest, 1.0f);
            }
        }
}

// ---------------------------------------------------------------------------
// Alpha.

// An uncompressed 32-bit TGA, top row first, with alpha rising left to right.
void write_rgba_tga(const std::string& path, int w, int h)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;  // uncompressed true colour
    bytes[12] = static_cast<char>(w & 255);
    bytes[13] = static_cast<char>(w >> 8);
    bytes[14] = static_cast<char>(h & 255);
    bytes[15] = static_cast<char>(h >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;  // 8 alpha bits, top-left origin
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bytes += static_cast<char>(40 + 3 * y);        // blue
            bytes += static_cast<char>(60 + 2 * x);        // green
            bytes += static_cast<char>(200 - x - y);       // red
            bytes += static_cast<char>(20 + (x * 200) / (w - 1));  // alpha
        }
    write_file(path, bytes);
}

// The fourth channel of every face, in order; empty when a face has none.
std::vector<float> alpha_of(const std::vector<Image>& faces)
{
    std::vector<float> alpha;
    for (const Image& face : faces) {
        if (face.channels != 4) return {};
        for (size_t p = 3; p < face.pixels.size(); p += 4) alpha.push_back(face.pixels[p]);
    }
    return alpha;
}

TEST(FormatMatrix, AlphaKeptWhereTheOutputFormatHoldsIt)
{
    Scratch s;
    write_rgba_tga(s.dir.file("rgba.tga"), kWidth, kHeight);
    // The same four channels as a PNG source.
    ASSERT_TRUE(s.run(Format::tga, MapKind::p, Format::png, MapKind::p, "rgba", "rgba_png"));
    ASSERT_EQ(alpha_of(s.faces("rgba_png", MapKind::p, Format::png)).size(),
              static_cast<size_t>(kWidth) * kHeight);

    for (Format in : {Format::tga, Format::png}) {
        const std::string in_base = in == Format::tga ? "rgba" : "rgba_png";
        // The reference: the cross in TGA, which keeps 8-bit alpha.
        const std::string ref = "alpha_" + code(in) + "_tga";
        ASSERT_TRUE(s.run(in, MapKind::p, Format::tga, MapKind::cv, in_base, ref));
        const std::vector<float> want = alpha_of(s.faces(ref, MapKind::cv, Format::tga));
        ASSERT_EQ(want.size(), 6u * kFace * kFace);
        for (Format out : kFormats) {
            SCOPED_TRACE(code(in) + " -> " + code(out));
            const std::string base = "alpha_" + code(in) + "_" + code(out);
            ASSERT_TRUE(s.run(in, MapKind::p, out, MapKind::cv, in_base, base));
            const std::vector<Image> got = s.faces(base, MapKind::cv, out);
            ASSERT_FALSE(got.empty());
            const bool keeps = out == Format::png || out == Format::exr || out == Format::tif || out == Format::tga;
            for (const Image& face : got) ASSERT_EQ(face.channels, keeps ? 4 : 3);
            if (!keeps) continue;
            const std::vector<float> alpha = alpha_of(got);
            ASSERT_EQ(alpha.size(), want.size());
            // 8-bit alpha is the reference's exactly; half and 16-bit alpha
            // is the unquantised value, at most a level above it.
            const double bound = out == Format::exr   ? 1.0 / 255 + std::ldexp(1.0, -11)
                                 : out == Format::tif ? 1.0 / 255
                                                      : 0.0;
            double largest = 0, spread = 0;
            for (size_t p = 0; p < want.size(); ++p) {
                largest = std::max(largest, std::fabs(static_cast<double>(alpha[p]) - want[p]));
                spread = std::max(spread, std::fabs(static_cast<double>(alpha[p]) - alpha[0]));
            }
            EXPECT_LE(largest, bound);
            EXPECT_GT(spread, 0.5);  // the ramp is there, not a constant
        }
    }
}

}  // namespace
