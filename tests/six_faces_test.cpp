// Six face files: names and order, every face held exactly as its file holds
// it, the engine's sampling and filling frames of "yp" and "yn", and the
// refusals of a face set that does not fit.
#include "layouts/six_faces.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "imageio/plane.h"
#include "resample/transform.h"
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

PanoramaInfo six_face_input(Format format = Format::pfm)
{
    PanoramaInfo info;
    info.face_count = 6;
    info.format = format;
    info.kind = MapKind::c;
    return info;
}

PanoramaInfo six_face_output(int n, Format format = Format::pfm)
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

FaceSetRead read_set(const std::string& base, Format format = Format::pfm)
{
    FaceSetRead got;
    got.input = six_face_input(format);
    got.faces.faces.resize(6);
    Status status;
    got.ok = readcube(got.faces, got.input, base.c_str(), status);
    EXPECT_EQ(got.ok, status.ok());
    got.output = status.message;
    return got;
}

// A write's lines, then the files it lists, and its result.
struct FaceSetWrite {
    bool ok = false;
    std::string output;
    std::vector<std::string> files;
};

FaceSetWrite write_set(const FaceSet& faces, const PanoramaInfo& output, const char* base)
{
    WriteReport report;
    FaceSetWrite got;
    got.ok = writecube(face_list(faces), six_face_input(), output, base, report);
    EXPECT_EQ(got.ok, report.status.ok());
    got.output = report.status.message;
    got.files = report.files;
    return got;
}

// Output faces whose pixel (q, r) in the frame the forward projection fills
// holds tagged_plane's (q, r), filled through the engine's output views.
FaceSet faces_filled_through_output_views(int n)
{
    FaceSet out;
    for (int f = 0; f < 6; ++f) out.faces.emplace_back(static_cast<size_t>(n) * n * 3, -1.0f);
    float* origin[12] = {};
    ptrdiff_t di[12] = {};
    ptrdiff_t dj[12] = {};
    EXPECT_TRUE(list_output_views(out, six_face_output(n), 6, origin, di, dj));
    for (int f = 0; f < 6; ++f) {
        const Plane tagged = tagged_plane(n, f);
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q)
                for (int c = 0; c < 3; ++c) origin[f][q * di[f] + r * dj[f] + c] = pixel(tagged, n, q, r)[c];
    }
    return out;
}

TEST(FaceSuffix, FixedNamesInFaceOrder)
{
    for (int f = 0; f < 6; ++f) EXPECT_STREQ(face_suffix(f), kSuffixes[f]);
    EXPECT_STREQ(face_suffix(6), "");
    EXPECT_STREQ(face_suffix(-1), "");
}

TEST(ReadCube, ReadsTheSixFilesExactlyAsTheyAre)
{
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
        EXPECT_EQ(face, Plane(file.pixels.begin(), file.pixels.end())) << "face " << f;
    }
}

TEST(ReadCube, EngineSamplesTheCapsAQuarterTurnFromTheirFiles)
{
    // The engine's sampling frame of each face read: file pixel (q, r) is at
    // (q, r) on faces 0-3; on "yp" a quarter turn counterclockwise
    // (r, N-1-q); on "yn" a quarter turn clockwise (N-1-r, q).
    TempDir dir;
    const int n = 4;
    write_face_set(dir, "room", n);
    const FaceSetRead got = read_set(dir.file("room"));
    ASSERT_TRUE(got.ok) << got.output;
    FaceView views[12];
    int count = 0;
    ASSERT_TRUE(list_source_views(face_list(got.faces), got.input, views, count));
    ASSERT_EQ(count, 6);
    auto texel = [&](int f, int q, int r) { return views[f].origin + q * views[f].di + r * views[f].dj; };
    for (int f = 0; f < 6; ++f) {
        const FloatImage file = tagged_face(n, n, f);
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                int bq = q, br = r;
                if (f == 4) { bq = r; br = n - 1 - q; }
                if (f == 5) { bq = n - 1 - r; br = q; }
                EXPECT_TRUE(same_pixel(texel(f, bq, br), file.at(q, r)))
                    << "face " << f << " file pixel (" << q << ", " << r << ")";
            }
    }
    // The top-left pixel of "yp" is column 0, row N-1 of face 4's sampling
    // frame; that of "yn" column N-1, row 0 of face 5's.
    EXPECT_TRUE(same_pixel(texel(4, 0, n - 1), tagged_face(n, n, 4).at(0, 0)));
    EXPECT_TRUE(same_pixel(texel(5, n - 1, 0), tagged_face(n, n, 5).at(0, 0)));
}

