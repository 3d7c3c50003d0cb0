/*
 * Reads and writes binary PPM (P6) pictures of 8-bit samples as rows of three bytes per pixel, top
 * row first. Each read goes through one header parser, whether it wants just the size, the pixels
 * or the position where they start. The pixel paths parse the header again and go on only if it
 * still gives the size the caller passes in, since buffers and row counts rest on that size. The
 * whole-picture functions are thin copies over the row-by-row ones.
 */
#include "ppm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../size_limits.h"
#include "header_text.h"
#include "output_file.h"
#include "../report.h"

namespace omniremap {

namespace {

constexpr const char* kName = "PPM";
constexpr TokenRules kRules{true, true};
// Pixel bytes read with one call: whole rows adding up to about this much.
constexpr size_t kReadBlockBytes = size_t{1} << 20;

HeaderResult bad(const char* path, const char* why)
{
    report_bad_header(kName, path, why);
    return HeaderResult::refused;
}

// PPM numbers take no sign.
HeaderResult read_number(std::FILE* file, const char* path, const char* what, int& value)
{
    return read_header_int(file, kName, path, what, kRules, false, value) ? HeaderResult::ok
                                                                          : HeaderResult::refused;
}

// Reads the header up to and including the one byte after the maximum
// value, leaving the file at its first pixel byte.
HeaderResult parse_header(std::FILE* file, const char* path, int& width, int& height)
{
    std::string token;
    // Missing is returned without a printed line, so the caller decides what to say; each refusal
    // further down has printed its own.
    if (read_token(file, token, kRules) != TokenStatus::ok || token != "P6")
        return HeaderResult::missing;
    int w = 0;
    int h = 0;
    int max_value = 0;
    HeaderResult result = read_number(file, path, "width", w);
    if (result == HeaderResult::ok) result = read_number(file, path, "height", h);
    if (result == HeaderResult::ok) result = read_number(file, path, "maximum value", max_value);
    if (result != HeaderResult::ok) return result;
    if (max_value < 1) return bad(path, "the maximum value is 0");
    if (max_value > 255) {
        report_line(ErrorCode::unsupported, "Unsupported PPM file %s: maximum value %d means two bytes per sample, "
                    "only 8-bit samples are read\n",
                    path, max_value);
        return HeaderResult::refused;
    }
    // Exactly one byte is consumed here. The first sample may itself be 10 or 32, which looks like
    // white space, and skipping it would shift every later sample.
    if (!is_header_space(std::getc(file)))
        return bad(path, "the maximum value is not followed by one white-space byte");
    if (!image_size_ok(w, h)) {
        report_unsupported_size(path, w, h);
        return HeaderResult::refused;
    }
    // Set only once all checks have passed, so a refused header leaves the caller's values
    // untouched.
    width = w;
    height = h;
    return HeaderResult::ok;
}


// Opens a PPM file whose header must say width x height and leaves it at
// its first pixel byte; on any refusal the line is reported and the handle
// is empty.
FileHandle open_at_pixels(const char* path, int width, int height)
{
    FileHandle file = open_for_reading(path);
    if (!file) {
        report_cannot_read(path);
        return {};
    }
    int w = 0;
    int h = 0;
    const HeaderResult result = parse_header(file.get(), path, w, h);
    if (result == HeaderResult::missing) report_not_format(kName, path);
    if (result != HeaderResult::ok) return {};
    // Without this check a file replaced since its size was learnt would be read with the wrong
    // row length.
    if (w != width || h != height) {
        report_size_mismatch(path, w, h, 3, width, height, 3);
        return {};
    }
    return file;
}

}  // namespace

HeaderResult read_ppm_header(const char* path, int& width, int& height)
{
    FileHandle file = open_for_reading(path);
    if (!file) return HeaderResult::missing;
    return parse_header(file.get(), path, width, height);
}

bool read_ppm(const char* path, unsigned char* bytes, int width, int height)
{
    const size_t row_bytes = static_cast<size_t>(width < 0 ? 0 : width) * 3;
    return read_ppm_rows(path, width, height, [&](int y, const unsigned char* row) {
        std::memcpy(bytes + static_cast<size_t>(y) * row_bytes, row, row_bytes);
    });
}

// When the pixel data ends early, the blocks before the short one have already been handed to
// take_row. The row pointer is into a buffer that the next block overwrites.
bool read_ppm_rows(const char* path, int width, int height,
                   const std::function<void(int y, const unsigned char* row)>& take_row)
{
    FileHandle file = open_at_pixels(path, width, height);
    if (!file) return false;
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    // At width 1000 a row is 3000 bytes and a block 1048576 / 3000 = 349 rows; a height of 1000 is
    // then read as 349, 349 and 302. A row longer than the block size gives 0, raised to 1 so that
    // the loop advances.
    const size_t block_rows = std::max<size_t>(1, kReadBlockBytes / std::max<size_t>(1, row_bytes));
    std::vector<unsigned char> block(std::min(block_rows, static_cast<size_t>(height)) * row_bytes);
    for (int y = 0; y < height;) {
        const size_t rows = std::min(block_rows, static_cast<size_t>(height - y));
        if (std::fread(block.data(), 1, rows * row_bytes, file.get()) != rows * row_bytes) {
            report_truncated(path);
            return false;
        }
        for (size_t k = 0; k < rows; ++k, ++y) take_row(y, block.data() + k * row_bytes);
    }
    return true;
}

// For a header of "P6", "640 480" and "255", each ended by a newline, the offset is 3 + 8 + 4 =
// 15.
bool ppm_pixel_offset(const char* path, int width, int height, long& offset)
{
    FileHandle file = open_at_pixels(path, width, height);
    if (!file) return false;
    offset = std::ftell(file.get());
    return offset >= 0;
}

// Height comes before width here, the reverse of the readers; swapped arguments still compile.
bool write_ppm(const char* path, const unsigned char* bytes, int height, int width)
{
    if (bytes == nullptr || width < 0 || height < 0) return false;
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    return write_ppm_rows(path, height, width, [&](int y, unsigned char* row) {
        std::memcpy(row, bytes + static_cast<size_t>(y) * row_bytes, row_bytes);
    });
}

// One row buffer serves the whole picture, so fill_row must set all width * 3 bytes or the
// previous row's remain.
bool write_ppm_rows(const char* path, int height, int width,
                    const std::function<void(int y, unsigned char* row)>& fill_row)
{
    if (width < 0 || height < 0) return false;
    OutputFile out;
    if (!out.open(path)) {
        report_line(ErrorCode::io, "Cannot write image: %s\n", path);
        return false;
    }
    char header[64];
    const int length = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
    bool good = out.write(header, static_cast<size_t>(length));
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    std::vector<unsigned char> row(row_bytes);
    for (int y = 0; y < height && good; ++y) {
        fill_row(y, row.data());
        good = out.write(row.data(), row_bytes);
    }
    if (!out.commit()) {
        report_write_failed(path);
        return false;
    }
    return true;
}

}  // namespace omniremap
