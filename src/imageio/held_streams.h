// Sources that are pipes (a FIFO, a shell's <(...)): their bytes can be read
// only once, while a picture's header and its pixels are read by separate
// opens. The first open of such a name reads the whole stream into memory,
// and every open after it reads that copy.
#pragma once

#include <string>

namespace omniremap {

// Whether `path` names a pipe (FIFO).
bool is_pipe(const char* path);

// The name to open for `path`: for a pipe, a name of the copy of all its
// bytes, read at the first call (a pipe with no writer waits for one, as
// any reader of it does); `path` itself otherwise. A stream whose first
// bytes are not those of a PPM or PFM file (the formats read from pipes),
// or that passes the memory limit, is copied only as far as that; the
// reader then refuses what it holds.
std::string readable_path(const char* path);

}  // namespace omniremap
