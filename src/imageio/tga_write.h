// TGA writing: uncompressed true colour, 24 bits or 32 with alpha, rows
// bottom to top (descriptor 0), no ID field, colour map or footer.
#pragma once

#include <functional>

#include "tga_read.h"

namespace omniremap {

// Writes the image's pixels, as they stand, behind an 18-byte header.
// Prints "Cannot write image: %s\n" when the file cannot be created and one
// line when the image does not fit a TGA header or writing it failed;
// gives false in all three cases.
bool write_tga(const char* path, const TgaImage& image);

// The same write one row at a time: fill_row(row, bytes) fills the
// width x components bytes of one row, blue, green, red (, alpha) per
// pixel, with `row` counted from the bottom as in TgaImage::pixels. Rows are
// asked for in the file's order, bottom row first, each once, and none once
// writing has failed. Prints and gives false as write_tga does.
bool write_tga_rows(const char* path, int width, int height, int components,
                    const std::function<void(int row, unsigned char* bytes)>& fill_row);

}  // namespace omniremap
