// Pre-reduced levels of a source for prefiltered shrinking: each level
// halves the one before, every texel the mean of the 2 x 2 texels it
// covers (of 2 x 1, 1 x 2 or one texel on the last row or column of an odd
// size), until the face is one texel.
#pragma once

#include "padded_face.h"

namespace omniremap {

// The size of the level after one of `size` texels.
inline int reduced_size(int size) { return size <= 1 ? 1 : (size + 1) / 2; }

// Fills rows [first_row, end_row) of the face's own texels of `to`
// (allocated, reduced_size of `from`'s sizes) with the means of `from`'s;
// the apron is left as it is. Each texel is its own four, so the rows can
// be shared out in any way.
void reduce_face(const PaddedFace& from, PaddedFace& to, int first_row, int end_row);

// The number of levels, the source itself included, down to one texel.
int level_count(int width, int height);

}  // namespace omniremap
