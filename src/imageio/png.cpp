#include "png.h"

#ifdef OMNIREMAP_HAVE_PNG

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../size_limits.h"
#include "codec_report.h"
#include "output_file.h"
#include "row_blocks.h"
#include "sample_convert.h"

namespace omniremap {

namespace {

constexpr const char* kName = "PNG";
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// No chunk but the pixel data needs to be large; text and profiles beyond
// this are refused rather than held.
constexpr size_t kChunkLimit = size_t(16) << 20;
constexpr size_t kChunkCacheLimit = size_t(64) << 20;
// Deflate makes at most about 1032 bytes of one; a file shorter than its
// pixel rows over that cannot hold them.
constexpr int64_t kMostInflation = 1032;
// How rows are compressed. Every row takes the Paeth prediction and deflate
// looks only for runs (zlib's Z_RLE strategy): on panorama faces this is
// about five times faster than trying all five filters a row with the full
// match search, and the files come out a little smaller, because the
// residuals of a smooth picture are short runs and small values that the
// Huffman codes carry, where longer matches are rare.
constexpr int kRowFilters = SPNG_FILTER_CHOICE_PAETH;
constexpr int kRunsOnlyStrategy = 3;  // Z_RLE

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

// What a decoder learnt from the chunks before the pixels.
struct PngFile {
    FileHandle file;
    Context ctx;
    spng_ihdr ihdr{};
    int channels = 3;  // as read: 4 with alpha or transparency
};

int samples_of(int color_type)
{
    switch (color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return 1;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;  // palette indices
    }
}

bool refuse_spng(Status& status, const char* path, int error)
{
    if (error == SPNG_IO_EOF || error == SPNG_EOF) return refuse_truncated(status, path);
    if (error == SPNG_IO_ERROR || error == SPNG_EIO) return refuse_cannot_read(status, path);
    return refuse_corrupt(status, kName, path, one_line(spng_strerror(error)).c_str());
}

// Opens the file and reads everything before the pixels. Missing (no line)
// when it cannot be opened or lacks the signature; refused (one line) when
// the chunks are bad, the size is outside the limits or the file is too
// short to hold the pixels it claims.
ProbeResult open_png(const char* path, PngFile& png, Status& status)
{
    png.file = open_for_reading(path);
    if (!png.file) return ProbeResult::missing;
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, png.file.get()) != 8 ||
        std::memcmp(signature, kSignature, 8) != 0)
        return ProbeResult::missing;
    std::rewind(png.file.get());
    png.ctx.reset(spng_ctx_new(0));
    if (!png.ctx) {
        refuse_corrupt(status, kName, path, "the decoder cannot be made");
        return ProbeResult::refused;
    }
    spng_set_image_limits(png.ctx.get(), kMaxImageSide, kMaxImageSide);
    spng_set_chunk_limits(png.ctx.get(), kChunkLimit, kChunkCacheLimit);
    spng_set_png_file(png.ctx.get(), png.file.get());
    int error = spng_get_ihdr(png.ctx.get(), &png.ihdr);
    if (error == SPNG_EWIDTH || error == SPNG_EHEIGHT || error == SPNG_EUSER_WIDTH ||
        error == SPNG_EUSER_HEIGHT) {
        // The header is read but out of range: say which size it claims.
        unsigned char ihdr[8];
        if (std::fseek(png.file.get(), 16, SEEK_SET) == 0 && std::fread(ihdr, 1, 8, png.file.get()) == 8) {
            auto be32 = [](const unsigned char* b) {
                return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
            };
            refuse_size(status, path, be32(ihdr), be32(ihdr + 4));
            return ProbeResult::refused;
        }
    }
    if (error != 0) {
        refuse_spng(status, path, error);
        return ProbeResult::refused;
    }
    if (!image_size_ok(png.ihdr.width, png.ihdr.height)) {
        refuse_size(status, path, png.ihdr.width, png.ihdr.height);
        return ProbeResult::refused;
    }
    const int64_t row_bytes =
        (int64_t(png.ihdr.width) * samples_of(png.ihdr.color_type) * png.ihdr.bit_depth + 7) / 8;
    const int64_t size = file_bytes(png.file.get());
    if (size >= 0 && size * kMostInflation < row_bytes * png.ihdr.height) {
        refuse_truncated(status, path);
        return ProbeResult::refused;
    }
    // The transparency chunk comes before the pixels; asking for it reads
    // every chunk up to them, so a bad one is found here.
    spng_trns trns{};
    error = spng_get_trns(png.ctx.get(), &trns);
    if (error != 0 && error != SPNG_ECHUNKAVAIL) {
        refuse_spng(status, path, error);
        return ProbeResult::refused;
    }
    const bool alpha = png.ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                       png.ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || error == 0;
    png.channels = alpha ? 4 : 3;
    return ProbeResult::ok;
}

