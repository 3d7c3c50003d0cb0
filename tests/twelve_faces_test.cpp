// The twelve-face image: which face sits in which cell, the file names, a
// write-then-read round trip in every format, and the refusals.
#include "layouts/cell_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "image_test_util.h"
#include "test_support.h"

using namespace omniremap;

using namespace testing_support;
using image_test::printed_by;

namespace {

// The picture as drawn, "h" / "rd" per cell, rows from the top.
constexpr int kDrawnH[4][3] = {{0, 11, 4}, {5, 1, 8}, {9, 6, 2}, {3, 10, 7}};
constexpr int kDrawnRd[4][3] = {{1, 10, 6}, {5, 0, 9}, {8, 4, 3}, {2, 11, 7}};

TEST(TwelveFaces, CellTables)
{
    for (const MapKind kind : {MapKind::h, MapKind::rd}) {
        const CellGrid* grid = cell_grid(kind);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->count, 12);
        int table[12];
        for (int cell = 0; cell < 12; ++cell) {
            // Listed in cell order, left to right, then top to bottom.
            EXPECT_EQ(grid->cells[cell].column, cell % 3) << cell;
            EXPECT_EQ(grid->cells[cell].row, cell / 3) << cell;
            table[cell] = grid->cells[cell].face;
            const int drawn = kind == MapKind::h ? kDrawnH[cell / 3][cell % 3] : kDrawnRd[cell / 3][cell % 3];
            EXPECT_EQ(table[cell], drawn) << cell;
        }
        int sorted[12];
        std::copy(table, table + 12, sorted);
        std::sort(sorted, sorted + 12);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(sorted[i], i);  // every face once
        EXPECT_EQ(table[11], 7);  // bottom-right cell for both kinds
        EXPECT_EQ(table[3], 5);   // left cell of the second row for both
    }
    EXPECT_EQ(cell_grid(MapKind::p), nullptr);  // one picture, not cells
}

PanoramaInfo output_info(MapKind kind, Format format, int n, int channels)
{
    PanoramaInfo info;
    info.face_count = 12;
    info.face_size = n;
    info.width = 3 * n;
    info.height = 4 * n;
    info.channels = channels;
    info.format = format;
    info.kind = kind;
    return info;
}

PanoramaInfo input_info(MapKind kind, Format format)
{
    PanoramaInfo info;
    info.face_count = 12;
    info.format = format;
    info.kind = kind;
    return info;
}

// A value that names its face, column, row and channel: a byte b read as
// b * k, k the float nearest 1/255, so that 8-bit files keep it exactly.
float pattern(int face, int q, int r, int k)
{
    const float byte_scale = std::bit_cast<float>(0x3B808081u);
    const int b = (face * 7 + q * 3 + r * 5 + k * 11) % 256;
    return static_cast<float>(static_cast<double>(b) * byte_scale);
}

FaceSet pattern_faces(int n, int channels)
{
    FaceSet faces;
    faces.faces.resize(12);
    for (int f = 0; f < 12; ++f) {
        faces.faces[f].resize(static_cast<size_t>(n) * n * channels);
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q)
                for (int k = 0; k < channels; ++k)
                    faces.faces[f][(static_cast<size_t>(r) * n + q) * channels + k] = pattern(f, q, r, k);
    }
    return faces;
}

// What a read or a write of the layout says: its lines, then for a write the
// files it lists, as the program prints them.
struct Said {
    bool ok = false;
    std::string output;
};

Said read_faces(FaceSet& faces, PanoramaInfo& in, const std::string& base)
{
    Status status;
    Said said;
    said.ok = read_cell_grid(faces, in, base.c_str(), status);
    EXPECT_EQ(said.ok, status.ok());
    said.output = status.message;
    return said;
}

Said write_faces(const FaceSet& faces, const PanoramaInfo& in, const PanoramaInfo& out, const char* base)
{
    WriteReport report;
    Said said;
    said.ok = write_cell_grid(face_list(faces), in, out, base, report);
    EXPECT_EQ(said.ok, report.status.ok());
    said.output = report.status.message;
    for (const std::string& file : report.files) said.output += file + "\n";
    return said;
}

struct RoundTripCase {
    MapKind kind;
    Format format;
    int channels;
};

