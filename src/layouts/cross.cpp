#include "cross.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "../imageio/plane.h"
#include "../map_kinds.h"
#include "../report.h"
#include "layout_common.h"

namespace omniremap {

void cross_row_to_faces(int y, const float* row, int n, int ch, float* const faces[6])
{
    const size_t cell_floats = static_cast<size_t>(n) * static_cast<size_t>(ch);
    const int cell_row = y / n;
    const size_t b = static_cast<size_t>(y % n);
    for (int f = 0; f < 6; ++f) {
        const CrossCell& cell = kCrossCells[f];
        if (cell.row != cell_row || faces[f] == nullptr) continue;
        std::memcpy(faces[f] + b * cell_floats, row + static_cast<size_t>(cell.column) * cell_floats,
                    cell_floats * sizeof(float));
    }
}

void faces_to_cross_row(int y, const float* const faces[6], int n, int ch, float* row)
{
    const size_t cell_floats = static_cast<size_t>(n) * static_cast<size_t>(ch);
    const int cell_row = y / n;
    const size_t b = static_cast<size_t>(y % n);
    std::fill(row, row + 3 * cell_floats, 0.0f);
    for (int f = 0; f < 6; ++f) {
        const CrossCell& cell = kCrossCells[f];
        if (cell.row != cell_row || faces[f] == nullptr) continue;
        std::memcpy(row + static_cast<size_t>(cell.column) * cell_floats, faces[f] + b * cell_floats,
                    cell_floats * sizeof(float));
    }
}

bool read_cross(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status)
{
    input.channels = 3;
    if (name == nullptr) return fail(status, ErrorCode::invalid_argument, "No image file name given\n");
    std::string path;
    if (!compose_name(path, name, std::string("_cross") + file_extension(input), status))
        return false;
    ImageProbe probe;
    if (!probe_or_report(path.c_str(), input.format, probe, status)) return false;
    input.channels = probe.channels;
    input.linear = probe.is_float;
    const int w = probe.width, h = probe.height;
    const int n = cell_face_size(w, h);
    if (n == 0)
        return fail(status, ErrorCode::format, "The HDR image is not in vertical_cross format!\n");
    input.width = w;
    input.height = h;
    input.face_size = n;

    const size_t sn = static_cast<size_t>(n);
    const size_t ch = static_cast<size_t>(input.channels);
    if (faces.faces.size() < 6) faces.faces.resize(6);
    // Every row of every face is one row of a cell of the picture, so the
    // faces are left unwritten until the reader fills them (on its threads,
    // for PPM and PFM); a picture that fails to read leaves no face.
    float* targets[6] = {};
    for (int f = 0; f < 6; ++f) {
        Plane& plane = faces.faces[static_cast<size_t>(f)];
        if (!allocate_plane_unfilled(plane, sn * sn * ch)) return fail(status, ErrorCode::out_of_memory, "Error in allocate memory in read_cross()!\n");
        targets[f] = plane.data();
    }
    // Each image row goes straight into the faces of its cell row (rows of
    // different cells on different threads); the picture is never held
    // whole.
    bool ok = false;
    {
        ReportScope scope(status);
        ok = read_plane_rows_concurrent(path.c_str(), input, w, h, input.channels, [&](int y, const float* row) {
            cross_row_to_faces(y, row, n, input.channels, targets);
        });
    }
    if (!ok) {
        // The set is left as it came: no face of a picture that failed.
        for (int f = 0; f < 6; ++f) Plane().swap(faces.faces[static_cast<size_t>(f)]);
        return fail(status);
    }
    return true;
}

bool write_cross(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                 const char* name, WriteReport& report)
{
    Status& status = report.status;
    if (name == nullptr || faces.count < 6) return fail(status);
    const int n = output.face_size;
    const int ch = output.channels;
    if (n < 1 || ch < 1) return fail(status);
    const size_t floats = static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(ch);
    const float* sources[6] = {};
    for (int f = 0; f < 6; ++f) {
        if (faces.faces[f] == nullptr || faces.faces[f]->size() < floats) return fail(status);
        sources[f] = faces.faces[f]->data();
    }
    std::string path;
    if (!compose_name(path, name, std::string("_cross") + file_extension(output), status))
        return false;
    // write_plane takes the size from the record: it must be the cross's.
    PanoramaInfo shape = output;
    shape.width = 3 * n;
    shape.height = 4 * n;
    bool ok = false;
    {
        ReportScope scope(status);
        ok = write_plane_rows_concurrent(input, shape, path.c_str(),
                              [&](int y, float* row) { faces_to_cross_row(y, sources, n, ch, row); });
    }
    report.files.push_back(path);
    if (!ok) status.failed = true;
    return ok;
}

}  // namespace omniremap