ProbeResult png_probe(const char* path, ImageHeader& header, Status& status)
{
    PngFile png;
    const ProbeResult result = open_png(path, png, status);
    if (result != ProbeResult::ok) return result;
    header.width = static_cast<int>(png.ihdr.width);
    header.height = static_cast<int>(png.ihdr.height);
    header.channels = png.channels;
    return result;
}

// The palette colours of an indexed picture, as RGBA bytes, alpha from the
// transparency chunk (255 where it has none); `count` of them are defined.
struct Palette {
    unsigned char rgba[256][4] = {};
    uint32_t count = 0;
};

// The index of pixel x of a packed row of `bits`-bit indices, first pixel in
// the high bits.
inline unsigned index_at(const unsigned char* row, size_t x, int bits)
{
    if (bits == 8) return row[x];
    const size_t bit = x * size_t(bits);
    return (row[bit / 8] >> (8 - bits - int(bit % 8))) & ((1u << bits) - 1);
}

// True when every index of `rows` packed rows is one the palette defines.
bool indices_defined(const unsigned char* rows, size_t count, size_t row_bytes, size_t width, int bits,
                     uint32_t palette_size)
{
    if (palette_size >= (1u << bits)) return true;
    for (size_t r = 0; r < count; ++r)
        for (size_t x = 0; x < width; ++x)
            if (index_at(rows + r * row_bytes, x, bits) >= palette_size) return false;
    return true;
}

// Decodes the picture in `format` with `flags` and hands its rows of
// `row_bytes` to `rows`: an interlaced picture whole, since its rows are
// only whole after the last pass, any other a block of rows at a time.
// `block_ok` sees the rows of each block once they are decoded, before
// `rows` has them, and refuses them (false, with the status set) when it
// must.
template <class BlockOk>
bool decode_to_rows(const char* path, PngFile& png, int format, int flags, size_t row_bytes, RowDecode decode,
                    RowsIn& rows, Status& status, BlockOk block_ok)
{
    const size_t height = png.ihdr.height;
    if (png.ihdr.interlace_method != 0) {
        rows.begin(height, row_bytes, std::move(decode));
        unsigned char* image = rows.next();
        if (image == nullptr) return refuse_memory(status, path);
        const int error = spng_decode_image(png.ctx.get(), image, row_bytes * height, format, flags);
        if (error != 0) return refuse_spng(status, path, error);
        if (!block_ok(image, height)) return false;
        rows.filled(0, 1, height);
        return true;
    }
    int error = spng_decode_image(png.ctx.get(), nullptr, 0, format, flags | SPNG_DECODE_PROGRESSIVE);
    if (error != 0) return refuse_spng(status, path, error);
    const size_t block_rows = rows_per_block(row_bytes);
    rows.begin(block_rows, row_bytes, std::move(decode));
    for (size_t y0 = 0; y0 < height; y0 += block_rows) {
        unsigned char* block = rows.next();
        if (block == nullptr) return refuse_memory(status, path);
        const size_t count = std::min(block_rows, height - y0);
        for (size_t i = 0; i < count; ++i) {
            error = spng_decode_row(png.ctx.get(), block + i * row_bytes, row_bytes);
            if (error != 0 && !(error == SPNG_EOI && y0 + i == height - 1))
                return refuse_spng(status, path, error == SPNG_EOI ? SPNG_EOF : error);
        }
        if (!block_ok(block, count)) return false;
        rows.filled(int(y0), 1, count);
    }
    return true;
}

// Indexed pictures are decoded to their indices and looked up here, so that
// an index past the palette is refused: the decoder would make it black, a
// colour the file does not hold.
bool read_indexed(const char* path, PngFile& png, RowsIn& rows, Status& status)
{
    spng_plte plte{};
    int error = spng_get_plte(png.ctx.get(), &plte);
    if (error != 0) return refuse_spng(status, path, error);
    auto palette = std::make_shared<Palette>();
    palette->count = std::min<uint32_t>(plte.n_entries, 256);
    for (uint32_t i = 0; i < palette->count; ++i) {
        palette->rgba[i][0] = plte.entries[i].red;
        palette->rgba[i][1] = plte.entries[i].green;
        palette->rgba[i][2] = plte.entries[i].blue;
        palette->rgba[i][3] = 255;
    }
    spng_trns trns{};
    if (spng_get_trns(png.ctx.get(), &trns) == 0)
        for (uint32_t i = 0; i < std::min<uint32_t>(trns.n_type3_entries, palette->count); ++i)
            palette->rgba[i][3] = trns.type3_alpha[i];
    const int bits = png.ihdr.bit_depth;
    const size_t width = png.ihdr.width;
    const size_t row_bytes = (width * size_t(bits) + 7) / 8;
    const int channels = png.channels;
    const float* table = unorm8_floats();
    RowDecode decode = [=](const unsigned char* in, float* out) {
        for (size_t x = 0; x < width; ++x) {
            const unsigned char* colour = palette->rgba[index_at(in, x, bits)];
            for (int c = 0; c < channels; ++c) out[x * size_t(channels) + size_t(c)] = table[colour[c]];
        }
    };
    auto undefined = [&] {
        return refuse_corrupt(status, kName, path, "a pixel's palette index is past the end of the palette");
    };
    return decode_to_rows(path, png, SPNG_FMT_PNG, 0, row_bytes, std::move(decode), rows, status,
                          [&](const unsigned char* block, size_t count) {
                              return indices_defined(block, count, row_bytes, width, bits, palette->count) ||
                                     undefined();
                          });
}

