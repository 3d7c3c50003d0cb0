// PNG through libspng.
//
// Read: bit depths 1 to 16, grey, grey and alpha, RGB, RGBA and palette,
// interlaced or not. A picture with an alpha channel or a transparency
// chunk reads as four channels, any other as three (grey as three equal
// ones); 16-bit samples as v / 65535 (sample_convert.h), the others as
// their 8-bit value / 255. Gamma and colour chunks are ignored: values are
// taken as stored. Plain pictures are decoded a row at a time; interlaced
// ones, whose rows are only whole after the last pass, at once.
//
// Written: 8-bit RGB or RGBA, 16-bit when WriteSettings::bits is 16, a row at
// a time.
#pragma once

#include "codec.h"

namespace omniremap {

// The row of the format table; nullptr when this build has no libspng.
const Codec* png_codec();

}  // namespace omniremap
