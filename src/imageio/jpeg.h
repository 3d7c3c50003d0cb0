// JPEG through libjpeg-turbo's scanline interface.
//
// Read: baseline, progressive and arithmetic-coded files, grey or colour
// (YCbCr or RGB, any chroma subsampling), as three channels of 8-bit
// values / 255; grey as three equal ones. CMYK and YCCK files are refused,
// as is a file the library warns about (cut short, corrupt data), and one
// of more than 500 progressive scans. The file is read as the library asks
// for it and the rows decoded a block at a time, so a read holds neither
// the whole file nor a whole 8-bit picture.
//
// Written: 8-bit YCbCr at WriteSettings::quality (1 to 100), the chroma kept
// whole from quality 90 up and halved both ways below, the accurate
// transform from 96 up and the fast one below (what the library's
// whole-picture interface does, byte for byte); alpha is dropped. With
// WriteSettings::equirectangular the file carries an XMP packet (APP1) with
// the photo-sphere fields panorama viewers look for.
//
// Only ".jpg" is this format's extension; a ".jpeg" name is not looked
// for, so a base name never stands for two files.
#pragma once

#include <string>

#include "codec.h"

namespace omniremap {

// The row of the format table; nullptr when this build has no libjpeg.
const Codec* jpeg_codec();

// The XMP packet marking a width x height picture as a whole
// longitude-latitude panorama (GPano namespace).
std::string photo_sphere_xmp(int width, int height);

}  // namespace omniremap
