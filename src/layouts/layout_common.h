// What the layout readers and writers share: composing a file name into the
// 256-byte buffers the program uses, and learning an image's size with the
// messages every reader prints.
#pragma once

#include <string>

#include "../imageio/plane.h"

constexpr size_t kNameBufferSize = 256;

// base followed by tail (".xp.pfm", "_cross.ppm", ...). False, after one
// line, when the name would not fit the 256-byte buffer.
bool compose_name(std::string& out, const char* base, const std::string& tail);

// probe_image with the reader's report: "No such image:%s!\n" for a file that
// is missing or not of its format. False unless the probe is ok.
bool probe_or_report(const char* path, int format, ImageProbe& probe);
