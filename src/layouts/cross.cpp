#include "cross.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

#include "../imageio/plane.h"
#include "layout_common.h"

namespace {

// How a face pixel (q, r) maps into its N x N cell: the cell pixel it is
// copied from (reading) or to (writing), as offsets from the cell's corner.
enum class CellTurn {
    none,         // (q, r)
    half,         // (N-1-q, N-1-r)
    quarter_cw,   // (r, N-1-q): the cell turned a quarter turn clockwise
    quarter_ccw,  // (N-1-r, q): the cell turned a quarter turn counterclockwise
};

struct Cell {
    int column;  // cell column, 0..2
    int row;     // cell row, 0..3
    CellTurn turn;
};

// Reading: file cell to source buffer, faces 0..5. Faces 0 to 3 come out
// canonical; 4 (stored canonical) and 5 (stored a half turn) both come out a
// quarter turn clockwise from canonical, the sampling layout.
constexpr Cell kReadCells[6] = {
    {0, 1, CellTurn::none},         // 0 +x
    {1, 3, CellTurn::half},         // 1 +z, stored half turned
    {2, 1, CellTurn::none},         // 2 -x
    {1, 1, CellTurn::none},         // 3 -z, the centre
    {1, 0, CellTurn::quarter_cw},   // 4 +y
    {1, 2, CellTurn::quarter_ccw},  // 5 -y, stored half turned
};

// Writing: canonical output face to file cell, faces 0..5.
constexpr Cell kWriteCells[6] = {
    {0, 1, CellTurn::none},  // 0 +x
    {1, 3, CellTurn::half},  // 1 +z
    {2, 1, CellTurn::none},  // 2 -x
    {1, 1, CellTurn::none},  // 3 -z
    {1, 0, CellTurn::none},  // 4 +y
    {1, 2, CellTurn::half},  // 5 -y
};

// How one row of a cell runs through its face. Cell pixel (a, b) meets face
// pixel (q, r) where the cell's turn takes (q, r) to (a, b); walking a from 0
// to N-1 along cell row b, (q, r) starts at (q, r) below and moves by (dq, dr).
struct FaceWalk {
    ptrdiff_t q, r, dq, dr;
};

FaceWalk walk_of(CellTurn turn, size_t n, size_t b)
{
    const ptrdiff_t last = static_cast<ptrdiff_t>(n) - 1;
    const ptrdiff_t row = static_cast<ptrdiff_t>(b);
    switch (turn) {
    case CellTurn::none: return {0, row, 1, 0};
    case CellTurn::half: return {last, last - row, -1, 0};
    case CellTurn::quarter_cw: return {last - row, 0, 0, 1};
    case CellTurn::quarter_ccw: return {row, last, 0, -1};
    }
    return {0, row, 1, 0};
}

// Float offset of the walk's first face pixel and the floats to the next.
struct FaceSteps {
    ptrdiff_t first, step;
};

FaceSteps steps_of(CellTurn turn, size_t n, size_t b, size_t ch)
{
    const FaceWalk w = walk_of(turn, n, b);
    const ptrdiff_t sn = static_cast<ptrdiff_t>(n);
    const ptrdiff_t c = static_cast<ptrdiff_t>(ch);
    return {(w.r * sn + w.q) * c, (w.dr * sn + w.dq) * c};
}

// Row b of the cell, n pixels of ch floats, into the face it is cut from.
void cell_row_to_face(const Cell& cell, size_t n, size_t b, size_t ch, const float* from, Plane& face)
{
    const FaceSteps s = steps_of(cell.turn, n, b, ch);
    float* to = face.data() + s.first;
    for (size_t a = 0; a < n; ++a, from += ch, to += s.step)
        for (size_t c = 0; c < ch; ++c) to[c] = from[c];
}

// Row b of the cell, taken from the face it shows.
void face_to_cell_row(const Cell& cell, size_t n, size_t b, size_t ch, const Plane& face, float* to)
{
    const FaceSteps s = steps_of(cell.turn, n, b, ch);
    const float* from = face.data() + s.first;
    for (size_t a = 0; a < n; ++a, to += ch, from += s.step)
        for (size_t c = 0; c < ch; ++c) to[c] = from[c];
}

}  // namespace

