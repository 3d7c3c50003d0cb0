// Converts a panorama without touching a file, and checks what came out.
//
// The source is a longitude-latitude picture made in memory whose every
// pixel holds, as its colour, the direction it shows: (d + 1) / 2 for a unit
// direction d. After converting it to a cubemap, every pixel of every face
// must hold the direction that face pixel looks along, and converting the
// cubemap back must give the source again, both to within half a degree. A face that is mirrored, turned or swapped with another fails
// by tens of degrees.
//
// Exit status 0 and one line when both checks pass; 1 and what failed
// otherwise.
#include <omniremap/omniremap.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec normalized(Vec a) { return (1.0 / std::sqrt(dot(a, a))) * a; }

double degrees_between(Vec a, Vec b)
{
    const double c = std::clamp(dot(normalized(a), normalized(b)), -1.0, 1.0);
    return std::acos(c) * 180.0 / kPi;
}

// The direction a pixel's colour encodes.
Vec decode(const omniremap::Image& image, int column, int row)
{
    const float* p = &image.pixels[(static_cast<size_t>(row) * image.width + column) * image.channels];
    return {2.0 * p[0] - 1.0, 2.0 * p[1] - 1.0, 2.0 * p[2] - 1.0};
}

// The direction a longitude-latitude pixel centre looks along: rows evenly
// spaced in polar angle from +y, columns in azimuth from +x towards +z.
Vec latlong_direction(int width, int height, int column, int row)
{
    const double theta = kPi * (row + 0.5) / height;
    const double phi = 2.0 * kPi * (column + 0.5) / width;
    return {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
}

// The cube family names the horizontal axes the other way round: its x is
// the longitude-latitude map's z.
Vec cube_to_sphere_axes(Vec d) { return {d.z, d.y, d.x}; }

// Each cubemap file's view axis, and the directions of its picture's right
// and top edges, in the cube family's axes, in the file order xp, zn, xn,
// zp, yp, yn. The side faces stand upright and each one's right edge meets
// the next in xp, zp, xn, zn; the yp file is stored a half turn from yn.
struct FaceFrame {
    const char* name;
    Vec axis, right, up;
};
constexpr FaceFrame kCubeFaces[6] = {
    {"xp", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {"zn", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    {"xn", {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {"zp", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    {"yp", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {"yn", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
};

Vec cube_face_direction(const FaceFrame& face, int size, int column, int row)
{
    const double u = 2.0 * (column + 0.5) / size - 1.0;
    const double v = 1.0 - 2.0 * (row + 0.5) / size;
    return face.axis + u * face.right + v * face.up;
}

omniremap::Panorama direction_picture(int width, int height)
{
    omniremap::Panorama panorama;
    panorama.kind = omniremap::MapKind::p;
    panorama.linear = true;
    omniremap::Image image{width, height, 3, {}};
    image.pixels.reserve(static_cast<size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const Vec d = latlong_direction(width, height, column, row);
            for (double c : {d.x, d.y, d.z}) image.pixels.push_back(static_cast<float>((c + 1.0) / 2.0));
        }
    panorama.faces.push_back(std::move(image));
    return panorama;
}

bool has_shape(const omniremap::Panorama& panorama, omniremap::MapKind kind, size_t faces, int width,
               int height)
{
    if (panorama.kind != kind || panorama.faces.size() != faces) return false;
    for (const omniremap::Image& face : panorama.faces)
        if (face.width != width || face.height != height || face.channels != 3 ||
            face.pixels.size() != static_cast<size_t>(width) * height * 3)
            return false;
    return true;
}

}  // namespace

int main()
{
    const int width = 256, height = 128, face_size = 64;
    // Bilinear lookups and the four sub-samples of a pixel move this smooth
    // picture by about 0.2 degrees; a face shifted by half a pixel is 0.7
    // degrees off, a mirrored or turned one tens of degrees.
    const double tolerance = 0.5;

    const omniremap::Panorama source = direction_picture(width, height);

    omniremap::Target cube_target;
    cube_target.kind = omniremap::MapKind::c;
    cube_target.face_size = face_size;
    const auto cube = omniremap::convert({{omniremap::view_of(source)}}, cube_target);
    if (!cube.ok()) {
        std::printf("converting to a cubemap failed:\n%s", cube.status.message.c_str());
        return 1;
    }
    if (!has_shape(cube.value, omniremap::MapKind::c, 6, face_size, face_size)) {
        std::printf("the cubemap is not six %d x %d faces of three channels\n", face_size, face_size);
        return 1;
    }
    double worst_face = 0.0;
    for (int f = 0; f < 6; ++f) {
        const FaceFrame& frame = kCubeFaces[f];
        const omniremap::Image& face = cube.value.faces[f];
        for (int row = 0; row < face_size; ++row)
            for (int column = 0; column < face_size; ++column) {
                const Vec expected = cube_to_sphere_axes(cube_face_direction(frame, face_size, column, row));
                const double error = degrees_between(decode(face, column, row), expected);
                if (error > tolerance) {
                    std::printf("cube face %s, pixel (%d, %d): %.2f degrees from its direction\n", frame.name,
                                column, row, error);
                    return 1;
                }
                worst_face = std::max(worst_face, error);
            }
    }

    omniremap::Target back_target;
    back_target.kind = omniremap::MapKind::p;
    back_target.width = width;
    back_target.height = height;
    const auto back = omniremap::convert({{omniremap::view_of(cube.value)}}, back_target);
    if (!back.ok()) {
        std::printf("converting back to longitude-latitude failed:\n%s", back.status.message.c_str());
        return 1;
    }
    if (!has_shape(back.value, omniremap::MapKind::p, 1, width, height)) {
        std::printf("the longitude-latitude result is not one %d x %d picture of three channels\n", width,
                    height);
        return 1;
    }
    double worst_back = 0.0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const double error = degrees_between(decode(back.value.faces[0], column, row),
                                                 latlong_direction(width, height, column, row));
            if (error > tolerance) {
                std::printf("round trip, pixel (%d, %d): %.2f degrees from its direction\n", column, row, error);
                return 1;
            }
            worst_back = std::max(worst_back, error);
        }

    std::printf("omniremap %s: %dx%d longitude-latitude -> cubemap of %d-pixel faces -> back; "
                "worst error %.3f / %.3f degrees (limit %.2f)\n",
                omniremap::version(), width, height, face_size, worst_face, worst_back, tolerance);
    return 0;
}
