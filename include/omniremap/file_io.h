// A panorama in one file at exactly the path the caller names, and the same
// file's bytes in memory: for the kinds held in one file, the longitude-
// latitude and camera pictures, the mirror balls and the pictures of cells
// (cv, uv, iv, h, rd, cs, ct, ch, eac); c, u, i and cg, six files each,
// have no one path and are refused (ErrorCode::invalid_argument).
//
//     auto in = omniremap::read_file("shots/IMG_0042.JPG", omniremap::MapKind::p);
//     auto bytes = omniremap::write_memory(in.value, omniremap::Format::png);
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "export.h"
#include "omniremap.h"

namespace omniremap {

// Whether a kind is held in one file (all but the six-file kinds).
OMNIREMAP_API bool is_one_file_kind(MapKind kind);

// Reads the panorama of `kind` in the file `path`, named exactly so: no
// suffix and no extension added, whatever the name ends in. The format is
// `format`, or when none is given the one the file's first bytes show,
// else its name's extension (guess_format). Values as read() gives them;
// `options` as read() takes them (checked alike: they change nothing in one
// file, whose samples are all of one kind).
OMNIREMAP_API Result<Panorama> read_file(const std::string& path, MapKind kind,
                                         std::optional<Format> format = std::nullopt,
                                         const ReadOptions& options = {});

// Writes the panorama into the file `path`, named exactly so, as write()
// would (through a temporary name, so a failure leaves nothing new there).
// The format is `format`, or when none is given the one the name's
// extension names (format_from_name); a name with neither is refused.
OMNIREMAP_API WriteReport write_file(const Panorama& panorama, const std::string& path,
                                     std::optional<Format> format = std::nullopt, const WriteOptions& options = {});

// The same from the `size` bytes at `bytes`, which are only read: every
// format this build has, its bytes handed to its reader as they would be
// from a file. The format is `format`, or when none is given the one the
// first bytes show (format_from_magic); `options` as read_file takes them.
OMNIREMAP_API Result<Panorama> read_memory(const void* bytes, std::size_t size, MapKind kind,
                                           std::optional<Format> format = std::nullopt,
                                           const ReadOptions& options = {});

// The bytes of the file write_file would write in `format`, byte for byte,
// made in memory by the format's own writer: no file is made anywhere.
// Safe from several threads at once.
OMNIREMAP_API Result<std::vector<unsigned char>> write_memory(const Panorama& panorama, Format format,
                                                              const WriteOptions& options = {});

}  // namespace omniremap