bool read_cross(FaceSet& faces, PanoramaInfo& input, const PanoramaInfo&, const char* name)
{
    input.channels = 3;
    if (name == nullptr) return false;
    std::string path;
    if (!compose_name(path, name, std::string("_cross") + format_extension(input.format))) return false;
    ImageProbe probe;
    if (!probe_or_report(path.c_str(), input.format, probe)) return false;
    input.channels = probe.channels;
    const int w = probe.width, h = probe.height;
    const int n = w / 3;
    // Only an exact 3N x 4N image is a cross: a stray column or row would
    // shift every cell, and the plane is sized from N.
    if (w / 3 != h / 4 || w != 3 * n || h != 4 * n || n < 1) {
        std::printf("The HDR image is not in vertical_cross format!\n");
        return false;
    }
    input.width = w;
    input.height = h;
    input.face_size = n;

    const size_t sn = static_cast<size_t>(n);
    const size_t ch = static_cast<size_t>(input.channels);
    int count = input.face_count;
    if (count > 6) count = 6;
    if (static_cast<int>(faces.faces.size()) < count) faces.faces.resize(static_cast<size_t>(count));
    for (int f = 0; f < count; ++f)
        if (!allocate_plane(faces.faces[static_cast<size_t>(f)], sn * sn * ch)) return false;
    // Each image row goes straight into the faces of its cell row; the
    // picture is never held whole.
    const bool ok = read_plane_rows(
        path.c_str(), input, w, h, input.channels, [&](int y, const float* row) {
            const size_t cell_row = static_cast<size_t>(y) / sn;
            const size_t b = static_cast<size_t>(y) % sn;
            for (int f = 0; f < count; ++f) {
                const Cell& cell = kReadCells[f];
                if (static_cast<size_t>(cell.row) != cell_row) continue;
                cell_row_to_face(cell, sn, b, ch, row + static_cast<size_t>(cell.column) * sn * ch,
                                 faces.faces[static_cast<size_t>(f)]);
            }
        });
    if (!ok) {
        // The set is left as it came: no face of a picture that failed.
        for (int f = 0; f < count; ++f) Plane().swap(faces.faces[static_cast<size_t>(f)]);
        return false;
    }
    return true;
}

bool write_cross(FaceSet& faces, const PanoramaInfo& input, const PanoramaInfo& output, const char* name)
{
    if (name == nullptr || faces.faces.size() < 6) return false;
    const size_t sn = static_cast<size_t>(output.face_size);
    const size_t ch = static_cast<size_t>(output.channels);
    if (sn == 0 || ch == 0) return false;
    for (int f = 0; f < 6; ++f)
        if (faces.faces[static_cast<size_t>(f)].size() < sn * sn * ch) return false;
    std::string path;
    if (!compose_name(path, name, std::string("_cross") + format_extension(output.format))) return false;
    // write_plane takes the size from the record: it must be the cross's.
    PanoramaInfo shape = output;
    shape.width = static_cast<int32_t>(3 * sn);
    shape.height = static_cast<int32_t>(4 * sn);
    // Each image row is taken straight from the faces of its cell row.
    const bool ok = write_plane_rows(input, shape, path.c_str(), [&](int y, float* row) {
        const size_t cell_row = static_cast<size_t>(y) / sn;
        const size_t b = static_cast<size_t>(y) % sn;
        // The six empty cells stay black, alpha included.
        std::fill(row, row + 3 * sn * ch, 0.0f);
        for (int f = 0; f < 6; ++f) {
            const Cell& cell = kWriteCells[f];
            if (static_cast<size_t>(cell.row) != cell_row) continue;
            face_to_cell_row(cell, sn, b, ch, faces.faces[static_cast<size_t>(f)],
                             row + static_cast<size_t>(cell.column) * sn * ch);
        }
    });
    std::printf("%s\n", path.c_str());
    return ok;
}