TEST(ReadCube, StopsAtTheFirstMissingFile)
{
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
    // TGA is part of every build: a reader that cannot take these files is a fault.
    ASSERT_EQ(probe_image(dir.file("room.xp.tga").c_str(), Format::tga).status, ProbeStatus::ok);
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

TEST(ReadCube, AFaceThatFailsToReadGivesItsLineAloneAndNoLaterFace)
{
    // The faces are read side by side; what is reported and kept is what a
    // reader taking one face after the other would report and keep. Face 2
    // passes its probe but not its reading: run-length data running past
    // the picture. Face 4 is missing and never reached.
    TempDir dir;
    for (int f = 0; f < 6; ++f)
        testing_support::write_file(dir.file(std::string("room.") + kSuffixes[f] + ".tga"), tga_bytes(2, 3));
    const std::string bad = dir.file("room.xn.tga");
    std::string run = tga_bytes(2, 3).substr(0, 18);
    run[2] = 10;
    run += std::string("\x86") + "abc" + std::string(32, '\0');
    testing_support::write_file(bad, run);
    std::remove(dir.file("room.yp.tga").c_str());
    ASSERT_EQ(probe_image(bad.c_str(), Format::tga).status, ProbeStatus::ok);
    const FaceSetRead got = read_set(dir.file("room"), Format::tga);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.output, "Run-length data of " + bad + " runs past the end of the picture\n");
    EXPECT_EQ(got.faces.faces[0].size(), 12u);
    EXPECT_EQ(got.faces.faces[1].size(), 12u);
    for (int f = 3; f < 6; ++f) EXPECT_TRUE(got.faces.faces[static_cast<size_t>(f)].empty()) << f;

    // With that face whole again, the missing one is the first failure.
    testing_support::write_file(bad, tga_bytes(2, 3));
    const FaceSetRead missing = read_set(dir.file("room"), Format::tga);
    EXPECT_FALSE(missing.ok);
    const std::string yp = dir.file("room.yp.tga");
    EXPECT_EQ(missing.output, "No such image:" + yp + "!\n");
    for (int f = 0; f < 4; ++f) EXPECT_EQ(missing.faces.faces[static_cast<size_t>(f)].size(), 12u) << f;
    for (int f = 4; f < 6; ++f) EXPECT_TRUE(missing.faces.faces[static_cast<size_t>(f)].empty()) << f;
}

TEST(WriteCube, WritesSixFilesAndListsThemInFaceOrder)
{
    // Faces filled in the forward projection's frame: "yp" is stored a half
    // turn from it, every other face as it is.
    TempDir dir;
    const int n = 4;
    const FaceSet faces = faces_filled_through_output_views(n);
    const std::string base = dir.file("pano");
    const FaceSetWrite wrote = write_set(faces, six_face_output(n), base.c_str());
    ASSERT_TRUE(wrote.ok) << wrote.output;
    EXPECT_EQ(wrote.output, "");
    std::vector<std::string> expected_files;
    for (int f = 0; f < 6; ++f) expected_files.push_back(base + "." + kSuffixes[f] + ".pfm");
    EXPECT_EQ(wrote.files, expected_files);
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
        // And each file holds its face buffer exactly.
        EXPECT_EQ(Plane(file.pixels.begin(), file.pixels.end()), faces.faces[static_cast<size_t>(f)]) << f;
    }
}

TEST(WriteCube, WriteThenReadLeavesCapsInTheSamplingLayout)
{
    TempDir dir;
    const int n = 5;
    const FaceSet faces = faces_filled_through_output_views(n);
    ASSERT_TRUE(write_set(faces, six_face_output(n), dir.file("pano").c_str()).ok);
    const FaceSetRead got = read_set(dir.file("pano"));
    ASSERT_TRUE(got.ok) << got.output;
    for (int f = 0; f < 6; ++f) EXPECT_EQ(got.faces.faces[static_cast<size_t>(f)], faces.faces[static_cast<size_t>(f)]);
    FaceView views[12];
    int count = 0;
    ASSERT_TRUE(list_source_views(face_list(got.faces), got.input, views, count));
    for (int f = 0; f < 6; ++f) {
        const Plane canonical = tagged_plane(n, f);
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                // Sampling layout: canonical pixel (q, r) at (N-1-r, q) on the caps.
                const int bq = f >= 4 ? n - 1 - r : q, br = f >= 4 ? q : r;
                EXPECT_TRUE(same_pixel(views[f].origin + bq * views[f].di + br * views[f].dj,
                                       pixel(canonical, n, q, r)))
                    << "face " << f << " (" << q << ", " << r << ")";
            }
    }
}

