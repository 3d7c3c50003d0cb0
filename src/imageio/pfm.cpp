#include "pfm.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../size_limits.h"
#include "header_text.h"
#include "../report.h"
#include "output_file.h"

namespace omniremap {

namespace {

constexpr const char* kName = "PFM";

struct PfmHeader {
    int width = 0;
    int height = 0;
    bool big_endian = false;
};

HeaderResult bad(const char* path, const char* why)
{
    report_bad_header(kName, path, why);
    return HeaderResult::refused;
}

// Widths and heights may carry a sign here; a negative one is then refused
// by the size check.
HeaderResult read_dimension(std::FILE* file, const char* path, const char* what, int& value)
{
    return read_header_int(file, kName, path, what, TokenRules{true, false}, true, value)
               ? HeaderResult::ok
               : HeaderResult::refused;
}

// Reads the whole header, the one separator byte after the scale included,
// so that the file is left at its first data byte. Prints nothing for a
// wrong magic; the caller decides whether that is worth a line.
HeaderResult parse_header(std::FILE* file, const char* path, PfmHeader& header)
{
    std::string token;
    const TokenRules with_comments{true, false};
    if (read_token(file, token, with_comments) != TokenStatus::ok) return HeaderResult::missing;
    // "Pf", the one-channel variant, is not read.
    if (token.size() < 2 || token[0] != 'P' || token[1] != 'F') return HeaderResult::missing;

    int width = 0;
    int height = 0;
    HeaderResult result = read_dimension(file, path, "width", width);
    if (result != HeaderResult::ok) return result;
    result = read_dimension(file, path, "height", height);
    if (result != HeaderResult::ok) return result;

    // The scale line carries no comments.
    const TokenStatus status = read_token(file, token, TokenRules{false, false});
    if (status == TokenStatus::end) return bad(path, "the scale is missing");
    if (status == TokenStatus::too_long) return bad(path, "an item is longer than 127 characters");
    char* end = nullptr;
    const float scale = std::strtof(token.c_str(), &end);
    // Infinities (and values past the float range, which strtof makes
    // infinite) are refused with the NaNs: no writer means them.
    if (end == token.c_str() || *end != '\0' || !std::isfinite(scale))
        return bad(path, "the scale is not a number");
    if (scale == 0.0f) return bad(path, "the scale is 0, so the byte order is unknown");
    // Exactly one separator byte ends the scale line; the data follow it.
    std::getc(file);

    if (!image_size_ok(width, height)) {
        report_unsupported_size(path, width, height);
        return HeaderResult::refused;
    }
    header.width = width;
    header.height = height;
    header.big_endian = scale > 0.0f;
    return HeaderResult::ok;
}

void swap_float_bytes(unsigned char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        unsigned char* f = bytes + i * 4;
        std::swap(f[0], f[3]);
        std::swap(f[1], f[2]);
    }
}

constexpr bool kHostBigEndian = std::endian::native == std::endian::big;


// Opens a PFM file whose header must say width x height and leaves it at
// its first pixel byte; on any refusal the line is reported and the handle
// is empty.
FileHandle open_at_pixels(const char* path, int width, int height, PfmHeader& header)
{
    FileHandle file = open_for_reading(path);
    if (!file) {
        report_cannot_read(path);
        return {};
    }
    const HeaderResult result = parse_header(file.get(), path, header);
    if (result == HeaderResult::missing) report_not_format(kName, path);
    if (result != HeaderResult::ok) return {};
    if (header.width != width || header.height != height) {
        report_size_mismatch(path, header.width, header.height, 3, width, height, 3);
        return {};
    }
    return file;
}

}  // namespace

HeaderResult read_pfm_header(const char* path, int& width, int& height)
{
    FileHandle file = open_for_reading(path);
    if (!file) {
        report_cannot_read(path);
        return HeaderResult::missing;
    }
    PfmHeader header;
    const HeaderResult result = parse_header(file.get(), path, header);
    if (result == HeaderResult::ok) {
        width = header.width;
        height = header.height;
    }
    return result;
}

bool read_pfm(const char* path, float* plane, int width, int height)
{
    const size_t row_floats = static_cast<size_t>(width < 0 ? 0 : width) * 3;
    return read_pfm_rows(path, width, height, [&](int y, const float* row) {
        std::memcpy(plane + static_cast<size_t>(y) * row_floats, row, row_floats * sizeof(float));
    });
}

bool read_pfm_rows(const char* path, int width, int height,
                   const std::function<void(int y, const float* row)>& take_row)
{
    PfmHeader header;
    FileHandle file = open_at_pixels(path, width, height, header);
    if (!file) return false;
    const size_t row_floats = static_cast<size_t>(width) * 3;
    std::vector<float> row(row_floats);
    // Stored rows run bottom to top in either byte order.
    for (int r = 0; r < height; ++r) {
        if (std::fread(row.data(), sizeof(float), row_floats, file.get()) != row_floats) {
            report_truncated(path);
            return false;
        }
        if (header.big_endian != kHostBigEndian)
            swap_float_bytes(reinterpret_cast<unsigned char*>(row.data()), row_floats);
        take_row(height - 1 - r, row.data());
    }
    return true;
}

bool pfm_pixel_offset(const char* path, int width, int height, long& offset, bool& swap)
{
    PfmHeader header;
    FileHandle file = open_at_pixels(path, width, height, header);
    if (!file) return false;
    swap = header.big_endian != kHostBigEndian;
    offset = std::ftell(file.get());
    return offset >= 0;
}

void swap_pfm_floats(float* values, size_t count) { swap_float_bytes(reinterpret_cast<unsigned char*>(values), count); }

bool write_pfm(const char* path, const float* plane, int height, int width)
{
    if (plane == nullptr || width < 0 || height < 0) return false;
    const size_t row_floats = static_cast<size_t>(width) * 3;
    return write_pfm_rows(path, height, width, [&](int y, float*) {
        return plane + static_cast<size_t>(y) * row_floats;
    });
}

bool write_pfm_rows(const char* path, int height, int width,
                    const std::function<const float*(int y, float* scratch)>& row)
{
    if (width < 0 || height < 0) return false;
    OutputFile out;
    if (!out.open(path)) {
        report_line(ErrorCode::io, "Cannot write image: %s\n", path);
        return false;
    }
    char header[64];
    const int length = std::snprintf(header, sizeof header, "PF\r%d %d\r%f\r", width, height, -1.0);
    bool good = out.write(header, static_cast<size_t>(length));
    const size_t row_floats = static_cast<size_t>(width) * 3;
    std::vector<float> scratch(row_floats);
    std::vector<unsigned char> swapped;
    for (int y = height - 1; y >= 0 && good; --y) {
        const float* values = row(y, scratch.data());
        if (kHostBigEndian) {
            swapped.resize(row_floats * 4);
            std::memcpy(swapped.data(), values, row_floats * 4);
            swap_float_bytes(swapped.data(), row_floats);
            good = out.write(swapped.data(), swapped.size());
        } else {
            good = out.write(values, row_floats * 4);
        }
    }
    if (!out.commit()) {
        report_write_failed(path);
        return false;
    }
    return true;
}

}  // namespace omniremap