// Written and read back as the same kind, every face lands in the same
// buffer, pixel for pixel and without a turn; the file itself holds each
// face in its cell of the drawing.
TEST(TwelveFaces, WriteThenReadRoundTrip)
{
    const RoundTripCase cases[] = {
        {MapKind::h, Format::pfm, 3}, {MapKind::rd, Format::pfm, 3}, {MapKind::h, Format::ppm, 3},
        {MapKind::rd, Format::ppm, 3}, {MapKind::h, Format::tga, 3}, {MapKind::rd, Format::tga, 4},
    };
    const int n = 5;
    for (const RoundTripCase& c : cases) {
        TempDir dir;
        const std::string base = dir.file("pano");
        FaceSet faces = pattern_faces(n, c.channels);
        const PanoramaInfo out = output_info(c.kind, c.format, n, c.channels);
        // The source format is that of the output, so no tone step is made.
        const PanoramaInfo src = input_info(c.kind, c.format);
        const Said wrote = write_faces(faces, src, out, base.c_str());
        ASSERT_TRUE(wrote.ok);
        const std::string& printed = wrote.output;
        const std::string path = base + ".hp" + format_extension(c.format);
        EXPECT_EQ(printed, path + "\n");
        EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{std::string("pano.hp") + format_extension(c.format)});
        if (c.format == Format::pfm) {
            const FloatImage image = read_pfm_file(path);
            ASSERT_EQ(image.width, 3 * n);
            ASSERT_EQ(image.height, 4 * n);
            const auto& drawn = c.kind == MapKind::rd ? kDrawnRd : kDrawnH;
            for (int y = 0; y < 4 * n; ++y)
                for (int x = 0; x < 3 * n; ++x)
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(image.at(x, y)[k], pattern(drawn[y / n][x / n], x % n, y % n, k)) << x << " " << y;
        }
        FaceSet back;
        back.faces.resize(12);
        PanoramaInfo in = input_info(c.kind, c.format);
        ASSERT_TRUE(read_faces(back, in, base).ok);
        EXPECT_EQ(in.width, 3 * n);
        EXPECT_EQ(in.height, 4 * n);
        EXPECT_EQ(in.face_size, n);
        EXPECT_EQ(in.channels, c.channels);
        for (int f = 0; f < 12; ++f) EXPECT_EQ(back.faces[f], faces.faces[f]) << code_of(c.kind) << " " << code_of(c.format) << " " << f;
    }
}

// A 96 x 128 picture has faces of 32: face 1 of "h" and face 0 of "rd" are
// cut from columns 32 to 63 and rows 32 to 63; "sky" in TGA is sky.hp.tga.
TEST(TwelveFaces, CellsOfANamedPicture)
{
    TempDir dir;
    FloatImage image;
    image.width = 96;
    image.height = 128;
    image.pixels.resize(96 * 128 * 3);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 96; ++x) {
            image.at(x, y)[0] = static_cast<float>(x);
            image.at(x, y)[1] = static_cast<float>(y);
            image.at(x, y)[2] = 0.5f;
        }
    write_pfm_file(dir.file("sky.hp.pfm"), image);
    for (MapKind kind : {MapKind::h, MapKind::rd}) {
        FaceSet faces;
        faces.faces.resize(12);
        PanoramaInfo in = input_info(kind, Format::pfm);
        ASSERT_TRUE(read_faces(faces, in, dir.file("sky")).ok);
        EXPECT_EQ(in.face_size, 32);
        const Plane& middle = faces.faces[kind == MapKind::h ? 1 : 0];
        ASSERT_EQ(middle.size(), 32u * 32 * 3);
        EXPECT_EQ(middle[0], 32.0f);
        EXPECT_EQ(middle[1], 32.0f);
        EXPECT_EQ(middle[(31 * 32 + 31) * 3], 63.0f);
        EXPECT_EQ(middle[(31 * 32 + 31) * 3 + 1], 63.0f);
        const Plane& last = faces.faces[7];  // bottom-right for both
        EXPECT_EQ(last[0], 64.0f);
        EXPECT_EQ(last[1], 96.0f);
    }
    // TGA: the name takes ".hp.tga".
    {
        FaceSet faces = pattern_faces(2, 3);
        ASSERT_TRUE(write_faces(faces, input_info(MapKind::h, Format::tga), output_info(MapKind::h, Format::tga, 2, 3),
                                dir.file("sky").c_str())
                        .ok);
        EXPECT_TRUE(file_exists(dir.file("sky.hp.tga")));
        FaceSet back;
        back.faces.resize(12);
        PanoramaInfo in = input_info(MapKind::h, Format::tga);
        ASSERT_TRUE(read_faces(back, in, dir.file("sky")).ok);
        EXPECT_EQ(back.faces[4], faces.faces[4]);
    }
}