bool png_read_blocks(const char* path, const ImageHeader& header, RowsIn& rows, Status& status)
{
    PngFile png;
    const ProbeResult result = open_png(path, png, status);
    if (result == ProbeResult::missing) {
        if (!png.file) return refuse_cannot_read(status, path);
        return refuse_not_format(status, kName, path);
    }
    if (result != ProbeResult::ok) return false;
    const ImageHeader found{int(png.ihdr.width), int(png.ihdr.height), png.channels};
    if (!same_picture(found, header)) return refuse_changed(status, path, found, header);

    if (png.ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) return read_indexed(path, png, rows, status);

    const bool wide = png.ihdr.bit_depth == 16;
    const int samples = wide ? 4 : png.channels;
    const int format = wide ? SPNG_FMT_RGBA16 : png.channels == 4 ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    const size_t width = png.ihdr.width;
    // 16-bit rows have an even length, so each stays aligned for uint16_t.
    const size_t row_bytes = width * size_t(samples) * (wide ? 2 : 1);
    const float* table = wide ? unorm16_floats() : unorm8_floats();
    const int channels = header.channels;
    RowDecode decode = [=](const unsigned char* in, float* out) {
        if (wide)
            samples_to_floats(reinterpret_cast<const uint16_t*>(in), samples, width, table, out, channels);
        else
            samples_to_floats(in, samples, width, table, out, channels);
    };
    return decode_to_rows(path, png, format, SPNG_DECODE_TRNS, row_bytes, std::move(decode), rows, status,
                          [](const unsigned char*, size_t) { return true; });
}

bool png_write_blocks(const char* path, const WriteSettings& settings, RowsOut& rows, Status& status)
{
    if (!image_size_ok(settings.width, settings.height) || (settings.channels != 3 && settings.channels != 4))
        return refuse_write(status, path, "the picture's size or channels cannot be written");
    if (settings.bits != 0 && settings.bits != 8 && settings.bits != 16)
        return refuse_write(status, path, "PNG files are written with 8 or 16 bits");
    const bool wide = settings.bits == 16;
    OutputFile out;
    if (!out.open(path)) return refuse_write(status, path);
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return refuse_write(status, path, "the encoder cannot be made");
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(settings.width);
    ihdr.height = uint32_t(settings.height);
    ihdr.bit_depth = wide ? 16 : 8;
    ihdr.color_type = settings.channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    // The bytes go through the output's own writes, so that a file and a
    // write into memory get the same bytes.
    int error = spng_set_png_stream(
        ctx.get(),
        [](spng_ctx*, void* user, void* data, size_t length) {
            return static_cast<OutputFile*>(user)->write(data, length) ? 0 : static_cast<int>(SPNG_IO_ERROR);
        },
        &out);
    if (error == 0) error = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, kRowFilters);
    if (error == 0) error = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, kRunsOnlyStrategy);
    if (error == 0) error = spng_set_ihdr(ctx.get(), &ihdr);
    if (error == 0)
        error = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                                  SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    const size_t count = size_t(settings.width) * size_t(settings.channels);
    const size_t row_bytes = count * (wide ? 2 : 1);
    const size_t block_rows = rows_per_block(row_bytes);
    rows.begin(block_rows, row_bytes, false, [count, wide](const float* in, unsigned char* samples) {
        if (wide)
            floats_to_unorm16(in, count, reinterpret_cast<uint16_t*>(samples));
        else
            floats_to_unorm8(in, count, samples);
    });
    const size_t height = size_t(settings.height);
    for (size_t y0 = 0; y0 < height && error == 0; y0 += block_rows) {
        const unsigned char* block = rows.next();
        if (block == nullptr) return refuse_write(status, path, "not enough memory");
        const size_t count_rows = std::min(block_rows, height - y0);
        for (size_t i = 0; i < count_rows && error == 0; ++i) {
            error = spng_encode_row(ctx.get(), block + i * row_bytes, row_bytes);
            if (error == SPNG_EOI && y0 + i == height - 1) error = 0;
        }
    }
    if (error != 0) return refuse_write(status, path, one_line(spng_strerror(error)).c_str());
    ctx.reset();
    if (!out.commit()) return refuse_write(status, path);
    return true;
}

const Codec kPng = {Format::png, "png", ".png", false, true, png_probe, png_read_blocks, png_write_blocks, {8, 16}, 0};

}  // namespace

const Codec* png_codec() { return &kPng; }

}  // namespace omniremap

#else

namespace omniremap {

const Codec* png_codec() { return nullptr; }

}  // namespace omniremap

#endif
