// Stereo pairs: one picture that holds two eyes (StereoLayout), the first
// (left) on top or on the left, the second below or on the right, each half
// the picture. convert() converts a pair when its target or a source has a
// stereo layout; these are the checks it makes and the pieces it is made of.
#pragma once

#include "omniremap.h"

namespace omniremap {

// The halves of `picture` in `layout` (not none): false when the picture's
// size in the split direction is odd, so the eyes would differ in size.
OMNIREMAP_API bool split_stereo(const Image& picture, StereoLayout layout, Image& first, Image& second);

// The two eyes, of one size and channel count, laid out in one picture.
OMNIREMAP_API Image join_stereo(const Image& first, const Image& second, StereoLayout layout);

// Whether a kind's pictures can hold a stereo pair here: those stored as one
// picture (p, persp, and the cube's strips and the equi-angular cubemap,
// whose eyes are each a picture of the kind's cells).
OMNIREMAP_API bool stereo_kind(MapKind kind);
// The kinds among those whose eye is a picture of cells (cs, ct, ch, eac).
OMNIREMAP_API bool stereo_cells(MapKind kind);

// Whether a stereo target fits: a kind that holds a pair, and for p and
// persp an even width (side by side) or height (top-bottom). False with
// one line in `status`. Nothing to check for a target without a layout.
OMNIREMAP_API bool check_stereo_target(const Target& target, Status& status);

// Whether a stereo source fits: a kind that holds a pair, one picture with
// an even size along the split, and for cs, ct, ch and eac each eye a
// picture of the kind's cells. False with one line in `status` naming the
// source as `who`. (That the target must be a pair too is convert's check.)
OMNIREMAP_API bool check_stereo_source(const Source& source, const char* who, Status& status);

// One eye of a stereo picture, as a view into it (no copy): `eye` 0 the
// first, 1 the second. The picture's size along the split must be even.
OMNIREMAP_API ImageView stereo_eye(const ImageView& picture, StereoLayout layout, int eye);

// What a kind stored as one picture of cells puts between the base name and
// the extension ("" for the other kinds): a stereo pair of cells is one
// picture of that name.
OMNIREMAP_API const char* cells_suffix(MapKind kind);

}  // namespace omniremap
