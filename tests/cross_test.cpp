// The vertical cross: its name, where each face sits (held exactly as its
// cell shows it), how the engine walks each cell in its sampling frames on
// reading and on writing, black empty cells, and the images refused.
#include "layouts/cell_grid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "imageio/plane.h"
#include "map_kinds.h"
#include "resample/transform.h"
#include "test_support.h"

using namespace omniremap;

namespace {

using testing_support::FloatImage;
using testing_support::TempDir;

// A cross picture whose every pixel holds its own image column and row:
// (column, row, column * 7 - row), not symmetric under any turn or flip.
FloatImage tagged_cross(int w, int h)
{
    FloatImage img;
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<size_t>(w) * h * 3);
    for (int r = 0; r < h; ++r)
        for (int q = 0; q < w; ++q) {
            float* p = img.at(q, r);
            p[0] = static_cast<float>(q);
            p[1] = static_cast<float>(r);
            p[2] = static_cast<float>(q * 7 - r);
        }
    return img;
}

// Canonical face f as tag-encoded floats: (f * 100 + q, r, 1000 + f).
Plane tagged_plane(int n, int f, int ch = 3)
{
    Plane p(static_cast<size_t>(n) * n * ch);
    for (int r = 0; r < n; ++r)
        for (int q = 0; q < n; ++q) {
            float* px = &p[(static_cast<size_t>(r) * n + q) * ch];
            px[0] = static_cast<float>(f * 100 + q);
            px[1] = static_cast<float>(r);
            px[2] = static_cast<float>(1000 + f);
            if (ch == 4) px[3] = 0.5f + 0.01f * f;
        }
    return p;
}

// Where the engine's sampling frame of face f takes its pixel (q, r) from on
// reading, restated from the cell table as plain formulas: (column, row) of
// the image.
void read_source_pixel(int f, int n, int q, int r, int& col, int& row)
{
    switch (f) {
    case 0: col = q; row = n + r; break;
    case 1: col = 2 * n - 1 - q; row = 4 * n - 1 - r; break;
    case 2: col = 2 * n + q; row = n + r; break;
    case 3: col = n + q; row = n + r; break;
    case 4: col = n + r; row = n - 1 - q; break;
    default: col = 2 * n - 1 - r; row = 2 * n + q; break;
    }
}

// Where pixel (q, r) of face f in the frame the forward projection fills
// goes on writing.
void write_target_pixel(int f, int n, int q, int r, int& col, int& row)
{
    switch (f) {
    case 0: col = q; row = n + r; break;
    case 1: col = 2 * n - 1 - q; row = 4 * n - 1 - r; break;
    case 2: col = 2 * n + q; row = n + r; break;
    case 3: col = n + q; row = n + r; break;
    case 4: col = n + q; row = r; break;
    default: col = 2 * n - 1 - q; row = 3 * n - 1 - r; break;
    }
}

PanoramaInfo cross_input()
{
    PanoramaInfo info;
    info.face_count = 6;
    info.format = Format::pfm;
    info.kind = MapKind::cv;
    return info;
}

PanoramaInfo cross_output(int n, int ch = 3, Format format = Format::pfm)
{
    PanoramaInfo info;
    info.face_count = 6;
    info.face_size = n;
    info.width = 3 * n;
    info.height = 4 * n;
    info.channels = ch;
    info.format = format;
    info.kind = MapKind::cv;
    return info;
}

struct CrossRead {
    bool ok = false;
    std::string output;
    FaceSet faces;
    PanoramaInfo input;
};

CrossRead read(const std::string& base, Format format = Format::pfm)
{
    CrossRead got;
    got.input = cross_input();
    got.input.format = format;
    got.faces.faces.resize(6);
    Status status;
    got.ok = read_cell_grid(got.faces, got.input, base.c_str(), status);
    EXPECT_EQ(got.ok, status.ok());
    got.output = status.message;
    return got;
}

