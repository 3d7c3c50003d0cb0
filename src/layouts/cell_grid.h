// The pictures of cells: the faces of a kind in the square cells of one
// picture, a grid of grid_columns x grid_rows cells of N x N pixels (the
// kind's row of the map-kind table), each cell holding one face exactly as
// the panorama holds it in memory. Empty cells are written black (alpha 0
// too) and ignored on reading. Every such kind's row of the map-kind table
// holds its cells (the grid field), read and written by the one reader and
// writer of this unit, which stream the picture's rows through them: the
// picture is never held whole.
//
// The vertical cross of cv, uv and iv, base_cross.ext, 3N x 4N (faces in
// the order xp, zn, xn, zp, yp, yn of the cube family's files):
//
//          col 0   col 1   col 2
//        +-------+-------+-------+
//  row 0 |       |   4   |       |    4: upright
//        +-------+-------+-------+
//  row 1 |   0   |   3   |   2   |    0, 3, 2: upright
//        +-------+-------+-------+
//  row 2 |       |   5   |       |    5: upside down
//        +-------+-------+-------+
//  row 3 |       |   1   |       |    1: upside down
//        +-------+-------+-------+
//
// The cube unfolded around face 3 and seen from inside: the picture runs on
// without a seam across every pair of neighbouring cells.
//
// The twelve faces of h and rd, base.hp.ext, 3N x 4N, cells numbered left
// to right, then top to bottom:
//
//            column 0   column 1   column 2          "h" / "rd"
//          +----------+----------+----------+
//   row 0  |  0 /  1  | 11 / 10  |  4 /  6  |
//          +----------+----------+----------+
//   row 1  |  5 /  5  |  1 /  0  |  8 /  9  |
//          +----------+----------+----------+
//   row 2  |  9 /  8  |  6 /  4  |  2 /  3  |
//          +----------+----------+----------+
//   row 3  |  3 /  2  | 10 / 11  |  7 /  7  |
//          +----------+----------+----------+
//
// The six faces of the graphics APIs' cube map (face order px, nx, py, ny,
// pz, nz):
//
//   "cs"  base_strip.ext,  6N x N:  px nx py ny pz nz, left to right
//   "ct"  base_column.ext, N x 6N:  the same, top to bottom
//   "ch"  base_hcross.ext, 4N x 3N: py above pz; nx pz px nz along the
//                                   middle row; ny below pz
//   "eac" base_eac.ext,    3N x 2N: nx pz px along the top, ny nz py along
//                                   the bottom
//
// How each face is turned in its cell relative to its projection is the
// kind's stored-turn row (map_kinds): between the file and memory nothing
// is turned, so a cell is its position and its face.
#pragma once

#include "../map_kinds.h"
#include "../panorama.h"

namespace omniremap {

// GridCell and CellGrid, the cells of a kind's picture, are a field of the
// kind's row (cell_table.h, map_kinds).

// The grid of a kind stored as one picture of cells (its row's grid);
// nullptr for the others.
const CellGrid* cell_grid(MapKind kind);

// The cell that holds face f of a kind stored as cells ({-1, -1, f} when
// there is none).
GridCell cell_of_face(MapKind kind, int face);

// Row y of the kind's picture (grid_columns x N pixels of ch floats) cut
// into row y % N of the faces of its cell row; and the same row assembled
// from them, the empty cells black. A null face is skipped (and written
// black).
void grid_row_to_faces(MapKind kind, int y, const float* row, int n, int ch, float* const faces[]);
void faces_to_grid_row(MapKind kind, int y, const float* const faces[], int n, int ch, float* row);

// Reads one source's picture into the kind's faces and sets input.width,
// height, face_size, channels and linear; a picture that is not exactly the
// kind's grid of square cells is refused with the grid's line, and a
// picture that fails to read leaves no face.
bool read_cell_grid(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status);
// Assembles the output faces into the picture and writes it; lists the file
// also when the write failed.
bool write_cell_grid(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                     const char* name, WriteReport& report);

}  // namespace omniremap
