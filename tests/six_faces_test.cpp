// Six face files: names and order, the turns of "yp" and "yn" on reading and
// writing, rotate_face, and the refusals of a face set that does not fit.
#include "layouts/six_faces.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imageio/plane.h"
#include "test_support.h"

using namespace omniremap;

namespace {

using testing_support::FloatImage;
using testing_support::TempDir;

const char* const kSuffixes[6] = {"xp", "zn", "xn", "zp", "yp", "yn"};

// A face picture that tells every pixel apart and is not symmetric under
// any turn or flip: (tag + q, 100 + r, 1000 + tag * q - r).
FloatImage tagged_face(int w, int h, int tag)
{
    FloatImage img;
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<size_t>(w) * h * 3);
    for (int r = 0; r < h; ++r)
        for (int q = 0; q < w; ++q) {
            float* p = img.at(q, r);
            p[0] = static_cast<float>(tag * 100 + q);
            p[1] = static_cast<float>(100 + r);
            p[2] = static_cast<float>(1000 + tag * q - r);
        }
    return img;
}

// The same encoding in a face buffer (3 channels).
Plane tagged_plane(int n, int tag)
{
    const FloatImage img = tagged_face(n, n, tag);
    return Plane(img.pixels.begin(), img.pixels.end());
}

PanoramaInfo six_face_input(int format = Format::pfm)
{
    PanoramaInfo info;
    info.face_count = 6;
    info.format = format;
    info.kind = MapKind::c;
    return info;
}

PanoramaInfo six_face_output(int n, int format = Format::pfm)
{
    PanoramaInfo info;
    info.face_count = 6;
    info.face_size = n;
    info.width = n;
    info.height = n;
    info.channels = 3;
    info.format = format;
    info.kind = MapKind::c;
    return info;
}

void write_face_set(const TempDir& dir, const std::string& base, int n)
{
    for (int f = 0; f < 6; ++f)
        testing_support::write_pfm_file(dir.file(base + "." + kSuffixes[f] + ".pfm"), tagged_face(n, n, f));
}

const float* pixel(const Plane& plane, int n, int q, int r) { return &plane[(static_cast<size_t>(r) * n + q) * 3]; }

