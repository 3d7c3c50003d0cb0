// Whole runs of the program between longitude-latitude maps and the six
// cube-family kinds ("c", "cv", "u", "uv", "i", "iv"), checked by geometry:
// every face pixel written must hold the direction its own face's forward
// projection gives at its centre, in the file's orientation ("yp" half
// turned, cross cells and turns), and every map made back from faces must
// hold its own directions. A smooth panorama taken there and back measures
// the loss of each kind.
//
// "p" and the cube kinds lie in different azimuth groups, so a cube pixel of
// direction (theta, phi) looks the map up at (theta, pi/2 - phi): its value
// is that direction with x and z exchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "projections/cube.h"
#include "projections/isocube.h"
#include "projections/unicube.h"
#include "test_support.h"

using namespace omniremap;

using namespace testing_support;

namespace {

struct Kind {
    const char* code;
    bool cross;
    Angles (*forward)(int, int, double, double);
};

constexpr Kind kKinds[] = {
    {"c", false, cube_to_sphere},     {"cv", true, cube_to_sphere},
    {"u", false, unicube_to_sphere},  {"uv", true, unicube_to_sphere},
    {"i", false, isocube_to_sphere},  {"iv", true, isocube_to_sphere},
};

const char* const kSuffixes[6] = {"xp", "zn", "xn", "zp", "yp", "yn"};

Dir swap_xz(const Dir& d) { return {d.z, d.y, d.x}; }

Dir value(const float* p) { return {p[0], p[1], p[2]}; }

// Where canonical pixel (q, r) of face f lies in its file: the six-file
// layout (only "yp" is half turned) or the cross (0, 2, 3, 4 upright; 1 and
// 5 half turned; rows of cells 4 / 0 3 2 / 5 / 1).
struct FilePixel {
    int col, row;
};
FilePixel file_pixel(bool cross, int f, int n, int q, int r)
{
    if (!cross) return f == 4 ? FilePixel{n - 1 - q, n - 1 - r} : FilePixel{q, r};
    switch (f) {
    case 0: return {q, n + r};
    case 1: return {2 * n - 1 - q, 4 * n - 1 - r};
    case 2: return {2 * n + q, n + r};
    case 3: return {n + q, n + r};
    case 4: return {n + q, r};
    default: return {2 * n - 1 - q, 3 * n - 1 - r};
    }
}

std::string file_name(bool cross, const std::string& base, int f)
{
    return cross ? base + "_cross.pfm" : base + "." + kSuffixes[f] + ".pfm";
}

// The six canonical faces of a panorama on disk, N x N each.
struct Faces {
    int n = 0;
    std::vector<FloatImage> face;
};

FloatImage blank(int w, int h)
{
    FloatImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<size_t>(w) * h * 3, 0.0f);
    return img;
}

// Reads what the program wrote; for a cross also checks the empty cells.
bool read_faces(const Kind& kind, const std::string& base, int n, Faces& out)
{
    out.n = n;
    out.face.assign(6, blank(n, n));
    std::vector<FloatImage> files(6);
    for (int f = 0; f < 6; ++f) {
        if (kind.cross && f > 0) {
            files[static_cast<size_t>(f)] = files[0];
            continue;
        }
        files[static_cast<size_t>(f)] = read_pfm_file(file_name(kind.cross, base, f));
        const FloatImage& img = files[static_cast<size_t>(f)];
        const int want_w = kind.cross ? 3 * n : n, want_h = kind.cross ? 4 * n : n;
        if (img.width != want_w || img.height != want_h) return false;
    }
    std::vector<bool> used(static_cast<size_t>(kind.cross ? 12 * n * n : 0), false);
    for (int f = 0; f < 6; ++f)
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                const FilePixel p = file_pixel(kind.cross, f, n, q, r);
                const float* src = files[static_cast<size_t>(f)].at(p.col, p.row);
                float* dst = out.face[static_cast<size_t>(f)].at(q, r);
                for (int c = 0; c < 3; ++c) dst[c] = src[c];
                if (kind.cross) used[static_cast<size_t>(p.row * 3 * n + p.col)] = true;
            }
    if (kind.cross) {
        for (int row = 0; row < 4 * n; ++row)
            for (int col = 0; col < 3 * n; ++col)
                if (!used[static_cast<size_t>(row * 3 * n + col)]) {
                    const float* px = files[0].at(col, row);
                    EXPECT_TRUE(px[0] == 0.0f && px[1] == 0.0f && px[2] == 0.0f)
                        << kind.code << " empty cell pixel " << col << ", " << row;
                }
    }
    return true;
}

