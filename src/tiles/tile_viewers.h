// The rows of the viewers a pyramid is laid out for: each viewer's face
// names, which cube face each one is and how it is turned, and the names of
// its tile files.
#pragma once

#include <string>

#include "omniremap/tiles.h"

namespace omniremap {

// One face of a viewer: its name in the viewer's file names, the face of a
// cg cube (px, nx, py, ny, pz, nz: 0 to 5) it shows, and how that face's
// picture is turned for it: `mirror` flips it left to right first, then
// `quarter_turns` turns it clockwise.
struct ViewerFace {
    const char* name;
    int cg_face;
    int quarter_turns;
    bool mirror;
};

struct ViewerTraits {
    TileViewer viewer;
    const char* code;
    // The faces in the order their tiles are written (marzipano's preview
    // strip stacks them in this order too).
    ViewerFace faces[6];
    // The description file, inside the pyramid's directory.
    const char* description;
};

const ViewerTraits& viewer_traits(TileViewer viewer);

// The tile at row `row` and column `col` of face `face` of level `level`
// (0 the smallest of `level_count`), relative to the pyramid's directory.
std::string tile_name(TileViewer viewer, int level, const char* face, int row, int col, const char* extension);

}  // namespace omniremap
