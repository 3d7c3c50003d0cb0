/*
 * Moves six cube faces between separate buffers and one picture of square N x N cells, with each
 * kind's cell positions held in one constant table. Reading probes the file, derives N from its
 * size, allocates six planes and cuts the picture's rows into them; writing checks the faces first
 * and then assembles each row as the writer asks for it. Both directions copy whole cell rows and
 * neither turn nor convert pixels. The row functions keep no state between calls, so rows may come
 * in any order.
 */
#include "face_cells.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "../imageio/plane.h"
#include "../map_kinds.h"
#include "../report.h"
#include "layout_common.h"

namespace omniremap {

namespace {

struct CellTable {
    MapKind kind;
    const char* suffix;
    const char* shape;  // for the refusal: "6N x N"
    FaceCell cells[6];  // px, nx, py, ny, pz, nz
};

// A cell's position in its list is the face index, so the order must stay px, nx, py, ny, pz, nz.
// Columns and rows must stay inside the kind's grid_columns and grid_rows, because the row
// functions turn them into offsets unchecked.
constexpr CellTable kTables[] = {
    {MapKind::cs, "_strip", "6N x N", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
    {MapKind::ct, "_column", "N x 6N", {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}},
    {MapKind::ch, "_hcross", "4N x 3N", {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}}},
    {MapKind::eac, "_eac", "3N x 2N", {{2, 0}, {0, 0}, {2, 1}, {0, 1}, {1, 0}, {1, 1}}},
};

const CellTable* table_of(MapKind kind)
{
    for (const CellTable& table : kTables)
        if (table.kind == kind) return &table;
    return nullptr;
}

}  // namespace

FaceCell face_cell(MapKind kind, int face)
{
    const CellTable* table = table_of(kind);
    // {-1, -1} is no cell of any grid, so it cannot be mistaken for a real position.
    if (table == nullptr || face < 0 || face >= 6) return {-1, -1};
    return table->cells[face];
}

const char* face_cells_suffix(MapKind kind)
{
    const CellTable* table = table_of(kind);
    return table == nullptr ? "" : table->suffix;
}

void cells_row_to_faces(MapKind kind, int y, const float* row, int n, int ch, float* const faces[6])
{
    const CellTable* table = table_of(kind);
    if (table == nullptr) return;
    const size_t cell_floats = static_cast<size_t>(n) * static_cast<size_t>(ch);
    // With n = 256, row y = 300 lies in cell row 1 at b = 44. In the "_hcross" table that row
    // feeds row 44 of px, nx, pz and nz. n must be at least 1 here.
    const int cell_row = y / n;
    const size_t b = static_cast<size_t>(y % n);
    for (int f = 0; f < 6; ++f) {
        const FaceCell& cell = table->cells[f];
        if (cell.row != cell_row || faces[f] == nullptr) continue;
        std::memcpy(faces[f] + b * cell_floats, row + static_cast<size_t>(cell.column) * cell_floats,
                    cell_floats * sizeof(float));
    }
}

void faces_to_cells_row(MapKind kind, int y, const float* const faces[6], int n, int ch, float* row)
{
    const CellTable* table = table_of(kind);
    const size_t cell_floats = static_cast<size_t>(n) * static_cast<size_t>(ch);
    // Cleared first because the loop writes only cells that have a face: in the top cell row of
    // "_hcross" only py is copied, and the other three cells keep these zeros. A null face leaves
    // its cell black in the same way.
    std::fill(row, row + static_cast<size_t>(kind_traits(kind).grid_columns) * cell_floats, 0.0f);
    if (table == nullptr) return;
    const int cell_row = y / n;
    const size_t b = static_cast<size_t>(y % n);
    for (int f = 0; f < 6; ++f) {
        const FaceCell& cell = table->cells[f];
        if (cell.row != cell_row || faces[f] == nullptr) continue;
        std::memcpy(row + static_cast<size_t>(cell.column) * cell_floats, faces[f] + b * cell_floats,
                    cell_floats * sizeof(float));
    }
}

bool read_face_cells(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status)
{
    // Set before the first return, so the channel count is defined even when the read is refused.
    input.channels = 3;
    if (name == nullptr) return fail(status, ErrorCode::invalid_argument, "No image file name given\n");
    const CellTable* table = table_of(input.kind);
    if (table == nullptr) return fail(status);
    const KindTraits& traits = kind_traits(input.kind);
    std::string path;
    if (!compose_name(path, name, std::string(table->suffix) + file_extension(input), status))
        return false;
    ImageProbe probe;
    if (!probe_or_report(path.c_str(), input.format, probe, status)) return false;
    input.channels = probe.channels;
    input.linear = probe.is_float;
    const int w = probe.width, h = probe.height;
    // A 1024 x 768 picture of the 4N x 3N kind gives n = 256; 1024 x 512 fits no such grid and is
    // refused.
    const int n = cell_face_size(w, h, traits.grid_columns, traits.grid_rows);
    if (n == 0)
        return fail(status, ErrorCode::format, "The image %s is %d x %d pixels, not the %s of a %s picture!\n", path.c_str(), w, h,
                    table->shape, traits.code);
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
        if (!allocate_plane_unfilled(plane, sn * sn * ch))
            return fail(status, ErrorCode::out_of_memory, "Error in allocate memory in read_face_cells()!\n");
        // Taken only after the plane has its final size, since allocating may move its data.
        targets[f] = plane.data();
    }
    bool ok = false;
    {
        ReportScope scope(status);
        // Rows may arrive on several threads without a lock: each y maps to its own row b of the
        // faces in its cell row, so no two calls write the same floats.
        ok = read_plane_rows_concurrent(path.c_str(), input, w, h, input.channels, [&](int y, const float* row) {
            cells_row_to_faces(input.kind, y, row, n, input.channels, targets);
        });
    }
    if (!ok) {
        // Swapping with an empty plane releases the buffer, so no partly filled face can be taken
        // for a picture.
        for (int f = 0; f < 6; ++f) Plane().swap(faces.faces[static_cast<size_t>(f)]);
        return fail(status);
    }
    return true;
}

bool write_face_cells(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                      const char* name, WriteReport& report)
{
    Status& status = report.status;
    const CellTable* table = table_of(output.kind);
    if (name == nullptr || faces.count < 6 || table == nullptr) return fail(status);
    const int n = output.face_size;
    const int ch = output.channels;
    if (n < 1 || ch < 1) return fail(status);
    const size_t floats = static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(ch);
    const float* sources[6] = {};
    for (int f = 0; f < 6; ++f) {
        // The row copies trust n and ch, so a smaller plane would be read past its end. A larger
        // one passes, and only its first n x n x ch floats are used.
        if (faces.faces[f] == nullptr || faces.faces[f]->size() < floats) return fail(status);
        sources[f] = faces.faces[f]->data();
    }
    std::string path;
    if (!compose_name(path, name, std::string(table->suffix) + file_extension(output), status))
        return false;
    const KindTraits& traits = kind_traits(output.kind);
    // The writer needs the size of the whole picture, not of a face: n = 256 in the 3N x 2N grid
    // gives 768 x 512.
    PanoramaInfo shape = output;
    shape.width = traits.grid_columns * n;
    shape.height = traits.grid_rows * n;
    bool ok = false;
    {
        ReportScope scope(status);
        ok = write_plane_rows_concurrent(input, shape, path.c_str(),
                              [&](int y, float* row) { faces_to_cells_row(output.kind, y, sources, n, ch, row); });
    }
    // Reached only once the writer has run; the refusals above list no file.
    report.files.push_back(path);
    if (!ok) status.failed = true;
    return ok;
}

}  // namespace omniremap
