// How a header reader ends, and the one-line reports the readers and writers
// print on standard output when they refuse a file or fail to write one.
#pragma once

namespace omniremap {

enum class HeaderResult {
    ok,       // the header was read and its size is acceptable
    missing,  // cannot be opened, or is not of this format; nothing printed
    refused,  // of this format but not acceptable; one line has been printed
};

// "Bad PFM header in a.pfm: the width is not a number"
void report_bad_header(const char* format_name, const char* path, const char* why);
// A size outside image_size_ok().
void report_unsupported_size(const char* path, long long width, long long height);
// A file whose own size differs from the plane it is to be read into.
void report_size_mismatch(const char* path, int width, int height, int channels,
                          int plane_width, int plane_height, int plane_channels);
// Pixel data that ends before the header says it does.
void report_truncated(const char* path);
// A file that cannot be opened for reading.
void report_cannot_read(const char* path);
// A file that does not begin as its format requires.
void report_not_format(const char* format_name, const char* path);
// A write, flush, close or rename that failed; nothing was left under `path`.
void report_write_failed(const char* path);

}  // namespace omniremap
