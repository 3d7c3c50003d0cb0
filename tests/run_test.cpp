// What a conversion makes, through the library and through the run of the
// command line: the faces of each kind, their sizes and channel counts, and
// alpha carried only into a four-channel output.
#include "cli/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imageio/plane.h"
#include "map_kinds.h"
#include "test_support.h"

using namespace omniremap;

using testing_support::TempDir;

namespace {

// An 8 x 4 longitude-latitude panorama of `channels` channels, all 0.5.
Panorama flat_source(int channels)
{
    // The kind and the 2:1 shape go together here: 8 x 4 makes a valid longitude-latitude source.
    // With one value everywhere, any mix of its pixels whose weights sum to one is 0.5 again, so
    // the tests need no reference picture.
    Panorama p;
    p.kind = MapKind::p;
    Image image;
    image.width = 8;
    image.height = 4;
    image.channels = channels;
    image.pixels.assign(8 * 4 * static_cast<size_t>(channels), 0.5f);
    p.faces.push_back(image);
    return p;
}

// The meaning of size depends on the kind. For square faces it is the edge of one face; otherwise
// it is the height, and the width is twice that, so MapKind::p with size 4 asks for 8 x 4.
Target target_of(MapKind kind, int size, bool keep_alpha)
{
    Target t;
    t.kind = kind;
    t.keep_alpha = keep_alpha;
    if (has_square_faces(kind)) {
        t.face_size = size;
    } else {
        t.width = 2 * size;
        t.height = size;
    }
    return t;
}

}  // namespace

TEST(Conversion, FaceCountsPerKind)
{
    // Indexed by enumerator value, so a kind added or moved in the enumeration needs its count
    // added or moved here.
    const int expected[] = {6, 6, 6, 6, 6, 6, 12, 12, 1, 1, 1, 1, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1, 1};
    int k = 0;
    for (const KindTraits* row = kind_table_begin(); row != kind_table_end(); ++row, ++k) {
        // Ends the test before expected[k] could be read past its 24 entries if the table has
        // grown.
        ASSERT_LT(k, 24);
        EXPECT_EQ(static_cast<int>(row->kind), k) << "the table is in enumerator order";
        EXPECT_EQ(face_count(row->kind), expected[k]) << row->code;
        EXPECT_EQ(face_count(row->kind), expected[k]) << row->code;
    }
    // The loop alone would accept a table that ends early; this catches missing rows.
    EXPECT_EQ(k, 24);
}

TEST(Conversion, OutputFacesSizesAndChannels)
{
    struct Case {
        MapKind kind;
        // Passed to target_of, so the expected 8 x 4 of the MapKind::p rows comes from a size of
        // 4.
        int size, in_channels;
        bool keep_alpha;
        int faces, face_w, face_h, channels;
    };
    const Case cases[] = {
        {MapKind::c, 256, 3, true, 6, 256, 256, 3},
        {MapKind::cv, 256, 3, true, 6, 256, 256, 3},
        {MapKind::h, 128, 3, true, 12, 128, 128, 3},
        {MapKind::rd, 128, 3, true, 12, 128, 128, 3},
        {MapKind::p, 4, 3, true, 1, 8, 4, 3},
        {MapKind::p, 4, 4, true, 1, 8, 4, 4},   // alpha kept when asked for
        {MapKind::p, 4, 4, false, 1, 8, 4, 3},  // and dropped otherwise
        {MapKind::i, 2, 3, true, 6, 2, 2, 3},
        {MapKind::uv, 3, 4, true, 6, 3, 3, 4},
    };
    for (const Case& c : cases) {
        const Panorama source = flat_source(c.in_channels);
        const Result<Panorama> out = convert({{view_of(source)}}, target_of(c.kind, c.size, c.keep_alpha));
        ASSERT_TRUE(out.ok()) << out.status.message;
        EXPECT_EQ(out.value.kind, c.kind);
        // An empty list of faces would let the loop below pass without checking anything.
        ASSERT_EQ(out.value.faces.size(), static_cast<size_t>(c.faces)) << code_of(c.kind);
        for (const Image& face : out.value.faces) {
            EXPECT_EQ(face.width, c.face_w) << code_of(c.kind);
            EXPECT_EQ(face.height, c.face_h) << code_of(c.kind);
            EXPECT_EQ(face.channels, c.channels) << code_of(c.kind);
            // The buffer must hold exactly one float per channel and pixel: 8 x 4 with four
            // channels gives 128. The cast comes first so that the whole product is taken in
            // size_t.
            EXPECT_EQ(face.pixels.size(), static_cast<size_t>(c.face_w) * c.face_h * c.channels) << code_of(c.kind);
        }
    }
}

TEST(Conversion, AFourChannelSourceAddsAlphaOnlyIntoAFourChannelOutput)
{
    const Panorama source = flat_source(4);
    const Result<Panorama> kept = convert({{view_of(source)}}, target_of(MapKind::p, 2, true));
    ASSERT_TRUE(kept.ok());
    ASSERT_EQ(kept.value.faces[0].channels, 4);
    // Colour must come through unscaled by alpha: multiplied by it, 0.5 would turn into 0.25. The
    // comparison is exact because 0.5 has no rounding error as a float.
    for (float v : kept.value.faces[0].pixels) EXPECT_EQ(v, 0.5f);
    const Result<Panorama> dropped = convert({{view_of(source)}}, target_of(MapKind::p, 2, false));
    ASSERT_TRUE(dropped.ok());
    ASSERT_EQ(dropped.value.faces[0].channels, 3);
    for (float v : dropped.value.faces[0].pixels) EXPECT_EQ(v, 0.5f);
}