void write_faces(const Kind& kind, const std::string& base, const Faces& faces)
{
    const int n = faces.n;
    std::vector<FloatImage> files(kind.cross ? 1 : 6, kind.cross ? blank(3 * n, 4 * n) : blank(n, n));
    for (int f = 0; f < 6; ++f)
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                const FilePixel p = file_pixel(kind.cross, f, n, q, r);
                float* dst = files[kind.cross ? 0 : static_cast<size_t>(f)].at(p.col, p.row);
                const float* src = faces.face[static_cast<size_t>(f)].at(q, r);
                for (int c = 0; c < 3; ++c) dst[c] = src[c];
            }
    if (kind.cross)
        write_pfm_file(file_name(true, base, 0), files[0]);
    else
        for (int f = 0; f < 6; ++f) write_pfm_file(file_name(false, base, f), files[static_cast<size_t>(f)]);
}

// The canonical faces of `kind` whose every pixel holds the direction of its
// own centre.
Faces direction_faces(const Kind& kind, int n)
{
    Faces faces;
    faces.n = n;
    faces.face.assign(6, blank(n, n));
    for (int f = 0; f < 6; ++f)
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                const Angles a = kind.forward(n, f, q + 0.5, r + 0.5);
                const Dir d = direction(a.theta, a.phi);
                float* px = faces.face[static_cast<size_t>(f)].at(q, r);
                px[0] = static_cast<float>(d.x);
                px[1] = static_cast<float>(d.y);
                px[2] = static_cast<float>(d.z);
            }
    return faces;
}

std::vector<std::string> to_faces_args(const Kind& kind, int n, const std::string& source)
{
    return {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", kind.code, "/s", std::to_string(n), "/i", source};
}

std::vector<std::string> to_latlong_args(const Kind& kind, int w, int h, const std::string& source)
{
    return {"/it", "pfm", "/if", kind.code, "/ot", "pfm", "/of", "p",
            "/w", std::to_string(w), "/h", std::to_string(h), "/i", source};
}

std::string printed_name(const Kind& kind) { return kind.cross ? "pano_cross.pfm\n" : "pano.yn.pfm\n"; }

TEST(CubeFamilyConversion, EveryFacePixelHoldsItsOwnDirection)
{
    // Bilinear blur and the clamp at the map's poles and seam stay within a
    // source pixel or so. The worst pixels are those next to an isocube cap
    // centre, where the four sub-samples lie on rings farther out than the
    // pixel centre's (three quarters of a source pixel here). A face pixel out
    // of place would be off by a whole output pixel, seven source pixels.
    const int w = 512, h = 256, n = 24;
    const double source_pixel = 2 * M_PI / w;
    for (const Kind& kind : kKinds) {
        TempDir dir;
        write_pfm_file(dir.file("room.pfm"), direction_latlong(w, h));
        const ProgramResult run = run_program(to_faces_args(kind, n, "room"), dir.path);
        ASSERT_EQ(run.status, 0) << kind.code << ": " << run.output;
        EXPECT_EQ(run.output, printed_name(kind)) << kind.code;
        Faces faces;
        ASSERT_TRUE(read_faces(kind, dir.file("pano"), n, faces)) << kind.code;
        double worst = 0;
        for (int f = 0; f < 6; ++f)
            for (int r = 0; r < n; ++r)
                for (int q = 0; q < n; ++q) {
                    const Angles a = kind.forward(n, f, q + 0.5, r + 0.5);
                    const Dir want = swap_xz(direction(a.theta, a.phi));
                    const double err = angle_between(want, value(faces.face[static_cast<size_t>(f)].at(q, r)));
                    worst = std::fmax(worst, err);
                    ASSERT_LT(err, 1.5 * source_pixel) << kind.code << " face " << f << " pixel " << q << ", " << r;
                }
        RecordProperty(std::string("worst_angle_source_pixels_") + kind.code, std::to_string(worst / source_pixel));
    }
}

TEST(CubeFamilyConversion, MapMadeFromFacesHoldsItsOwnDirections)
{
    const int n = 32, w = 256, h = 128;
    const double face_pixel = 2.0 / n;  // the largest angle a face pixel spans
    for (const Kind& kind : kKinds) {
        TempDir dir;
        write_faces(kind, dir.file("room"), direction_faces(kind, n));
        const ProgramResult run = run_program(to_latlong_args(kind, w, h, "room"), dir.path);
        ASSERT_EQ(run.status, 0) << kind.code << ": " << run.output;
        EXPECT_EQ(run.output, "pano.pfm\n");
        const FloatImage map = read_pfm_file(dir.file("pano.pfm"));
        ASSERT_EQ(map.width, w);
        ASSERT_EQ(map.height, h);
        double worst = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const double theta = (j + 0.5) / h * M_PI, phi = (i + 0.5) / w * 2 * M_PI;
                const Dir want = swap_xz(direction(theta, phi));
                const double err = angle_between(want, value(map.at(i, j)));
                worst = std::fmax(worst, err);
                ASSERT_LT(err, 0.5 * face_pixel) << kind.code << " map pixel " << i << ", " << j;
            }
        RecordProperty(std::string("worst_angle_face_pixels_") + kind.code, std::to_string(worst / face_pixel));
    }
}

