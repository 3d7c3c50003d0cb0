// Reading one picture file as it holds its samples: an 8-bit file's as
// bytes, a 16-bit PNG's or TIFF's as 16-bit words, each standing for the
// float read() gives it (unorm8_floats(), unorm16_floats()).
#pragma once

#include <string>

#include "../panorama.h"
#include "omniremap/samples.h"

namespace omniremap {

// The bits a held read keeps of each sample of the file at `path`: 8 or 16
// for an integer file, 0 for a float file or one whose header cannot be
// read (its read then says why).
int held_sample_bits(const std::string& path, Format format);

// Reads the file at `path` (the lines and the status of read()) into
// `picture` as its samples. False with `status` clear when the file's values
// are not all the floats of samples (it must then be read as floats), false
// with status.failed when it cannot be read or memory runs out.
bool read_held_samples(const std::string& path, Format format, HeldPicture& picture, Status& status);

}  // namespace omniremap
