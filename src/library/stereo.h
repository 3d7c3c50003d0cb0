// Stereo pairs: one picture that holds two eyes, the first (left) on top or
// on the left, the second below or on the right, each half the picture.
#pragma once

#include "omniremap/omniremap.h"

namespace omniremap {

enum class StereoLayout { none, top_bottom, side_by_side };

// The halves of `picture` in `layout` (not none): false when the picture's
// size in the split direction is odd, so the eyes would differ in size.
bool split_stereo(const Image& picture, StereoLayout layout, Image& first, Image& second);

// The two eyes, of one size and channel count, laid out in one picture.
Image join_stereo(const Image& first, const Image& second, StereoLayout layout);

// Whether a kind's pictures can hold a stereo pair here: those stored as one
// picture (p, persp, and the cube's strips and the equi-angular cubemap,
// whose eyes are each a picture of the kind's cells).
bool stereo_kind(MapKind kind);
// The kinds among those whose eye is a picture of cells (cs, ct, ch, eac).
bool stereo_cells(MapKind kind);

}  // namespace omniremap
