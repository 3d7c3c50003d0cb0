// Raw frames on the command line: /it raw reads frames back to back from
// standard input (/i -, with /fw, /fh and /pix after it), /ot raw writes
// them to standard output (/o -, /opix for their pixel format).
#pragma once

#include "command_line.h"

namespace omniremap {

// Whether `word` is one of a raw source's options (/fw, /fh, /pix), and
// reads its value into `source`; false after one line on standard error.
bool is_raw_source_option(const char* word);
bool read_raw_source_option(const char* word, const char* value, SourceArgument& source);

// Checks a line with /it raw or /ot raw once it is read: both raw, one
// source named -, /o -, the frame's size and pixel format given, and kinds
// held in one picture. False after one line on standard error.
bool raw_line_ok(const CommandLine& line);

// Converts every frame of standard input through one plan and writes each
// to standard output as soon as it is made. False after one line on
// standard error (the frames before it written).
bool run_raw(const CommandLine& line);

}  // namespace omniremap
