#include "six_faces.h"

#include <cstdio>
#include <string>

#include "../imageio/plane.h"
#include "layout_common.h"

namespace {

// How each face is named and how its file is turned into the buffer the
// inverse projections read (sampling layout) and back for writing.
struct FaceFile {
    const char* suffix;
    int read_turn;   // clockwise degrees, file to source buffer
    int write_turn;  // clockwise degrees, canonical output buffer to file
};
constexpr FaceFile kFaceFiles[6] = {
    {"xp", 0, 0},      // 0 +x, canonical
    {"zn", 0, 0},      // 1 +z, canonical (the suffix does not follow the sign)
    {"xn", 0, 0},      // 2 -x, canonical
    {"zp", 0, 0},      // 3 -z, canonical
    {"yp", 270, 180},  // 4 +y, stored a half turn: 270 leaves it a quarter turn clockwise
    {"yn", 90, 0},     // 5 -y, canonical: 90 gives the quarter turn directly
};

bool face_name(std::string& path, const char* base, int face, int format)
{
    return compose_name(path, base,
                        std::string(".") + kFaceFiles[face].suffix + format_extension(format));
}

}  // namespace

const char* face_suffix(int face) { return face >= 0 && face < 6 ? kFaceFiles[face].suffix : ""; }

void rotate_face(Plane& plane, int w, int h, int ch, int turn)
{
    if (turn != 90 && turn != 180 && turn != 270) return;
    if (w <= 0 || h <= 0 || ch <= 0) return;
    const size_t pixel = static_cast<size_t>(ch);
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h) * pixel;
    if (plane.size() < count) return;
    const Plane copy(plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(count));
    // The new plane's row length: a quarter turn swaps width and height.
    const size_t new_w = static_cast<size_t>(turn == 180 ? w : h);
    for (int r = 0; r < h; ++r)
        for (int q = 0; q < w; ++q) {
            size_t col = 0, row = 0;
            switch (turn) {
            case 90: col = static_cast<size_t>(h - 1 - r); row = static_cast<size_t>(q); break;
            case 180: col = static_cast<size_t>(w - 1 - q); row = static_cast<size_t>(h - 1 - r); break;
            default: col = static_cast<size_t>(r); row = static_cast<size_t>(w - 1 - q); break;
            }
            const float* from = &copy[(static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(q)) * pixel];
            float* to = &plane[(row * new_w + col) * pixel];
            for (size_t c = 0; c < pixel; ++c) to[c] = from[c];
        }
}

bool readcube(FaceSet& faces, PanoramaInfo& input, const PanoramaInfo&, const char* name)
{
    input.channels = 3;
    if (name == nullptr) return false;
    int count = input.face_count;
    if (count > 6) count = 6;
    if (static_cast<int>(faces.faces.size()) < count) faces.faces.resize(static_cast<size_t>(count));
    std::string first;  // face 0's name, for the messages about later faces
    for (int i = 0; i < count; ++i) {
        std::string path;
        if (!face_name(path, name, i, input.format)) return false;
        ImageProbe probe;
        if (!probe_or_report(path.c_str(), input.format, probe)) return false;
        if (i == 0) {
            // A face is square; anything else cannot be one and would be
            // read past the buffer sized from its width.
            if (probe.width != probe.height) {
                std::printf("The face image %s is %d x %d, not square!\n", path.c_str(), probe.width,
                            probe.height);
                return false;
            }
            input.width = probe.width;
            input.height = probe.height;
            input.face_size = probe.width;
            input.channels = probe.channels;
            first = path;
        } else {
            if (probe.width != input.width || probe.height != input.height) {
                std::printf("The face image %s is %d x %d, but %s is %d x %d: all six faces must be the same size!\n",
                            path.c_str(), probe.width, probe.height, first.c_str(), input.width,
                            input.height);
                return false;
            }
            // Everything after loading reads every face with one channel count.
            if (probe.channels != input.channels) {
                std::printf("The face image %s has %d channels, but %s has %d: all six faces must agree!\n",
                            path.c_str(), probe.channels, first.c_str(), input.channels);
                return false;
            }
        }
        Plane& plane = faces.faces[static_cast<size_t>(i)];
        const size_t floats = static_cast<size_t>(probe.width) * static_cast<size_t>(probe.height) *
                              static_cast<size_t>(input.channels);
        if (!allocate_plane(plane, floats)) {
            std::printf("Error in allocate memory in readcube()!\n");
            return false;
        }
        if (!read_plane(plane, path.c_str(), input)) return false;
        rotate_face(plane, input.face_size, input.face_size, input.channels, kFaceFiles[i].read_turn);
    }
    return true;
}

bool writecube(FaceSet& faces, const PanoramaInfo& input, const PanoramaInfo& output, const char* name)
{
    if (name == nullptr) return false;
    int count = output.face_count;
    if (count > 6) count = 6;
    if (count <= 0 || static_cast<int>(faces.faces.size()) < count) return false;
    const size_t floats = static_cast<size_t>(output.face_size) * static_cast<size_t>(output.face_size) *
                          static_cast<size_t>(output.channels);
    std::string path;
    for (int i = 0; i < count; ++i) {
        if (!face_name(path, name, i, output.format)) return false;
        Plane& plane = faces.faces[static_cast<size_t>(i)];
        if (plane.size() < floats) return false;
        // The output set is not used after writing, so the turn stays.
        rotate_face(plane, output.face_size, output.face_size, output.channels, kFaceFiles[i].write_turn);
        if (!write_plane(plane, input, output, path.c_str())) return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}
