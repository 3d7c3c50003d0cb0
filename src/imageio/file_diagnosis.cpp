#include "file_diagnosis.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "omniremap/format_guess.h"
#include "held_streams.h"

namespace omniremap {

std::string capital_code(Format format)
{
    std::string name = code_of(format);
    for (char& ch : name)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return name;
}

namespace {

// The first `count` bytes of a file (fewer when it is shorter) and its size.
bool head_of(const std::string& path, size_t count, std::vector<unsigned char>& bytes, long long& size)
{
    std::FILE* file = std::fopen(readable_path(path.c_str()).c_str(), "rb");
    if (file == nullptr) return false;
    bytes.resize(count);
    bytes.resize(std::fread(bytes.data(), 1, count, file));
    size = std::fseek(file, 0, SEEK_END) == 0 ? static_cast<long long>(std::ftell(file)) : -1;
    std::fclose(file);
    return true;
}

// The bytes a header of each format takes at least, before any picture
// data: a file of its signature that ends before them cannot be read.
long long least_header(Format format)
{
    switch (format) {
    case Format::png: return 33;  // signature and the IHDR chunk
    case Format::jpg: return 4;
    case Format::exr: return 8;
    case Format::tif: return 8;
    case Format::tga: return 18;
    default: return 3;
    }
}

unsigned read16(const unsigned char* p, bool little) { return little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]; }
uint32_t read32(const unsigned char* p, bool little)
{
    return little ? p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24)
                  : (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// BitsPerSample (tag 258) of the first directory of a classic TIFF file.
int tiff_bits(const std::string& path)
{
    std::FILE* file = std::fopen(readable_path(path.c_str()).c_str(), "rb");
    if (file == nullptr) return 0;
    int bits = 0;
    unsigned char h[8];
    if (std::fread(h, 1, 8, file) == 8 && (h[0] == 'I' || h[0] == 'M')) {
        const bool little = h[0] == 'I';
        const uint32_t offset = read32(h + 4, little);
        unsigned char n[2];
        if (read16(h + 2, little) == 42 && std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
            std::fread(n, 1, 2, file) == 2) {
            const unsigned entries = read16(n, little);
            for (unsigned i = 0; i < entries && i < 4096; ++i) {
                unsigned char e[12];
                if (std::fread(e, 1, 12, file) != 12) break;
                if (read16(e, little) != 258) continue;
                const uint32_t count = read32(e + 4, little);
                if (count <= 2) {
                    bits = static_cast<int>(read16(e + 8, little));
                } else {
                    unsigned char v[2];
                    if (std::fseek(file, static_cast<long>(read32(e + 8, little)), SEEK_SET) == 0 &&
                        std::fread(v, 1, 2, file) == 2)
                        bits = static_cast<int>(read16(v, little));
                }
                break;
            }
        }
    }
    std::fclose(file);
    return bits;
}

}  // namespace

std::string why_not_readable(const std::string& path, Format format)
{
    std::vector<unsigned char> bytes;
    long long size = 0;
    if (!head_of(path, 64, bytes, size)) return {};
    if (size == 0) return "it is empty";
    Format found = format;
    if (!format_from_magic(bytes.data(), bytes.size(), found))
        return "its first bytes are no image format's";
    if (found != format) return "it is " + std::string(found == Format::exr || found == Format::hdr ? "an " : "a ") + capital_code(found) + " file";
    if (size >= 0 && size < least_header(format))
        return "it ends at byte " + std::to_string(size) + ", inside its header";
    return {};
}

int sample_bits_of(const std::string& path, Format format)
{
    if (format == Format::png) {
        std::vector<unsigned char> bytes;
        long long size = 0;
        Format found = format;
        if (!head_of(path, 33, bytes, size) || bytes.size() < 25 ||
            !format_from_magic(bytes.data(), bytes.size(), found) || found != Format::png)
            return 0;
        return bytes[24];
    }
    if (format == Format::tif) return tiff_bits(path);
    return 0;
}

}  // namespace omniremap
