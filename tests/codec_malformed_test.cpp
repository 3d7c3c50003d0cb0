// The malformed files of tests/malformed/ in the formats of the codec rows
// (PNG, JPEG, EXR, HDR, TIFF): each is refused with one line, by the probe
// when its header already shows the fault, else by the read, and a header
// claiming more than its file holds is refused before anything is
// allocated for it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "codec_test_util.h"
#include "imageio/exr.h"
#include "imageio/hdr.h"
#include "imageio/jpeg.h"
#include "imageio/png.h"
#include "imageio/tiff.h"
#include "test_support.h"

using namespace codec_test;
using omniremap::Codec;
using omniremap::ProbeResult;

namespace {

// A table of cases drives one parameterized test: each entry names a file, the accessor of its
// codec, the stage that must refuse it and a piece of the expected message. The test appends the
// file name to this directory, which is why the string ends in a slash, and passes the path to
// read_picture, which goes on to the read only if the probe accepts. The probe result, the read
// flag and the status that come back are then checked against the entry.
const std::string kMalformedDir = std::string(OMNIREMAP_SOURCE_DIR) + "/tests/malformed/";

// With probe, the codec must answer ProbeResult::refused and no pixels are asked for. With read,
// the probe must answer ok and the row read must then return false, so a codec that starts
// refusing such a file earlier fails its case.
enum class RefusedBy { probe, read };

// Holds only pointers and an enum, and the table fills the pointers with string literals and
// functions, so copies made by the test framework stay valid. The codec is kept as a function and
// called inside the test, so a null codec fails that one case.
struct Case {
    const char* file;  // in tests/malformed/
    const Codec* (*codec)();
    RefusedBy by;
    // Matched anywhere in the message. A text ending in a newline also pins the end of the line,
    // while one such as "Corrupt PNG file %s: " leaves the rest of the line open.
    const char* says;  // a piece of the line, "%s" the path; empty when any line will do
};

// Found by argument-dependent lookup, so it must stay in the namespace of Case. Without it a
// failing case would be printed as the raw bytes of its pointers.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }

using omniremap::exr_codec;
using omniremap::hdr_codec;
using omniremap::jpeg_codec;
using omniremap::png_codec;
using omniremap::tiff_codec;

// Order does not matter, but file names must be unique, because the test names are made from them.
const Case kCases[] = {
    {"png_truncated_data.png", png_codec, RefusedBy::read, "Image %s ends before its pixel data does\n"},
    {"png_bad_crc.png", png_codec, RefusedBy::probe, "Corrupt PNG file %s: "},
    {"png_60000_square.png", png_codec, RefusedBy::probe, "Unsupported image size 60000x60000 in %s"},
    {"png_16384_square_short.png", png_codec, RefusedBy::probe, "Image %s ends before its pixel data does\n"},
    {"png_corrupt_deflate.png", png_codec, RefusedBy::read, "Corrupt PNG file %s: "},
    {"png_huge_chunk.png", png_codec, RefusedBy::probe, ""},
    {"png_rows_missing.png", png_codec, RefusedBy::read, "Corrupt PNG file %s: "},
    {"jpg_truncated.jpg", jpeg_codec, RefusedBy::read, "Image %s ends before its pixel data does\n"},
    {"jpg_60000_square.jpg", jpeg_codec, RefusedBy::probe, "Unsupported image size 60000x60000 in %s"},
    {"jpg_16384_square_short.jpg", jpeg_codec, RefusedBy::probe, "Image %s ends before its pixel data does\n"},
    {"jpg_corrupt_scan.jpg", jpeg_codec, RefusedBy::read, "Corrupt JPEG file %s: "},
    {"jpg_no_frame.jpg", jpeg_codec, RefusedBy::probe, ""},
    {"jpg_many_scans.jpg", jpeg_codec, RefusedBy::read,
     "Corrupt JPEG file %s: Progressive JPEG image has more than 500 scans\n"},
    {"exr_truncated.exr", exr_codec, RefusedBy::probe, "Image %s ends before its pixel data does\n"},
    {"exr_60000_square.exr", exr_codec, RefusedBy::probe, "Unsupported image size 60000x60000 in %s"},
    {"exr_16384_square_short.exr", exr_codec, RefusedBy::probe, "Image %s ends before its pixel data does\n"},
    {"exr_tiny_tiles.exr", exr_codec, RefusedBy::probe, "Image %s ends before its pixel data does\n"},
    {"exr_huge_attribute.exr", exr_codec, RefusedBy::probe, "Bad EXR header in %s: an attribute's value runs past"},
    {"exr_garbage_header.exr", exr_codec, RefusedBy::probe, "Bad EXR header in %s: "},
    {"tif_truncated_strip.tif", tiff_codec, RefusedBy::probe, "Image %s ends before its pixel data does\n"},
    {"tif_60000_square.tif", tiff_codec, RefusedBy::probe, "Unsupported image size 60000x60000 in %s"},
    {"tif_16384_square_short.tif", tiff_codec, RefusedBy::probe, "Image %s ends before its pixel data does\n"},
    {"tif_half_float.tif", tiff_codec, RefusedBy::probe, "16-bit float samples are not read"},
    {"tif_palette.tif", tiff_codec, RefusedBy::probe, "only grey and RGB pictures are read"},
    {"tif_strip_past_end.tif", tiff_codec, RefusedBy::probe, "Image %s ends before its pixel data does\n"},
    {"tif_deflate_garbage.tif", tiff_codec, RefusedBy::read, "Corrupt TIFF file %s: "},
    {"tif_ifd_past_end.tif", tiff_codec, RefusedBy::probe, "Corrupt TIFF file %s: "},
    // Headers edited after the data was written: each chunk decompresses to
    // other than the header's size, which the library itself would pass on
    // as uninitialised memory.
    {"exr_channel_type_float.exr", exr_codec, RefusedBy::read, "Corrupt EXR file %s: "},
    {"exr_channel_type_uint.exr", exr_codec, RefusedBy::read, "Corrupt EXR file %s: "},
    {"exr_data_window_wider.exr", exr_codec, RefusedBy::read, "Corrupt EXR file %s: "},
    {"exr_data_window_1x1.exr", exr_codec, RefusedBy::read, "Corrupt EXR file %s: "},
    {"exr_data_window_outside_display.exr", exr_codec, RefusedBy::probe,
     "Unsupported EXR file %s: its data window reaches outside its display window\n"},
    {"exr_16384_square_no_chunks.exr", exr_codec, RefusedBy::probe, "Image %s ends before its pixel data does\n"},
    {"exr_channel_list_past_its_size.exr", exr_codec, RefusedBy::probe,
     "Bad EXR header in %s: an attribute's value does not have its type's size\n"},
    {"exr_deep_truncated.exr", exr_codec, RefusedBy::probe, "Unsupported EXR file %s: deep pictures are not read\n"},
    {"jpg_progressive_16384_cut.jpg", jpeg_codec, RefusedBy::probe, "Image %s ends before its pixel data does\n"},
    {"png_palette_index_past_palette.png", png_codec, RefusedBy::read,
     "Corrupt PNG file %s: a pixel's palette index is past the end of the palette\n"},
    {"tif_16384_square_one_deflate_strip.tif", tiff_codec, RefusedBy::probe,
     "Image %s ends before its pixel data does\n"},
    {"tif_16384_square_jpeg_junk.tif", tiff_codec, RefusedBy::read, "Corrupt TIFF file %s: "},
    {"hdr_truncated_data.hdr", hdr_codec, RefusedBy::read, "Image %s ends before its pixel data does\n"},
    {"hdr_run_past_scanline.hdr", hdr_codec, RefusedBy::read, "a run goes past the end of its scanline"},
    {"hdr_literal_past_scanline.hdr", hdr_codec, RefusedBy::read, "literal bytes goes past the end"},
    {"hdr_zero_run.hdr", hdr_codec, RefusedBy::read, "a run of length 0"},
    {"hdr_scanline_width_differs.hdr", hdr_codec, RefusedBy::read, "scanline of another width"},
    {"hdr_60000_square.hdr", hdr_codec, RefusedBy::probe, "Unsupported image size 60000x60000 in %s"},
    {"hdr_16384_square_short.hdr", hdr_codec, RefusedBy::probe, "Image %s ends before its pixel data does\n"},
    {"hdr_header_unended.hdr", hdr_codec, RefusedBy::probe, "Bad HDR header in %s"},
    {"hdr_bad_resolution.hdr", hdr_codec, RefusedBy::probe, "Bad HDR header in %s"},
    {"hdr_xyze.hdr", hdr_codec, RefusedBy::probe, "32-bit_rle_xyze"},
    {"hdr_zero_width.hdr", hdr_codec, RefusedBy::probe, "Unsupported image size 0x1"},
};

// Plain text replacement, not printf formatting, so other percent signs in the text or path have
// no effect. Only the first "%s" is replaced: "Bad HDR header in %s" with /a/x.hdr gives "Bad HDR
// header in /a/x.hdr". A text without it, such as "32-bit_rle_xyze", comes back unchanged.
std::string with_path(const char* text, const std::string& path)
{
    std::string s = text;
    const size_t at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, path);
    return s;
}

}  // namespace

