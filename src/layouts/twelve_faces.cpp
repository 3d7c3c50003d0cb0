#include "twelve_faces.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "../imageio/plane.h"
#include "layout_common.h"

namespace {

constexpr int kCells = 12;

// Float offset of pixel (q, r) of cell `cell` in an image of 3n x 4n pixels.
size_t image_offset(int cell, int q, int r, int n, int channels)
{
    const size_t row = static_cast<size_t>(cell / 3) * static_cast<size_t>(n) + static_cast<size_t>(r);
    const size_t column = static_cast<size_t>(cell % 3) * static_cast<size_t>(n) + static_cast<size_t>(q);
    return (row * 3 * static_cast<size_t>(n) + column) * static_cast<size_t>(channels);
}

}  // namespace

const int* twelve_cell_faces(int kind) { return kind == map_rd ? rhombic_cell_faces : healpix_cell_faces; }

bool read_twelve_faces(FaceSet& faces, PanoramaInfo& input, const PanoramaInfo&, const char* name)
{
    input.channels = 3;
    if (name == nullptr) return false;
    std::string path;
    if (!compose_name(path, name, std::string(".hp") + format_extension(input.format))) return false;
    ImageProbe probe;
    if (!probe_or_report(path.c_str(), input.format, probe)) return false;
    const int w = probe.width;
    const int h = probe.height;
    const int n = w / 3;
    // The cells are cut with a row length of 3N and 4N rows: any other shape
    // would put faces in the wrong place or reach past the picture.
    if (n < 1 || w != 3 * n || h != 4 * n) {
        std::printf("The image %s is %d x %d pixels, not in twelve-face format (3N x 4N pixels)!\n",
                    path.c_str(), w, h);
        return false;
    }
    input.width = w;
    input.height = h;
    input.face_size = n;
    input.channels = probe.channels;
    const size_t ch = static_cast<size_t>(probe.channels);
    const size_t face_floats = static_cast<size_t>(n) * static_cast<size_t>(n) * ch;
    Plane image;
    if (!allocate_plane(image, static_cast<size_t>(w) * static_cast<size_t>(h) * ch)) return false;
    if (!read_plane(image, path.c_str(), input)) return false;
    if (faces.faces.size() < kCells) faces.faces.resize(kCells);
    const int count = input.face_count > 0 && input.face_count < kCells ? input.face_count : kCells;
    const int* cell_faces = twelve_cell_faces(input.kind);
    for (int cell = 0; cell < count; ++cell) {
        Plane& face = faces.faces[static_cast<size_t>(cell_faces[cell])];
        if (!allocate_plane(face, face_floats)) return false;
        for (int r = 0; r < n; ++r)
            std::memcpy(face.data() + static_cast<size_t>(r) * static_cast<size_t>(n) * ch,
                        image.data() + image_offset(cell, 0, r, n, probe.channels),
                        static_cast<size_t>(n) * ch * sizeof(float));
    }
    return true;
}

bool write_twelve_faces(FaceSet& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                        const char* name)
{
    if (faces.faces.empty() || name == nullptr) return false;
    const int n = output.face_size;
    const int ch = output.channels;
    if (n < 1 || (ch != 3 && ch != 4)) return false;
    const size_t face_floats = static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(ch);
    const int count = output.face_count > 0 && output.face_count < kCells ? output.face_count : kCells;
    const int* cell_faces = twelve_cell_faces(output.kind);
    for (int cell = 0; cell < count; ++cell) {
        const size_t f = static_cast<size_t>(cell_faces[cell]);
        if (f >= faces.faces.size() || faces.faces[f].size() < face_floats) return false;
    }
    Plane image;
    if (!allocate_plane(image, 12 * face_floats)) return false;
    for (int cell = 0; cell < count; ++cell) {
        const float* face = faces.faces[static_cast<size_t>(cell_faces[cell])].data();
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q) {
                const float* from = face + (static_cast<size_t>(r) * static_cast<size_t>(n) +
                                            static_cast<size_t>(q)) * static_cast<size_t>(ch);
                float* to = image.data() + image_offset(cell, q, r, n, ch);
                for (int k = 0; k < ch; ++k) to[k] = from[k];
            }
    }
    std::string path;
    if (!compose_name(path, name, std::string(".hp") + format_extension(output.format))) return false;
    // The picture is 3N x 4N whatever the record says, so the writer never
    // reads past the plane.
    PanoramaInfo picture = output;
    picture.width = 3 * n;
    picture.height = 4 * n;
    const bool ok = write_plane(image, input, picture, path.c_str());
    std::printf("%s\n", path.c_str());
    return ok;
}
