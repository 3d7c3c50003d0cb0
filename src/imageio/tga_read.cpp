/*
 * Reads TGA files into rows of grey, colour-index or blue, green, red (, alpha) bytes, with rows
 * numbered from the bottom. read_layout checks the header and any colour map and stops at the
 * first pixel byte; read_rows then pulls one row at a time through a plain or a run-length reader,
 * mirrors it if needed and passes it to a callback. read_tga collects those rows in one buffer,
 * while read_tga_rows hands them to its caller. Failures travel back as a TgaReadResult.
 */
#include "tga_read.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <utility>
#include <cstring>
#include <new>

#include "../size_limits.h"
#include "output_file.h"

namespace omniremap {

namespace {

constexpr long kFooterSize = 26;
constexpr int kHeaderSize = 18;

// What read_rows needs from the header beyond the TgaImage fields. read_layout fills it, and its
// values are complete only when that call returned ok.
struct TgaLayout {
    bool run_length = false;
    bool right_to_left = false;
    bool top_to_bottom = false;
    int bytes_per_pixel = 0;
};

// Refusal lines are composed here and printed by the caller, so that the
// reader itself stays silent.
[[gnu::format(printf, 1, 2)]] std::string format_line(const char* format, ...)
{
    char buffer[1024];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

TgaReadResult refusal(std::string message)
{
    return TgaReadResult{HeaderResult::refused, std::move(message)};
}

std::string truncated(const char* path)
{
    return format_line("Image %s ends before its pixel data does\n", path);
}

int u16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Everything up to the first pixel byte; the file is left there.
TgaReadResult read_layout(std::FILE* file, const char* path, TgaImage& image, TgaLayout& layout)
{
    // The version 2.0 footer is 26 bytes; a file shorter than that is no TGA
    // file this program reads. Nothing is taken from those bytes.
    unsigned char footer[kFooterSize];
    if (std::fseek(file, -kFooterSize, SEEK_END) != 0 ||
        std::fread(footer, 1, kFooterSize, file) != kFooterSize)
        return TgaReadResult{};
    unsigned char h[kHeaderSize];
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(h, 1, kHeaderSize, file) != kHeaderSize)
        return TgaReadResult{};

    const int id_length = h[0];
    const int map_type = h[1];
    int type = h[2];
    const int map_first = u16(h + 3);
    const int map_length = u16(h + 5);
    const int map_entry_bits = h[7];
    const int width = u16(h + 12);
    const int height = u16(h + 14);
    const int depth = h[16];
    const int descriptor = h[17];

    if (id_length != 0 && std::fseek(file, id_length, SEEK_CUR) != 0) return refusal(truncated(path));
    // A seek past the end succeeds; the next read notices.
    layout.right_to_left = (descriptor & 0x10) != 0;
    layout.top_to_bottom = (descriptor & 0x20) != 0;

    // Composed before the type is reduced below, so that a run-length file of type 10 is named as
    // type 10 and not as 2.
    const std::string unsupported =
        format_line("Unsupported TGA image %s: type %d, %d bits per pixel, colour-map type %d\n", path,
                 type, depth, map_type);
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3; taking off 8 lets one switch
    // check both.
    if (type == 9 || type == 10 || type == 11) {
        layout.run_length = true;
        type -= 8;
    }
    switch (type) {
    case 1:
        image.components = 1;
        image.colour_index = true;
        if (depth != 8 || map_type != 1) return refusal(unsupported);
        if (map_length == 0 || map_entry_bits != 24)
            return refusal(format_line("Unsupported TGA image %s: colour map of %d entries of %d "
                                    "bits (only 24-bit entries are read)\n",
                                    path, map_length, map_entry_bits));
        image.colour_map_first = map_first;
        // At most 65535 entries of three bytes, so the buffer is small even though the picture
        // size is checked only later. Reading the map also moves the file on to the first pixel
        // byte.
        image.colour_map.resize(static_cast<size_t>(map_length) * 3);
        if (std::fread(image.colour_map.data(), 1, image.colour_map.size(), file) !=
            image.colour_map.size())
            return refusal(truncated(path));
        break;
    case 2:
        image.components = depth == 32 ? 4 : 3;
        // A file with a colour map is refused here because this branch does not skip the map; its
        // bytes would be taken for pixels.
        if ((depth != 24 && depth != 32) || map_type != 0) return refusal(unsupported);
        break;
    case 3:
        image.components = 1;
        if (depth != 8 || map_type != 0) return refusal(unsupported);
        break;
    default:
        return refusal(unsupported);
    }
    if (!image_size_ok(width, height))
        return refusal(format_line("Unsupported image size %dx%d in %s (each side 1 to %d, at most "
                                "%lld pixels)\n",
                                width, height, path, static_cast<int>(kMaxImageSide),
                                static_cast<long long>(kMaxImagePixels)));
    image.width = width;
    image.height = height;
    image.run_length = layout.run_length;
    // The accepted depths are 8, 24 and 32, so the division is exact and equals image.components.
    layout.bytes_per_pixel = depth / 8;
    return TgaReadResult{HeaderResult::ok, std::string()};
}

void mirror_row(unsigned char* row, int width, int bytes_per_pixel)
{
    const size_t bp = static_cast<size_t>(bytes_per_pixel);
    for (int i = 0; i < width / 2; ++i) {
        unsigned char* a = row + static_cast<size_t>(i) * bp;
        unsigned char* b = row + static_cast<size_t>(width - 1 - i) * bp;
        std::swap_ranges(a, a + bp, b);
    }
}

}  // namespace

// Has the signature of rle_fread so that read_rows can call either through one pointer; the state
// is not used. A count below wanted means that the file gave out before the row was full.
size_t std_fread(RleState&, unsigned char* destination, int bytes_per_pixel, size_t wanted,
                 std::FILE* file)
{
    return std::fread(destination, static_cast<size_t>(bytes_per_pixel), wanted, file);
}

// Each turn first hands over what an earlier packet left in the state, then decodes the next
// packet, either straight into the destination or into the state. With rows of 100 pixels, a
// packet of 128 at the start of a row goes to the state, fills the row and leaves 28 pixels for
// the next call. The pixel size must not change between calls with one state, since the packet
// buffer is sized only once.
size_t rle_fread(RleState& state, unsigned char* destination, int bytes_per_pixel, size_t wanted,
                 std::FILE* file)
{
    const size_t bp = static_cast<size_t>(bytes_per_pixel);
    const size_t want = wanted * bp;
    size_t done = 0;
    while (done < want) {
        if (state.held > state.handed) {
            const size_t n = std::min(state.held - state.handed, want - done);
            std::memcpy(destination + done, state.packet.data() + state.handed, n);
            state.handed += n;
            done += n;
            // Both counts return to zero together, so held > handed is the one test for bytes
            // still waiting; read_rows uses it too after the last row.
            if (state.handed == state.held) state.held = state.handed = 0;
            if (done == want) break;
        }
        const int header = std::getc(file);
        if (header == EOF) return done / bp;
        // The low seven bits hold the length less one: 0x83 is a run of 4 equal pixels, 0x03 is 4
        // separate ones.
        const size_t count = static_cast<size_t>(header & 0x7F) + 1;
        const size_t bytes = count * bp;
        // A packet that does not fit the rest of the request waits in the
        // state for the next call: packets may run across the end of a row.
        const bool buffered = bytes > want - done;
        if (buffered && state.packet.empty()) state.packet.resize(128 * bp);
        unsigned char* target = buffered ? state.packet.data() : destination + done;
        if (header & 0x80) {
            if (std::fread(target, 1, bp, file) != bp) return done / bp;
            for (size_t i = 1; i < count; ++i) std::memcpy(target + i * bp, target, bp);
        } else {
            // A packet cut short is not counted, even if some of its bytes have reached the
            // destination; only pixels delivered before it are reported.
            if (std::fread(target, 1, bytes, file) != bytes) return done / bp;
        }
        if (buffered) {
            state.held = bytes;
            state.handed = 0;
        } else {
            done += bytes;
        }
    }
    return wanted;
}

TgaReadResult read_tga_header(const char* path, TgaImage& image)
{
    FileHandle file = open_for_reading(path);
    if (!file) return TgaReadResult{};
    TgaLayout layout;
    // Clears what an earlier read left in the object. After a refusal it may hold some fields of
    // this file, so the status has to be looked at first.
    image = TgaImage();
    return read_layout(file.get(), path, image, layout);
}

namespace {

// The pixel data of a file left at its first pixel byte by read_layout, row
// by row in the file's order, each row turned left to right.
TgaReadResult read_rows(std::FILE* file, const char* path, const TgaImage& image,
                        const TgaLayout& layout,
                        const std::function<void(int, const unsigned char*)>& take_row)
{
    const size_t row_bytes = static_cast<size_t>(image.width) * layout.bytes_per_pixel;
    std::vector<unsigned char> row(row_bytes);
    unsigned char* destination = row.data();
    const PixelReader reader = layout.run_length ? rle_fread : std_fread;
    // One state serves the whole picture: a packet may continue into the next row, and a fresh
    // state per row would lose its remaining pixels.
    RleState state;
    for (int k = 0; k < image.height; ++k) {
        const size_t got = reader(state, destination, layout.bytes_per_pixel,
                                  static_cast<size_t>(image.width), file);
        if (got != static_cast<size_t>(image.width)) return refusal(truncated(path));
        if (layout.right_to_left) mirror_row(destination, image.width, layout.bytes_per_pixel);
        // In a file of 10 rows stored top down, the first row read is passed on as row 9.
        take_row(layout.top_to_bottom ? image.height - 1 - k : k, destination);
    }
    // The last packet must end with the picture.
    if (state.held > state.handed)
        return refusal(format_line("Run-length data of %s runs past the end of the picture\n", path));
    return TgaReadResult{HeaderResult::ok, std::string()};
}

}  // namespace

std::unique_ptr<TgaImage> read_tga(const char* path, TgaReadResult* result)
{
    TgaReadResult local;
    TgaReadResult& outcome = result ? *result : local;
    outcome = TgaReadResult{};
    FileHandle file = open_for_reading(path);
    if (!file) return nullptr;

    std::unique_ptr<TgaImage> image(new (std::nothrow) TgaImage());
    if (!image) return nullptr;
    TgaLayout layout;
    outcome = read_layout(file.get(), path, *image, layout);
    if (outcome.status != HeaderResult::ok) return nullptr;

    const size_t row_bytes = static_cast<size_t>(image->width) * layout.bytes_per_pixel;
    const size_t total = row_bytes * static_cast<size_t>(image->height);
    try {
        image->pixels.resize(total);
    } catch (const std::bad_alloc&) {
        outcome = refusal(format_line("Not enough memory for image %s\n", path));
        return nullptr;
    }
    outcome = read_rows(file.get(), path, *image, layout, [&](int row, const unsigned char* bytes) {
        std::memcpy(image->pixels.data() + static_cast<size_t>(row) * row_bytes, bytes, row_bytes);
    });
    if (outcome.status != HeaderResult::ok) return nullptr;
    return image;
}

bool read_tga_rows(const char* path, TgaImage& header, TgaReadResult& result,
                   const std::function<void(int row, const unsigned char* bytes)>& take_row)
{
    result = TgaReadResult{};
    header = TgaImage();
    FileHandle file = open_for_reading(path);
    if (!file) return false;
    TgaLayout layout;
    // The header is complete before the first take_row call, so the callback may read the size and
    // the colour map from it.
    result = read_layout(file.get(), path, header, layout);
    if (result.status != HeaderResult::ok) return false;
    result = read_rows(file.get(), path, header, layout, take_row);
    return result.status == HeaderResult::ok;
}

void free_tga(std::unique_ptr<TgaImage>& image) { image.reset(); }

}  // namespace omniremap
