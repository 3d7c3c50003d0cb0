#include "twelve_faces.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "../imageio/plane.h"
#include "../map_kinds.h"
#include "../report.h"
#include "layout_common.h"

namespace omniremap {

namespace {

constexpr int kCells = 12;

}  // namespace

const int* twelve_cell_faces(MapKind kind) { return kind == MapKind::rd ? rhombic_cell_faces : healpix_cell_faces; }

void twelve_row_to_faces(int y, const float* row, int n, int ch, const int* cell_faces,
                         float* const faces[12])
{
    const size_t cell_floats = static_cast<size_t>(n) * static_cast<size_t>(ch);
    const size_t r = static_cast<size_t>(y % n);
    const int first = y / n * 3;
    for (int cell = first; cell < first + 3 && cell < kCells; ++cell) {
        float* face = faces[cell_faces[cell]];
        if (face == nullptr) continue;
        std::memcpy(face + r * cell_floats, row + static_cast<size_t>(cell - first) * cell_floats,
                    cell_floats * sizeof(float));
    }
}

void faces_to_twelve_row(int y, const float* const faces[12], int n, int ch, const int* cell_faces,
                         float* row)
{
    const size_t cell_floats = static_cast<size_t>(n) * static_cast<size_t>(ch);
    const size_t r = static_cast<size_t>(y % n);
    const int first = y / n * 3;
    for (int cell = first; cell < first + 3; ++cell) {
        float* to = row + static_cast<size_t>(cell - first) * cell_floats;
        const float* face = cell < kCells ? faces[cell_faces[cell]] : nullptr;
        if (face != nullptr)
            std::memcpy(to, face + r * cell_floats, cell_floats * sizeof(float));
        else
            std::fill(to, to + cell_floats, 0.0f);
    }
}

bool read_twelve_faces(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status)
{
    input.channels = 3;
    if (name == nullptr) return fail(status, ErrorCode::invalid_argument, "No image file name given\n");
    std::string path;
    if (!compose_name(path, name, std::string(".hp") + file_extension(input), status))
        return false;
    ImageProbe probe;
    if (!probe_or_report(path.c_str(), input.format, probe, status)) return false;
    const int w = probe.width;
    const int h = probe.height;
    const int n = cell_face_size(w, h);
    if (n == 0)
        return fail(status, ErrorCode::format,
                    "The image %s is %d x %d pixels, not in twelve-face format (3N x 4N pixels)!\n",
                    path.c_str(), w, h);
    input.width = w;
    input.height = h;
    input.face_size = n;
    input.channels = probe.channels;
    input.linear = probe.is_float;
    const size_t floats = static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(probe.channels);
    if (faces.faces.size() < kCells) faces.faces.resize(kCells);
    // Every row of every face is one row of a cell of the picture, so the
    // faces are left unwritten until the reader fills them (on its threads,
    // for PPM and PFM); a picture that fails to read leaves no face.
    float* targets[kCells] = {};
    for (int f = 0; f < kCells; ++f) {
        Plane& plane = faces.faces[static_cast<size_t>(f)];
        if (!allocate_plane_unfilled(plane, floats))
            return fail(status, ErrorCode::out_of_memory, "Error in allocate memory in read_twelve_faces()!\n");
        targets[f] = plane.data();
    }
    const int* cell_faces = twelve_cell_faces(input.kind);
    // Each image row goes straight into row r of the faces of its cell row
    // (rows of different cells on different threads); the picture is never
    // held whole.
    bool ok = false;
    {
        ReportScope scope(status);
        ok = read_plane_rows_concurrent(path.c_str(), input, w, h, probe.channels, [&](int y, const float* row) {
            twelve_row_to_faces(y, row, n, probe.channels, cell_faces, targets);
        });
    }
    if (!ok) {
        // The set is left as it came: no face of a picture that failed.
        for (int f = 0; f < kCells; ++f) Plane().swap(faces.faces[static_cast<size_t>(f)]);
        return fail(status);
    }
    return true;
}

bool write_twelve_faces(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                        const char* name, WriteReport& report)
{
    Status& status = report.status;
    if (faces.count < 1 || faces.faces[0] == nullptr || name == nullptr) return fail(status);
    const int n = output.face_size;
    const int ch = output.channels;
    if (n < 1 || (ch != 3 && ch != 4)) return fail(status);
    const size_t floats = static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(ch);
    const int count = std::min(faces.count, kCells);
    const float* sources[kCells] = {};
    for (int f = 0; f < count; ++f) {
        if (faces.faces[f] == nullptr || faces.faces[f]->size() < floats) return fail(status);
        sources[f] = faces.faces[f]->data();
    }
    std::string path;
    if (!compose_name(path, name, std::string(".hp") + file_extension(output), status))
        return false;
    // The picture is 3N x 4N whatever the record says, so the writer never
    // asks for a row or a column the faces do not have.
    PanoramaInfo picture = output;
    picture.width = 3 * n;
    picture.height = 4 * n;
    const int* cell_faces = twelve_cell_faces(output.kind);
    bool ok = false;
    {
        ReportScope scope(status);
        ok = write_plane_rows_concurrent(input, picture, path.c_str(), [&](int y, float* row) {
            faces_to_twelve_row(y, sources, n, ch, cell_faces, row);
        });
    }
    report.files.push_back(path);
    if (!ok) status.failed = true;
    return ok;
}

}  // namespace omniremap
