#include "layout_table.h"

#include "cell_grid.h"
#include "single_image.h"
#include "six_faces.h"

namespace omniremap {

namespace {

constexpr LayoutOps kSixFiles = {readcube, writecube};
// The cross, the twelve faces and the other pictures of cells: one reader
// and one writer, the kind's cell table telling them apart.
constexpr LayoutOps kCellGrid = {read_cell_grid, write_cell_grid};
constexpr LayoutOps kSingleImage = {read_single_image, write_single_image};

}  // namespace

const LayoutOps& layout_ops(Layout layout)
{
    switch (layout) {
    case Layout::six_files:
    case Layout::gpu_six_files: return kSixFiles;
    case Layout::face_cells:
    case Layout::cross:
    case Layout::twelve_faces: return kCellGrid;
    case Layout::single_image: break;
    }
    return kSingleImage;
}

}  // namespace omniremap
