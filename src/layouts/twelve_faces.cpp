#include "twelve_faces.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "../imageio/plane.h"
#include "layout_common.h"

namespace {

constexpr int kCells = 12;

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
    const size_t sn = static_cast<size_t>(n);
    const size_t cell_floats = sn * ch;
    if (faces.faces.size() < kCells) faces.faces.resize(kCells);
    const int count = input.face_count > 0 && input.face_count < kCells ? input.face_count : kCells;
    const int* cell_faces = twelve_cell_faces(input.kind);
    for (int cell = 0; cell < count; ++cell)
        if (!allocate_plane(faces.faces[static_cast<size_t>(cell_faces[cell])], sn * sn * ch))
            return false;
    // Each image row goes straight into row r of the faces of its cell row;
    // the picture is never held whole.
    const bool ok = read_plane_rows(path.c_str(), input, w, h, probe.channels, [&](int y, const float* row) {
        const size_t r = static_cast<size_t>(y) % sn;
        const int first = static_cast<int>(static_cast<size_t>(y) / sn) * 3;
        for (int cell = first; cell < first + 3 && cell < count; ++cell)
            std::memcpy(faces.faces[static_cast<size_t>(cell_faces[cell])].data() + r * cell_floats,
                        row + static_cast<size_t>(cell - first) * cell_floats,
                        cell_floats * sizeof(float));
    });
    if (!ok) {
        // The set is left as it came: no face of a picture that failed.
        for (int cell = 0; cell < count; ++cell)
            Plane().swap(faces.faces[static_cast<size_t>(cell_faces[cell])]);
        return false;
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
    std::string path;
    if (!compose_name(path, name, std::string(".hp") + format_extension(output.format))) return false;
    // The picture is 3N x 4N whatever the record says, so the writer never
    // asks for a row or a column the faces do not have.
    PanoramaInfo picture = output;
    picture.width = 3 * n;
    picture.height = 4 * n;
    // Each image row is taken straight from row r of the faces of its cell
    // row; a cell past the output's face count stays black.
    const size_t cell_floats = static_cast<size_t>(n) * static_cast<size_t>(ch);
    const bool ok = write_plane_rows(input, picture, path.c_str(), [&](int y, float* row) {
        const size_t r = static_cast<size_t>(y % n);
        const int first = y / n * 3;
        for (int cell = first; cell < first + 3; ++cell) {
            float* to = row + static_cast<size_t>(cell - first) * cell_floats;
            if (cell < count)
                std::memcpy(to, faces.faces[static_cast<size_t>(cell_faces[cell])].data() + r * cell_floats,
                            cell_floats * sizeof(float));
            else
                std::fill(to, to + cell_floats, 0.0f);
        }
    });
    std::printf("%s\n", path.c_str());
    return ok;
}