bool same_pixel(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

struct FaceSetRead {
    bool ok = false;
    std::string output;
    FaceSet faces;
    PanoramaInfo input;
};

FaceSetRead read_set(const std::string& base, int format = Format::pfm)
{
    FaceSetRead got;
    got.input = six_face_input(format);
    got.faces.faces.resize(6);
    testing::internal::CaptureStdout();
    got.ok = readcube(got.faces, got.input, PanoramaInfo(), base.c_str());
    std::fflush(stdout);
    got.output = testing::internal::GetCapturedStdout();
    return got;
}

bool pfm_ready()
{
    // The layouts read through the image planes; until PFM is there these
    // tests have nothing to read.
    TempDir dir;
    testing_support::write_pfm_file(dir.file("probe.pfm"), tagged_face(2, 2, 0));
    return probe_image(dir.file("probe.pfm").c_str(), Format::pfm).status == ProbeStatus::ok;
}

#define REQUIRE_PFM() \
    if (!pfm_ready()) GTEST_SKIP() << "PFM reading is not available in this build"

// rotate_face on a 3 x 2 plane of 2 channels: where pixel (q, r) goes.
struct TurnCase {
    int turn;
    int new_w;
    int to_col[2][3];  // [r][q]
    int to_row[2][3];
};

TEST(RotateFace, MovesEveryPixelAsTheTableSays)
{
    const int w = 3, h = 2, ch = 2;
    const TurnCase cases[] = {
        {90, 2, {{1, 1, 1}, {0, 0, 0}}, {{0, 1, 2}, {0, 1, 2}}},   // (H-1-r, q)
        {180, 3, {{2, 1, 0}, {2, 1, 0}}, {{1, 1, 1}, {0, 0, 0}}},  // (W-1-q, H-1-r)
        {270, 2, {{0, 0, 0}, {1, 1, 1}}, {{2, 1, 0}, {2, 1, 0}}},  // (r, W-1-q)
        {0, 3, {{0, 1, 2}, {0, 1, 2}}, {{0, 0, 0}, {1, 1, 1}}},    // no change
        {45, 3, {{0, 1, 2}, {0, 1, 2}}, {{0, 0, 0}, {1, 1, 1}}},
        {-90, 3, {{0, 1, 2}, {0, 1, 2}}, {{0, 0, 0}, {1, 1, 1}}},
    };
    for (const TurnCase& c : cases) {
        Plane plane(static_cast<size_t>(w * h * ch));
        for (int r = 0; r < h; ++r)
            for (int q = 0; q < w; ++q) {
                plane[static_cast<size_t>((r * w + q) * ch)] = static_cast<float>(10 * r + q);
                plane[static_cast<size_t>((r * w + q) * ch + 1)] = static_cast<float>(-(10 * r + q));
            }
        rotate_face(plane, w, h, ch, c.turn);
        for (int r = 0; r < h; ++r)
            for (int q = 0; q < w; ++q) {
                const size_t at = static_cast<size_t>((c.to_row[r][q] * c.new_w + c.to_col[r][q]) * ch);
                EXPECT_EQ(plane[at], 10 * r + q) << c.turn << " (" << q << ", " << r << ")";
                EXPECT_EQ(plane[at + 1], -(10 * r + q)) << c.turn;
            }
    }
}

TEST(RotateFace, QuarterTurnsCompose)
{
    const int n = 5;
    const Plane start = tagged_plane(n, 3);
    Plane p = start;
    rotate_face(p, n, n, 3, 90);
    rotate_face(p, n, n, 3, 270);
    EXPECT_EQ(p, start);
    Plane twice = start, half = start;
    rotate_face(twice, n, n, 3, 90);
    rotate_face(twice, n, n, 3, 90);
    rotate_face(half, n, n, 3, 180);
    EXPECT_EQ(twice, half);
}

TEST(RotateFace, TooSmallAPlaneIsLeftAlone)
{
    Plane p(5, 1.0f);
    rotate_face(p, 2, 2, 3, 90);  // needs 12 floats
    EXPECT_EQ(p, Plane(5, 1.0f));
}

TEST(FaceSuffix, FixedNamesInFaceOrder)
{
    for (int f = 0; f < 6; ++f) EXPECT_STREQ(face_suffix(f), kSuffixes[f]);
    EXPECT_STREQ(face_suffix(6), "");
    EXPECT_STREQ(face_suffix(-1), "");
}

TEST(ReadCube, ReadsTheSixFilesAndTurnsTheCaps)
{
    REQUIRE_PFM();
    TempDir dir;
    const int n = 4;
    write_face_set(dir, "room", n);
    const FaceSetRead got = read_set(dir.file("room"));
    ASSERT_TRUE(got.ok) << got.output;
    EXPECT_EQ(got.output, "");
    EXPECT_EQ(got.input.width, n);
    EXPECT_EQ(got.input.height, n);
    EXPECT_EQ(got.input.face_size, n);
    EXPECT_EQ(got.input.channels, 3);
    for (int f = 0; f < 6; ++f) {
        const FloatImage file = tagged_face(n, n, f);
        const Plane& face = got.faces.faces[static_cast<size_t>(f)];
        ASSERT_EQ(face.size(), static_cast<size_t>(n * n * 3));
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                // File pixel (q, r) lands at: faces 0-3 unchanged; "yp" a
                // quarter turn counterclockwise (r, N-1-q); "yn" a quarter turn
                // clockwise (N-1-r, q).
                int bq = q, br = r;
                if (f == 4) { bq = r; br = n - 1 - q; }
                if (f == 5) { bq = n - 1 - r; br = q; }
                EXPECT_TRUE(same_pixel(pixel(face, n, bq, br), file.at(q, r)))
                    << "face " << f << " file pixel (" << q << ", " << r << ")";
            }
    }
    // The top-left pixel of "yp" is column 0, row N-1 of face 4; that of
    // "yn" column N-1, row 0 of face 5.
    EXPECT_TRUE(same_pixel(pixel(got.faces.faces[4], n, 0, n - 1), tagged_face(n, n, 4).at(0, 0)));
    EXPECT_TRUE(same_pixel(pixel(got.faces.faces[5], n, n - 1, 0), tagged_face(n, n, 5).at(0, 0)));
}

