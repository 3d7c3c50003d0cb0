// The map-kind table: one row per kind, holding everything the converter
// needs to know about it, so that a new kind is one row plus its own units
// (a projection pair and, if it needs one, a layout).
#pragma once

#include <cstdint>

#include "omniremap/omniremap.h"
#include "camera_params.h"
#include "cell_table.h"

namespace omniremap {

// How a kind's faces are stored in files.
enum class Layout {
    six_files,     // one file per face, named by the face suffixes
    cross,         // the six faces in the cells of one vertical cross picture
    twelve_faces,  // twelve faces in the cells of one 3N x 4N picture
    single_image,  // one picture
    gpu_six_files, // one file per face, named _px, _nx, _py, _ny, _pz, _nz
    face_cells,    // six faces in the cells of one picture (strips, cross, eac)
};

// The projection pair that turns positions on a kind's faces into
// directions and back.
enum class Projection { cube, unicube, isocube, healpix, rhombic, latlong, ball, closeup, probe, eac, camera };

// What the size options give: the face size, with files of s x s (six
// files) or a picture of cells (3s x 4s for the cross and the twelve faces;
// the kind's grid for the others); or width and height.
enum class SizeRule { face, face_picture, width_height };

struct KindTraits {
    MapKind kind;
    const char* code;
    int faces;
    Layout layout;
    Projection projection;
    SizeRule size;
    bool target;  // can be written; b, m and r are sources only
    // The group of h, rd and p: between a kind of this group and one outside
    // it the azimuth is mirrored (pi/2 - phi) before the lookup.
    bool azimuth_group;
    // How each face is stored relative to the projection's own frame, in
    // quarter turns clockwise of the stored picture; nullptr when every face
    // is stored as the projection speaks.
    const int* stored_turns;
    // The index in the panorama's face list of each face of the projection,
    // for kinds that list their faces in another order than the projection
    // numbers them; nullptr for the same order.
    const int* face_order = nullptr;
    // The cells of a picture of cells, across and down.
    int grid_columns = 3;
    int grid_rows = 4;
    // The camera kinds (projection camera): which of their pairs.
    CameraModel camera = CameraModel::perspective;
    // A kind stored as one picture of cells: its cells; nullptr for the
    // others.
    const CellGrid* grid = nullptr;
};

// True for the kinds whose pictures may leave directions uncovered, as
// sources (the blend counts only where they cover) or as targets (pixels
// that show no direction: black, alpha 0).
bool kind_is_partial(MapKind kind);
// True for the targets whose pictures hold pixels that show no direction.
bool target_has_holes(MapKind kind);

const KindTraits& kind_traits(MapKind kind);

// Every kind, in table order.
const KindTraits* kind_table_begin();
const KindTraits* kind_table_end();

// The quarter turns of face f as stored (0 when the kind has no turns).
inline int stored_turn(const KindTraits& traits, int face)
{
    return traits.stored_turns != nullptr && face >= 0 && face < traits.faces ? traits.stored_turns[face]
                                                                                : 0;
}

// The index in the face list of projection face f.
inline int stored_face(const KindTraits& traits, int face)
{
    return traits.face_order != nullptr && face >= 0 && face < traits.faces ? traits.face_order[face]
                                                                              : face;
}

// The size of one file of a kind whose faces are s pixels square: s x s for
// a face file, the kind's grid of cells times s for a picture of cells.
struct Extent {
    int64_t width = 0;
    int64_t height = 0;
};
inline Extent file_extent(const KindTraits& traits, int64_t s)
{
    if (traits.size != SizeRule::face_picture) return {s, s};
    return {traits.grid_columns * s, traits.grid_rows * s};
}

// The face size N of a picture of columns x rows cells, which is exactly
// columns N x rows N pixels; 0 for any other shape, since a stray column or
// row would shift every cell.
inline int cell_face_size(int64_t width, int64_t height, int columns, int rows)
{
    const int64_t n = width / columns;
    return n >= 1 && width == columns * n && height == rows * n ? static_cast<int>(n) : 0;
}

}  // namespace omniremap
