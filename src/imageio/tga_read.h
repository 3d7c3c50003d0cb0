// TGA reading: uncompressed and run-length encoded true-colour (24 or 32
// bits), grey (8 bits) and colour-index (8 bits, 24-bit colour map) files,
// any origin, with or without the version 2.0 footer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "read_report.h"

namespace omniremap {

struct TgaImage {
    int width = 0;
    int height = 0;
    // Bytes per pixel: 1 (grey level or colour index), 3 (blue, green, red)
    // or 4 (blue, green, red, alpha).
    int components = 0;
    // height rows of width pixels, bottom row of the picture first, each row
    // left to right, whatever order the file stores.
    std::vector<unsigned char> pixels;
    // The file stores its pixels in run-length packets.
    bool run_length = false;
    // Colour-index pictures only: the file's colour map, blue, green, red
    // per entry, whose first entry has index colour_map_first.
    bool colour_index = false;
    int colour_map_first = 0;
    std::vector<unsigned char> colour_map;
};

// What the run-length reader carries from one call to the next on one file:
// the rest of a packet that ran across the end of a row.
struct RleState {
    std::vector<unsigned char> packet;  // empty until first needed, then 128 pixels
    size_t held = 0;                    // bytes of the packet in `packet`
    size_t handed = 0;                  // of those, bytes already delivered
};

// Delivers up to `wanted` pixels of `bytes_per_pixel` bytes and gives the
// number of whole pixels delivered.
using PixelReader = size_t (*)(RleState& state, unsigned char* destination, int bytes_per_pixel,
                               size_t wanted, std::FILE* file);

size_t std_fread(RleState& state, unsigned char* destination, int bytes_per_pixel, size_t wanted,
                 std::FILE* file);
size_t rle_fread(RleState& state, unsigned char* destination, int bytes_per_pixel, size_t wanted,
                 std::FILE* file);

// How a read ended: missing (cannot be opened, shorter than 26 bytes, no
// complete header: nothing to say) or refused, with the line to print.
struct TgaReadResult {
    HeaderResult status = HeaderResult::missing;
    std::string message;
};

// Reads and checks everything before the pixel data (header, ID field,
// colour map) into `image`, leaving `pixels` empty. Prints nothing.
TgaReadResult read_tga_header(const char* path, TgaImage& image);

// A new image, or none when the file cannot be read or is refused (`result`,
// when given, says why). Prints nothing.
std::unique_ptr<TgaImage> read_tga(const char* path, TgaReadResult* result = nullptr);

// The same read one row at a time, in the file's order: once the header is
// read into `header` (its `pixels` stay empty), take_row(row, bytes) gets
// each row as width x components bytes, left to right, with `row` counted
// from the bottom of the picture as in TgaImage::pixels. Gives false when
// read_tga would give none, with `result` saying why; rows already handed
// over before a failure are not taken back. Prints nothing.
bool read_tga_rows(const char* path, TgaImage& header, TgaReadResult& result,
                   const std::function<void(int row, const unsigned char* bytes)>& take_row);

// Releases an image; given none, does nothing.
void free_tga(std::unique_ptr<TgaImage>& image);

}  // namespace omniremap
