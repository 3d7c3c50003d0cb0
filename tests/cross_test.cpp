// The vertical cross: its name, where each face sits and how it is turned on
// reading and on writing, black empty cells, and the images refused.
#include "layouts/cross.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "imageio/plane.h"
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

// Where face pixel (q, r) is taken from on reading, restated from the cell
// table as plain formulas: (column, row) of the image.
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

// Where canonical face pixel (q, r) goes on writing.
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

PanoramaInfo cross_output(int n, int ch = 3, int format = Format::pfm)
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

CrossRead read(const std::string& base)
{
    CrossRead got;
    got.input = cross_input();
    got.faces.faces.resize(6);
    testing::internal::CaptureStdout();
    got.ok = read_cross(got.faces, got.input, PanoramaInfo(), base.c_str());
    std::fflush(stdout);
    got.output = testing::internal::GetCapturedStdout();
    return got;
}

bool pfm_ready()
{
    TempDir dir;
    testing_support::write_pfm_file(dir.file("probe.pfm"), tagged_cross(3, 4));
    return probe_image(dir.file("probe.pfm").c_str(), Format::pfm).status == ProbeStatus::ok;
}

#define REQUIRE_PFM() \
    if (!pfm_ready()) GTEST_SKIP() << "PFM reading is not available in this build"

TEST(ReadCross, CutsEveryFaceFromItsCell)
{
    REQUIRE_PFM();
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
            for (int r = 0; r < n; ++r)
                for (int q = 0; q < n; ++q) {
                    int col, row;
                    read_source_pixel(f, n, q, r, col, row);
                    const float* px = &face[(static_cast<size_t>(r) * n + q) * 3];
                    EXPECT_EQ(px[0], col) << "n " << n << " face " << f << " (" << q << ", " << r << ")";
                    EXPECT_EQ(px[1], row) << "n " << n << " face " << f << " (" << q << ", " << r << ")";
                }
        }
    }
}

TEST(ReadCross, TopLeftCornersOfTheCapCells)
{
    REQUIRE_PFM();
    const int n = 4;
    TempDir dir;
    testing_support::write_pfm_file(dir.file("room_cross.pfm"), tagged_cross(3 * n, 4 * n));
    const CrossRead got = read(dir.file("room"));
    ASSERT_TRUE(got.ok);
    // Image pixel (N, 0) is pixel (N-1, 0) of face 4.
    const float* p4 = &got.faces.faces[4][(0 * n + (n - 1)) * 3];
    EXPECT_EQ(p4[0], n);
    EXPECT_EQ(p4[1], 0);
    // Image pixel (N, 2N) is pixel (0, N-1) of face 5.
    const float* p5 = &got.faces.faces[5][((n - 1) * n + 0) * 3];
    EXPECT_EQ(p5[0], n);
    EXPECT_EQ(p5[1], 2 * n);
}

struct ShapeCase {
    int w, h;
};

TEST(ReadCross, RefusesImagesThatAreNotExactly3NBy4N)
{
    REQUIRE_PFM();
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
    REQUIRE_PFM();
    TempDir dir;
    const CrossRead got = read(dir.file("room"));
    EXPECT_FALSE(got.ok);
    const std::string line = "No such image:" + dir.file("room_cross.pfm") + "!\n";
    ASSERT_GE(got.output.size(), line.size());
    EXPECT_EQ(got.output.substr(got.output.size() - line.size()), line);
}

struct WriteCase {
    int n, ch, format;
};