// What a write reports: its lines, then the names of the files it wrote, as
// the program prints them.
struct CrossWrite {
    bool ok = false;
    std::string output;
};

CrossWrite write(const FaceSet& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                 const char* base)
{
    WriteReport report;
    CrossWrite got;
    got.ok = write_cell_grid(face_list(faces), input, output, base, report);
    EXPECT_EQ(got.ok, report.status.ok());
    got.output = report.status.message;
    for (const std::string& file : report.files) got.output += file + "\n";
    return got;
}

// The element of face pixel (q, r) of a face of n x n pixels of ch floats.
const float* face_pixel(const Plane& face, int n, int q, int r, int ch = 3)
{
    return &face[(static_cast<size_t>(r) * n + q) * static_cast<size_t>(ch)];
}

TEST(ReadCross, HoldsEveryFaceExactlyAsItsCellShowsIt)
{
    for (int n : {1, 4, 5}) {
        TempDir dir;
        testing_support::write_pfm_file(dir.file("room_cross.pfm"), tagged_cross(3 * n, 4 * n));
        const CrossRead got = read(dir.file("room"));
        ASSERT_TRUE(got.ok) << got.output;
        EXPECT_EQ(got.output, "");
        EXPECT_EQ(got.input.width, 3 * n);
        EXPECT_EQ(got.input.height, 4 * n);
        EXPECT_EQ(got.input.face_size, n);
        EXPECT_EQ(got.input.channels, 3);
        for (int f = 0; f < 6; ++f) {
            const Plane& face = got.faces.faces[static_cast<size_t>(f)];
            ASSERT_EQ(face.size(), static_cast<size_t>(n * n * 3));
            const GridCell cell = cell_of_face(MapKind::cv, f);
            for (int r = 0; r < n; ++r)
                for (int q = 0; q < n; ++q) {
                    const float* px = face_pixel(face, n, q, r);
                    EXPECT_EQ(px[0], cell.column * n + q) << "n " << n << " face " << f << " (" << q << ", " << r << ")";
                    EXPECT_EQ(px[1], cell.row * n + r) << "n " << n << " face " << f << " (" << q << ", " << r << ")";
                }
        }
    }
}

TEST(ReadCross, EngineWalksEachCellInItsSamplingFrame)
{
    // The faces are held as the cells show them; the engine's views turn
    // them into the frame the inverse projection speaks: faces 1 and 5 come
    // out of their upside-down cells, face 4 a quarter turn from its cell.
    for (int n : {1, 4, 5}) {
        TempDir dir;
        testing_support::write_pfm_file(dir.file("room_cross.pfm"), tagged_cross(3 * n, 4 * n));
        const CrossRead got = read(dir.file("room"));
        ASSERT_TRUE(got.ok) << got.output;
        FaceView views[12];
        int count = 0;
        ASSERT_TRUE(list_source_views(face_list(got.faces), got.input, views, count));
        ASSERT_EQ(count, 6);
        for (int f = 0; f < 6; ++f)
            for (int r = 0; r < n; ++r)
                for (int q = 0; q < n; ++q) {
                    int col, row;
                    read_source_pixel(f, n, q, r, col, row);
                    const float* px = views[f].origin + q * views[f].di + r * views[f].dj;
                    EXPECT_EQ(px[0], col) << "n " << n << " face " << f << " (" << q << ", " << r << ")";
                    EXPECT_EQ(px[1], row) << "n " << n << " face " << f << " (" << q << ", " << r << ")";
                }
    }
}

