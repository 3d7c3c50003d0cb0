// read() and write() on a naming the caller has worked out: the names the
// kind's suffixes and the extension follow, or with `exact` the one file's
// whole path (read_file, write_file, and the same on memory).
#pragma once

#include <string>

#include "omniremap/files.h"
#include "omniremap/omniremap.h"

namespace omniremap {

Result<Panorama> read_named(const FileNaming& naming, bool exact, MapKind kind, Format format,
                            const ReadOptions& options = {});
WriteReport write_named(const Panorama& panorama, const FileNaming& naming, bool exact, Format format,
                        const WriteOptions& options);

}  // namespace omniremap
