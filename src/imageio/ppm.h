// PPM: the binary portable pixel map, magic "P6", three bytes per pixel (red,
// green, blue), top row first. The header is read as white-space separated
// items with '#' comments, so items may share lines or stand on lines of
// their own; exactly one white-space byte separates the maximum value from
// the pixel data.
#pragma once

#include <functional>

#include "read_report.h"

namespace omniremap {

// Learns width and height. Gives missing for a file that cannot be opened
// or does not begin with "P6" (nothing printed), refused (after one line)
// for a malformed header, a maximum value above 255 or an unsupported size.
// The dimensions are stored only on success.
HeaderResult read_ppm_header(const char* path, int& width, int& height);

// Reads the width x height x 3 pixel bytes of a file of exactly that size.
// False, after one line, when it cannot.
bool read_ppm(const char* path, unsigned char* bytes, int width, int height);

// The same read one row at a time, top row first: take_row(y, row) gets the
// width x 3 bytes of row y. The file is read in blocks of rows, so no more
// than about a mebibyte of it is held at once. Same checks and lines as
// read_ppm; rows already handed over before a failure are not taken back.
bool read_ppm_rows(const char* path, int width, int height,
                   const std::function<void(int y, const unsigned char* row)>& take_row);

// Opens `path`, checks its header against width x height as read_ppm_rows
// does (with the same lines) and gives where its pixel bytes start, for a
// reader that takes them in parallel.
bool ppm_pixel_offset(const char* path, int width, int height, long& offset);

// Writes width x height x 3 bytes with header "P6\n%d %d\n255\n". False when
// the file cannot be created or writing it failed (after one line each).
bool write_ppm(const char* path, const unsigned char* bytes, int height, int width);

// The same write one row at a time: fill_row(y, row) fills the width x 3
// bytes of row y. Rows are asked for top row first, each once, and none
// once writing has failed.
bool write_ppm_rows(const char* path, int height, int width,
                    const std::function<void(int y, unsigned char* row)>& fill_row);

}  // namespace omniremap
