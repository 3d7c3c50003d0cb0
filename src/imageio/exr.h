// OpenEXR through the OpenEXR 3 library.
//
// Read: the first part of a file, scanline or tiled, with half, float or
// 32-bit unsigned channels (converted to float by the library) and any
// compression the library reads. R, G and B (a missing one reads 0), with
// A giving four channels; or Y alone, read as three equal channels. The
// data window is the picture, its top-left pixel the picture's first.
// Luminance-chroma files (RY, BY), subsampled channels and deep files are
// refused, as are tiles above 4096 pixels a side and tiles or chunks whose
// rows across the picture hold more than 4 Mi pixels and more than the
// picture (the library decodes that much at once). Rows are read one at a time; the library decodes each chunk
// (a block of scanlines, a row of tiles) once.
//
// Written: R, G, B (and A), or R and G alone, as half floats, as 32-bit floats when
// WriteSettings::bits is 32, ZIP-compressed, a row at a time. Halves hold up to
// 65504; larger values become infinity.
#pragma once

#include "codec.h"

namespace omniremap {

// The row of the format table; nullptr when this build has no OpenEXR.
const Codec* exr_codec();

}  // namespace omniremap
