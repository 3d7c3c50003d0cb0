// Radiance RGBE (.hdr): three 8-bit mantissas sharing an 8-bit exponent per
// pixel, each scanline flat or run-length encoded per component, behind a
// text header and a resolution line.
//
// Read: "#?" files of FORMAT=32-bit_rle_rgbe (or no FORMAT line), scanlines
// flat or in the run-length form of four separate components, stored as
// rows in any of the four row orders "-Y H +X W", "+Y H +X W", "-Y H -X W"
// and "+Y H -X W". Files whose scanlines are columns ("+X W -Y H" and the
// other three) are refused: handing their rows over would take the whole
// picture first. XYZE files are refused; EXPOSURE and the other header
// lines are ignored, values are kept as stored. A pixel reads as
// mantissa * 2^(exponent - 136), 0 for exponent 0. Old-style runs (a pixel
// 1,1,1,n repeating the one before) are not read: such pixels are taken as
// values, as most readers of today take them.
//
// Written: "-Y H +X W" with run-length scanlines (flat when the width is
// below 8 or above 32767, where the run-length form cannot be used). Values
// below 0 and NaN are written as 0, infinities and values too large for
// the exponent as the largest value RGBE holds, values below 2^-135 as 0;
// every value read from a RGBE file is written back exactly. Alpha is
// dropped.
#pragma once

#include <vector>

#include "codec.h"

namespace omniremap {

// The row of the format table; never nullptr, since the code is our own.
const Codec* hdr_codec();

// The format's own part without floats, which tools/codec_bench times as
// its decode and encode: a file's scanlines as the RGBE quadruples they
// hold, in the file's order, and such scanlines written as the row writes
// them (header, run-length form where it can be used).
bool read_hdr_rgbe(const char* path, std::vector<unsigned char>& rgbe, int& width, int& height, Status& status);
bool write_hdr_rgbe(const char* path, const unsigned char* rgbe, int width, int height, Status& status);

}  // namespace omniremap
