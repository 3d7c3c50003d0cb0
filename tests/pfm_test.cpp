/*
 * Checks PFM reading and writing through files in a temporary directory, down to single bytes and
 * bits. The writing tests fix the exact header and data and then read them back. The reading tests
 * write file bytes by hand and pass them to read_pfm_header, read_pfm, read_plane or probe_image.
 * Two parameterized suites carry most cases: one lists spellings of a file that must give the same
 * picture, the other files that must be refused with an exact message. The file holds its bottom
 * row first while a plane holds its top row first, so several tests use pictures of two rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "image_test_util.h"
#include "imageio/pfm.h"
#include "imageio/plane.h"
#include "test_support.h"

using namespace omniremap;

using namespace testing_support;
using namespace image_test;

namespace {

// Six distinct floats per 2x1 picture: left pixel then right pixel.
const float kLeftRight[6] = {0.25f, -1.5f, 3.0e8f, 1.0f / 3.0f, 0.0f, 65504.5f};

}  // namespace

// The 41 bytes are 17 of header and 24 of data, six floats of four bytes. The header ends each
// line with a carriage return, and its negative scale goes with little-endian floats. write_pfm
// takes the height before the width, so 1, 2 here is written as "2 1".
TEST(Pfm, TwoByOneBytesAsWritten)
{
    TempDir dir;
    const std::string path = dir.file("a.pfm");
    ASSERT_TRUE(write_pfm(path.c_str(), kLeftRight, 1, 2));
    const std::string bytes = read_file(path);
    const std::string header = "PF\r2 1\r-1.000000\r";
    ASSERT_EQ(header.size(), 17u);
    ASSERT_EQ(bytes.size(), 17u + 24u);
    EXPECT_EQ(bytes.substr(0, 17), header);
    std::string data;
    for (float v : kLeftRight) data += float_bytes_le(v);
    EXPECT_EQ(bytes.substr(17), data);
}

// Compares bit patterns because == would take -0 for 0.
TEST(Pfm, WriteThenReadGivesTheSameBits)
{
    TempDir dir;
    const std::string path = dir.file("a.pfm");
    const int w = 3, h = 4;
    std::vector<float> plane(w * h * 3);
    // Each value gets its own exponent, from -20 at index 0 to 15 at index 35, so a swapped row,
    // pixel or channel cannot go unnoticed.
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = std::ldexp(float(i) + 0.1f, int(i) - 20);
    plane[5] = -0.0f;
    plane[7] = std::numeric_limits<float>::infinity();
    plane[8] = std::numeric_limits<float>::denorm_min();
    // The writer takes height then width, while both read functions take width then height; the 3
    // x 4 size would expose a mix-up.
    ASSERT_TRUE(write_pfm(path.c_str(), plane.data(), h, w));
    int rw = 0, rh = 0;
    ASSERT_EQ(read_pfm_header(path.c_str(), rw, rh), HeaderResult::ok);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    // The 7s stand out wherever the reader leaves a value unwritten.
    std::vector<float> back(plane.size(), 7.0f);
    ASSERT_TRUE(read_pfm(path.c_str(), back.data(), w, h));
    for (size_t i = 0; i < plane.size(); ++i) EXPECT_EQ(bits(back[i]), bits(plane[i])) << i;
}

// The writer accepts a height of 0, though the reader refuses such a size (the ZeroHeight case
// below). The array only supplies a non-null pointer.
TEST(Pfm, ZeroSizeWritesOnlyTheHeader)
{
    TempDir dir;
    const std::string path = dir.file("a.pfm");
    const float none[1] = {0.0f};
    ASSERT_TRUE(write_pfm(path.c_str(), none, 0, 5));
    EXPECT_EQ(read_file(path), "PF\r5 0\r-1.000000\r");
}

// Top row (1, 2, 3), bottom row (4, 5, 6): one pixel per row.
std::string one_column_data_le() { return float_bytes_le(4) + float_bytes_le(5) + float_bytes_le(6) +
                                          float_bytes_le(1) + float_bytes_le(2) + float_bytes_le(3); }

struct PfmReadCase {
    const char* name;
    std::string bytes;
};

// GoogleTest finds this by argument type and shows the case's name instead of its raw bytes; it
// has to stay in the namespace of the struct.
void PrintTo(const PfmReadCase& c, std::ostream* os) { *os << c.name; }

class PfmReadsTheSamePicture : public testing::TestWithParam<PfmReadCase> {};

TEST_P(PfmReadsTheSamePicture, TopRowLandsInPlaneRowZero)
{
    TempDir dir;
    const std::string path = dir.file("a.pfm");
    write_file(path, GetParam().bytes);
    int w = 0, h = 0;
    ASSERT_EQ(read_pfm_header(path.c_str(), w, h), HeaderResult::ok);
    ASSERT_EQ(w, 1);
    ASSERT_EQ(h, 2);
    float plane[6] = {};
    ASSERT_TRUE(read_pfm(path.c_str(), plane, 1, 2));
    const float want[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(plane[i], want[i]) << i;
}

// The same rows as one_column_data_le, bottom row first, with the bytes of each float reversed.
std::string be_data()
{
    return float_bytes_be(4) + float_bytes_be(5) + float_bytes_be(6) + float_bytes_be(1) +
           float_bytes_be(2) + float_bytes_be(3);
}

// These cases pin down how loose the header may be. Any white space separates items, comments may
// stand before each of them, and a magic token counts by its first two letters, so PFX passes.
// Only the sign of the scale matters: -4.5 means little-endian and leaves the values 1 to 6
// unmultiplied.
INSTANTIATE_TEST_SUITE_P(
    Headers, PfmReadsTheSamePicture,
    testing::Values(
        PfmReadCase{"CarriageReturns", "PF\r1 2\r-1.000000\r" + one_column_data_le()},
        PfmReadCase{"LineFeeds", "PF\n1 2\n-1\n" + one_column_data_le()},
        PfmReadCase{"CommentBetweenMagicAndSize",
                    "PF\n# made by hand, with several words\n1 2\n-1\n" + one_column_data_le()},
        PfmReadCase{"CommentsBeforeEachItem", "# first\nPF\n#w\n1\n# h here\n2\n-1.0\n" +
                                                  one_column_data_le()},
        PfmReadCase{"MagicTokenMerelyBeginsWithPF", "PFX 1 2 -1 " + one_column_data_le()},
        PfmReadCase{"AllOnOneLine", "PF 1 2 -4.5 " + one_column_data_le()},
        PfmReadCase{"PositiveScaleIsBigEndianBottomRowFirst", "PF\n1 2\n1.0\n" + be_data()}),
    [](const testing::TestParamInfo<PfmReadCase>& info) { return std::string(info.param.name); });

// The data is 1 + 4 + 4 + 3 = 12 bytes, just what a 1 x 1 picture needs, so the read succeeds with
// every float shifted by one byte. The first float takes the bytes 0A 00 00 80, a tiny negative
// number instead of 1.
TEST(Pfm, CarriageReturnLineFeedAfterScaleStartsDataOneByteLate)
{
    TempDir dir;
    const std::string path = dir.file("a.pfm");
    // The one byte after the scale is its separator; the line feed is data.
    write_file(path, "PF\r\n1 1\r\n-1\r\n" + float_bytes_le(1) + float_bytes_le(2) +
                         float_bytes_le(3).substr(0, 3));
    float plane[3] = {};
    ASSERT_TRUE(read_pfm(path.c_str(), plane, 1, 1));
    EXPECT_NE(plane[0], 1.0f);
    unsigned char raw[4];
    std::memcpy(raw, &plane[0], 4);
    EXPECT_EQ(raw[0], '\n');
}

struct PfmRefusal {
    const char* name;
    std::string bytes;
    HeaderResult header;    // what read_pfm_header says
    std::string message;    // what probe or read prints (a prefix), path written as %
};

void PrintTo(const PfmRefusal& c, std::ostream* os) { *os << c.name; }

class PfmRefuses : public testing::TestWithParam<PfmRefusal> {};

// Fills in the path, known only at run time, at the first %; a text without one comes back
// unchanged.
std::string with_path(std::string text, const std::string& path)
{
    const size_t at = text.find('%');
    if (at != std::string::npos) text.replace(at, 1, path);
    return text;
}

// Each file goes through both readers. A header result of missing must come without output, and
// refused with the message; ok means that the fault lies past the header, so only read_plane
// reports it.
TEST_P(PfmRefuses, WithOneClearLine)
{
    const PfmRefusal& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("a.pfm");
    write_file(path, c.bytes);
    const std::string message = with_path(c.message, path);

    int w = 0, h = 0;
    HeaderResult result = HeaderResult::ok;
    std::string said = printed_by([&] { result = read_pfm_header(path.c_str(), w, h); });
    EXPECT_EQ(result, c.header);
    if (c.header != HeaderResult::ok) {
        EXPECT_EQ(w, 0);
        EXPECT_EQ(said, c.header == HeaderResult::refused ? message : "");
    }

    // The plane reader refuses too, with one line, and leaves zeros.
    PanoramaInfo info = single_info(Format::pfm, 2, 1);
    // Six values for 2 x 1 pixels of three channels, filled with 9 so that the zeros checked below
    // must come from the failed read.
    Plane plane(6, 9.0f);
    bool ok = true;
    said = printed_by([&] { ok = read_plane(plane, path.c_str(), info); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, message);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    for (float v : plane) EXPECT_EQ(v, 0.0f);
}

const std::string kTwoPixels = float_bytes_le(1) + float_bytes_le(2) + float_bytes_le(3) +
                               float_bytes_le(4) + float_bytes_le(5) + float_bytes_le(6);

// Several cases sit right at a limit. ShortData has 23 of 24 bytes, LongToken 128 characters where
// 127 are allowed, and TooManyPixels has two permitted sides whose product, 4294836225, is too
// large. OtherDimensionsThanThePlane holds the right number of floats, so only comparing width and
// height can catch it.
INSTANTIATE_TEST_SUITE_P(
    Files, PfmRefuses,
    testing::Values(
        PfmRefusal{"OneChannelMagic", "Pf\n2 1\n-1\n" + kTwoPixels, HeaderResult::missing,
                   "Not a PFM file: %\n"},
        PfmRefusal{"Empty", "", HeaderResult::missing, "Not a PFM file: %\n"},
        PfmRefusal{"ShortData", "PF\n2 1\n-1\n" + kTwoPixels.substr(0, 23), HeaderResult::ok,
                   "Image % ends before its pixel data does\n"},
        PfmRefusal{"NoData", "PF\n2 1\n-1\n", HeaderResult::ok,
                   "Image % ends before its pixel data does\n"},
        PfmRefusal{"ScaleNotANumber", "PF\n2 1\nabc\n" + kTwoPixels, HeaderResult::refused,
                   "Bad PFM header in %: the scale is not a number\n"},
        PfmRefusal{"ScaleWithJunk", "PF\n2 1\n-1.0x\n" + kTwoPixels, HeaderResult::refused,
                   "Bad PFM header in %: the scale is not a number\n"},
        PfmRefusal{"ScaleNaN", "PF\n2 1\nnan\n" + kTwoPixels, HeaderResult::refused,
                   "Bad PFM header in %: the scale is not a number\n"},
        PfmRefusal{"ScaleZero", "PF\n2 1\n0\n" + kTwoPixels, HeaderResult::refused,
                   "Bad PFM header in %: the scale is 0, so the byte order is unknown\n"},
        PfmRefusal{"ScaleMissing", "PF\n2 1\n", HeaderResult::refused,
                   "Bad PFM header in %: the scale is missing\n"},
        PfmRefusal{"WidthNotANumber", "PF\nx 1\n-1\n" + kTwoPixels, HeaderResult::refused,
                   "Bad PFM header in %: the width is not a number\n"},
        PfmRefusal{"HeightMissing", "PF\n2", HeaderResult::refused,
                   "Bad PFM header in %: the height is missing\n"},
        PfmRefusal{"WidthOverflows", "PF\n99999999999999999999 1\n-1\n", HeaderResult::refused,
                   "Bad PFM header in %: the width is out of range\n"},
        PfmRefusal{"LongToken", "PF\n" + std::string(128, '1') + " 1\n-1\n",
                   HeaderResult::refused,
                   "Bad PFM header in %: an item is longer than 127 characters\n"},
        PfmRefusal{"NegativeWidth", "PF\n-2 1\n-1\n" + kTwoPixels, HeaderResult::refused,
                   "Unsupported image size -2x1 in % (each side 1 to 65535, at most 536870912 "
                   "pixels)\n"},
        PfmRefusal{"ZeroHeight", "PF\n2 0\n-1\n", HeaderResult::refused,
                   "Unsupported image size 2x0 in % (each side 1 to 65535, at most 536870912 "
                   "pixels)\n"},
        PfmRefusal{"TooManyPixels", "PF\n65535 65535\n-1\n", HeaderResult::refused,
                   "Unsupported image size 65535x65535 in % (each side 1 to 65535, at most "
                   "536870912 pixels)\n"},
        PfmRefusal{"OtherDimensionsThanThePlane", "PF\n1 2\n-1\n" + kTwoPixels, HeaderResult::ok,
                   "Image % is 1x2 with 3 channels, but 2x1 with 3 channels was expected\n"}),
    [](const testing::TestParamInfo<PfmRefusal>& info) { return std::string(info.param.name); });

// The 127-character limit on items does not apply to comments, and the word after the space must
// not be taken for the width.
TEST(Pfm, LongCommentIsSkippedWhole)
{
    TempDir dir;
    const std::string path = dir.file("a.pfm");
    write_file(path, "PF\n#" + std::string(500, 'c') + " words\n2 1\n-1\n" + kTwoPixels);
    int w = 0, h = 0;
    ASSERT_EQ(read_pfm_header(path.c_str(), w, h), HeaderResult::ok);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
}

// Unlike a file with the wrong magic, which read_pfm_header reports as missing in silence, a file
// that cannot be opened gets a printed line from the probe.
TEST(Pfm, UnopenableFileIsMissingAfterItsLine)
{
    TempDir dir;
    const std::string path = dir.file("none.pfm");
    ImageProbe probe;
    const std::string said = printed_by([&] { probe = probe_image(path.c_str(), Format::pfm); });
    EXPECT_EQ(probe.status, ProbeStatus::missing);
    EXPECT_EQ(said, "Error reading file " + path + "\n");
}

TEST(Pfm, ProbeGivesSizeAndThreeChannels)
{
    TempDir dir;
    const std::string path = dir.file("a.pfm");
    write_file(path, "PF\n2 1\n-1\n" + kTwoPixels);
    const ImageProbe probe = probe_image(path.c_str(), Format::pfm);
    EXPECT_EQ(probe.status, ProbeStatus::ok);
    EXPECT_EQ(probe.width, 2);
    EXPECT_EQ(probe.height, 1);
    EXPECT_EQ(probe.channels, 3);
}

// Checks the row flip through read_plane as well. With one pixel of three channels per row,
// plane[3] is the first value of the bottom row.
TEST(Pfm, LastRowLandsInPlaneRowZero)
{
    TempDir dir;
    const std::string path = dir.file("a.pfm");
    write_file(path, "PF\n1 2\n-1\n" + one_column_data_le());
    Plane plane(6);
    ASSERT_TRUE(read_plane(plane, path.c_str(), single_info(Format::pfm, 1, 2)));
    EXPECT_EQ(plane[0], 1.0f);
    EXPECT_EQ(plane[3], 4.0f);
}
