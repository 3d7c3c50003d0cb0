#include "cross.h"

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

// Float index of the first channel of the image pixel that face pixel (q, r)
// meets in `cell`, in a cross of row length 3n.
size_t cell_index(const Cell& cell, size_t n, size_t q, size_t r, size_t ch)
{
    size_t a = q, b = r;
    switch (cell.turn) {
    case CellTurn::none: break;
    case CellTurn::half: a = n - 1 - q; b = n - 1 - r; break;
    case CellTurn::quarter_cw: a = r; b = n - 1 - q; break;
    case CellTurn::quarter_ccw: a = n - 1 - r; b = q; break;
    }
    const size_t column = static_cast<size_t>(cell.column) * n + a;
    const size_t row = static_cast<size_t>(cell.row) * n + b;
    return (row * 3 * n + column) * ch;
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
    Plane image;
    if (!allocate_plane(image, 3 * sn * 4 * sn * ch)) return false;
    if (!read_plane(image, path.c_str(), input)) return false;

    int count = input.face_count;
    if (count > 6) count = 6;
    if (static_cast<int>(faces.faces.size()) < count) faces.faces.resize(static_cast<size_t>(count));
    for (int f = 0; f < count; ++f) {
        Plane& face = faces.faces[static_cast<size_t>(f)];
        if (!allocate_plane(face, sn * sn * ch)) return false;
        for (size_t r = 0; r < sn; ++r)
            for (size_t q = 0; q < sn; ++q) {
                const float* from = &image[cell_index(kReadCells[f], sn, q, r, ch)];
                float* to = &face[(r * sn + q) * ch];
                for (size_t c = 0; c < ch; ++c) to[c] = from[c];
            }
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
    // Zero-filled: the six empty cells stay black, alpha included.
    Plane image;
    if (!allocate_plane(image, 3 * sn * 4 * sn * ch)) return false;
    for (int f = 0; f < 6; ++f) {
        const Plane& face = faces.faces[static_cast<size_t>(f)];
        for (size_t r = 0; r < sn; ++r)
            for (size_t q = 0; q < sn; ++q) {
                const float* from = &face[(r * sn + q) * ch];
                float* to = &image[cell_index(kWriteCells[f], sn, q, r, ch)];
                for (size_t c = 0; c < ch; ++c) to[c] = from[c];
            }
    }
    std::string path;
    if (!compose_name(path, name, std::string("_cross") + format_extension(output.format))) return false;
    // write_plane takes the size from the record: it must be the cross's.
    PanoramaInfo shape = output;
    shape.width = static_cast<int32_t>(3 * sn);
    shape.height = static_cast<int32_t>(4 * sn);
    const bool ok = write_plane(image, input, shape, path.c_str());
    std::printf("%s\n", path.c_str());
    return ok;
}
