// TIFF through libtiff.
//
// Read: 8- and 16-bit unsigned integer and 32-bit float samples, grey or
// RGB, each with or without one extra sample taken as alpha (associated or
// not, kept as stored), pixels interleaved, in strips or tiles, with any
// compression the library decodes (JPEG-compressed YCbCr as RGB). Grey
// reads as three equal channels, alpha gives four. Strips are read a
// scanline at a time, tiles a row of tiles at a time. The Orientation tag
// is not applied: rows are taken top first as stored. Separate planes,
// palettes, other sample formats and extra samples beyond one are refused.
//
// Written: 16-bit unsigned RGB or RGBA, 8-bit when WriteSettings::bits is 8,
// 32-bit float when it is 32; alpha as an unassociated extra sample;
// Deflate compression with the horizontal predictor (the floating-point
// one for floats), in strips of about 256 KiB, a scanline at a time.
#pragma once

#include "codec.h"

namespace omniremap {

// The row of the format table; nullptr when this build has no libtiff.
const Codec* tiff_codec();

}  // namespace omniremap
