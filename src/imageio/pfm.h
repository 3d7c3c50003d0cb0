// PFM: three 32-bit floats per pixel, bottom row first, behind a text header
// "PF", width and height, and a scale whose sign gives the byte order
// (negative: little-endian, positive: big-endian). Written little-endian
// with carriage returns ending the header lines.
#pragma once

#include "read_report.h"

// Learns width and height. Prints "Error reading file %s\n" when the file
// cannot be opened; gives missing then and for a wrong magic, refused (after
// one line) for a header that is malformed or claims an unsupported size.
// The dimensions are stored only on success.
HeaderResult read_pfm_header(const char* path, int& width, int& height);

// Reads the pixels of a width x height file into `plane` (width x height x 3
// floats), top row first. False, after one line, when the file cannot be
// read, is not such a PFM, has other dimensions, or ends early.
bool read_pfm(const char* path, float* plane, int width, int height);

// Writes width x height x 3 floats. False when the file cannot be created
// (silently) or when writing it failed (after one line).
bool write_pfm(const char* path, const float* plane, int height, int width);
