// Which image format a file is, guessed from its name or from its first
// bytes, for callers that are not told (the command line without /it or /ot,
// Python's read and write without a format).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "omniremap.h"

namespace omniremap {

// The format a name's extension names: ".ppm", ".pfm", ".tga", ".png",
// ".jpg" or ".jpeg", ".exr", ".hdr", ".tif" or ".tiff", in any case of
// letters ("ROOM.JPG"). False, leaving `format` alone, for a name without
// such an extension ("room", "room.v2", ".jpg" alone).
OMNIREMAP_API bool format_from_name(std::string_view name, Format& format);

// Every extension a format is known by, in small letters with the dot, the
// one the program writes first (".jpg", ".jpeg").
OMNIREMAP_API std::vector<std::string> extensions_of(Format format);

// The length of the extension format_from_name finds at the end of `name`
// (4 for "room.jpg", 5 for "room.jpeg"), 0 when it finds none.
OMNIREMAP_API std::size_t format_extension_length(std::string_view name);

// The format the first bytes of a file show: the signatures of PNG, JPEG,
// OpenEXR, TIFF (either byte order, and BigTIFF), Radiance ("#?"), PPM
// ("P6") and PFM ("PF"), and for TGA, which has no signature, a header
// whose fields hold values only a TGA file has. 32 bytes are plenty; fewer
// may still be told apart. False, leaving `format` alone, when the bytes
// match none.
OMNIREMAP_API bool format_from_magic(const unsigned char* bytes, std::size_t count, Format& format);

// format_from_magic over the first bytes of the file at `path`; false also
// when it cannot be opened or is empty.
OMNIREMAP_API bool format_from_file(const std::string& path, Format& format);

// The format of a file: its first bytes when they tell one, otherwise its
// name's extension. False when neither does.
OMNIREMAP_API bool guess_format(const std::string& path, Format& format);

}  // namespace omniremap
