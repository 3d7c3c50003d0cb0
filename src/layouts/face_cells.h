// Six faces in the cells of one picture, each cell holding its face as the
// kind lists it (panorama face order px, nx, py, ny, pz, nz):
//
//   "cs"  base_strip.ext,  6N x N:  px nx py ny pz nz, left to right
//   "ct"  base_column.ext, N x 6N:  the same, top to bottom
//   "ch"  base_hcross.ext, 4N x 3N: py above pz; nx pz px nz along the
//                                   middle row; ny below pz
//   "eac" base_eac.ext,    3N x 2N: nx pz px along the top, ny nz py along
//                                   the bottom
//
// Empty cells are written black (alpha 0 too) and ignored on reading. How
// each face is turned in its cell is the kind's stored-turn row; the cells
// only place the faces.
#pragma once

#include "../panorama.h"

namespace omniremap {

struct FaceCell {
    int column;
    int row;
};

// The cell of panorama face f (0..5) of a kind with the face_cells layout.
FaceCell face_cell(MapKind kind, int face);
// "_strip", "_column", "_hcross" or "_eac"; "" for another kind.
const char* face_cells_suffix(MapKind kind);

// Row y of the kind's picture (grid_columns x N pixels of ch floats) cut into
// row y % N of the faces of its cell row, and assembled from them.
void cells_row_to_faces(MapKind kind, int y, const float* row, int n, int ch, float* const faces[6]);
void faces_to_cells_row(MapKind kind, int y, const float* const faces[6], int n, int ch, float* row);

// Reads one source's picture into the six faces and sets input.width,
// height, face_size and channels; a picture that is not exactly the kind's
// grid of square cells is refused with one line.
bool read_face_cells(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status);
// Assembles the six output faces into the picture and writes it; lists the
// file also when the write failed.
bool write_face_cells(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                      const char* name, WriteReport& report);

}  // namespace omniremap
