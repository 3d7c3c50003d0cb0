// The lines the codecs of the format table put in a Status when they refuse
// a file or fail to write one, worded as the older readers print them, and
// the small file facts their distrustful checks need.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "codec.h"

namespace omniremap {

// "Error reading file a.png"
bool refuse_cannot_read(Status& status, const char* path);
// "Not a PNG file: a.png", for a file that no longer begins as its format
// requires when it is read after its probe.
bool refuse_not_format(Status& status, const char* format_name, const char* path);
// A size outside image_size_ok().
bool refuse_size(Status& status, const char* path, long long width, long long height);
// Pixel data that ends before the header says it does, or a header that
// claims more pixels than the file's bytes can hold.
bool refuse_truncated(Status& status, const char* path);
// "Not enough memory for image a.jpg": a block of rows could not be had.
bool refuse_memory(Status& status, const char* path);
// "Bad HDR header in a.hdr: the resolution line is missing"
bool refuse_bad_header(Status& status, const char* format_name, const char* path, const char* why);
// "Corrupt PNG file a.png: <why>", for data the format or its library rejects.
bool refuse_corrupt(Status& status, const char* format_name, const char* path, const char* why);
// "Unsupported TIFF file a.tif: <why>", a valid file of a kind not read.
bool refuse_unsupported(Status& status, const char* format_name, const char* path,
                        const char* why);
// A file whose size or channels differ from what its probe found.
bool refuse_changed(Status& status, const char* path, const ImageHeader& found,
                    const ImageHeader& expected);
// "Error writing file a.png", optionally followed by ": <why>".
bool refuse_write(Status& status, const char* path, const char* why = nullptr);

// A library's message as one line: line breaks and tabs become spaces,
// leading and trailing blanks go, and an empty text gives `fallback`.
std::string one_line(const char* text, const char* fallback = "unknown error");

// The bytes of an open file, or -1 when its size cannot be learnt. The
// position is left where it was.
int64_t file_bytes(std::FILE* file);

// True when the header describes the same picture as `expected`.
inline bool same_picture(const ImageHeader& a, const ImageHeader& b)
{
    return a.width == b.width && a.height == b.height && a.channels == b.channels;
}

}  // namespace omniremap
