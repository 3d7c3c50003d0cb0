/*
 * Turns a failed read or write into one line printed through report_line, paired with an error
 * code: format for contents that do not fit, unsupported for a size outside the limits, io for a
 * file that cannot be read or written. Nothing is returned, so the caller still has to signal its
 * own failure.
 */
#include "read_report.h"

#include <cstdio>

#include "../size_limits.h"
#include "../report.h"

namespace omniremap {

void report_bad_header(const char* format_name, const char* path, const char* why)
{
    report_line(ErrorCode::format, "Bad %s header in %s: %s\n", format_name, path, why);
}

void report_unsupported_size(const char* path, long long width, long long height)
{
    // The sizes are long long so that a number too large for int can be shown; the casts match the
    // limits to %d and %lld.
    report_line(ErrorCode::unsupported, "Unsupported image size %lldx%lld in %s (each side 1 to %d, at most %lld pixels)\n",
                width, height, path, static_cast<int>(kMaxImageSide),
                static_cast<long long>(kMaxImagePixels));
}

void report_size_mismatch(const char* path, int width, int height, int channels,
                          int plane_width, int plane_height, int plane_channels)
{
    report_line(ErrorCode::format, "Image %s is %dx%d with %d channels, but %dx%d with %d channels was expected\n",
                path, width, height, channels, plane_width, plane_height, plane_channels);
}

void report_truncated(const char* path)
{
    report_line(ErrorCode::format, "Image %s ends before its pixel data does\n", path);
}

void report_cannot_read(const char* path) { report_line(ErrorCode::io, "Error reading file %s\n", path); }

void report_not_format(const char* format_name, const char* path)
{
    report_line(ErrorCode::format, "Not a %s file: %s\n", format_name, path);
}

void report_write_failed(const char* path) { report_line(ErrorCode::io, "Error writing file %s\n", path); }

}  // namespace omniremap
