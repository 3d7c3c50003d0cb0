// The format table: every format's row, in the order of the Format
// enumerators. A format whose library this build lacks has no row.
#include "codec.h"

#include <string>

#include "omniremap/files.h"

#include "builtin_codecs.h"
#include "exr.h"
#include "hdr.h"
#include "jpeg.h"
#include "png.h"
#include "tiff.h"

namespace omniremap {

namespace {

// The code of every format, also of those this build may lack, so the
// command line can tell an unknown word from a missing library.
constexpr const char* kCodes[] = {"ppm", "pfm", "tga", "png", "jpg", "exr", "hdr", "tif"};
constexpr size_t kFormatCount = sizeof kCodes / sizeof kCodes[0];

const Codec* row_of(Format format)
{
    switch (format) {
    case Format::ppm: return ppm_codec();
    case Format::pfm: return pfm_codec();
    case Format::tga: return tga_codec();
    case Format::png: return png_codec();
    case Format::jpg: return jpeg_codec();
    case Format::exr: return exr_codec();
    case Format::hdr: return hdr_codec();
    case Format::tif: return tiff_codec();
    }
    return nullptr;
}

}  // namespace

const Codec* find_codec(Format format) { return row_of(format); }

bool has_format(Format format) { return find_codec(format) != nullptr; }

bool format_keeps_alpha(Format format)
{
    const Codec* codec = find_codec(format);
    return codec != nullptr && codec->keeps_alpha;
}

std::vector<Format> all_formats()
{
    std::vector<Format> formats;
    for (size_t i = 0; i < kFormatCount; ++i) formats.push_back(static_cast<Format>(i));
    return formats;
}

bool format_writes_integers(Format format, int bits, bool linear)
{
    const Codec* codec = find_codec(format);
    if (codec == nullptr || codec->is_float) return false;
    if (codec->float_bits != 0 && (bits == codec->float_bits || (bits == 0 && linear))) return false;
    return true;
}

bool format_writes_bits(Format format, int bits)
{
    const Codec* codec = find_codec(format);
    if (codec == nullptr) return false;
    for (int choice : codec->bit_choices)
        if (choice != 0 && choice == bits) return true;
    return false;
}

const char* code_of(Format format)
{
    const size_t index = static_cast<size_t>(format);
    return index < kFormatCount ? kCodes[index] : "";
}

bool format_from_code(std::string_view code, Format& format)
{
    std::string lower(code);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    for (size_t i = 0; i < kFormatCount; ++i)
        if (lower == kCodes[i]) {
            format = static_cast<Format>(i);
            return true;
        }
    return false;
}

}  // namespace omniremap