TEST(WriteCube, StopsAtTheFirstFailedFace)
{
    TempDir dir;
    FaceSet faces;
    for (int f = 0; f < 6; ++f) faces.faces.push_back(tagged_plane(2, f));
    const std::string base = dir.file("missing-dir/pano");
    const FaceSetWrite failed = write_set(faces, six_face_output(2), base.c_str());
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.files.empty());
    // A later face that cannot be written: the files before it are listed,
    // none after it.
    ASSERT_EQ(mkdir(dir.file("pano.xn.pfm").c_str(), 0755), 0);
    const FaceSetWrite third = write_set(faces, six_face_output(2), dir.file("pano").c_str());
    EXPECT_FALSE(third.ok);
    EXPECT_EQ(third.output, "Error writing file " + dir.file("pano.xn.pfm") + "\n");
    EXPECT_EQ(third.files, (std::vector<std::string>{dir.file("pano.xp.pfm"), dir.file("pano.zn.pfm")}));
    // The faces are written side by side: those after the failed one are
    // finished too, but neither they nor any temporary is left.
    EXPECT_EQ(testing_support::list_dir(dir.path),
              (std::vector<std::string>{"pano.xn.pfm", "pano.xp.pfm", "pano.zn.pfm"}));
    FaceSet none;
    EXPECT_FALSE(write_set(none, six_face_output(2), dir.file("pano").c_str()).ok);
    EXPECT_FALSE(write_set(faces, six_face_output(2), nullptr).ok);
}

// A six-face write from the command line that fails at one face: status 1
// and that face's line alone; the faces before it are the new files, that
// face and the ones after it are as they were, and no temporary is left.
// The faces are written side by side, so every face had a finished
// temporary when the failure was found; old files of every face are there
// beforehand, so a face renamed out of turn would show.
TEST(WriteCube, AFailedFaceFromTheCommandLineLeavesTheFacesBeforeItNewAndTheRestAsTheyWere)
{
    enum class How { name_is_a_directory, temporary_cannot_be_made, directory_takes_no_files };
    struct FailCase {
        const char* what;
        How how;
        int face;          // the first face that fails
        const char* line;  // with %s for its file
    };
    const FailCase cases[] = {
        {"the first face's name is a directory", How::name_is_a_directory, 0, "Error writing file %s\n"},
        {"the third face's name is a directory", How::name_is_a_directory, 2, "Error writing file %s\n"},
        {"the last face's name is a directory", How::name_is_a_directory, 5, "Error writing file %s\n"},
        {"the fourth face's temporary cannot be made", How::temporary_cannot_be_made, 3,
         "Cannot write image: %s\n"},
        {"the directory takes no files", How::directory_takes_no_files, 0, "Cannot write image: %s\n"},
    };
    TempDir dir;
    testing_support::write_pfm_file(dir.file("src.pfm"), testing_support::direction_latlong(64, 32));
    // Faces of 300: 1 MiB files, several blocks each.
    const std::vector<std::string> args = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "c", "/s", "300",
                                           "/i", "../src"};
    auto face_file = [](int f) { return std::string("pano.") + kSuffixes[f] + ".pfm"; };
    ASSERT_EQ(mkdir(dir.file("new").c_str(), 0755), 0);
    const testing_support::ProgramResult fresh = testing_support::run_program(args, dir.file("new"));
    ASSERT_EQ(fresh.status, 0) << fresh.output << fresh.errors;
    std::vector<std::string> made;
    for (int f = 0; f < 6; ++f) made.push_back(testing_support::read_file(dir.file("new/" + face_file(f))));

    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A file in a directory without write permission is still made for
        // root, so that case says nothing there.
        if (c.how == How::directory_takes_no_files && geteuid() == 0) continue;
        const std::string out = dir.file(std::string("out") + std::to_string(&c - cases));
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        std::vector<std::string> expected_names;
        for (int f = 0; f < 6; ++f) {
            const std::string path = out + "/" + face_file(f);
            expected_names.push_back(face_file(f));
            if (c.how == How::name_is_a_directory && f == c.face) {
                ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            } else {
                testing_support::write_file(path, "old face " + std::to_string(f));
            }
        }
        if (c.how == How::temporary_cannot_be_made) {
            // Every name its temporary could take is a link to nowhere, which
            // no writer may follow or take over.
            for (int k = 0; k < 64; ++k) {
                const std::string link = face_file(c.face) + ".partial" + std::to_string(k);
                ASSERT_EQ(symlink("/nonexistent/omniremap-test", (out + "/" + link).c_str()), 0);
                expected_names.push_back(link);
            }
        }
        if (c.how == How::directory_takes_no_files) {
            ASSERT_EQ(chmod(out.c_str(), 0555), 0);
        }
        const testing_support::ProgramResult r = testing_support::run_program(args, out);
        if (c.how == How::directory_takes_no_files) chmod(out.c_str(), 0755);
        EXPECT_EQ(r.status, 1);
        char line[512];
        std::snprintf(line, sizeof line, c.line, face_file(c.face).c_str());
        EXPECT_EQ(r.output, line);
        std::sort(expected_names.begin(), expected_names.end());
        EXPECT_EQ(testing_support::list_dir(out), expected_names);
        for (int f = 0; f < 6; ++f) {
            const std::string path = out + "/" + face_file(f);
            if (f < c.face) {
                EXPECT_TRUE(testing_support::read_file(path) == made[static_cast<size_t>(f)]) << "face " << f << " is not new";
            } else if (f > c.face || c.how != How::name_is_a_directory) {
                EXPECT_EQ(testing_support::read_file(path), "old face " + std::to_string(f)) << "face " << f;
            }
        }
    }
}

}  // namespace
