// A picture of cells as the kind table's row describes it: which face lies
// in which cell of the grid (grid_columns x grid_rows cells of N x N
// pixels, the same row), the suffix its file is named with and the lines
// it is refused with. The one reader and writer of such pictures
// (layouts/cell_grid) stream rows through it.
#pragma once

namespace omniremap {

struct GridCell {
    int column;
    int row;
    int face;  // index in the panorama's face list
};

// The line a picture of the wrong shape is refused with.
enum class ShapeRefusal {
    vertical_cross,  // "The HDR image is not in vertical_cross format!"
    twelve_faces,    // "The image ... is W x H pixels, not in twelve-face format (3N x 4N pixels)!"
    cells,           // "The image ... is W x H pixels, not the 6N x N of a cs picture!"
};

struct CellGrid {
    const char* suffix;  // between the base name and the extension
    const GridCell* cells;
    int count;
    const char* shape;  // "6N x N": the grid in the cells refusal
    ShapeRefusal refusal;
    const char* reader;  // the reader the memory refusal names, "read_cross"
};

}  // namespace omniremap