TEST(CubeFamilyConversion, SameKindAtTheSameSizeKeepsEveryFaceInPlace)
{
    // Read and written back without rotation: each file comes out as it went
    // in, "yp" and the half-turned cross cells included. Inside a face the
    // four sub-samples average back to the pixel; along the border the
    // sampler's clamp pulls them an eighth of a pixel inwards, hence the
    // allowance of a fifth of the largest pixel (a pixel out of place or a
    // turned face is a whole pixel or more).
    const int n = 16;
    const double face_pixel = 2.0 / n;
    for (const Kind& kind : kKinds) {
        TempDir dir;
        const Faces in = direction_faces(kind, n);
        write_faces(kind, dir.file("room"), in);
        const std::vector<std::string> args = {"/it", "pfm", "/if", kind.code, "/ot", "pfm", "/of", kind.code,
                                               "/s", std::to_string(n), "/i", "room"};
        const ProgramResult run = run_program(args, dir.path);
        ASSERT_EQ(run.status, 0) << kind.code << ": " << run.output;
        Faces out;
        ASSERT_TRUE(read_faces(kind, dir.file("pano"), n, out)) << kind.code;
        for (int f = 0; f < 6; ++f)
            for (int r = 0; r < n; ++r)
                for (int q = 0; q < n; ++q) {
                    const Dir a = value(in.face[static_cast<size_t>(f)].at(q, r));
                    const Dir b = value(out.face[static_cast<size_t>(f)].at(q, r));
                    ASSERT_LT(angle_between(a, b), 0.2 * face_pixel)
                        << kind.code << " face " << f << " pixel " << q << ", " << r;
                }
    }
}

// A smooth, asymmetric colour field: spherical harmonics of degree 0 to 2.
void smooth_colour(const Dir& d, float rgb[3])
{
    rgb[0] = static_cast<float>(0.5 + 0.25 * d.x + 0.15 * d.y * d.z);
    rgb[1] = static_cast<float>(0.5 + 0.2 * d.y + 0.1 * (d.x * d.x - d.z * d.z));
    rgb[2] = static_cast<float>(0.4 + 0.2 * d.z + 0.15 * d.x * d.y - 0.05 * (3 * d.y * d.y - 1));
}

