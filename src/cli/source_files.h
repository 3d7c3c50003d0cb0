// The files of the run as the command line names them: the format of a
// source whose /it is left out, the reason a source file that exists could
// not be read, and the system's reason a write failed.
#pragma once

#include <string>

#include "command_line.h"

namespace omniremap {

// Sets source.format from the files under source.name when /it is left
// out: the format of the name's extension, or for a name without one the
// format of the one panorama found under it with a format's extension,
// told by its first bytes. False, after one line on standard error, when
// none or more than one is found.
bool find_source_format(SourceArgument& source, MapKind kind);
// The same without a word: false where find_source_format would refuse.
bool guess_source_format(const std::string& name, MapKind kind, Format& format);

// After a read failed with "No such image:PATH!": when PATH exists, one line
// on standard error saying which format it is not and why.
void explain_read_failure(const std::string& message, Format format);

// After a write under `base` failed: one line on standard error with the
// system's reason when it can be learnt (the error of the write itself, or
// what creating a file in the directory gives, or a full file system).
void explain_write_failure(const std::string& base, int error);

}  // namespace omniremap
