#include "layout_table.h"

#include "cross.h"
#include "face_cells.h"
#include "single_image.h"
#include "six_faces.h"
#include "twelve_faces.h"

namespace omniremap {

namespace {

constexpr LayoutOps kSixFiles = {readcube, writecube, 6};
constexpr LayoutOps kCross = {read_cross, write_cross, 1};
constexpr LayoutOps kTwelveFaces = {read_twelve_faces, write_twelve_faces, 1};
constexpr LayoutOps kSingleImage = {read_single_image, write_single_image, 1};
constexpr LayoutOps kFaceCells = {read_face_cells, write_face_cells, 1};

}  // namespace

const LayoutOps& layout_ops(Layout layout)
{
    switch (layout) {
    case Layout::six_files:
    case Layout::gpu_six_files: return kSixFiles;
    case Layout::face_cells: return kFaceCells;
    case Layout::cross: return kCross;
    case Layout::twelve_faces: return kTwelveFaces;
    case Layout::single_image: break;
    }
    return kSingleImage;
}

}  // namespace omniremap