// Empty because the cases share no state; TEST_P needs the class to carry the parameter.
class MalformedCodecInput : public testing::TestWithParam<Case> {};

TEST_P(MalformedCodecInput, IsRefusedWithOneLine)
{
    const Case& c = GetParam();
    const Codec* codec = c.codec();
    ASSERT_NE(codec, nullptr) << "this build has no codec for " << c.file;
    const std::string path = kMalformedDir + c.file;
    // Checked first so that an absent or empty file is reported as such and not mistaken for a
    // codec's refusal.
    ASSERT_FALSE(testing_support::read_file(path).empty()) << c.file << " is missing";
    // This helper brings checks of its own: once the probe accepts, it also reads through the
    // plane path and expects the same outcome and the same message as from the row path.
    ReadResult r = read_picture(*codec, path);
    if (c.by == RefusedBy::probe) {
        EXPECT_EQ(r.probe, ProbeResult::refused) << r.status.message;
    } else {
        // Stops here on a mismatch, since without an accepted probe no read was tried and r.read
        // would be false for the wrong reason.
        ASSERT_EQ(r.probe, ProbeResult::ok) << r.status.message;
        EXPECT_FALSE(r.read);
    }
    EXPECT_TRUE(r.status.failed);
    EXPECT_EQ(line_count(r.status.message), 1) << r.status.message;
    // Together with the count above, this means exactly one complete line: "a\nb" has one newline
    // but fails here. The empty test comes first because back() on an empty string is undefined.
    EXPECT_TRUE(!r.status.message.empty() && r.status.message.back() == '\n') << r.status.message;
    // An empty text skips only the wording check; the checks above still apply.
    if (*c.says) {
        EXPECT_NE(r.status.message.find(with_path(c.says, path)), std::string::npos) << r.status.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedCodecInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // png_bad_crc.png becomes png_bad_crc_png. Only dots are replaced, so
                             // a file name with a hyphen would be rejected, and two names
                             // differing only in a dot and an underscore would clash.
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return name;
                         });
