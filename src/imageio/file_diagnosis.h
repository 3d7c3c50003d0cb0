// What a file that exists but cannot be read is instead, told from its own
// bytes, without any reader: for the line that says why beside "No such
// image". Also the sample size of an integer file, which the readers do not
// report.
#pragma once

#include <string>

#include "omniremap/omniremap.h"

namespace omniremap {

// Why the file at `path` is not a readable file of `format`: "it is
// empty", "it is a PNG file" (another format's signature), "it ends at byte
// 20, inside its header" (its format's signature, too short to hold a
// header), "its first bytes are no image format's". Empty when it cannot be
// opened or nothing is found against it.
std::string why_not_readable(const std::string& path, Format format);

// The format's code in capitals, "PNG" for png, as the lines name a format.
std::string capital_code(Format format);

// The bits of each sample of a PNG or TIFF file, from its header (8, 16,
// ...); 0 for the other formats and for a header that does not tell.
int sample_bits_of(const std::string& path, Format format);

}  // namespace omniremap
