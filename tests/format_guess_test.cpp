// Formats told from names and first bytes: every format the program writes
// is recognised from its own file, and names and bytes of other things are
// not taken for a format.
#include <gtest/gtest.h>

#include <string>

#include "omniremap/format_guess.h"
#include "test_support.h"

using namespace testing_support;

namespace {

struct NameCase {
    const char* name;
    bool known;
    Format format;
    size_t extension_length;
};

TEST(FormatGuess, NamesAreReadByTheirExtensionInAnyCase)
{
    const NameCase cases[] = {
        {"room.jpg", true, Format::jpg, 4},       {"ROOM.JPG", true, Format::jpg, 4},
        {"x.jpeg", true, Format::jpg, 5},         {"IMG_0001.JPEG", true, Format::jpg, 5},
        {"scan.tiff", true, Format::tif, 5},      {"scan.TIF", true, Format::tif, 4},
        {"dir/room.PfM", true, Format::pfm, 4},   {"a.ppm", true, Format::ppm, 4},
        {"a.tga", true, Format::tga, 4},          {"a.png", true, Format::png, 4},
        {"a.exr", true, Format::exr, 4},          {"a.hdr", true, Format::hdr, 4},
        {"room", false, Format::ppm, 0},          {"room.v2", false, Format::ppm, 0},
        {".jpg", false, Format::ppm, 0},          {"out.jpg/room", false, Format::ppm, 0},
        {"dir/.png", false, Format::ppm, 0},      {"roomjpg", false, Format::ppm, 0},
    };
    for (const NameCase& c : cases) {
        Format format = Format::ppm;
        EXPECT_EQ(format_from_name(c.name, format), c.known) << c.name;
        EXPECT_EQ(format, c.format) << c.name;
        EXPECT_EQ(format_extension_length(c.name), c.extension_length) << c.name;
    }
}

// Each format's file as the program writes it is recognised by its bytes.
TEST(FormatGuess, EveryWrittenFormatIsToldByItsBytes)
{
    TempDir dir;
    Panorama pano;
    pano.kind = MapKind::p;
    Image image;
    image.width = 8;
    image.height = 4;
    image.channels = 3;
    image.pixels.assign(8 * 4 * 3, 0.25f);
    pano.faces.push_back(image);
    for (Format format : all_formats()) {
        if (!has_format(format)) continue;
        const std::string base = dir.file(std::string("pic_") + code_of(format));
        const WriteReport report = write(pano, base, format);
        ASSERT_TRUE(report.status.ok()) << code_of(format) << report.status.message;
        Format found = Format::ppm;
        // The extension alone would say the same: the name is given without it.
        std::string renamed = base + ".noext";
        ASSERT_EQ(std::rename(report.files[0].c_str(), renamed.c_str()), 0);
        EXPECT_TRUE(format_from_file(renamed, found)) << code_of(format);
        EXPECT_EQ(found, format) << code_of(format);
    }
}

TEST(FormatGuess, OtherBytesAreNoFormat)
{
    const std::string texts[] = {
        "",
        "hello, world: a text file and nothing more",
        std::string("\x89PN", 3),  // a signature cut short
        "P5\n2 2\n255\n",         // a grey PGM: not read by the program
        std::string(32, '\0'),
    };
    for (const std::string& text : texts) {
        Format format = Format::hdr;
        EXPECT_FALSE(format_from_magic(reinterpret_cast<const unsigned char*>(text.data()), text.size(), format))
            << text;
        EXPECT_EQ(format, Format::hdr);
    }
    TempDir dir;
    Format format = Format::ppm;
    EXPECT_FALSE(format_from_file(dir.file("absent"), format));
    write_file(dir.file("empty.png"), "");
    EXPECT_FALSE(format_from_file(dir.file("empty.png"), format));
    // The name still tells when the bytes cannot.
    EXPECT_TRUE(guess_format(dir.file("empty.png"), format));
    EXPECT_EQ(format, Format::png);
    // The bytes win over the name.
    write_file(dir.file("photo.jpg"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    EXPECT_TRUE(guess_format(dir.file("photo.jpg"), format));
    EXPECT_EQ(format, Format::png);
}

}  // namespace
