// What a file that exists but cannot be read is instead, told from its own
// bytes, without any reader: for the line that says why beside "No such
// image". Also the sample size of an integer file, which the readers do not
// report.
#pragma once

#include <string>

// Declared with the other calls a front end makes about files.
#include "omniremap/files.h"

namespace omniremap {

// The format's code in capitals, "PNG" for png, as the lines name a format.
std::string capital_code(Format format);

}  // namespace omniremap