TEST(ReadCross, TopLeftCornersOfTheCapCells)
{
    const int n = 4;
    TempDir dir;
    testing_support::write_pfm_file(dir.file("room_cross.pfm"), tagged_cross(3 * n, 4 * n));
    const CrossRead got = read(dir.file("room"));
    ASSERT_TRUE(got.ok);
    FaceView views[12];
    int count = 0;
    ASSERT_TRUE(list_source_views(face_list(got.faces), got.input, views, count));
    // Image pixel (N, 0) is pixel (N-1, 0) of face 4's sampling frame.
    const float* p4 = views[4].origin + (n - 1) * views[4].di;
    EXPECT_EQ(p4[0], n);
    EXPECT_EQ(p4[1], 0);
    // Image pixel (N, 2N) is pixel (0, N-1) of face 5's sampling frame.
    const float* p5 = views[5].origin + (n - 1) * views[5].dj;
    EXPECT_EQ(p5[0], n);
    EXPECT_EQ(p5[1], 2 * n);
    // In memory both are where their cells hold them.
    EXPECT_EQ(face_pixel(got.faces.faces[4], n, 0, 0)[0], n);
    EXPECT_EQ(face_pixel(got.faces.faces[4], n, 0, 0)[1], 0);
    EXPECT_EQ(face_pixel(got.faces.faces[5], n, 0, 0)[0], n);
    EXPECT_EQ(face_pixel(got.faces.faces[5], n, 0, 0)[1], 2 * n);
}

struct ShapeCase {
    int w, h;
};

TEST(ReadCross, RefusesImagesThatAreNotExactly3NBy4N)
{
    // 40 x 30 fails W / 3 == H / 4 outright; the others pass it with a
    // stray column or row, or are too small to hold a pixel per face.
    const ShapeCase cases[] = {{40, 30}, {31, 40}, {30, 43}, {32, 41}, {2, 3}, {3, 3}, {13, 16}};
    for (const ShapeCase& c : cases) {
        TempDir dir;
        testing_support::write_pfm_file(dir.file("room_cross.pfm"), tagged_cross(c.w, c.h));
        const CrossRead got = read(dir.file("room"));
        EXPECT_FALSE(got.ok) << c.w << " x " << c.h;
        EXPECT_EQ(got.output, "The HDR image is not in vertical_cross format!\n") << c.w << " x " << c.h;
        for (const Plane& p : got.faces.faces) EXPECT_TRUE(p.empty());
    }
}

TEST(ReadCross, MissingFileIsNamed)
{
    TempDir dir;
    const CrossRead got = read(dir.file("room"));
    EXPECT_FALSE(got.ok);
    const std::string line = "No such image:" + dir.file("room_cross.pfm") + "!\n";
    ASSERT_GE(got.output.size(), line.size());
    EXPECT_EQ(got.output.substr(got.output.size() - line.size()), line);
}

// Output faces whose pixel (q, r) of the forward projection's frame holds
// tagged_plane's (q, r): filled through the engine's output views, as a
// conversion fills them.
FaceSet faces_filled_through_output_views(int n, int ch = 3)
{
    FaceSet out;
    for (int f = 0; f < 6; ++f) out.faces.emplace_back(static_cast<size_t>(n) * n * ch, -1.0f);
    float* origin[12] = {};
    ptrdiff_t di[12] = {};
    ptrdiff_t dj[12] = {};
    const PanoramaInfo output = cross_output(n, ch);
    EXPECT_TRUE(list_output_views(out, output, 6, origin, di, dj));
    for (int f = 0; f < 6; ++f) {
        const Plane tagged = tagged_plane(n, f, ch);
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q)
                for (int c = 0; c < ch; ++c) origin[f][q * di[f] + r * dj[f] + c] = face_pixel(tagged, n, q, r, ch)[c];
    }
    return out;
}

TEST(WriteCross, CopiesEveryFaceIntoItsCellAsItIs)
{
    const int n = 3;
    TempDir dir;
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(n, f));
    const std::string base = dir.file("pano");
    const CrossWrite wrote = write(faces, cross_input(), cross_output(n), base.c_str());
    EXPECT_EQ(wrote.output, base + "_cross.pfm\n");
    ASSERT_TRUE(wrote.ok);
    const FloatImage img = testing_support::read_pfm_file(base + "_cross.pfm");
    ASSERT_EQ(img.width, 3 * n);
    ASSERT_EQ(img.height, 4 * n);
    for (int f = 0; f < 6; ++f)
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                const float* px = img.at(cell_of_face(MapKind::cv, f).column * n + q, cell_of_face(MapKind::cv, f).row * n + r);
                EXPECT_EQ(px[0], f * 100 + q) << "face " << f << " (" << q << ", " << r << ")";
                EXPECT_EQ(px[1], r);
                EXPECT_EQ(px[2], 1000 + f);
            }
}

