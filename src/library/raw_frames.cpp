/*
 * Describes the raw pixel formats and converts whole frames between their bytes and interleaved
 * float pictures. One table answers the questions about a format's code, channels and sample size,
 * and both conversions take their layout from it. Frames here are tightly packed: rows follow each
 * other at the picture's width and planes at width times height, with no padding. Integer samples
 * become floats through lookup tables and return through rounding helpers, while float samples
 * keep their bits in both directions.
 */
#include "omniremap/raw_frames.h"

#include <cstdint>
#include <cstring>

#include "../imageio/sample_convert.h"

namespace omniremap {

namespace {

struct PixelFormatRow {
    PixelFormat format;
    const char* code;
    int channels;
    int sample_bytes;
};

// Indexed by the enumerator's value, so the rows must stand in the order PixelFormat numbers its
// formats; a row out of place gives another format's channels and sizes.
constexpr PixelFormatRow kPixelFormats[] = {
    {PixelFormat::rgb24, "rgb24", 3, 1},
    {PixelFormat::rgb48le, "rgb48le", 3, 2},
    {PixelFormat::gbrpf32le, "gbrpf32le", 3, 4},
    {PixelFormat::rgba, "rgba", 4, 1},
    {PixelFormat::rgbf32le, "rgbf32le", 3, 4},
    {PixelFormat::rgbaf32le, "rgbaf32le", 4, 4},
};

// The index is not checked, so the format must be one of the table's.
const PixelFormatRow& row_of(PixelFormat format) { return kPixelFormats[static_cast<int>(format)]; }

// The planes of gbrpf32le in the order they lie: G, B, R.
constexpr int kPlaneChannel[3] = {1, 2, 0};

}  // namespace

const char* code_of(PixelFormat format) { return row_of(format).code; }

// Compares whole codes, case included: "rgb" does not match "rgb24". For an unknown code the
// result is false and format keeps its earlier value.
bool pixel_format_from_code(std::string_view code, PixelFormat& format)
{
    for (const PixelFormatRow& row : kPixelFormats)
        if (code == row.code) {
            format = row.format;
            return true;
        }
    return false;
}

int channels_of(PixelFormat format) { return row_of(format).channels; }

// Sample width alone decides: four bytes means float here, so a format with 4-byte integers would
// need a field of its own.
bool is_float(PixelFormat format) { return row_of(format).sample_bytes == 4; }

std::size_t raw_frame_bytes(PixelFormat format, int width, int height)
{
    const PixelFormatRow& row = row_of(format);
    // Width and height are widened before multiplying, so a large frame does not overflow int. A
    // 1920 x 1080 rgb48le frame takes 2073600 * 6 = 12441600 bytes.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(row.channels * row.sample_bytes);
}

// No length is passed, so bytes must hold at least raw_frame_bytes(format, width, height). The
// picture's earlier size and samples are replaced.
void raw_to_image(PixelFormat format, int width, int height, const unsigned char* bytes, Image& picture)
{
    const int channels = channels_of(format);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    picture.width = width;
    picture.height = height;
    picture.channels = channels;
    picture.pixels.resize(pixels * static_cast<std::size_t>(channels));
    float* out = picture.pixels.data();
    switch (format) {
    case PixelFormat::rgb24:
    case PixelFormat::rgba:
        samples_to_floats(bytes, channels, pixels, unorm8_floats(), out, channels);
        break;
    case PixelFormat::rgb48le: {
        const float* table = unorm16_floats();
        // Low byte first: the bytes 0x34, 0x12 look up entry 0x1234.
        for (std::size_t i = 0; i < pixels * 3; ++i)
            out[i] = table[static_cast<unsigned>(bytes[2 * i]) | (static_cast<unsigned>(bytes[2 * i + 1]) << 8)];
        break;
    }
    case PixelFormat::rgbf32le:
    case PixelFormat::rgbaf32le:
        for (std::size_t i = 0; i < pixels * static_cast<std::size_t>(channels); ++i) {
            // Built by shifts, so the host's byte order does not matter, and copied as bits
            // because the input need not be aligned for floats. The bytes 00 00 80 3f make
            // 0x3f800000, which is 1.0f.
            const std::uint32_t word = static_cast<std::uint32_t>(bytes[4 * i]) |
                                       (static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8) |
                                       (static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16) |
                                       (static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24);
            std::memcpy(&out[i], &word, sizeof(float));
        }
        break;
    case PixelFormat::gbrpf32le:
        for (int plane = 0; plane < 3; ++plane) {
            const unsigned char* in = bytes + static_cast<std::size_t>(plane) * pixels * 4;
            const int c = kPlaneChannel[plane];
            for (std::size_t i = 0; i < pixels; ++i) {
                const std::uint32_t word = static_cast<std::uint32_t>(in[4 * i]) |
                                           (static_cast<std::uint32_t>(in[4 * i + 1]) << 8) |
                                           (static_cast<std::uint32_t>(in[4 * i + 2]) << 16) |
                                           (static_cast<std::uint32_t>(in[4 * i + 3]) << 24);
                // Spreads the plane over every third float: pixel 2 of plane 0 (G) goes to out[7].
                std::memcpy(&out[3 * i + static_cast<std::size_t>(c)], &word, sizeof(float));
            }
        }
        break;
    }
}

// The linear flag affects integer formats only. Channels beyond the format's are dropped, so an
// rgba picture written as rgb24 loses its alpha.
void image_to_raw(const Image& picture, bool linear, PixelFormat format, std::vector<unsigned char>& bytes)
{
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    const std::size_t in_channels = static_cast<std::size_t>(picture.channels);
    const int out_channels = channels_of(format);
    bytes.resize(raw_frame_bytes(format, picture.width, picture.height));
    const float* in = picture.pixels.data();
    // A value as an integer file takes it: raised to 1/2.2 when the picture
    // holds float values.
    auto integer_value = [&](std::size_t pixel, int c) {
        // Returned before the gamma step, so an alpha the picture lacks is written as full scale
        // whether or not the picture is linear.
        if (c >= picture.channels) return 1.0f;
        const float v = in[pixel * in_channels + static_cast<std::size_t>(c)];
        return linear ? gamma_step(v) : v;
    };
    switch (format) {
    case PixelFormat::rgb24:
    case PixelFormat::rgba:
        for (std::size_t i = 0; i < pixels; ++i)
            for (int c = 0; c < out_channels; ++c)
                bytes[i * static_cast<std::size_t>(out_channels) + static_cast<std::size_t>(c)] =
                    float_to_unorm8(integer_value(i, c));
        break;
    case PixelFormat::rgb48le:
        for (std::size_t i = 0; i < pixels; ++i)
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t v = float_to_unorm16(integer_value(i, c));
                bytes[6 * i + 2 * static_cast<std::size_t>(c)] = static_cast<unsigned char>(v & 0xff);
                bytes[6 * i + 2 * static_cast<std::size_t>(c) + 1] = static_cast<unsigned char>(v >> 8);
            }
        break;
    case PixelFormat::rgbf32le:
    case PixelFormat::rgbaf32le:
        for (std::size_t i = 0; i < pixels; ++i)
            for (int c = 0; c < out_channels; ++c) {
                // Floats as they are; an alpha the picture lacks is 1.
                const float v = c < picture.channels ? in[i * in_channels + static_cast<std::size_t>(c)] : 1.0f;
                std::uint32_t word = 0;
                std::memcpy(&word, &v, sizeof word);
                unsigned char* at = bytes.data() + 4 * (i * static_cast<std::size_t>(out_channels) + static_cast<std::size_t>(c));
                for (int b = 0; b < 4; ++b) at[b] = static_cast<unsigned char>(word >> (8 * b));
            }
        break;
    case PixelFormat::gbrpf32le:
        for (int plane = 0; plane < 3; ++plane) {
            unsigned char* out = bytes.data() + static_cast<std::size_t>(plane) * pixels * 4;
            const std::size_t c = static_cast<std::size_t>(kPlaneChannel[plane]);
            for (std::size_t i = 0; i < pixels; ++i) {
                std::uint32_t word = 0;
                // Reads the channel without a check against in_channels, so the picture needs at
                // least three channels.
                std::memcpy(&word, &in[i * in_channels + c], sizeof word);
                for (int b = 0; b < 4; ++b) out[4 * i + static_cast<std::size_t>(b)] =
                                                static_cast<unsigned char>(word >> (8 * b));
            }
        }
        break;
    }
}

}  // namespace omniremap