TEST(ReadCube, StopsAtTheFirstMissingFile)
{
    REQUIRE_PFM();
    TempDir dir;
    write_face_set(dir, "room", 3);
    std::remove(dir.file("room.xn.pfm").c_str());
    const FaceSetRead got = read_set(dir.file("room"));
    EXPECT_FALSE(got.ok);
    const std::string line = "No such image:" + dir.file("room.xn.pfm") + "!\n";
    ASSERT_GE(got.output.size(), line.size());
    EXPECT_EQ(got.output.substr(got.output.size() - line.size()), line);
    EXPECT_EQ(got.output.find("room.zp"), std::string::npos);
    EXPECT_FALSE(got.faces.faces[0].empty());
    EXPECT_FALSE(got.faces.faces[1].empty());
    for (int f = 2; f < 6; ++f) EXPECT_TRUE(got.faces.faces[static_cast<size_t>(f)].empty()) << f;
}

struct SizeCase {
    const char* what;
    int w0, h0;     // face 0
    int w1, h1;     // face 1 ("zn")
    const char* message;  // with %s for the dir
};

TEST(ReadCube, RefusesFacesThatAreNotOneSquareSize)
{
    REQUIRE_PFM();
    const SizeCase cases[] = {
        {"later face smaller", 8, 8, 4, 4,
         "The face image %s/room.zn.pfm is 4 x 4, but %s/room.xp.pfm is 8 x 8: all six faces must be the same size!\n"},
        {"later face not square", 8, 8, 8, 7,
         "The face image %s/room.zn.pfm is 8 x 7, but %s/room.xp.pfm is 8 x 8: all six faces must be the same size!\n"},
        {"face 0 not square", 8, 6, 8, 6, "The face image %s/room.xp.pfm is 8 x 6, not square!\n"},
        {"face 0 tall", 6, 8, 6, 8, "The face image %s/room.xp.pfm is 6 x 8, not square!\n"},
    };
    for (const SizeCase& c : cases) {
        TempDir dir;
        write_face_set(dir, "room", 8);
        testing_support::write_pfm_file(dir.file("room.xp.pfm"), tagged_face(c.w0, c.h0, 0));
        testing_support::write_pfm_file(dir.file("room.zn.pfm"), tagged_face(c.w1, c.h1, 1));
        const FaceSetRead got = read_set(dir.file("room"));
        EXPECT_FALSE(got.ok) << c.what;
        char want[1024];
        std::snprintf(want, sizeof want, c.message, dir.path.c_str(), dir.path.c_str());
        EXPECT_EQ(got.output, want) << c.what;
        for (int f = 1; f < 6; ++f) EXPECT_TRUE(got.faces.faces[static_cast<size_t>(f)].empty()) << c.what;
    }
}

// An uncompressed true-colour TGA, bottom-left origin, of 3 or 4 bytes a pixel.
std::string tga_bytes(int n, int components)
{
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = static_cast<char>(n);
    b[14] = static_cast<char>(n);
    b[16] = static_cast<char>(components * 8);
    b[17] = static_cast<char>(components == 4 ? 8 : 0);
    for (int i = 0; i < n * n; ++i)
        for (int c = 0; c < components; ++c) b.push_back(static_cast<char>(40 * c + i));
    return b;
}

