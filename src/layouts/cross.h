// The vertical cross: the six faces of a cubemap, unicube or isocube ("cv",
// "uv", "iv") in one image base_cross.ext, three faces wide and four high.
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
// without a seam across every pair of neighbouring cells. Empty cells are
// written black (alpha 0 too) and ignored on reading.
#pragma once

#include "../panorama.h"

namespace omniremap {

// Each face is held in memory as its cell shows it, so cutting and
// assembling copy cells and turn nothing.

// Which cell (column, row) holds face f.
struct CrossCell {
    int column;
    int row;
};
inline constexpr CrossCell kCrossCells[6] = {{0, 1}, {1, 3}, {2, 1}, {1, 1}, {1, 0}, {1, 2}};

// Row y of a 3N x 4N cross picture, 3N pixels of ch floats, cut into the
// faces of its cell row; and the same row assembled from them (empty cells
// black, alpha 0 too).
void cross_row_to_faces(int y, const float* row, int n, int ch, float* const faces[6]);
void faces_to_cross_row(int y, const float* const faces[6], int n, int ch, float* row);

// Reads one source's cross and cuts it into the six faces of `faces`; sets
// input.width, height, face_size and channels. An image that is not exactly
// 3N x 4N is refused with "The HDR image is not in vertical_cross format!".
bool read_cross(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status);
// Assembles the six output faces into one cross and writes it; lists the
// file also when the write failed.
bool write_cross(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                 const char* name, WriteReport& report);

}  // namespace omniremap