TEST(WriteCross, PlacesEveryFaceAndLeavesTheEmptyCellsBlack)
{
    // Faces filled in the forward projection's frame land in the cells as
    // the cross shows them: faces 1 and 5 upside down.
    const int n = 4;
    TempDir dir;
    const FaceSet faces = faces_filled_through_output_views(n);
    const std::string base = dir.file("pano");
    const CrossWrite wrote = write(faces, cross_input(), cross_output(n), base.c_str());
    EXPECT_EQ(wrote.output, base + "_cross.pfm\n");
    ASSERT_TRUE(wrote.ok);
    EXPECT_EQ(testing_support::list_dir(dir.path), std::vector<std::string>{"pano_cross.pfm"});
    const FloatImage img = testing_support::read_pfm_file(base + "_cross.pfm");
    ASSERT_EQ(img.width, 3 * n);
    ASSERT_EQ(img.height, 4 * n);
    std::vector<int> owner(static_cast<size_t>(12 * n * n), -1);
    for (int f = 0; f < 6; ++f)
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                int col, row;
                write_target_pixel(f, n, q, r, col, row);
                owner[static_cast<size_t>(row * 3 * n + col)] = f;
                const float* px = img.at(col, row);
                EXPECT_EQ(px[0], f * 100 + q) << "face " << f << " (" << q << ", " << r << ")";
                EXPECT_EQ(px[1], r);
                EXPECT_EQ(px[2], 1000 + f);
            }
    int empty = 0;
    for (int row = 0; row < 4 * n; ++row)
        for (int col = 0; col < 3 * n; ++col)
            if (owner[static_cast<size_t>(row * 3 * n + col)] < 0) {
                ++empty;
                const float* px = img.at(col, row);
                EXPECT_TRUE(px[0] == 0.0f && px[1] == 0.0f && px[2] == 0.0f) << col << ", " << row;
            }
    EXPECT_EQ(empty, 6 * n * n);
}

TEST(WriteCross, EmptyCellsAreBlackInAlphaToo)
{
    const int n = 2;
    TempDir dir;
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(n, f, 4));
    // Four channels are refused by PFM, yet the file is listed and the
    // result is false; the refusal line comes first.
    const std::string base = dir.file("pano");
    const CrossWrite refused = write(faces, cross_input(), cross_output(n, 4), base.c_str());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.output, "Only support 3 channels!\n" + base + "_cross.pfm\n");

    // As TGA the alpha is kept: black empty cells have alpha 0, faces theirs.
    PanoramaInfo byte_input = cross_input();  // no gamma step from an 8-bit source
    byte_input.format = Format::tga;
    const CrossWrite tga = write(faces, byte_input, cross_output(n, 4, Format::tga), base.c_str());
    ASSERT_TRUE(tga.ok) << tga.output;
    const std::string bytes = testing_support::read_file(base + "_cross.tga");
    ASSERT_EQ(bytes.size(), 18u + 3 * n * 4 * n * 4);
    ASSERT_EQ(static_cast<unsigned char>(bytes[16]), 32);
    // Stored bottom row first, B G R A; the top-left cell (0, 0) is empty and
    // is at stored rows 4N-1 .. 3N, the face 4 cell next to it is not.
    const bool top_origin = (static_cast<unsigned char>(bytes[17]) & 0x20) != 0;
    auto byte_at = [&](int col, int row, int c) {
        const int stored_row = top_origin ? row : 4 * n - 1 - row;
        return static_cast<unsigned char>(bytes[18 + static_cast<size_t>((stored_row * 3 * n + col) * 4 + c)]);
    };
    for (int c = 0; c < 4; ++c) EXPECT_EQ(byte_at(0, 0, c), 0) << c;
    EXPECT_EQ(byte_at(n, 0, 3), static_cast<unsigned char>(0.54f * 255));
}