TEST(ReadCube, RefusesTgaFacesWithDifferentChannelCounts)
{
    TempDir dir;
    for (int f = 0; f < 6; ++f)
        testing_support::write_file(dir.file(std::string("room.") + kSuffixes[f] + ".tga"), tga_bytes(2, f == 3 ? 4 : 3));
    if (probe_image(dir.file("room.xp.tga").c_str(), Format::tga).status != ProbeStatus::ok)
        GTEST_SKIP() << "TGA reading is not available in this build";
    const FaceSetRead got = read_set(dir.file("room"), Format::tga);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.output, "The face image " + dir.file("room.zp.tga") + " has 4 channels, but " +
                              dir.file("room.xp.tga") + " has 3: all six faces must agree!\n");
    EXPECT_TRUE(got.faces.faces[3].empty());

    // All with alpha: four channels, every buffer sized for them.
    for (int f = 0; f < 6; ++f)
        testing_support::write_file(dir.file(std::string("room.") + kSuffixes[f] + ".tga"), tga_bytes(2, 4));
    const FaceSetRead alpha = read_set(dir.file("room"), Format::tga);
    ASSERT_TRUE(alpha.ok) << alpha.output;
    EXPECT_EQ(alpha.input.channels, 4);
    for (const Plane& p : alpha.faces.faces) EXPECT_EQ(p.size(), 2u * 2u * 4u);
}

TEST(WriteCube, WritesSixFilesAndPrintsTheLast)
{
    REQUIRE_PFM();
    TempDir dir;
    const int n = 4;
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(n, f));
    const std::string base = dir.file("pano");
    testing::internal::CaptureStdout();
    const bool ok = writecube(faces, six_face_input(), six_face_output(n), base.c_str());
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    EXPECT_EQ(printed, base + ".yn.pfm\n");
    EXPECT_EQ(testing_support::list_dir(dir.path),
              (std::vector<std::string>{"pano.xn.pfm", "pano.xp.pfm", "pano.yn.pfm", "pano.yp.pfm",
                                        "pano.zn.pfm", "pano.zp.pfm"}));
    for (int f = 0; f < 6; ++f) {
        const FloatImage file = testing_support::read_pfm_file(base + "." + kSuffixes[f] + ".pfm");
        ASSERT_EQ(file.width, n);
        ASSERT_EQ(file.height, n);
        const Plane canonical = tagged_plane(n, f);
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                // Only "yp" is stored a half turn from canonical.
                const int cq = f == 4 ? n - 1 - q : q, cr = f == 4 ? n - 1 - r : r;
                EXPECT_TRUE(same_pixel(file.at(q, r), pixel(canonical, n, cq, cr))) << f;
            }
    }
}

TEST(WriteCube, WriteThenReadLeavesCapsInTheSamplingLayout)
{
    REQUIRE_PFM();
    TempDir dir;
    const int n = 5;
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(n, f));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(writecube(faces, six_face_input(), six_face_output(n), dir.file("pano").c_str()));
    testing::internal::GetCapturedStdout();
    const FaceSetRead got = read_set(dir.file("pano"));
    ASSERT_TRUE(got.ok) << got.output;
    for (int f = 0; f < 6; ++f) {
        const Plane canonical = tagged_plane(n, f);
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                // Sampling layout: canonical pixel (q, r) at (N-1-r, q) on the caps.
                const int bq = f >= 4 ? n - 1 - r : q, br = f >= 4 ? q : r;
                EXPECT_TRUE(same_pixel(pixel(got.faces.faces[static_cast<size_t>(f)], n, bq, br),
                                       pixel(canonical, n, q, r)))
                    << "face " << f << " (" << q << ", " << r << ")";
            }
    }
}

TEST(WriteCube, StopsAtTheFirstFailedFace)
{
    REQUIRE_PFM();
    TempDir dir;
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(2, f));
    const std::string base = dir.file("missing-dir/pano");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(writecube(faces, six_face_input(), six_face_output(2), base.c_str()));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("pano.yn.pfm"), std::string::npos);
    FaceSet none;
    EXPECT_FALSE(writecube(none, six_face_input(), six_face_output(2), dir.file("pano").c_str()));
    EXPECT_FALSE(writecube(faces, six_face_input(), six_face_output(2), nullptr));
}

}  // namespace
