// Stereo pairs: declared with the public calls (omniremap/stereo.h).
#pragma once

#include "omniremap/stereo.h"

namespace omniremap {

// convert() of a pair: called, with at least one source, when the target
// or a source has a stereo layout. Each eye is converted on its own (by convert, its sources' eyes
// read in place as views) and the two laid out in one picture.
Result<Panorama> convert_pair(const std::vector<Source>& sources, const Target& target,
                              const ConvertOptions& options);

}  // namespace omniremap
