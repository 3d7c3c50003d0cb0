// The vertical cross: the six faces of a cubemap, unicube or isocube ("cv",
// "uv", "iv") in one image base_cross.ext, three faces wide and four high.
//
//          col 0   col 1   col 2
//        +-------+-------+-------+
//  row 0 |       |   4   |       |    4: canonical
//        +-------+-------+-------+
//  row 1 |   0   |   3   |   2   |    0, 3, 2: canonical
//        +-------+-------+-------+
//  row 2 |       |   5   |       |    5: canonical turned a half turn
//        +-------+-------+-------+
//  row 3 |       |   1   |       |    1: canonical turned a half turn
//        +-------+-------+-------+
//
// The cube unfolded around face 3 and seen from inside: the picture runs on
// without a seam across every pair of neighbouring cells. Empty cells are
// written black (alpha 0 too) and ignored on reading.
#pragma once

#include "../panorama.h"

// Reads one source's cross and cuts it into the six faces of `faces`, faces
// 4 and 5 in the sampling layout; sets input.width, height, face_size and
// channels. An image that is not exactly 3N x 4N is refused with
// "The HDR image is not in vertical_cross format!".
bool read_cross(FaceSet& faces, PanoramaInfo& input, const PanoramaInfo& output, const char* name);
// Assembles the six canonical output faces into one cross and writes it;
// prints the name also when the write failed.
bool write_cross(FaceSet& faces, const PanoramaInfo& input, const PanoramaInfo& output, const char* name);
