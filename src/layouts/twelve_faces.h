// The twelve-face image of the "h" and "rd" kinds: 3 x 4 cells of N x N
// pixels in one picture of 3N x 4N, named base + ".hp" + extension for both
// kinds. Each cell holds one face exactly as its buffer is, without a turn.
#pragma once

#include "../panorama.h"

namespace omniremap {

// Face held in each cell, cells numbered left to right, then top to bottom
// (cell i in column i % 3, row i / 3):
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
inline constexpr int healpix_cell_faces[12] = {
    0, 11, 4,  // row 0
    5, 1, 8,   // row 1
    9, 6, 2,   // row 2
    3, 10, 7,  // row 3
};
inline constexpr int rhombic_cell_faces[12] = {
    1, 10, 6,  // row 0
    5, 0, 9,   // row 1
    8, 4, 3,   // row 2
    2, 11, 7,  // row 3
};

// The cell table of a kind: "rd" its own, every other kind that of "h".
const int* twelve_cell_faces(MapKind kind);

// Row y of a 3N x 4N twelve-face picture cut into row y % N of the faces of
// its cell row, and assembled from them; `cell_faces` is the kind's table.
void twelve_row_to_faces(int y, const float* row, int n, int ch, const int* cell_faces,
                         float* const faces[12]);
void faces_to_twelve_row(int y, const float* const faces[12], int n, int ch, const int* cell_faces,
                         float* row);

// Reads one source into `faces` and sets input.width, height, face_size and
// channels. Refuses, with one line, an image that is not 3N x 4N pixels.
bool read_twelve_faces(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status);
// Writes the output faces under the base name and lists the file, also when
// the write failed.
bool write_twelve_faces(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                        const char* name, WriteReport& report);

}  // namespace omniremap