// Face f as bytes-exact values of a four-channel picture: every channel a
// different byte, so a turned, swapped or shifted pixel shows in the file.
Plane byte_tagged_plane(int n, int f)
{
    Plane p(static_cast<size_t>(n) * n * 4);
    for (int r = 0; r < n; ++r)
        for (int q = 0; q < n; ++q)
            for (int c = 0; c < 4; ++c)
                p[(static_cast<size_t>(r) * n + q) * 4 + c] =
                    byte_to_float(static_cast<unsigned char>((f * 41 + q * 7 + r * 13 + c * 61 + 1) % 256));
    return p;
}

// Writes six byte-tagged four-channel faces of size n as the TGA cross
// BASE_cross.tga; gives what the writer printed (empty when it failed).
std::string write_tagged_tga_cross(int n, const std::string& base)
{
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(byte_tagged_plane(n, f));
    PanoramaInfo byte_input = cross_input();
    byte_input.format = Format::tga;
    const CrossWrite wrote = write(faces, byte_input, cross_output(n, 4, Format::tga), base.c_str());
    return wrote.ok ? wrote.output : std::string();
}

TEST(WriteCross, FourChannelTgaHoldsEveryFaceByteWhereTheTablesSay)
{
    const int n = 3;
    TempDir dir;
    const std::string base = dir.file("pano");
    EXPECT_EQ(write_tagged_tga_cross(n, base), base + "_cross.tga\n");
    ASSERT_TRUE(testing_support::file_exists(base + "_cross.tga"));

    // What every byte of the file must be: the header, then stored rows
    // bottom first, B G R A, 0 in the empty cells.
    std::string expected(18 + static_cast<size_t>(3 * n) * (4 * n) * 4, '\0');
    expected[2] = 2;
    expected[12] = static_cast<char>(3 * n);
    expected[14] = static_cast<char>(4 * n);
    expected[16] = 32;
    for (int f = 0; f < 6; ++f) {
        const Plane face = byte_tagged_plane(n, f);
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                const int col = cell_of_face(MapKind::cv, f).column * n + q, row = cell_of_face(MapKind::cv, f).row * n + r;
                const float* px = &face[(static_cast<size_t>(r) * n + q) * 4];
                char* out = &expected[18 + (static_cast<size_t>(4 * n - 1 - row) * 3 * n + col) * 4];
                out[0] = static_cast<char>(to_byte(px[2]));
                out[1] = static_cast<char>(to_byte(px[1]));
                out[2] = static_cast<char>(to_byte(px[0]));
                out[3] = static_cast<char>(to_byte(px[3]));
            }
    }
    const std::string bytes = testing_support::read_file(base + "_cross.tga");
    ASSERT_EQ(bytes.size(), expected.size());
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], expected[i]) << "byte " << i;

    // Read back: four channels, each face pixel from its cell as it lies.
    const CrossRead got = read(base, Format::tga);
    EXPECT_EQ(got.output, "");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.input.channels, 4);
    for (int f = 0; f < 6; ++f)
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                const int col = cell_of_face(MapKind::cv, f).column * n + q, row = cell_of_face(MapKind::cv, f).row * n + r;
                const char* in = &bytes[18 + (static_cast<size_t>(4 * n - 1 - row) * 3 * n + col) * 4];
                const float* px = &got.faces.faces[static_cast<size_t>(f)][(static_cast<size_t>(r) * n + q) * 4];
                const unsigned char bgra[4] = {static_cast<unsigned char>(in[0]), static_cast<unsigned char>(in[1]),
                                               static_cast<unsigned char>(in[2]), static_cast<unsigned char>(in[3])};
                EXPECT_EQ(px[0], byte_to_float(bgra[2])) << f << " " << q << " " << r;
                EXPECT_EQ(px[1], byte_to_float(bgra[1])) << f << " " << q << " " << r;
                EXPECT_EQ(px[2], byte_to_float(bgra[0])) << f << " " << q << " " << r;
                EXPECT_EQ(px[3], byte_to_float(bgra[3])) << f << " " << q << " " << r;
            }
    for (int f = 0; f < 6; ++f) EXPECT_EQ(got.faces.faces[static_cast<size_t>(f)], byte_tagged_plane(n, f)) << f;
}

