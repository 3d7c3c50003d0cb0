// PFM: three 32-bit floats per pixel, bottom row first, behind a text header
// "PF", width and height, and a scale whose sign gives the byte order
// (negative: little-endian, positive: big-endian). Written little-endian
// with carriage returns ending the header lines.
#pragma once

#include <cstddef>
#include <functional>

#include "read_report.h"

namespace omniremap {

// Learns width and height. Prints "Error reading file %s\n" when the file
// cannot be opened; gives missing then and for a wrong magic, refused (after
// one line) for a header that is malformed or claims an unsupported size.
// The dimensions are stored only on success.
HeaderResult read_pfm_header(const char* path, int& width, int& height);

// Reads the pixels of a width x height file into `plane` (width x height x 3
// floats), top row first. False, after one line, when the file cannot be
// read, is not such a PFM, has other dimensions, or ends early.
bool read_pfm(const char* path, float* plane, int width, int height);

// The same read one row at a time, in the file's order (bottom row first):
// take_row(y, row) gets plane row y, 0 at the top, as width x 3 floats in
// host byte order. Same checks and lines as read_pfm; rows already handed
// over before a failure are not taken back.
bool read_pfm_rows(const char* path, int width, int height,
                   const std::function<void(int y, const float* row)>& take_row);

// Opens `path`, checks its header against width x height as read_pfm_rows
// does (with the same lines) and gives where its data start and whether
// its floats must be byte-swapped, for a reader that takes them in
// parallel. The rows are stored bottom row first.
bool pfm_pixel_offset(const char* path, int width, int height, long& offset, bool& swap);

// Reverses the byte order of each of `count` floats.
void swap_pfm_floats(float* values, size_t count);

// Writes width x height x 3 floats. False when the file cannot be created
// or when writing it failed (after one line each).
bool write_pfm(const char* path, const float* plane, int height, int width);

// The same write one row at a time: row(y, scratch) gives plane row y (0 at
// the top) as width x 3 floats, either its own storage or `scratch` filled.
// Rows are asked for in the file's order, bottom row first, each once, and
// none once writing has failed.
bool write_pfm_rows(const char* path, int height, int width,
                    const std::function<const float*(int y, float* scratch)>& row);

}  // namespace omniremap