TEST(Conversion, TargetsTheLibraryRefuses)
{
    const Panorama source = flat_source(3);
    struct Case {
        Target target;
        std::string message;
    };
    // The 6689 case sits right at the limit. A cross is three faces wide and four high, and 20067
    // x 26756 is 536912652, just over 2^29 = 536870912; an edge of 6688 would give 536752128,
    // which is under it.
    const std::vector<Case> cases = {
        {target_of(MapKind::b, 4, true), "A panorama of kind b cannot be a target\n"},
        {target_of(MapKind::c, 0, true), "The face size 0 is outside the size limits\n"},
        {target_of(MapKind::cv, 6689, true), "The face size 6689 is outside the size limits\n"},  // 20067 x 26756 > 2^29
        {target_of(MapKind::p, 0, true), "The size 0 x 0 is outside the size limits\n"},
    };
    for (const Case& c : cases) {
        const Result<Panorama> out = convert({{view_of(source)}}, c.target);
        EXPECT_FALSE(out.ok()) << c.message;
        EXPECT_EQ(out.status.message, c.message);
    }
    // The target is a valid one, so the message can only be about the empty source list.
    EXPECT_EQ(convert({}, target_of(MapKind::p, 2, true)).status.message, "No source image!\n");
}

// The run of the command line on files: TGA keeps a four-channel source's
// alpha, PPM and PFM write three channels.
TEST(Run, AlphaReachesOnlyAFormatThatKeepsIt)
{
    TempDir dir;
    // A 4 x 2 TGA with alpha, bottom-left origin, every pixel (200, 100, 50, 128).
    std::string tga(18, '\0');
    // Type 2 is uncompressed true colour. Bytes 12 and 14 are the low bytes of width and height,
    // 16 the bits per pixel, and the 8 in byte 17 counts alpha bits while leaving the origin bits
    // clear.
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 8;
    // TGA stores blue, green, red, alpha: 0x32 is 50, 0x64 is 100, 0xC8 is 200 and 0x80 is 128.
    for (int i = 0; i < 8; ++i) tga += std::string("\x32\x64\xC8\x80", 4);
    testing_support::write_file(dir.file("src.tga"), tga);
    for (const char* format : {"tga", "ppm", "pfm"}) {
        CommandLine line;
        line.input_format = Format::tga;
        line.input_kind = MapKind::p;
        format_from_code(format, line.output_format);
        // Alpha is asked for with every format, so its absence from PPM and PFM comes from the
        // format and not from the target. Size 2 gives 4 x 2, the size of the source.
        line.target = target_of(MapKind::p, 2, true);
        SourceArgument source;
        source.name = dir.file("src");
        line.sources.push_back(source);
        line.output_base = dir.file(std::string("out_") + format);
        testing::internal::CaptureStdout();
        // The result is kept and asserted only after the capture has ended, since a failed ASSERT
        // returns at once and would leave stdout captured.
        const bool ok = run(line);
        std::fflush(stdout);
        const std::string printed = testing::internal::GetCapturedStdout();
        const std::string path = line.output_base + "." + format;
        ASSERT_TRUE(ok) << printed;
        EXPECT_EQ(printed, path + "\n");
        const std::string bytes = testing_support::read_file(path);
        if (std::string(format) == "tga") {
            // The 18-byte header and 32 bytes of pixels make 50, with nothing after them.
            ASSERT_EQ(bytes.size(), 18u + 4 * 2 * 4);
            EXPECT_EQ(static_cast<unsigned char>(bytes[16]), 32);
            for (size_t i = 18; i < bytes.size(); i += 4)
                EXPECT_EQ(bytes.substr(i, 4), std::string("\x32\x64\xC8\x80", 4)) << i;
        } else if (std::string(format) == "ppm") {
            // PPM stores red first, so the bytes run 200, 100, 50, the reverse of the TGA order.
            // Every pixel is alike, so the order of the rows does not show.
            EXPECT_EQ(bytes, "P6\n4 2\n255\n" + [] {
                std::string px;
                for (int i = 0; i < 8; ++i) px += "\xC8\x64\x32";
                return px;
            }());
        } else {
            const testing_support::FloatImage image = testing_support::read_pfm_file(path);
            ASSERT_EQ(image.width, 4);
            ASSERT_EQ(image.height, 2);
            // Steps by three floats, one pixel at a time; red is at i and blue at i + 2, so
            // swapped channels would fail.
            for (size_t i = 0; i < image.pixels.size(); i += 3) {
                EXPECT_EQ(image.pixels[i], byte_to_float(200)) << i;
                EXPECT_EQ(image.pixels[i + 2], byte_to_float(50)) << i;
            }
        }
    }
}

TEST(Run, MissingSourceIsNamedAndNothingIsWritten)
{
    TempDir dir;
    CommandLine line;
    line.input_format = Format::pfm;
    line.input_kind = MapKind::cv;
    line.target = target_of(MapKind::c, 2, true);
    SourceArgument source;
    source.name = dir.file("none");
    line.sources.push_back(source);
    line.output_base = dir.file("pano");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(run(line));
    std::fflush(stdout);
    // The name given has neither suffix nor extension: the cv input kind adds "_cross" and the
    // input format adds ".pfm".
    const std::string path = dir.file("none_cross.pfm");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error reading file " + path + "\nNo such image:" + path + "!\n");
    // The test puts no file of its own in the directory, so anything listed would be an output or
    // a leftover of the failed run.
    EXPECT_TRUE(testing_support::list_dir(dir.path).empty());
}
