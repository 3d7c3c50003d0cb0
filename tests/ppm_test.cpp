/*
 * Checks PPM reading and writing on small files: the exact bytes written, the header layouts
 * accepted, and the single line printed for each kind of bad file. Most tests put bytes into a
 * temporary file, read the size with read_ppm_header and then the samples with read_ppm or
 * read_plane. The refusal table sends each file through the header reader, the probe and the plane
 * reader in turn, which must agree on what is wrong. Many cases end in the same six sample bytes,
 * so the header is what differs between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "image_test_util.h"
#include "imageio/plane.h"
#include "imageio/ppm.h"
#include "test_support.h"

using namespace omniremap;

using namespace testing_support;
using namespace image_test;

namespace {

// A 2x1 picture: red-ish left pixel, blue-ish right pixel.
const std::string kPixels = std::string("\xF0\x10\x20\x01\x02\xFE", 6);

// Puts the path in place of the first % and returns the text unchanged if there is none. The
// tables are built before any temporary directory exists, so their messages cannot hold the real
// path. The text is taken by value, so the table entry stays as it was.
std::string with_path(std::string text, const std::string& path)
{
    const size_t at = text.find('%');
    if (at != std::string::npos) text.replace(at, 1, path);
    return text;
}

}  // namespace

TEST(Ppm, TwoByOneBytesAsWritten)
{
    TempDir dir;
    const std::string path = dir.file("a.ppm");
    // write_ppm takes the height before the width, so 1, 2 is a picture two pixels wide. read_ppm
    // takes the width first.
    ASSERT_TRUE(write_ppm(path.c_str(), reinterpret_cast<const unsigned char*>(kPixels.data()), 1, 2));
    const std::string bytes = read_file(path);
    // The header is 3 + 4 + 4 = 11 bytes. Checking the size first also keeps substr from throwing
    // on a file that is too short.
    ASSERT_EQ(bytes.size(), 11u + 6u);
    EXPECT_EQ(bytes.substr(0, 11), "P6\n2 1\n255\n");
    EXPECT_EQ(bytes.substr(11), kPixels);
}

TEST(Ppm, WriteThenReadGivesTheSameBytes)
{
    TempDir dir;
    const std::string path = dir.file("a.ppm");
    std::string all;
    // Every byte value occurs, among them zero, line breaks and '#', so sample data treated as
    // text or as a comment would show.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    all += all.substr(0, 128);  // 384 bytes: 16 x 8 pixels
    // Height 8 and width 16, the reverse of the order in the read_ppm call below.
    ASSERT_TRUE(write_ppm(path.c_str(), reinterpret_cast<const unsigned char*>(all.data()), 8, 16));
    int w = 0, h = 0;
    ASSERT_EQ(read_ppm_header(path.c_str(), w, h), HeaderResult::ok);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    // Must already have its full 16 * 8 * 3 = 384 bytes, since read_ppm writes through the bare
    // pointer.
    std::string back(all.size(), '\0');
    ASSERT_TRUE(read_ppm(path.c_str(), reinterpret_cast<unsigned char*>(back.data()), 16, 8));
    EXPECT_EQ(back, all);
}

struct PpmHeaderCase {
    const char* name;
    std::string header;
};

void PrintTo(const PpmHeaderCase& c, std::ostream* os) { *os << c.name; }

class PpmReadsTheSamePicture : public testing::TestWithParam<PpmHeaderCase> {};

// However the header is laid out, the size must be 2x1 and the samples must start right after the
// one white-space byte that ends it. Starting a byte early or late would shift all six samples.
TEST_P(PpmReadsTheSamePicture, AsTheHeaderWithoutComments)
{
    TempDir dir;
    const std::string path = dir.file("a.ppm");
    write_file(path, GetParam().header + kPixels);
    int w = 0, h = 0;
    ASSERT_EQ(read_ppm_header(path.c_str(), w, h), HeaderResult::ok);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    std::string back(6, '\0');
    ASSERT_TRUE(read_ppm(path.c_str(), reinterpret_cast<unsigned char*>(back.data()), 2, 1));
    EXPECT_EQ(back, kPixels);
}

// Comments may stand before the P6, between items or after an item on its line, and any white
// space separates items. With a maximum of 254 the bytes come back unscaled; the largest sample,
// 0xFE, is 254 and so still within it.
INSTANTIATE_TEST_SUITE_P(
    Headers, PpmReadsTheSamePicture,
    testing::Values(
        PpmHeaderCase{"AsWritten", "P6\n2 1\n255\n"},
        PpmHeaderCase{"CommentLinesBeforeEachItem",
                      "# made by hand\nP6\n# size follows\n2 1\n# and the maximum\n255\n"},
        PpmHeaderCase{"CommentLongerThanAnyBuffer", "P6\n#" + std::string(400, 'x') + "\n2 1\n255\n"},
        PpmHeaderCase{"WholeHeaderOnOneLine", "P6 2 1 255\n"},
        PpmHeaderCase{"CommentAfterAnItem", "P6 # binary\n2 1 # two by one\n255\n"},
        PpmHeaderCase{"EachNumberOnItsOwnLine", "P6\n2\n1\n255\n"},
        PpmHeaderCase{"OtherWhiteSpace", "P6\t2\r\n1\r\n255 "},
        PpmHeaderCase{"SmallerMaximumKeepsTheBytes", "P6\n2 1\n254\n"}),
    [](const testing::TestParamInfo<PpmHeaderCase>& info) { return std::string(info.param.name); });

TEST(Ppm, FirstRowLandsInPlaneRowZeroScaled)
{
    TempDir dir;
    const std::string path = dir.file("a.ppm");
    write_file(path, "P6\n1 2\n255\n" + std::string("\xFF\x00\x80\x01\x02\x03", 6));
    // No scaled byte can be 5, so a sample that is not filled in shows.
    Plane plane(6, 5.0f);
    ASSERT_TRUE(read_plane(plane, path.c_str(), single_info(Format::ppm, 1, 2)));
    EXPECT_EQ(plane[0], 1.0f);
    EXPECT_EQ(plane[1], 0.0f);
    EXPECT_EQ(plane[2], byte_to_float(128));
    // With a width of one pixel, sample 3 starts the second row: PPM stores the top row first, and
    // the plane keeps that order.
    EXPECT_EQ(plane[3], byte_to_float(1));
    EXPECT_EQ(plane[5], byte_to_float(3));
}

struct PpmRefusal {
    const char* name;
    std::string bytes;
    HeaderResult header;  // what read_ppm_header gives
    std::string message;  // what read_plane prints; % stands for the path
};

void PrintTo(const PpmRefusal& c, std::ostream* os) { *os << c.name; }

class PpmRefuses : public testing::TestWithParam<PpmRefusal> {};

// The header reader and the probe look no further than the header, so a file with short data still
// passes them and fails in read_plane alone. A file that is not a PPM at all counts as missing
// there and prints nothing, whereas read_plane prints a line for it.
TEST_P(PpmRefuses, WithOneClearLine)
{
    const PpmRefusal& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("a.ppm");
    write_file(path, c.bytes);
    const std::string message = with_path(c.message, path);

    int w = 0, h = 0;
    HeaderResult result = HeaderResult::ok;
    std::string said = printed_by([&] { result = read_ppm_header(path.c_str(), w, h); });
    EXPECT_EQ(result, c.header);
    if (c.header != HeaderResult::ok) {
        // A failed header read must not pass on a width, even one it had already parsed.
        EXPECT_EQ(w, 0);
        // A refused header prints the same line here as read_plane prints later.
        EXPECT_EQ(said, c.header == HeaderResult::refused ? message : "");
    }
    ImageProbe probe;
    said = printed_by([&] { probe = probe_image(path.c_str(), Format::ppm); });
    EXPECT_EQ(probe.status, c.header == HeaderResult::ok        ? ProbeStatus::ok
                            : c.header == HeaderResult::missing ? ProbeStatus::missing
                                                                : ProbeStatus::refused);

    // Six samples fit the 2x1 picture asked for; the nines make it visible that each kind of
    // failure clears the plane.
    Plane plane(6, 9.0f);
    bool ok = true;
    said = printed_by([&] { ok = read_plane(plane, path.c_str(), single_info(Format::ppm, 2, 1)); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, message);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    for (float v : plane) EXPECT_EQ(v, 0.0f);
}

// 4294967298 is 2 to the 32nd plus 2 and would wrap to a plausible width of 2 in 32 bits. 9505 *
// 56483 is 536870915, three pixels over the limit although both sides are allowed. The two-byte
// case carries all twelve bytes it needs, so its maximum alone is the reason to refuse. The 1x2
// file has as many bytes as the 2x1 picture expected, so the sides themselves must be compared.
INSTANTIATE_TEST_SUITE_P(
    Files, PpmRefuses,
    testing::Values(
        PpmRefusal{"TextVariant", "P3\n2 1\n255\n1 2 3 4 5 6\n", HeaderResult::missing,
                   "Not a PPM file: %\n"},
        PpmRefusal{"Empty", "", HeaderResult::missing, "Not a PPM file: %\n"},
        PpmRefusal{"ShortData", "P6\n2 1\n255\n" + kPixels.substr(0, 5), HeaderResult::ok,
                   "Image % ends before its pixel data does\n"},
        PpmRefusal{"NoData", "P6\n2 1\n255\n", HeaderResult::ok,
                   "Image % ends before its pixel data does\n"},
        PpmRefusal{"SixteenBitSamples", "P6\n2 1\n65535\n" + kPixels + kPixels,
                   HeaderResult::refused,
                   "Unsupported PPM file %: maximum value 65535 means two bytes per sample, only "
                   "8-bit samples are read\n"},
        PpmRefusal{"MaximumZero", "P6\n2 1\n0\n" + kPixels, HeaderResult::refused,
                   "Bad PPM header in %: the maximum value is 0\n"},
        PpmRefusal{"MaximumMissing", "P6\n2 1\n", HeaderResult::refused,
                   "Bad PPM header in %: the maximum value is missing\n"},
        PpmRefusal{"NothingAfterMaximum", "P6\n2 1\n255", HeaderResult::refused,
                   "Bad PPM header in %: the maximum value is not followed by one white-space "
                   "byte\n"},
        PpmRefusal{"WidthNotANumber", "P6\nwide 1\n255\n" + kPixels, HeaderResult::refused,
                   "Bad PPM header in %: the width is not a number\n"},
        PpmRefusal{"NegativeHeight", "P6\n2 -1\n255\n" + kPixels, HeaderResult::refused,
                   "Bad PPM header in %: the height is not a number\n"},
        PpmRefusal{"WidthOverflows", "P6\n4294967298 1\n255\n" + kPixels, HeaderResult::refused,
                   "Bad PPM header in %: the width is out of range\n"},
        PpmRefusal{"LongItem", "P6\n" + std::string(200, '2') + " 1\n255\n" + kPixels,
                   HeaderResult::refused,
                   "Bad PPM header in %: an item is longer than 127 characters\n"},
        PpmRefusal{"ZeroWidth", "P6\n0 1\n255\n", HeaderResult::refused,
                   "Unsupported image size 0x1 in % (each side 1 to 65535, at most 536870912 "
                   "pixels)\n"},
        PpmRefusal{"SideTooLong", "P6\n65536 1\n255\n", HeaderResult::refused,
                   "Unsupported image size 65536x1 in % (each side 1 to 65535, at most 536870912 "
                   "pixels)\n"},
        PpmRefusal{"ThreePixelsOverTheLimit", "P6\n9505 56483\n255\n", HeaderResult::refused,
                   "Unsupported image size 9505x56483 in % (each side 1 to 65535, at most 536870912 "
                   "pixels)\n"},
        PpmRefusal{"OtherDimensionsThanThePlane", "P6\n1 2\n255\n" + kPixels, HeaderResult::ok,
                   "Image % is 1x2 with 3 channels, but 2x1 with 3 channels was expected\n"}),
    [](const testing::TestParamInfo<PpmRefusal>& info) { return std::string(info.param.name); });

// Probing a file that cannot be opened is quiet, so a caller can test whether a picture exists.
// Reading it prints a line, and a different one from that for a file which opens but is not a PPM.
TEST(Ppm, UnopenableFileIsMissingSilently)
{
    TempDir dir;
    const std::string path = dir.file("none.ppm");
    ImageProbe probe;
    const std::string said = printed_by([&] { probe = probe_image(path.c_str(), Format::ppm); });
    EXPECT_EQ(probe.status, ProbeStatus::missing);
    EXPECT_EQ(said, "");
    Plane plane(6, 1.0f);
    bool ok = true;
    const std::string read_said =
        printed_by([&] { ok = read_plane(plane, path.c_str(), single_info(Format::ppm, 2, 1)); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(read_said, "Error reading file " + path + "\n");
}
