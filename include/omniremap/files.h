// The files of a panorama as a front end meets them before it reads or
// writes: which names a base name stands for, why a file that exists cannot
// be read, and the temporaries a program leaves when it is interrupted.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "omniremap.h"

namespace omniremap {

// How the names the caller gives become the names of a panorama's files:
// a base with or without its format's extension ("room", "room.jpg",
// "ROOM.JPG"), the kind's suffixes added in between.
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
OMNIREMAP_API FileNaming naming_for_read(const std::string& name, MapKind kind, Format format);

// The files to write for `name`: a name ending in an extension of the format
// ("pano.png", "ROOM.JPG", "scan.tiff") keeps that extension at the end of
// every file; any other name has the format's own added.
OMNIREMAP_API FileNaming naming_for_write(const std::string& name, Format format);

// The file names of a panorama of `kind` under a naming, in write order.
OMNIREMAP_API std::vector<std::string> named_files(const FileNaming& naming, MapKind kind, Format format);

// Why the file at `path` is not a readable file of `format`: "it is
// empty", "it is a PNG file" (another format's signature), "it ends at byte
// 20, inside its header" (its format's signature, too short to hold a
// header), "its first bytes are no image format's". Empty when it cannot be
// opened or nothing is found against it.
OMNIREMAP_API std::string why_not_readable(const std::string& path, Format format);

// The bits of each sample of a PNG or TIFF file, from its header (8, 16,
// ...); 0 for the other formats and for a header that does not tell.
OMNIREMAP_API int sample_bits_of(const std::string& path, Format format);

// The bytes a read of the panorama under `name` reserves for its pictures
// (planes), from its files' headers alone: what a front end adds up for
// every source before the first pixel is read, against memory_limit(). 0
// when a header cannot be read (the read itself then says why).
OMNIREMAP_API std::uint64_t plane_bytes_of(const std::string& name, MapKind kind, Format format);

// Whether a write in `format` with `bits` (0: the format's default) of a
// panorama whose values are linear or not stores integer samples: the
// integer formats, except TIFF when it writes floats (32 bits, or the
// default for a linear panorama).
OMNIREMAP_API bool format_writes_integers(Format format, int bits, bool linear);

// A count of the picture rows the writers have encoded, over the whole
// process and every thread: a front end reads it to show how far a write
// is. Nothing in the library depends on its value.
OMNIREMAP_API std::atomic<uint64_t>& rows_written();

// For a program (not a library caller, whose own handlers stay): on SIGINT,
// SIGTERM and SIGHUP every temporary file a write has open at that moment
// is removed and the process ends as the signal would have ended it; files
// already under their names stay as they were. A signal the process ignores
// stays ignored.
OMNIREMAP_API void remove_temporaries_on_signals();

}  // namespace omniremap