TEST(ReadCross, ShortFileLeavesNoFace)
{
    // Cut after the header was checked against the file's length: the
    // reader itself meets the end.
    const int n = 4;
    TempDir dir;
    const std::string base = dir.file("room");
    ASSERT_EQ(write_tagged_tga_cross(n, base), base + "_cross.tga\n");
    const std::string path = base + "_cross.tga";
    const std::string whole = testing_support::read_file(path);
    // Padding at the front keeps the length; the pixels then end early
    // because the reader skips an ID field of that many bytes.
    std::string cut = whole;
    cut[0] = static_cast<char>(100);
    testing_support::write_file(path, cut);
    const CrossRead got = read(base, Format::tga);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.output, "Image " + path + " ends before its pixel data does\n");
    for (const Plane& p : got.faces.faces) EXPECT_TRUE(p.empty());
}

TEST(WriteCross, NameIsListedWhenTheWriteFails)
{
    TempDir dir;
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(2, f));
    const std::string base = dir.file("no-such-dir/pano");
    const CrossWrite wrote = write(faces, cross_input(), cross_output(2), base.c_str());
    EXPECT_FALSE(wrote.ok);
    const std::string tail = base + "_cross.pfm\n";
    ASSERT_GE(wrote.output.size(), tail.size());
    EXPECT_EQ(wrote.output.substr(wrote.output.size() - tail.size()), tail);
}

TEST(WriteCross, RefusesAMissingFaceSet)
{
    FaceSet none;
    EXPECT_FALSE(write(none, cross_input(), cross_output(2), "pano").ok);
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(2, f));
    EXPECT_FALSE(write(faces, cross_input(), cross_output(2), nullptr).ok);
    faces.faces[3].resize(3);  // a face too small for the face size
    EXPECT_FALSE(write(faces, cross_input(), cross_output(2), "pano").ok);
}

TEST(WriteCross, WriteThenReadKeepsSidesCanonicalAndTurnsCaps)
{
    // Faces filled in the forward projection's frame, written and read back:
    // the faces come back exactly, and the engine's sampling frames of the
    // read faces are the forward frames on the sides and a quarter turn from
    // them on the caps.
    const int n = 5;
    TempDir dir;
    const FaceSet faces = faces_filled_through_output_views(n);
    ASSERT_TRUE(write(faces, cross_input(), cross_output(n), dir.file("pano").c_str()).ok);
    const CrossRead got = read(dir.file("pano"));
    ASSERT_TRUE(got.ok) << got.output;
    for (int f = 0; f < 6; ++f) EXPECT_EQ(got.faces.faces[static_cast<size_t>(f)], faces.faces[static_cast<size_t>(f)]);
    FaceView views[12];
    int count = 0;
    ASSERT_TRUE(list_source_views(face_list(got.faces), got.input, views, count));
    for (int f = 0; f < 6; ++f) {
        const Plane canonical = tagged_plane(n, f);
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                // Sampling layout on the caps: canonical (q, r) at (N-1-r, q).
                const int bq = f >= 4 ? n - 1 - r : q, br = f >= 4 ? q : r;
                const float* got_px = views[f].origin + bq * views[f].di + br * views[f].dj;
                const float* want = &canonical[(static_cast<size_t>(r) * n + q) * 3];
                EXPECT_TRUE(got_px[0] == want[0] && got_px[1] == want[1] && got_px[2] == want[2])
                    << "face " << f << " (" << q << ", " << r << ")";
            }
    }
}

}  // namespace
