// Formats told from names and signatures. Every check here reads only what
// it is given: a name, or the first bytes of a file.
#include "omniremap/format_guess.h"
#include "held_streams.h"

#include <cstdio>
#include <cstring>

namespace omniremap {

namespace {

struct ExtensionRow {
    const char* extension;  // small letters, with its dot
    Format format;
};

// Every extension a format is known by; the first of each format is the one
// the program writes.
constexpr ExtensionRow kExtensions[] = {
    {".ppm", Format::ppm}, {".pfm", Format::pfm}, {".tga", Format::tga},  {".png", Format::png},
    {".jpg", Format::jpg}, {".jpeg", Format::jpg}, {".exr", Format::exr}, {".hdr", Format::hdr},
    {".tif", Format::tif}, {".tiff", Format::tif},
};

bool same_letters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

const ExtensionRow* extension_row(std::string_view name)
{
    // The part after the last directory: "out.d/room" has no extension.
    const size_t slash = name.find_last_of('/');
    const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    for (const ExtensionRow& row : kExtensions) {
        const size_t length = std::strlen(row.extension);
        // A leaf that is only the extension (".jpg") is a name, not a name
        // with an extension.
        if (leaf.size() > length && same_letters(leaf.substr(leaf.size() - length), row.extension))
            return &row;
    }
    return nullptr;
}

bool starts_with(const unsigned char* bytes, size_t count, const char* signature, size_t length)
{
    return count >= length && std::memcmp(bytes, signature, length) == 0;
}

bool is_space(unsigned char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; }

// TGA has no signature: its 18-byte header is told by fields that only take
// a few values (no colour map or type 1, an image type of 1 to 3 or 9 to 11,
// a pixel depth of 8, 15, 16, 24 or 32) and a picture of at least 1 x 1.
bool looks_like_tga(const unsigned char* h, size_t count)
{
    if (count < 18) return false;
    const int map_type = h[1];
    const int type = h[2];
    const int width = h[12] | (h[13] << 8);
    const int height = h[14] | (h[15] << 8);
    const int depth = h[16];
    const bool type_ok = (type >= 1 && type <= 3) || (type >= 9 && type <= 11);
    const bool depth_ok = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return map_type <= 1 && type_ok && depth_ok && width > 0 && height > 0 && (h[17] & 0xC0) == 0;
}

}  // namespace

bool format_from_name(std::string_view name, Format& format)
{
    const ExtensionRow* row = extension_row(name);
    if (row == nullptr) return false;
    format = row->format;
    return true;
}

std::vector<std::string> extensions_of(Format format)
{
    std::vector<std::string> extensions;
    for (const ExtensionRow& row : kExtensions)
        if (row.format == format) extensions.push_back(row.extension);
    return extensions;
}

std::size_t format_extension_length(std::string_view name)
{
    const ExtensionRow* row = extension_row(name);
    return row == nullptr ? 0 : std::strlen(row->extension);
}

bool format_from_magic(const unsigned char* bytes, std::size_t count, Format& format)
{
    if (bytes == nullptr) return false;
    Format found;
    if (starts_with(bytes, count, "\x89PNG\r\n\x1a\n", 8))
        found = Format::png;
    else if (starts_with(bytes, count, "\xff\xd8\xff", 3))
        found = Format::jpg;
    else if (starts_with(bytes, count, "\x76\x2f\x31\x01", 4))
        found = Format::exr;
    else if (starts_with(bytes, count, "II*\0", 4) || starts_with(bytes, count, "MM\0*", 4) ||
             starts_with(bytes, count, "II+\0", 4) || starts_with(bytes, count, "MM\0+", 4))
        found = Format::tif;
    else if (starts_with(bytes, count, "#?", 2))
        found = Format::hdr;
    else if (count >= 3 && bytes[0] == 'P' && bytes[1] == '6' && is_space(bytes[2]))
        found = Format::ppm;
    else if (count >= 3 && bytes[0] == 'P' && (bytes[1] == 'F' || bytes[1] == 'f') && is_space(bytes[2]))
        found = Format::pfm;
    else if (looks_like_tga(bytes, count))
        found = Format::tga;
    else
        return false;
    format = found;
    return true;
}

bool format_from_file(const std::string& path, Format& format)
{
    std::FILE* file = std::fopen(readable_path(path.c_str()).c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char bytes[32];
    const size_t count = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    return format_from_magic(bytes, count, format);
}

bool guess_format(const std::string& path, Format& format)
{
    return format_from_file(path, format) || format_from_name(path, format);
}

}  // namespace omniremap