struct RefusalCase {
    int width, height;
};

// Only 3N x 4N pictures are twelve-face images; anything else is refused
// with one line before a plane is allocated or a cell is cut.
TEST(TwelveFaces, RefusesOtherShapes)
{
    const RefusalCase cases[] = {
        {10, 12},  // width not a multiple of 3, height 4 x (10 / 3)
        {11, 16},
        {9, 13},   // height not 4N
        {9, 11},
        {9, 9},
        {2, 8},    // no whole face at all
        {12, 12},
    };
    for (const RefusalCase& c : cases) {
        TempDir dir;
        FloatImage image;
        image.width = c.width;
        image.height = c.height;
        image.pixels.assign(static_cast<size_t>(c.width) * c.height * 3, 1.0f);
        write_pfm_file(dir.file("odd.hp.pfm"), image);
        FaceSet faces;
        faces.faces.resize(12);
        PanoramaInfo in = input_info(MapKind::rd, Format::pfm);
        const std::string path = dir.file("odd.hp.pfm");
        const Said read = read_faces(faces, in, dir.file("odd"));
        EXPECT_FALSE(read.ok);
        const std::string& printed = read.output;
        EXPECT_EQ(printed, "The image " + path + " is " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                               " pixels, not in twelve-face format (3N x 4N pixels)!\n");
        for (const Plane& p : faces.faces) EXPECT_TRUE(p.empty());
    }
}

TEST(TwelveFaces, MissingImage)
{
    TempDir dir;
    for (Format format : {Format::ppm, Format::pfm, Format::tga}) {
        FaceSet faces;
        faces.faces.resize(12);
        PanoramaInfo in = input_info(MapKind::h, format);
        const std::string path = dir.file("none.hp") + format_extension(format);
        const Said read = read_faces(faces, in, dir.file("none"));
        EXPECT_FALSE(read.ok);
        const std::string& printed = read.output;
        const std::string message = "No such image:" + path + "!\n";
        ASSERT_GE(printed.size(), message.size()) << printed;
        EXPECT_EQ(printed.substr(printed.size() - message.size()), message) << printed;
    }
}

// The writer lists the name it meant to write also when the write fails.
TEST(TwelveFaces, WriterListsTheNameAlsoOnFailure)
{
    TempDir dir;
    const std::string base = dir.file("no/such/dir/pano");
    FaceSet faces = pattern_faces(2, 3);
    Said wrote = write_faces(faces, input_info(MapKind::h, Format::pfm), output_info(MapKind::h, Format::pfm, 2, 3),
                             base.c_str());
    EXPECT_FALSE(wrote.ok);
    ASSERT_GE(wrote.output.size(), base.size() + 8);
    EXPECT_EQ(wrote.output.substr(wrote.output.size() - (base.size() + 8)), base + ".hp.pfm\n") << wrote.output;
    // Four channels cannot go to PFM.
    FaceSet four = pattern_faces(2, 4);
    wrote = write_faces(four, input_info(MapKind::rd, Format::pfm), output_info(MapKind::rd, Format::pfm, 2, 4),
                        dir.file("pano").c_str());
    EXPECT_FALSE(wrote.ok);
    EXPECT_EQ(wrote.output, "Only support 3 channels!\n" + dir.file("pano") + ".hp.pfm\n");
    // Nothing to write, or faces of the wrong size.
    FaceSet empty;
    EXPECT_FALSE(write_faces(empty, input_info(MapKind::h, Format::pfm), output_info(MapKind::h, Format::pfm, 2, 3),
                             dir.file("pano").c_str())
                     .ok);
    EXPECT_FALSE(
        write_faces(faces, input_info(MapKind::h, Format::pfm), output_info(MapKind::h, Format::pfm, 2, 3), nullptr).ok);
    FaceSet small = pattern_faces(1, 3);
    EXPECT_FALSE(write_faces(small, input_info(MapKind::h, Format::pfm), output_info(MapKind::h, Format::pfm, 2, 3),
                             dir.file("pano").c_str())
                     .ok);
}

}  // namespace