TEST(WriteCross, PlacesEveryFaceAndLeavesTheEmptyCellsBlack)
{
    REQUIRE_PFM();
    const int n = 4;
    TempDir dir;
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(n, f));
    const std::string base = dir.file("pano");
    testing::internal::CaptureStdout();
    const bool ok = write_cross(faces, cross_input(), cross_output(n), base.c_str());
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), base + "_cross.pfm\n");
    ASSERT_TRUE(ok);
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
    REQUIRE_PFM();
    const int n = 2;
    TempDir dir;
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(n, f, 4));
    // Four channels are refused by PFM, yet the name is printed and the
    // result is false; the refusal line comes first.
    const std::string base = dir.file("pano");
    testing::internal::CaptureStdout();
    const bool ok = write_cross(faces, cross_input(), cross_output(n, 4), base.c_str());
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    const std::string tail = base + "_cross.pfm\n";
    ASSERT_GE(printed.size(), tail.size());
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail);

    // As TGA the alpha is kept: black empty cells have alpha 0, faces theirs.
    testing::internal::CaptureStdout();
    PanoramaInfo byte_input = cross_input();  // no gamma step from an 8-bit source
    byte_input.format = Format::tga;
    const bool tga = write_cross(faces, byte_input, cross_output(n, 4, Format::tga), base.c_str());
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    if (!tga) GTEST_SKIP() << "TGA writing is not available in this build";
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
    testing::internal::CaptureStdout();
    const bool ok = write_cross(faces, byte_input, cross_output(n, 4, Format::tga), base.c_str());
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    return ok ? printed : std::string();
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
                int col = 0, row = 0;
                write_target_pixel(f, n, q, r, col, row);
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

    // Read back: four channels, each face pixel from where the reading table
    // says, faces 4 and 5 in the sampling layout.
    CrossRead got;
    got.input = cross_input();
    got.input.format = Format::tga;
    got.faces.faces.resize(6);
    testing::internal::CaptureStdout();
    got.ok = read_cross(got.faces, got.input, PanoramaInfo(), base.c_str());
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.input.channels, 4);
    for (int f = 0; f < 6; ++f)
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                int col = 0, row = 0;
                read_source_pixel(f, n, q, r, col, row);
                const char* in = &bytes[18 + (static_cast<size_t>(4 * n - 1 - row) * 3 * n + col) * 4];
                const float* px = &got.faces.faces[static_cast<size_t>(f)][(static_cast<size_t>(r) * n + q) * 4];
                const unsigned char bgra[4] = {static_cast<unsigned char>(in[0]), static_cast<unsigned char>(in[1]),
                                               static_cast<unsigned char>(in[2]), static_cast<unsigned char>(in[3])};
                EXPECT_EQ(px[0], byte_to_float(bgra[2])) << f << " " << q << " " << r;
                EXPECT_EQ(px[1], byte_to_float(bgra[1])) << f << " " << q << " " << r;
                EXPECT_EQ(px[2], byte_to_float(bgra[0])) << f << " " << q << " " << r;
                EXPECT_EQ(px[3], byte_to_float(bgra[3])) << f << " " << q << " " << r;
            }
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
    CrossRead got;
    got.input = cross_input();
    got.input.format = Format::tga;
    got.faces.faces.resize(6);
    testing::internal::CaptureStdout();
    got.ok = read_cross(got.faces, got.input, PanoramaInfo(), base.c_str());
    std::fflush(stdout);
    got.output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.output, "Image " + path + " ends before its pixel data does\n");
    for (const Plane& p : got.faces.faces) EXPECT_TRUE(p.empty());
}

TEST(WriteCross, NameIsPrintedWhenTheWriteFails)
{
    REQUIRE_PFM();
    TempDir dir;
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(2, f));
    const std::string base = dir.file("no-such-dir/pano");
    testing::internal::CaptureStdout();
    const bool ok = write_cross(faces, cross_input(), cross_output(2), base.c_str());
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    const std::string tail = base + "_cross.pfm\n";
    ASSERT_GE(printed.size(), tail.size());
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail);
}

TEST(WriteCross, RefusesAMissingFaceSet)
{
    FaceSet none;
    EXPECT_FALSE(write_cross(none, cross_input(), cross_output(2), "pano"));
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(2, f));
    EXPECT_FALSE(write_cross(faces, cross_input(), cross_output(2), nullptr));
}

TEST(WriteCross, WriteThenReadKeepsSidesCanonicalAndTurnsCaps)
{
    REQUIRE_PFM();
    const int n = 5;
    TempDir dir;
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(n, f));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(write_cross(faces, cross_input(), cross_output(n), dir.file("pano").c_str()));
    testing::internal::GetCapturedStdout();
    const CrossRead got = read(dir.file("pano"));
    ASSERT_TRUE(got.ok) << got.output;
    for (int f = 0; f < 6; ++f) {
        const Plane canonical = tagged_plane(n, f);
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                // Sampling layout on the caps: canonical (q, r) at (N-1-r, q).
                const int bq = f >= 4 ? n - 1 - r : q, br = f >= 4 ? q : r;
                const float* got_px = &got.faces.faces[static_cast<size_t>(f)][(static_cast<size_t>(br) * n + bq) * 3];
                const float* want = &canonical[(static_cast<size_t>(r) * n + q) * 3];
                EXPECT_TRUE(got_px[0] == want[0] && got_px[1] == want[1] && got_px[2] == want[2])
                    << "face " << f << " (" << q << ", " << r << ")";
            }
    }
}

}  // namespace
