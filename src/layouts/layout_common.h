// What the layout readers and writers share: composing a file name, and
// learning an image's size with the lines every reader gives.
#pragma once

#include <string>

#include "../imageio/plane.h"
#include "omniremap/status.h"

namespace omniremap {

// The longest file name a layout forms, one less than this.
constexpr size_t kNameBufferSize = 256;

// base followed by tail (".xp.pfm", "_cross.ppm", ...). False, with one
// line, when the name would be longer than kNameBufferSize - 1.
bool compose_name(std::string& out, const char* base, const std::string& tail, Status& status);

// What follows the base in the name of a file of one picture: `suffix`
// ("_cross", "" for one image) and the extension; nothing when the base is
// the exact name (PanoramaInfo::exact_name).
std::string file_tail(const PanoramaInfo& info, const char* suffix);

// probe_image with the reader's report: "No such image:%s!\n" for a file that
// is missing or not of its format. False unless the probe is ok.
bool probe_or_report(const char* path, Format format, ImageProbe& probe, Status& status);

}  // namespace omniremap
