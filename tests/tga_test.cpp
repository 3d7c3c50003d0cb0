/*
 * Checks reading and writing of TGA pictures at two levels: the raw bytes a file stores, and the
 * float planes the rest of the program works with. The helpers build files byte by byte from a
 * header, pixels and packets, so what the reader is given never depends on the writer. Raw images
 * keep the bottom row first and the bytes blue, green, red, while planes run from the top row down
 * in R G B, and much of the arithmetic here follows from that difference. Two parameterized suites
 * carry most reading cases: one expects the same small picture from differently stored files, the
 * other expects a failure with a single exact message. Each test works in its own TempDir, and
 * messages are captured with printed_by so they can be compared whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "image_test_util.h"
#include "imageio/plane.h"
#include "imageio/tga_read.h"
#include "imageio/tga_write.h"
#include "test_support.h"

using namespace omniremap;

using namespace testing_support;
using namespace image_test;

namespace {

// The 18-byte header of a TGA file.
struct TgaHeader {
    // The defaults describe a plain file for stored_rows(): uncompressed true colour, 24 bits, 3 x
    // 2, bottom row first, no id field and no colour map. A case changes only the fields it is
    // about, so altering a default here changes many cases at once.
    int type = 2;
    int depth = 24;
    int descriptor = 0;
    int width = 3;
    int height = 2;
    int id_length = 0;
    int map_type = 0;
    int map_first = 0;
    int map_length = 0;
    int map_bits = 0;
};

// Fields of two bytes are split low byte first, so a map_length of 256 becomes 0, 1. The four
// zeros after map_bits are the picture's x and y origin. Values must lie within 0 to 65535,
// because anything above loses its upper bits in the cast to char.
std::string header_bytes(const TgaHeader& h)
{
    const int v[18] = {h.id_length, h.map_type, h.type, h.map_first & 0xFF, h.map_first >> 8,
                       h.map_length & 0xFF, h.map_length >> 8, h.map_bits, 0, 0, 0, 0,
                       h.width & 0xFF, h.width >> 8, h.height & 0xFF, h.height >> 8, h.depth,
                       h.descriptor};
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

// Takes ints so that values above 127 can be written plainly; a list of char would reject them as
// narrowing where char is signed. Only the low eight bits of each value are kept.
std::string bytes_of(std::initializer_list<int> values)
{
    std::string s;
    for (int b : values) s.push_back(static_cast<char>(b));
    return s;
}

// One blue-green-red pixel whose bytes say which pixel it is: stored row r,
// column c.
std::string bgr(int r, int c) { return bytes_of({10 * r + c, 100 + 10 * r + c, 200 + c}); }

// Stored rows of a 3 x 2 picture, in the order they are stored.
std::string stored_rows()
{
    // Two rows of nine bytes. Which of them is the top of the picture depends on the header's
    // descriptor, not on this order.
    return bgr(0, 0) + bgr(0, 1) + bgr(0, 2) + bgr(1, 0) + bgr(1, 1) + bgr(1, 2);
}

// Compares planes at byte precision, since a value that has been through a file comes back rounded
// to a step of 1/255. For example 0.25 is stored as 63 and reads back as about 0.247, which is 63
// again here.
std::string plane_bytes(const Plane& plane)
{
    std::string s;
    for (float v : plane) s.push_back(static_cast<char>(to_byte(v)));
    return s;
}

// The plane of stored_rows(), top row first, R G B, when stored row
// `top_row` is the top of the picture.
std::string expected_plane(int top_row)
{
    std::string s;
    // With top_row 1 the rows come out as 1, 0, and with top_row 0 as 0, 1.
    for (int r : {top_row, 1 - top_row})
        for (int c = 0; c < 3; ++c) {
            const std::string p = bgr(r, c);
            // Turns blue, green, red into R G B: the pixel at row 1, column 2 is 12, 112, 202 in
            // the file and 202, 112, 12 in the plane.
            s += std::string{p[2], p[1], p[0]};
        }
    return s;
}

// The cases are built before their temporary directory exists, so they hold % where the path
// belongs. Only the first % is replaced, which means a message can name the path once; text
// without one is returned unchanged.
std::string with_path(std::string text, const std::string& path)
{
    const size_t at = text.find('%');
    if (at != std::string::npos) text.replace(at, 1, path);
    return text;
}

}  // namespace

TEST(TgaWrite, TwoByOneHeaderBytes)
{
    TempDir dir;
    const std::string path = dir.file("a.tga");
    TgaImage image;
    image.width = 2;
    image.height = 1;
    image.components = 3;
    image.pixels = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(write_tga(path.c_str(), image));
    const std::string bytes = read_file(path);
    // 18 bytes of header and 6 of pixels: nothing follows the pixels, so no footer is written.
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 18), bytes_of({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0}));
    // A TgaImage already holds its pixels in file order, so write_tga neither swaps colours nor
    // turns rows over. That conversion belongs to write_plane.
    EXPECT_EQ(bytes.substr(18), bytes_of({1, 2, 3, 4, 5, 6}));
}

TEST(TgaWrite, WidthAbove255IsLowByteFirst)
{
    TempDir dir;
    const std::string path = dir.file("a.tga");
    Plane plane(300 * 1 * 3, 0.0f);
    const PanoramaInfo info = single_info(Format::tga, 300, 1);
    ASSERT_TRUE(write_plane(plane, info, info, path.c_str()));
    const std::string bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 18u + 900u);
    // 300 is 0x012C, so byte 12 holds 0x2C and byte 13 holds 0x01. A width below 256 would leave
    // the second byte zero and could not show a swapped order.
    EXPECT_EQ(static_cast<unsigned char>(bytes[12]), 0x2C);
    EXPECT_EQ(static_cast<unsigned char>(bytes[13]), 0x01);
}

TEST(TgaWrite, PlaneIsStoredBottomRowFirstInBlueGreenRedOrder)
{
    TempDir dir;
    const std::string path = dir.file("a.tga");
    // 1 x 2: top pixel pure red, bottom pixel pure blue.
    Plane plane = {1, 0, 0, 0, 0, 1};
    const PanoramaInfo info = single_info(Format::tga, 1, 2);
    ASSERT_TRUE(write_plane(plane, info, info, path.c_str()));
    const std::string bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes[17], 0);  // descriptor: bottom-left origin
    // The blue bottom pixel comes first as 255, 0, 0, then the red top pixel as 0, 0, 255. Rows
    // left unturned would give 0, 0, 255, 255, 0, 0 instead, so the two colours show both
    // conversions.
    EXPECT_EQ(bytes.substr(18), bytes_of({255, 0, 0, 0, 0, 255}));
}

TEST(TgaWrite, FourChannelsGiveDepth32WithAlphaAndDescriptor0)
{
    TempDir dir;
    const std::string path = dir.file("a.tga");
    Plane plane = {1, 0.5f, 0, 0.25f, 0, 0, 1, 1};  // 2 x 1
    const PanoramaInfo info = single_info(Format::tga, 2, 1, 4);
    ASSERT_TRUE(write_plane(plane, info, info, path.c_str()));
    const std::string bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 26u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[16]), 32);
    EXPECT_EQ(bytes[17], 0);
    // The first pixel, R 1, G 0.5, B 0, A 0.25, is stored as 0, 127, 255, 63. Alpha stays last
    // while the colours are reversed, and fractions are cut off: 0.5 x 255 is 127.5 and becomes
    // 127.
    EXPECT_EQ(bytes.substr(18), bytes_of({0, 127, 255, 63, 255, 0, 0, 255}));
    // Read back: the same plane, alpha kept.
    const ImageProbe probe = probe_image(path.c_str(), Format::tga);
    ASSERT_EQ(probe.status, ProbeStatus::ok);
    EXPECT_EQ(probe.channels, 4);
    Plane back(8);
    ASSERT_TRUE(read_plane(back, path.c_str(), info));
    EXPECT_EQ(plane_bytes(back), plane_bytes(plane));
}

TEST(TgaWrite, SidesAbove65535AreRefusedBeforeWriting)
{
    TempDir dir;
    const std::string path = dir.file("a.tga");
    TgaImage image;
    // The smallest side that no longer fits the header's two bytes; its low 16 bits are all zero.
    image.width = 65536;
    image.height = 1;
    image.components = 3;
    image.pixels.assign(65536 * 3, 0);
    // Starts true so that the check below can pass only if write_tga really returned false.
    bool ok = true;
    const std::string said = printed_by([&] { ok = write_tga(path.c_str(), image); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, "Cannot write image " + path +
                        " as TGA: 65536x1 does not fit, each side holds at most 65535 pixels\n");
    // An empty directory shows that the size is checked before the file is created, so a refusal
    // leaves no partial file behind.
    EXPECT_TRUE(list_dir(dir.path).empty());

    // The same through the plane writer, for a tall picture.
    Plane plane(65536 * 3, 0.5f);
    const PanoramaInfo info = single_info(Format::tga, 1, 65536);
    const std::string plane_said =
        printed_by([&] { ok = write_plane(plane, info, info, path.c_str()); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(plane_said, "Cannot write image " + path +
                              " as TGA: 1x65536 does not fit, each side holds at most 65535 pixels\n");
    EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(TgaWrite, WriteThenReadGivesTheSamePixels)
{
    TempDir dir;
    const std::string path = dir.file("a.tga");
    TgaImage image;
    image.width = 5;
    image.height = 3;
    image.components = 4;
    // 5 x 3 x 4 gives 60 bytes, running from 1 to 237 in steps of 4. None repeats, so any byte out
    // of place shows up in the comparison.
    for (int i = 0; i < 60; ++i) image.pixels.push_back(static_cast<unsigned char>(i * 4 + 1));
    ASSERT_TRUE(write_tga(path.c_str(), image));
    std::unique_ptr<TgaImage> back = read_tga(path.c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->components, 4);
    EXPECT_EQ(back->pixels, image.pixels);
    // Releases the image and empties the caller's pointer, which the next line checks.
    free_tga(back);
    EXPECT_FALSE(back);
}

struct TgaPictureCase {
    const char* name;
    std::string file;
    int top_row;  // which stored row of stored_rows() is the top of the picture
};

// googletest finds this through the type's own namespace and uses it to print a parameter. Without
// it a failure would show the raw bytes of the struct.
void PrintTo(const TgaPictureCase& c, std::ostream* os) { *os << c.name; }

class TgaReadsThePicture : public testing::TestWithParam<TgaPictureCase> {};

// Each file goes through the two steps a caller takes: probe_image reports the size and channels,
// then read_plane fills a plane already sized for them, here 3 x 2 x 3 = 18 floats.
TEST_P(TgaReadsThePicture, TopRowLandsInPlaneRowZero)
{
    TempDir dir;
    const std::string path = dir.file("a.tga");
    write_file(path, GetParam().file);
    const ImageProbe probe = probe_image(path.c_str(), Format::tga);
    ASSERT_EQ(probe.status, ProbeStatus::ok);
    EXPECT_EQ(probe.width, 3);
    EXPECT_EQ(probe.height, 2);
    EXPECT_EQ(probe.channels, 3);
    Plane plane(18);
    ASSERT_TRUE(read_plane(plane, path.c_str(), single_info(Format::tga, 3, 2)));
    EXPECT_EQ(plane_bytes(plane), expected_plane(GetParam().top_row));
}

TgaHeader with_descriptor(int descriptor)
{
    TgaHeader h;
    h.descriptor = descriptor;
    return h;
}

TgaHeader with_id(int length)
{
    TgaHeader h;
    h.id_length = length;
    return h;
}

// Type 10 is true colour stored in run-length packets. Each packet starts with a byte whose high
// bit marks a run and whose low seven bits hold the pixel count less one.
TgaHeader run_length()
{
    TgaHeader h;
    h.type = 10;
    return h;
}

// The TGA 2.0 footer: extension and developer offsets, signature.
std::string footer(uint32_t extension_offset)
{
    // 26 bytes in all: the extension offset low byte first, four zero bytes for the developer
    // offset, 17 characters of signature and a closing zero.
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(extension_offset >> (8 * i)));
    s += std::string(4, '\0') + "TRUEVISION-XFILE." + std::string(1, '\0');
    return s;
}

// Raw packets of one stored row each.
std::string raw_packets()
{
    // 0x02 has its high bit clear, so it is a raw packet, and 2 + 1 = 3 pixels follow, one full
    // row.
    return bytes_of({0x02}) + bgr(0, 0) + bgr(0, 1) + bgr(0, 2) + bytes_of({0x02}) + bgr(1, 0) +
           bgr(1, 1) + bgr(1, 2);
}

// Only descriptor bit 0x20 moves the top row here; the attribute bits 0x08 and 0xC0 must change
// nothing. In the version 2 case a 495-byte extension area starts at offset 18 + 18 = 36, right
// after the pixels, and must not be taken for picture data. The lambda's names become part of the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, TgaReadsThePicture,
    testing::Values(
        TgaPictureCase{"BottomLeftOrigin", header_bytes(TgaHeader{}) + stored_rows(), 1},
        TgaPictureCase{"TopLeftOrigin", header_bytes(with_descriptor(0x20)) + stored_rows(), 0},
        TgaPictureCase{"AttributeBitsIgnored", header_bytes(with_descriptor(0x08 | 0xC0)) + stored_rows(), 1},
        TgaPictureCase{"IdFieldSkipped", header_bytes(with_id(5)) + "hello" + stored_rows(), 1},
        TgaPictureCase{"Version2FooterAndExtension",
                       header_bytes(TgaHeader{}) + stored_rows() + std::string(495, '\x07') +
                           footer(18 + 18),
                       1},
        TgaPictureCase{"RunLengthRawPackets", header_bytes(run_length()) + raw_packets(), 1}),
    [](const testing::TestParamInfo<TgaPictureCase>& info) { return std::string(info.param.name); });

TEST(TgaRead, TopLeftOriginGivesTheSamePixelsAsBottomLeft)
{
    TempDir dir;
    const std::string a = dir.file("a.tga");
    const std::string b = dir.file("b.tga");
    const std::string rows = stored_rows();
    write_file(a, header_bytes(TgaHeader{}) + rows);
    // The same picture, top row stored first.
    write_file(b, header_bytes(with_descriptor(0x20)) + rows.substr(9) + rows.substr(0, 9));
    std::unique_ptr<TgaImage> ia = read_tga(a.c_str());
    std::unique_ptr<TgaImage> ib = read_tga(b.c_str());
    ASSERT_TRUE(ia && ib);
    // The two files differ in row order and descriptor, but read_tga brings both to bottom row
    // first, so callers need not look at the descriptor again.
    EXPECT_EQ(ia->pixels, ib->pixels);
    EXPECT_EQ(std::string(ia->pixels.begin(), ia->pixels.end()), rows);
}

TEST(TgaRead, DescriptorBit4MirrorsEveryRow)
{
    TempDir dir;
    const std::string path = dir.file("a.tga");
    write_file(path, header_bytes(with_descriptor(0x10)) + stored_rows());
    std::unique_ptr<TgaImage> image = read_tga(path.c_str());
    ASSERT_TRUE(image);
    const std::string got(image->pixels.begin(), image->pixels.end());
    // Whole pixels change places within a row. The bytes inside each pixel keep their order, and
    // so do the two rows.
    EXPECT_EQ(got, bgr(0, 2) + bgr(0, 1) + bgr(0, 0) + bgr(1, 2) + bgr(1, 1) + bgr(1, 0));
}

TEST(TgaRead, RunPacketAcrossARowEnd)
{
    // 4 x 2: a raw packet of 2 pixels, then a run of 5 starting 2 pixels
    // before the end of the first stored row, then a raw pixel.
    TempDir dir;
    const std::string path = dir.file("a.tga");
    TgaHeader h = run_length();
    h.width = 4;
    const std::string a = bgr(0, 0), b = bgr(0, 1), c = bgr(5, 5), d = bgr(7, 7);
    // 0x01 announces 1 + 1 = 2 raw pixels, 0x84 a run of 4 + 1 = 5 and 0x00 a single raw one: 2 +
    // 5 + 1 = 8, exactly 4 x 2. The run fills columns 2 and 3 of the first row and 0 to 2 of the
    // second, so a decoder that starts each row afresh would fail.
    write_file(path, header_bytes(h) + bytes_of({0x01}) + a + b + bytes_of({0x84}) + c +
                         bytes_of({0x00}) + d + std::string(8, '\0'));
    std::unique_ptr<TgaImage> image = read_tga(path.c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(std::string(image->pixels.begin(), image->pixels.end()), a + b + c + c + c + c + c + d);
}

TEST(TgaRead, OneComponentPicturesWidenToThreeChannels)
{
    TempDir dir;
    // Grey: 3 x 2 levels.
    const std::string grey = dir.file("grey.tga");
    TgaHeader g;
    g.type = 3;
    g.depth = 8;
    // Header and levels make only 24 bytes. The eight zeros bring the file to 32, past the 26-byte
    // minimum that the ShorterThan26Bytes case is about.
    write_file(grey, header_bytes(g) + bytes_of({1, 2, 3, 4, 5, 6}) + std::string(8, '\0'));
    ImageProbe probe = probe_image(grey.c_str(), Format::tga);
    ASSERT_EQ(probe.status, ProbeStatus::ok);
    EXPECT_EQ(probe.channels, 3);
    Plane plane(18);
    ASSERT_TRUE(read_plane(plane, grey.c_str(), single_info(Format::tga, 3, 2)));
    // Levels 1, 2, 3 are the bottom row, so the plane starts with 4, 5, 6, each repeated for red,
    // green and blue.
    EXPECT_EQ(plane_bytes(plane), bytes_of({4, 4, 4, 5, 5, 5, 6, 6, 6, 1, 1, 1, 2, 2, 2, 3, 3, 3}));

    // Colour index, run-length encoded, through a 256-entry map whose entry
    // i is blue i, green 255 - i, red i / 2.
    const std::string indexed = dir.file("index.tga");
    TgaHeader x;
    x.type = 9;
    x.depth = 8;
    x.map_type = 1;
    x.map_length = 256;
    x.map_bits = 24;
    std::string map;
    for (int i = 0; i < 256; ++i) map += bytes_of({i, 255 - i, i / 2});
    // 0x85 is a run of 5 + 1 = 6 pixels, so a single index, 200, fills the whole picture.
    write_file(indexed, header_bytes(x) + map + bytes_of({0x85, 200}));
    probe = probe_image(indexed.c_str(), Format::tga);
    ASSERT_EQ(probe.status, ProbeStatus::ok);
    EXPECT_EQ(probe.channels, 3);
    ASSERT_TRUE(read_plane(plane, indexed.c_str(), single_info(Format::tga, 3, 2)));
    for (int p = 0; p < 6; ++p) {
        // Entry 200 holds blue 200, green 255 - 200 = 55 and red 200 / 2 = 100, and the plane puts
        // red first.
        EXPECT_EQ(to_byte(plane[p * 3 + 0]), 100);
        EXPECT_EQ(to_byte(plane[p * 3 + 1]), 55);
        EXPECT_EQ(to_byte(plane[p * 3 + 2]), 200);
    }
}

TEST(TgaRead, ColourMapFirstIndexOffsetsTheEntries)
{
    TempDir dir;
    const std::string path = dir.file("a.tga");
    TgaHeader x;
    x.type = 1;
    x.depth = 8;
    x.width = 3;
    x.height = 1;
    x.map_type = 1;
    x.map_first = 10;
    x.map_length = 2;
    x.map_bits = 24;
    // The map stores two entries, numbered from 10: index 10 is the entry 1, 2, 3 and index 11 is
    // 4, 5, 6. Without subtracting map_first both indices would fall outside the map. With a
    // single row, the order of rows plays no part.
    write_file(path, header_bytes(x) + bytes_of({1, 2, 3, 4, 5, 6}) + bytes_of({10, 11, 10}) +
                         std::string(8, '\0'));
    Plane plane(9);
    ASSERT_TRUE(read_plane(plane, path.c_str(), single_info(Format::tga, 3, 1)));
    EXPECT_EQ(plane_bytes(plane), bytes_of({3, 2, 1, 6, 5, 4, 3, 2, 1}));
}

struct TgaRefusal {
    const char* name;
    std::string file;
    // The status probe_image must return: refused when the header or colour map already rules the
    // file out, ok when the fault shows only on reading the pixels or fitting the plane, missing
    // when the file is not taken for a TGA at all.
    ProbeStatus probe;
    std::string message;  // what read_plane prints for a 3 x 2 plane; % is the path
    bool plane_only = false;  // a good TGA file that only the 3 x 2 plane refuses
};

void PrintTo(const TgaRefusal& c, std::ostream* os) { *os << c.name; }

class TgaRefuses : public testing::TestWithParam<TgaRefusal> {};

TEST_P(TgaRefuses, WithOneClearLine)
{
    const TgaRefusal& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("a.tga");
    write_file(path, c.file);
    const std::string message = with_path(c.message, path);
    ImageProbe probe;
    std::string said = printed_by([&] { probe = probe_image(path.c_str(), Format::tga); });
    EXPECT_EQ(probe.status, c.probe);
    // A refused file is reported by the probe with the same line read_plane prints later. For ok
    // and missing the probe stays silent and leaves the message to read_plane.
    if (c.probe == ProbeStatus::refused) {
        EXPECT_EQ(said, message);
    } else {
        EXPECT_EQ(said, "");
    }
    // read_tga knows nothing of the expected plane and does not look indices up in the map, so the
    // plane_only files load here and the others give a null pointer.
    EXPECT_EQ(static_cast<bool>(read_tga(path.c_str())), c.plane_only);

    // Filled with 3 so that the zeros checked at the end can only come from read_plane, which
    // clears the whole plane when it fails, even after some pixels were read.
    Plane plane(18, 3.0f);
    bool ok = true;
    said = printed_by([&] { ok = read_plane(plane, path.c_str(), single_info(Format::tga, 3, 2)); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, message);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    for (float v : plane) EXPECT_EQ(v, 0.0f);
}

// Keeps the default 3 x 2 size, so that the type, depth and colour map alone decide the outcome.
TgaHeader header_with(int type, int depth, int map_type = 0, int map_length = 0, int map_bits = 0)
{
    TgaHeader h;
    h.type = type;
    h.depth = depth;
    h.map_type = map_type;
    h.map_length = map_length;
    h.map_bits = map_bits;
    return h;
}

TgaHeader sized(int width, int height)
{
    TgaHeader h;
    h.width = width;
    h.height = height;
    return h;
}

// Makes a header-only file 58 bytes long, so it is refused for what its header says and not for
// being too short.
const std::string kPad(40, '\0');

// Some counts behind the cases: 65535 x 65535 is 4294836225 pixels, far above 536870912, though
// each side is allowed. The cut picture has 15 of its 18 bytes. Packet 0x05 promises six raw
// pixels and four follow, while 0x86 repeats a pixel seven times in a picture of six. A map of two
// entries has indices 0 and 1, so 2 is outside it. The 2 x 3 file has as many pixels as the plane
// and differs only in shape.
INSTANTIATE_TEST_SUITE_P(
    Files, TgaRefuses,
    testing::Values(
        TgaRefusal{"ShorterThan26Bytes", header_bytes(sized(1, 1)) + bytes_of({1, 2, 3}),
                   ProbeStatus::missing, "Not a TGA file: %\n"},
        TgaRefusal{"SixteenBitTrueColour", header_bytes(header_with(2, 16)) + kPad,
                   ProbeStatus::refused,
                   "Unsupported TGA image %: type 2, 16 bits per pixel, colour-map type 0\n"},
        TgaRefusal{"TrueColourWithColourMap", header_bytes(header_with(2, 24, 1, 2, 24)) + kPad,
                   ProbeStatus::refused,
                   "Unsupported TGA image %: type 2, 24 bits per pixel, colour-map type 1\n"},
        TgaRefusal{"SixteenBitColourMap", header_bytes(header_with(1, 8, 1, 256, 16)) + kPad,
                   ProbeStatus::refused,
                   "Unsupported TGA image %: colour map of 256 entries of 16 bits (only 24-bit "
                   "entries are read)\n"},
        TgaRefusal{"EmptyColourMap", header_bytes(header_with(1, 8, 1, 0, 24)) + kPad,
                   ProbeStatus::refused,
                   "Unsupported TGA image %: colour map of 0 entries of 24 bits (only 24-bit "
                   "entries are read)\n"},
        TgaRefusal{"ColourMapCutShort", header_bytes(header_with(1, 8, 1, 256, 24)) + kPad,
                   ProbeStatus::refused, "Image % ends before its pixel data does\n"},
        TgaRefusal{"UnknownType", header_bytes(header_with(32, 24)) + kPad, ProbeStatus::refused,
                   "Unsupported TGA image %: type 32, 24 bits per pixel, colour-map type 0\n"},
        TgaRefusal{"ZeroWidth", header_bytes(sized(0, 2)) + kPad, ProbeStatus::refused,
                   "Unsupported image size 0x2 in % (each side 1 to 65535, at most 536870912 "
                   "pixels)\n"},
        TgaRefusal{"TooManyPixels", header_bytes(sized(65535, 65535)) + kPad, ProbeStatus::refused,
                   "Unsupported image size 65535x65535 in % (each side 1 to 65535, at most "
                   "536870912 pixels)\n"},
        TgaRefusal{"PixelDataCutShort", header_bytes(TgaHeader{}) + stored_rows().substr(0, 15),
                   ProbeStatus::ok, "Image % ends before its pixel data does\n"},
        TgaRefusal{"RunLengthEndsInsidePacket",
                   header_bytes(run_length()) + bytes_of({0x05}) + bgr(0, 0) + bgr(0, 1) + bgr(0, 2) +
                       bgr(1, 0),
                   ProbeStatus::ok, "Image % ends before its pixel data does\n"},
        TgaRefusal{"RunPacketPastThePicture",
                   header_bytes(run_length()) + bytes_of({0x86}) + bgr(0, 0) + kPad, ProbeStatus::ok,
                   "Run-length data of % runs past the end of the picture\n"},
        TgaRefusal{"ColourIndexOutsideTheMap",
                   header_bytes(header_with(1, 8, 1, 2, 24)) + bytes_of({1, 2, 3, 4, 5, 6}) +
                       bytes_of({0, 1, 2, 1, 0, 1}) + std::string(8, '\0'),
                   ProbeStatus::ok, "Colour index 2 of % is outside its colour map\n", true},
        TgaRefusal{"OtherDimensionsThanThePlane", header_bytes(sized(2, 3)) + stored_rows() + kPad,
                   ProbeStatus::ok,
                   "Image % is 2x3 with 3 channels, but 3x2 with 3 channels was expected\n", true},
        TgaRefusal{"AlphaWhereThePlaneHasNone",
                   header_bytes(header_with(2, 32)) + std::string(24, '\x01') + kPad, ProbeStatus::ok,
                   "Image % is 3x2 with 4 channels, but 3x2 with 3 channels was expected\n", true}),
    [](const testing::TestParamInfo<TgaRefusal>& info) { return std::string(info.param.name); });

TEST(TgaRead, UnopenableFileIsMissing)
{
    TempDir dir;
    const std::string path = dir.file("none.tga");
    ImageProbe probe;
    const std::string said = printed_by([&] { probe = probe_image(path.c_str(), Format::tga); });
    EXPECT_EQ(probe.status, ProbeStatus::missing);
    // The probe says nothing about a file it cannot open, so a caller can test for one without
    // printing an error; read_plane does report it.
    EXPECT_EQ(said, "");
    Plane plane(18);
    const std::string read_said =
        printed_by([&] { EXPECT_FALSE(read_plane(plane, path.c_str(), single_info(Format::tga, 3, 2))); });
    EXPECT_EQ(read_said, "Error reading file " + path + "\n");
}

TEST(TgaRead, EveryByteSurvivesReadWriteAndTopLeftComesBackBottomLeft)
{
    TempDir dir;
    TgaHeader h = with_descriptor(0x20);
    h.width = 16;
    h.height = 16;
    std::string pixels;
    // Since 5 is odd, the values run through all 256 bytes before repeating. Each channel steps by
    // 15, also odd, so over the 256 pixels it takes every value from 0 to 255 exactly once, and a
    // single level that did not survive the trip through float would show.
    for (int i = 0; i < 16 * 16 * 3; ++i) pixels.push_back(static_cast<char>((i * 5 + 3) % 256));
    const std::string in = dir.file("in.tga");
    write_file(in, header_bytes(h) + pixels);
    Plane plane(16 * 16 * 3);
    const PanoramaInfo info = single_info(Format::tga, 16, 16);
    ASSERT_TRUE(read_plane(plane, in.c_str(), info));
    const std::string out = dir.file("out.tga");
    ASSERT_TRUE(write_plane(plane, info, info, out.c_str()));
    std::unique_ptr<TgaImage> a = read_tga(in.c_str());
    std::unique_ptr<TgaImage> b = read_tga(out.c_str());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixels, b->pixels);
    // The input had 0x20 here, and the writer always stores the bottom row first. A row is 16 x 3
    // = 48 bytes, so the last of the 16 rows starts at 18 + 720 = 738.
    EXPECT_EQ(read_file(out)[17], 0);
    // Stored bottom-up now: the file's last row is the input's first.
    EXPECT_EQ(read_file(out).substr(18 + 15 * 48, 48), pixels.substr(0, 48));
}