TEST(CubeFamilyConversion, SmoothPanoramaThereAndBack)
{
    const int w = 512, h = 256, n = 128;
    FloatImage original = blank(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            smooth_colour(direction((j + 0.5) / h * M_PI, (i + 0.5) / w * 2 * M_PI), original.at(i, j));
    for (const Kind& kind : kKinds) {
        TempDir dir;
        write_pfm_file(dir.file("room.pfm"), original);
        ProgramResult run = run_program(to_faces_args(kind, n, "room"), dir.path);
        ASSERT_EQ(run.status, 0) << kind.code << ": " << run.output;
        // The written faces become the source of the way back.
        if (kind.cross) {
            std::rename(dir.file("pano_cross.pfm").c_str(), dir.file("cube_cross.pfm").c_str());
        } else {
            for (const char* s : kSuffixes)
                std::rename(dir.file(std::string("pano.") + s + ".pfm").c_str(),
                            dir.file(std::string("cube.") + s + ".pfm").c_str());
        }
        run = run_program(to_latlong_args(kind, w, h, "cube"), dir.path);
        ASSERT_EQ(run.status, 0) << kind.code << ": " << run.output;
        const FloatImage back = read_pfm_file(dir.file("pano.pfm"));
        ASSERT_EQ(back.width, w);
        ASSERT_EQ(back.height, h);
        double sum = 0, worst = 0;
        int worst_i = 0, worst_j = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                for (int c = 0; c < 3; ++c) {
                    const double e = static_cast<double>(back.at(i, j)[c]) - original.at(i, j)[c];
                    sum += e * e;
                    if (std::fabs(e) > worst) {
                        worst = std::fabs(e);
                        worst_i = i;
                        worst_j = j;
                    }
                }
        const double mse = sum / (3.0 * w * h);
        const double psnr = 10 * std::log10(1.0 / mse);
        std::printf("[ figures  ] %-2s  PSNR %.2f dB  max error %.5f at map pixel (%d, %d)\n", kind.code, psnr,
                    worst, worst_i, worst_j);
        RecordProperty(std::string("psnr_db_") + kind.code, std::to_string(psnr));
        RecordProperty(std::string("max_error_") + kind.code, std::to_string(worst));
        // A half-pixel slip of a 128-pixel face would cost about 0.002 here.
        EXPECT_GT(psnr, 80.0) << kind.code;
        EXPECT_LT(worst, 0.0015) << kind.code;
    }
}

}  // namespace

namespace {

struct Refusal {
    const char* what;
    const char* kind;
    void (*make)(const TempDir& dir);
    const char* last_line;  // %s is the directory-free file name where needed
};

void cross_one_column_too_wide(const TempDir& dir) { write_pfm_file(dir.file("room_cross.pfm"), blank(31, 40)); }
void cross_lying_down(const TempDir& dir) { write_pfm_file(dir.file("room_cross.pfm"), blank(40, 30)); }
void faces_of_two_sizes(const TempDir& dir)
{
    for (int f = 0; f < 6; ++f) write_pfm_file(dir.file(file_name(false, "room", f)), blank(f == 2 ? 4 : 8, f == 2 ? 4 : 8));
}
void face_zero_not_square(const TempDir& dir)
{
    for (int f = 0; f < 6; ++f) write_pfm_file(dir.file(file_name(false, "room", f)), blank(8, 6));
}
void third_face_missing(const TempDir& dir)
{
    for (int f = 0; f < 6; ++f)
        if (f != 2) write_pfm_file(dir.file(file_name(false, "room", f)), blank(8, 8));
}

TEST(CubeFamilyConversion, MalformedSourcesEndTheRunWithOneLine)
{
    const Refusal cases[] = {
        {"cross 31 x 40", "cv", cross_one_column_too_wide, "The HDR image is not in vertical_cross format!\n"},
        {"cross 40 x 30", "iv", cross_lying_down, "The HDR image is not in vertical_cross format!\n"},
        {"faces of two sizes", "c", faces_of_two_sizes,
         "The face image room.xn.pfm is 4 x 4, but room.xp.pfm is 8 x 8: all six faces must be the same size!\n"},
        {"face 0 not square", "u", face_zero_not_square, "The face image room.xp.pfm is 8 x 6, not square!\n"},
        {"third face missing", "i", third_face_missing, "No such image:room.xn.pfm!\n"},
    };
    for (const Refusal& c : cases) {
        TempDir dir;
        c.make(dir);
        const std::vector<std::string> args = {"/it", "pfm", "/if", c.kind, "/ot", "pfm", "/of", "p",
                                               "/w", "16", "/h", "8", "/i", "room"};
        const ProgramResult run = run_program(args, dir.path);
        EXPECT_EQ(run.status, 1) << c.what;
        const std::string tail = c.last_line;
        ASSERT_GE(run.output.size(), tail.size()) << c.what << ": " << run.output;
        EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail) << c.what;
        EXPECT_FALSE(file_exists(dir.file("pano.pfm"))) << c.what;
    }
}

}  // namespace
