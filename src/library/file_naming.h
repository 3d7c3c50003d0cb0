// How the names the caller gives become the names of a panorama's files:
// a base with or without its format's extension ("room", "room.jpg",
// "ROOM.JPG"), the kind's suffixes added in between.
#pragma once

#include <string>

#include "omniremap/omniremap.h"

namespace omniremap {

struct FileNaming {
    std::string base;       // what the kind's suffixes follow
    std::string extension;  // as the files have it; empty for the format's own
};

// The files to read for `name`: the name with the format's extension added
// when such files exist (as always); otherwise, for a name that ends in an
// extension of the format in any case ("room.JPG", "x.jpeg"), the name
// without it and that extension; otherwise the name with any other spelling
// of the format's extensions (".JPG", ".jpeg", ".JPEG") whose files exist.
// When nothing exists, the first: its read then fails as it always has.
FileNaming naming_for_read(const std::string& name, MapKind kind, Format format);

// The files to write for `name`: a name ending in an extension of the format
// ("pano.png", "ROOM.JPG", "scan.tiff") keeps that extension at the end of
// every file; any other name has the format's own added.
FileNaming naming_for_write(const std::string& name, Format format);

// The file names of a panorama of `kind` under a naming, in write order.
std::vector<std::string> named_files(const FileNaming& naming, MapKind kind, Format format);

}  // namespace omniremap
