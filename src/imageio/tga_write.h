// TGA writing: uncompressed true colour, 24 bits or 32 with alpha, rows
// bottom to top (descriptor 0), no ID field, colour map or footer.
#pragma once

#include "tga_read.h"

// Writes the image's pixels, as they stand, behind an 18-byte header.
// Prints "Cannot write image: %s\n" when the file cannot be created and one
// line when the image does not fit a TGA header or writing it failed;
// gives false in all three cases.
bool write_tga(const char* path, const TgaImage& image);
