// The filtered paths sum the taps of eight or four sub-samples at a time
// where the processor can, each sample in a lane of its own with its own
// face, and one at a time where a sample's taps leave its face's own
// texels, for the last few of a batch, and with OMNIREMAP_ISA=baseline. Both must give the
// same bytes from every texel type the paths read (8-bit, 16-bit, float)
// and both channel counts, on sources of one face and of six (faces laid
// out with other strides in a cross), for a dense target (neighbouring
// lanes on one face, many near its edges) and a sparse one (lanes far
// apart, on different faces).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omniremap/omniremap.h"
#include "test_support.h"

using namespace testing_support;
using namespace omniremap;

namespace {

// Steps between unrelated values and a gradient, so that each tap's weight
// shows in the sum: in [0, 1], as the integer files hold them.
Image pattern(int width, int height, int channels, int seed)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.resize(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned step = (static_cast<unsigned>(x * 73 + y * 151 + c * 37 + seed * 11) * 2654435761u) >> 24;
                const float ramp = static_cast<float>(x + y) / static_cast<float>(width + height);
                image.pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
                    0.5f * ramp + 0.5f * static_cast<float>(step) / 255.0f;
            }
    return image;
}

}  // namespace

TEST(FilteredLanes, SamplesSummedInLanesGiveTheBytesOfOneAtATime)
{
    struct Case {
        const char* kind;
        MapKind map_kind;
        Format format;
        const char* code;
        int bits;
        int channels;
    };
    const Case cases[] = {
        {"p", MapKind::p, Format::ppm, "ppm", 0, 3},    {"p", MapKind::p, Format::png, "png", 8, 4},
        {"p", MapKind::p, Format::png, "png", 16, 3},   {"p", MapKind::p, Format::png, "png", 16, 4},
        {"p", MapKind::p, Format::pfm, "pfm", 0, 3},    {"p", MapKind::p, Format::tif, "tif", 32, 4},
        {"c", MapKind::c, Format::png, "png", 8, 3},    {"cv", MapKind::cv, Format::png, "png", 16, 4},
        {"cv", MapKind::cv, Format::tif, "tif", 32, 3},
    };
    const std::vector<std::vector<std::string>> filters = {
        {"/filter", "lanczos"}, {"/filter", "lanczos", "/samples", "3"}, {"/filter", "bilinear"}, {"/samples", "3"}};
    // 21 pixels a row of three by three sub-samples leave one over four.
    const std::vector<std::string> sizes = {"21", "5"};
    for (const Case& c : cases) {
        TempDir dir;
        Panorama source;
        source.kind = c.map_kind;
        const int faces = c.map_kind == MapKind::p ? 1 : 6;
        for (int f = 0; f < faces; ++f)
            source.faces.push_back(faces == 1 ? pattern(160, 80, c.channels, f) : pattern(40, 40, c.channels, f));
        WriteOptions options;
        options.bits = c.bits;
        const WriteReport written = write(source, dir.file("src"), c.format, options);
        ASSERT_TRUE(written.status.ok()) << written.status.message;
        // Alpha is kept only where the output has it.
        const bool alpha = c.channels == 4;
        for (const auto& filter : filters) {
            for (const std::string& size : sizes) {
                std::vector<std::string> args = {"/it", c.code, "/if", c.kind, "/ot", alpha ? "tif" : "pfm",
                                                 "/of", "c", "/s", size};
                if (alpha) args.insert(args.end(), {"/bits", "32"});
                args.insert(args.end(), filter.begin(), filter.end());
                args.insert(args.end(), {"/o", "out", "/i", "src", "/x", "33", "/y", "-21", "/z", "7.5"});
                SCOPED_TRACE(std::string(c.kind) + " " + c.code + " " + std::to_string(c.bits) + " bits, " +
                             std::to_string(c.channels) + " channels, " + filter[0] + " " + filter[1] +
                             (filter.size() > 2 ? " /samples 3" : "") + ", /s " + size);
                const char* const face_names[] = {"xp", "xn", "yp", "yn", "zp", "zn"};
                std::string want[6];
                // The widest unit here, then four lanes at most, then one.
                for (const char* unit : {"", "OMNIREMAP_ISA=avx", "OMNIREMAP_ISA=baseline"}) {
                    const bool first = *unit == '\0';
                    const ProgramResult run = first ? run_program(args, dir.path) : run_program(args, dir.path, {unit});
                    ASSERT_EQ(run.status, 0) << unit << run.errors;
                    for (int f = 0; f < 6; ++f) {
                        const std::string bytes =
                            read_file(dir.file(std::string("out.") + face_names[f] + (alpha ? ".tif" : ".pfm")));
                        ASSERT_FALSE(bytes.empty()) << face_names[f];
                        if (first) want[f] = bytes;
                        else EXPECT_TRUE(bytes == want[f]) << unit << " " << face_names[f];
                    }
                }
            }
        }
    }
}

// A float source holding NaNs of different signs and payloads: which of two
// NaNs a sum keeps is the registers' order, not the program's, so every
// filtered value that is not a number comes out as the one positive quiet
// NaN, the same bytes on every unit.
TEST(FilteredLanes, NaNsOfAFloatSourceComeOutAsTheOneQuietNaNOnEveryUnit)
{
    TempDir dir;
    const int w = 64, h = 32;
    std::string pfm = "PF\n" + std::to_string(w) + " " + std::to_string(h) + "\n-1.0\n";
    unsigned state = 1;
    for (int i = 0; i < w * h * 3; ++i) {
        state = state * 1103515245u + 12345u;
        const unsigned r = (state >> 16) % 100;
        std::uint32_t bits;
        const float value = static_cast<float>((state >> 8) % 1000) / 999.0f;
        __builtin_memcpy(&bits, &value, 4);
        if (r < 5) bits = 0x7fc00001u + static_cast<std::uint32_t>(i % 97);  // quiet NaNs, each its payload
        else if (r < 8) bits = 0xffc12345u;                                  // and a negative one
        pfm.append(reinterpret_cast<const char*>(&bits), 4);
    }
    write_file(dir.file("src.pfm"), pfm);
    for (const char* filter : {"lanczos", "bilinear"}) {
        SCOPED_TRACE(filter);
        const std::vector<std::string> args = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "c", "/s", "20",
                                               "/filter", filter, "/o", "out", "/i", "src"};
        std::string want;
        for (const char* unit : {"", "OMNIREMAP_ISA=avx", "OMNIREMAP_ISA=baseline"}) {
            const bool first = *unit == '\0';
            const ProgramResult run = first ? run_program(args, dir.path) : run_program(args, dir.path, {unit});
            ASSERT_EQ(run.status, 0) << unit << run.errors;
            const std::string bytes = read_file(dir.file("out.xp.pfm"));
            ASSERT_GT(bytes.size(), 20u * 20u * 12u);
            if (!first) {
                EXPECT_TRUE(bytes == want) << unit;
                continue;
            }
            want = bytes;
            int nans = 0;
            for (size_t at = bytes.size() - 20 * 20 * 12; at < bytes.size(); at += 4) {
                std::uint32_t bits;
                __builtin_memcpy(&bits, bytes.data() + at, 4);
                if ((bits & 0x7f800000u) == 0x7f800000u && (bits & 0x007fffffu) != 0) {
                    ++nans;
                    EXPECT_EQ(bits, 0x7fc00000u);
                }
            }
            EXPECT_GT(nans, 0);
        }
    }
}
