/*
 * Moves the faces of a map kind into and out of one picture made of square cells, driven by the
 * table of cells in the kind's row. Two row functions do the copying, one per direction, and both
 * split a picture row number into a cell row and a row within the face. The reader probes the
 * file, derives the face size, allocates the planes and passes a callback that scatters each row
 * as it arrives. The writer checks its planes first, then passes a callback that assembles each
 * row on request. Both callbacks work through arrays of plane pointers indexed by face number.
 */
#include "cell_grid.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "../imageio/plane.h"
#include "../report.h"
#include "layout_common.h"

namespace omniremap {

namespace {

// The grid's refusal field picks the wording, and the result of fail is returned so that the
// reader can hand it on directly. The cells case breaks out to the general message, which takes
// its words from the table, so a kind using it needs no case of its own.
bool refuse_shape(MapKind kind, const CellGrid& grid, const std::string& path, int w, int h, Status& status)
{
    switch (grid.refusal) {
    case ShapeRefusal::vertical_cross:
        return fail(status, ErrorCode::format, "The HDR image is not in vertical_cross format!\n");
    case ShapeRefusal::twelve_faces:
        return fail(status, ErrorCode::format,
                    "The image %s is %d x %d pixels, not in twelve-face format (3N x 4N pixels)!\n", path.c_str(),
                    w, h);
    case ShapeRefusal::cells: break;
    }
    return fail(status, ErrorCode::format, "The image %s is %d x %d pixels, not the %s of a %s picture!\n",
                path.c_str(), w, h, grid.shape, kind_traits(kind).code);
}

}  // namespace

const CellGrid* cell_grid(MapKind kind) { return kind_traits(kind).grid; }

// Searches the cells in table order and returns the first match. A kind without a grid and a face
// the grid lacks give the same answer, row and column -1.
GridCell cell_of_face(MapKind kind, int face)
{
    const CellGrid* grid = cell_grid(kind);
    if (grid != nullptr)
        for (int i = 0; i < grid->count; ++i)
            if (grid->cells[i].face == face) return grid->cells[i];
    return {-1, -1, face};
}

// With n = 256, y = 600 falls in cell row 2 and face row 88, so each face in that cell row gets
// its row 88. n must be positive because it divides, and faces must have an entry for every face
// number in the grid.
void grid_row_to_faces(MapKind kind, int y, const float* row, int n, int ch, float* const faces[])
{
    const CellGrid* grid = cell_grid(kind);
    if (grid == nullptr) return;
    const size_t cell_floats = static_cast<size_t>(n) * static_cast<size_t>(ch);
    const int cell_row = y / n;
    const size_t r = static_cast<size_t>(y % n);
    for (int i = 0; i < grid->count; ++i) {
        const GridCell& cell = grid->cells[i];
        // Several cells can share a cell row, so the loop goes on after a match.
        if (cell.row != cell_row || faces[cell.face] == nullptr) continue;
        std::memcpy(faces[cell.face] + r * cell_floats, row + static_cast<size_t>(cell.column) * cell_floats,
                    cell_floats * sizeof(float));
    }
}

void faces_to_grid_row(MapKind kind, int y, const float* const faces[], int n, int ch, float* row)
{
    const size_t cell_floats = static_cast<size_t>(n) * static_cast<size_t>(ch);
    // Clearing the whole row first is what makes empty cells and null faces black, since the loop
    // below writes only the cells it has a face for.
    std::fill(row, row + static_cast<size_t>(kind_traits(kind).grid_columns) * cell_floats, 0.0f);
    const CellGrid* grid = cell_grid(kind);
    if (grid == nullptr) return;
    const int cell_row = y / n;
    const size_t r = static_cast<size_t>(y % n);
    for (int i = 0; i < grid->count; ++i) {
        const GridCell& cell = grid->cells[i];
        if (cell.row != cell_row || faces[cell.face] == nullptr) continue;
        std::memcpy(row + static_cast<size_t>(cell.column) * cell_floats, faces[cell.face] + r * cell_floats,
                    cell_floats * sizeof(float));
    }
}

bool read_cell_grid(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status)
{
    // Set before the first return, so a call that fails before the probe succeeds leaves 3 here.
    input.channels = 3;
    if (name == nullptr) return fail(status, ErrorCode::invalid_argument, "No image file name given\n");
    const CellGrid* grid = cell_grid(input.kind);
    if (grid == nullptr) return fail(status, ErrorCode::invalid_argument);
    const KindTraits& traits = kind_traits(input.kind);
    std::string path;
    if (!compose_name(path, name, file_tail(input, grid->suffix), status))
        return false;
    ImageProbe probe;
    if (!probe_or_report(path.c_str(), input.format, probe, status)) return false;
    input.channels = probe.channels;
    input.linear = probe.is_float;
    const int w = probe.width, h = probe.height;
    // Zero means the size does not fit the grid. A 768 x 1024 picture on a grid of 3 x 4 cells
    // gives 256.
    const int n = cell_face_size(w, h, traits.grid_columns, traits.grid_rows);
    if (n == 0) return refuse_shape(input.kind, *grid, path, w, h, status);
    input.width = w;
    input.height = h;
    input.face_size = n;

    const size_t floats = static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(input.channels);
    const size_t count = static_cast<size_t>(grid->count);
    // Only grows the set. It must come before the pointers are taken below, because resizing can
    // move the planes.
    if (faces.faces.size() < count) faces.faces.resize(count);
    // Every row of every face is one row of a cell of the picture, so the
    // faces are left unwritten until the reader fills them (on its threads,
    // for PPM and PFM).
    float* targets[12] = {};
    // The pointer arrays here and in the writer have twelve entries, so a grid may have at most
    // twelve faces, numbered from 0 without gaps.
    for (size_t f = 0; f < count; ++f) {
        Plane& plane = faces.faces[f];
        if (!allocate_plane_unfilled(plane, floats))
            return fail(status, ErrorCode::out_of_memory, "Error in allocate memory in %s()!\n", grid->reader);
        targets[f] = plane.data();
    }
    // Each image row goes straight into the faces of its cell row (rows of
    // different cells on different threads).
    bool ok = false;
    {
        ReportScope scope(status);
        // The callback needs no lock: two different values of y differ in cell row or in face row,
        // so they never write the same floats.
        ok = read_plane_rows_concurrent(path.c_str(), input, w, h, input.channels, [&](int y, const float* row) {
            grid_row_to_faces(input.kind, y, row, n, input.channels, targets);
        });
    }
    if (!ok) {
        // The set is left as it came: no face of a picture that failed.
        for (size_t f = 0; f < count; ++f) Plane().swap(faces.faces[f]);
        return fail(status);
    }
    return true;
}

bool write_cell_grid(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                     const char* name, WriteReport& report)
{
    Status& status = report.status;
    const CellGrid* grid = cell_grid(output.kind);
    // Surplus faces are accepted and ignored.
    if (name == nullptr || grid == nullptr || faces.count < grid->count) return fail(status, ErrorCode::invalid_argument);
    const int n = output.face_size;
    const int ch = output.channels;
    if (n < 1 || ch < 1 || ch > 4) return fail(status, ErrorCode::invalid_argument);
    const size_t floats = static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(ch);
    const float* sources[12] = {};
    for (int f = 0; f < grid->count; ++f) {
        // A plane may be larger than needed but not smaller, as the row copies read n x n x ch
        // floats from it without checking again.
        if (faces.faces[f] == nullptr || faces.faces[f]->size() < floats) return fail(status, ErrorCode::invalid_argument);
        sources[f] = faces.faces[f]->data();
    }
    std::string path;
    if (!compose_name(path, name, file_tail(output, grid->suffix), status))
        return false;
    // The picture is the grid's whatever the record says, so the writer
    // never asks for a row or a column the faces do not have.
    const KindTraits& traits = kind_traits(output.kind);
    // For n = 512 on a grid of 3 x 4 cells the copy becomes 1536 x 2048, while the caller's record
    // stays unchanged.
    PanoramaInfo picture = output;
    picture.width = traits.grid_columns * n;
    picture.height = traits.grid_rows * n;
    bool ok = false;
    {
        ReportScope scope(status);
        ok = write_plane_rows_concurrent(input, picture, path.c_str(), [&](int y, float* row) {
            faces_to_grid_row(output.kind, y, sources, n, ch, row);
        });
    }
    // Reached once the writer has run, whatever its outcome; the earlier returns list no file.
    report.files.push_back(path);
    if (!ok) status.failed = true;
    return ok;
}

}  // namespace omniremap
