/*
 * Reads and writes TIFF pictures in blocks of rows through libtiff, which gets its file access,
 * error handlers and memory limit from here. open_for_pixels opens a file and checks its tags and
 * tables; tiff_probe stops there and reports the size, while tiff_read_blocks repeats the check
 * and then fills blocks from scanlines or from rows of tiles. tiff_write_blocks converts float
 * rows, writes them as compressed strips and commits the output only after libtiff has closed
 * without an error. A Codec table offers these functions; built without libtiff, the lookup gives
 * null.
 */
#include "tiff.h"

#ifdef OMNIREMAP_HAVE_TIFF

#include <sys/types.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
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

constexpr const char* kName = "TIFF";
// The most one buffer of the library or of ours may take: a row of tiles
// of the widest picture at 16 bytes a pixel and 256 rows.
constexpr tmsize_t kMostBufferBytes = tmsize_t(1) << 28;
constexpr size_t kStripBytes = size_t(1) << 18;

// The file under libtiff, through its stdio handle.
tmsize_t read_proc(thandle_t handle, void* data, tmsize_t size)
{
    return static_cast<tmsize_t>(std::fread(data, 1, static_cast<size_t>(size), static_cast<std::FILE*>(handle)));
}
tmsize_t write_proc(thandle_t handle, void* data, tmsize_t size)
{
    return static_cast<tmsize_t>(std::fwrite(data, 1, static_cast<size_t>(size), static_cast<std::FILE*>(handle)));
}
toff_t seek_proc(thandle_t handle, toff_t offset, int whence)
{
    std::FILE* file = static_cast<std::FILE*>(handle);
    if (fseeko(file, static_cast<off_t>(offset), whence) != 0) return static_cast<toff_t>(-1);
    return static_cast<toff_t>(ftello(file));
}
int close_proc(thandle_t) { return 0; }  // the handle's owner closes it
toff_t size_proc(thandle_t handle)
{
    const int64_t bytes = file_bytes(static_cast<std::FILE*>(handle));
    return bytes < 0 ? 0 : static_cast<toff_t>(bytes);
}
// A return of 0 tells libtiff that the file cannot be mapped into memory, so it goes through the
// read and seek procedures, and unmap_proc has nothing to undo.
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

// A file being written under libtiff, through its OutputFile (a temporary
// file, or the bytes of a write into memory).
tmsize_t out_read_proc(thandle_t handle, void* data, tmsize_t size)
{
    return static_cast<tmsize_t>(static_cast<OutputFile*>(handle)->read(data, static_cast<size_t>(size)));
}
tmsize_t out_write_proc(thandle_t handle, void* data, tmsize_t size)
{
    return static_cast<OutputFile*>(handle)->write(data, static_cast<size_t>(size)) ? size : 0;
}
toff_t out_seek_proc(thandle_t handle, toff_t offset, int whence)
{
    OutputFile* out = static_cast<OutputFile*>(handle);
    if (!out->seek(static_cast<int64_t>(offset), whence)) return static_cast<toff_t>(-1);
    return static_cast<toff_t>(out->tell());
}
toff_t out_size_proc(thandle_t handle)
{
    const int64_t bytes = static_cast<OutputFile*>(handle)->size();
    return bytes < 0 ? 0 : static_cast<toff_t>(bytes);
}

// The library's first error message, kept for the one line.
struct Errors {
    std::string first;
};

// Returning 1 tells libtiff that the message is dealt with, so its global handler prints nothing.
// Later messages are dropped, since they often only follow from the first. The text is cut at 511
// characters, and the module name, when there is one, goes in front.
int on_error(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    Errors* errors = static_cast<Errors*>(user);
    if (errors->first.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        errors->first = one_line(module != nullptr && *module ? (std::string(module) + ": " + text).c_str() : text);
    }
    return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffClose {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The library keeps the file pointer and the address of errors for as long as the handle lives, so
// both must outlive it. The options are needed only during the open and are freed on return. A
// null handle means either that the options could not be allocated, with errors still empty, or
// that libtiff did not accept the file.
TiffHandle open_tiff(const char* name, const char* mode, std::FILE* file, Errors& errors)
{
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return TiffHandle();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMostBufferBytes);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, nullptr);
    return TiffHandle(TIFFClientOpenExt(name, mode, file, read_proc, write_proc, seek_proc, close_proc,
                                        size_proc, map_proc, unmap_proc, options.get()));
}

// The counterpart of open_tiff for output. libtiff gets the address of the OutputFile as its
// handle, so out must stay in place until the TIFF is closed.
TiffHandle open_tiff_output(const char* name, const char* mode, OutputFile& out, Errors& errors)
{
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return TiffHandle();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMostBufferBytes);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, nullptr);
    return TiffHandle(TIFFClientOpenExt(name, mode, &out, out_read_proc, out_write_proc, out_seek_proc, close_proc,
                                        out_size_proc, map_proc, unmap_proc, options.get()));
}

// How the pixels of a readable file are stored.
struct TiffLayout {
    int width = 0;
    int height = 0;
    int samples = 0;      // per pixel in the file
    int used = 0;         // of them read: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int bits = 0;         // 8, 16 or 32
    bool is_float = false;
    bool tiled = false;
    uint32_t tile_width = 0;
    uint32_t tile_height = 0;
    int channels = 3;
};

// Members are destroyed in reverse order, so tif closes while the file and the error text it
// points to still exist. libtiff holds the address of errors, so an object with an open tif must
// stay where it is.
struct TiffFile {
    FileHandle file;
    Errors errors;
    TiffHandle tif;
    TiffLayout layout;
};

bool has_tiff_magic(std::FILE* file)
{
    unsigned char magic[4];
    if (std::fread(magic, 1, 4, file) != 4) return false;
    // libtiff reads the header from the current position when it opens the file, so the four bytes
    // have to be given back.
    std::rewind(file);
    // The mark II or MM decides which of bytes 2 and 3 is the low one; the version is 42 for
    // classic TIFF and 43 for BigTIFF.
    const bool little = magic[0] == 'I' && magic[1] == 'I' && magic[3] == 0 && (magic[2] == 42 || magic[2] == 43);
    const bool big = magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43);
    return little || big;
}

// The probe's answer after one of the refuse_* calls has put its line in
// the status: `return refused(refuse_size(...));`.
ProbeResult refused(bool) { return ProbeResult::refused; }

// The most bytes one byte of a compression's data can decode to, where the
// compression bounds it; 0 where it does not.
int64_t most_inflation(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    // A code of at least 9 bits stands for at most 4096 bytes.
    case COMPRESSION_LZW: return 3641;
    // A PackBits run takes two bytes and yields at most 128, hence 64. The LZW figure above is
    // 4096 * 8 / 9, rounded up.
    case COMPRESSION_PACKBITS: return 64;
    default: return 0;
    }
}

// False when the strips or tiles the file lists cannot hold its picture:
// one lies past the end of the file, or all of them together are too few
// bytes for the picture at the compression's greatest inflation. Found from
// the tables alone, before any row is reserved.
bool striles_can_fill(TIFF* tif, uint16_t compression, int64_t file_size, int64_t picture_bytes)
{
    const uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    int64_t stored = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tif, i);
        const uint64_t bytes = TIFFGetStrileByteCount(tif, i);
        // Subtracting the offset from the size, once it is known to be no larger, avoids the
        // overflow that offset + bytes could have in 64 bits. A negative file_size means that the
        // size is unknown, and the ranges then go unchecked.
        if (file_size >= 0 && (offset > uint64_t(file_size) || bytes > uint64_t(file_size) - offset)) return false;
        stored += int64_t(bytes);
    }
    const int64_t most = most_inflation(compression);
    // A deflate picture of 10,000,000 bytes needs at least 9,690 stored bytes, since 9,689 * 1032
    // is only 9,999,048. A compression without a bound passes here, and a shortage can then show
    // up only while decoding.
    return most == 0 || stored * most >= picture_bytes;
}

// Accepts a file only if the reading code below has a way to decode its layout. The answer missing
// covers both a file that cannot be opened and one without the TIFF magic, and leaves status
// untouched; t.file tells the two apart. Tags are checked first, then the file size, and the strip
// or tile tables last, as walking them takes a step per entry.
ProbeResult open_for_pixels(const char* path, TiffFile& t, Status& status)
{
    t.file = open_for_reading(path);
    if (!t.file || !has_tiff_magic(t.file.get())) return ProbeResult::missing;
    t.tif = open_tiff(path, "rm", t.file.get(), t.errors);
    if (!t.tif)
        return refused(refuse_corrupt(status, kName, path, one_line(t.errors.first.c_str(), "the header cannot be read").c_str()));
    TIFF* tif = t.tif.get();
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG,
             photometric = 0, compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return refused(refuse_unsupported(status, kName, path, "it has no photometric interpretation"));
    if (!image_size_ok(width, height)) return refused(refuse_size(status, path, width, height));

    TiffLayout& l = t.layout;
    l.width = static_cast<int>(width);
    l.height = static_cast<int>(height);
    l.samples = samples;
    l.bits = bits;
    l.is_float = format == SAMPLEFORMAT_IEEEFP;
    const bool integer = format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16);
    if (!integer && !(l.is_float && bits == 32)) {
        char why[96];
        std::snprintf(why, sizeof why, "%u-bit %s samples are not read", unsigned(bits),
                      format == SAMPLEFORMAT_IEEEFP ? "float" : format == SAMPLEFORMAT_INT ? "signed" : "unsigned");
        return refused(refuse_unsupported(status, kName, path, why));
    }
    // The number of colour samples, 1 for grey and 3 for RGB. One more sample is taken as alpha,
    // so samples may be base or base + 1.
    int base = 0;
    if (photometric == PHOTOMETRIC_MINISBLACK) {
        base = 1;
    } else if (photometric == PHOTOMETRIC_RGB) {
        base = 3;
    } else if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
        // The JPEG codec hands such pictures over as RGB.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        base = 3;
    } else {
        return refused(refuse_unsupported(status, kName, path, "only grey and RGB pictures are read"));
    }
    if (samples < base || samples > base + 1)
        return refused(refuse_unsupported(status, kName, path, "extra samples beyond one alpha are not read"));
    if (planar != PLANARCONFIG_CONTIG && samples > 1)
        return refused(refuse_unsupported(status, kName, path, "separate sample planes are not read"));
    if (!TIFFIsCODECConfigured(compression))
        return refused(refuse_unsupported(status, kName, path, "its compression is not in this build's libtiff"));
    l.used = samples;
    // Grey is handed on as three channels: 1 or 3 samples give 3 channels, 2 or 4 samples give 4.
    l.channels = samples > base ? 4 : 3;

    const int64_t pixel_bytes = int64_t(samples) * bits / 8;
    l.tiled = TIFFIsTiled(tif) != 0;
    if (l.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tile_width);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tile_height);
        // The number of tiles that cover the width, rounded up: 1000 pixels in tiles of 256 make
        // 4. The test for zero keeps the division defined until the refusal below.
        const int64_t across = l.tile_width == 0 ? 0 : (int64_t(width) + l.tile_width - 1) / l.tile_width;
        if (l.tile_width == 0 || l.tile_height == 0 || l.tile_width > 65536 || l.tile_height > 65536 ||
            across * l.tile_width * int64_t(l.tile_height) * pixel_bytes > kMostBufferBytes)
            return refused(refuse_unsupported(status, kName, path, "its tiles are larger than 256 MiB a row"));
    }
    if (compression == COMPRESSION_NONE) {
        const int64_t size = file_bytes(t.file.get());
        if (size >= 0 && size < int64_t(width) * height * pixel_bytes)
            return refused(refuse_truncated(status, path));
    }
    if (!striles_can_fill(tif, compression, file_bytes(t.file.get()), int64_t(width) * height * pixel_bytes))
        return refused(refuse_truncated(status, path));
    return ProbeResult::ok;
}

ProbeResult tiff_probe(const char* path, ImageHeader& header, Status& status)
{
    TiffFile t;
    const ProbeResult result = open_for_pixels(path, t, status);
    if (result != ProbeResult::ok) return result;
    header.width = t.layout.width;
    header.height = t.layout.height;
    header.channels = t.layout.channels;
    header.is_float = t.layout.is_float;
    return result;
}

// One row of the file's samples to floats.
void convert_row(const TiffLayout& l, const unsigned char* in, float* out)
{
    // The casts below need rows that start at a multiple of the sample size; the stride in
    // tiff_read_blocks keeps each row a multiple of 4 bytes from the start of its block.
    const size_t width = size_t(l.width);
    if (l.is_float) {
        float_samples_to_floats(reinterpret_cast<const float*>(in), l.used, width, out, l.channels);
    } else if (l.bits == 16) {
        samples_to_floats(reinterpret_cast<const uint16_t*>(in), l.used, width, unorm16_floats(), out,
                          l.channels);
    } else {
        samples_to_floats(in, l.used, width, unorm8_floats(), out, l.channels);
    }
}

bool refuse_library(Status& status, const char* path, const Errors& errors)
{
    return refuse_corrupt(status, kName, path, one_line(errors.first.c_str(), "the pixel data cannot be read").c_str());
}

bool tiff_read_blocks(const char* path, const ImageHeader& header, RowsIn& rows, Status& status)
{
    TiffFile t;
    const ProbeResult result = open_for_pixels(path, t, status);
    if (result == ProbeResult::missing) {
        if (!t.file) return refuse_cannot_read(status, path);
        return refuse_not_format(status, kName, path);
    }
    if (result != ProbeResult::ok) return false;
    const TiffLayout l = t.layout;
    const ImageHeader found{l.width, l.height, l.channels};
    // The file has been opened afresh, so it may differ from the one the header describes; a
    // different picture is refused before any row is stored.
    if (!same_picture(found, header)) return refuse_changed(status, path, found, header);
    TIFF* tif = t.tif.get();
    const size_t pixel_bytes = size_t(l.samples) * size_t(l.bits) / 8;
    const size_t row_bytes = size_t(l.width) * pixel_bytes;
    const size_t height = size_t(l.height);
    // Takes the layout by value, so the conversion depends neither on locals of this function nor
    // on the open TIFF.
    auto decode = [l](const unsigned char* in, float* out) { convert_row(l, in, out); };
    // Rows a multiple of 4 bytes apart, so that float samples stay aligned.
    auto aligned = [](size_t bytes) { return (bytes + 3) / 4 * 4; };

    if (!l.tiled) {
        const tmsize_t scanline = TIFFScanlineSize(tif);
        // TIFFReadScanline writes a full scanline as libtiff counts it, so the stride follows that
        // size. A scanline shorter than row_bytes would leave convert_row reading beyond the
        // decoded samples.
        if (scanline <= 0 || size_t(scanline) < row_bytes) return refuse_library(status, path, t.errors);
        const size_t stride = aligned(size_t(scanline));
        const size_t block_rows = rows_per_block(stride);
        rows.begin(block_rows, stride, decode);
        for (size_t y0 = 0; y0 < height; y0 += block_rows) {
            unsigned char* block = rows.next();
            if (block == nullptr) return refuse_memory(status, path);
            const size_t count = std::min(block_rows, height - y0);
            for (size_t i = 0; i < count; ++i)
                if (TIFFReadScanline(tif, block + i * stride, uint32_t(y0 + i), 0) < 0)
                    return refuse_library(status, path, t.errors);
            rows.filled(int(y0), 1, count);
        }
        return true;
    }

    const tmsize_t tile_size = TIFFTileSize(tif);
    const size_t tile_row_bytes = size_t(l.tile_width) * pixel_bytes;
    // The copy loop below takes tile_height rows of tile_row_bytes from the tile buffer, so a
    // smaller tile has to be refused first.
    if (tile_size <= 0 || size_t(tile_size) < tile_row_bytes * l.tile_height)
        return refuse_library(status, path, t.errors);
    const uint32_t across = (uint32_t(l.width) + l.tile_width - 1) / l.tile_width;
    // The stride covers whole tiles, not just the picture: 1000 pixels in tiles of 256 need room
    // for 1024. convert_row reads only the first width pixels, which drops the padding at the
    // right.
    const size_t stride = aligned(size_t(across) * tile_row_bytes);
    std::vector<float> tile((size_t(tile_size) + 3) / 4);
    // A block is a row of tiles.
    rows.begin(l.tile_height, stride, decode);
    for (uint32_t y0 = 0; y0 < uint32_t(l.height); y0 += l.tile_height) {
        unsigned char* band = rows.next();
        if (band == nullptr) return refuse_memory(status, path);
        for (uint32_t i = 0; i < across; ++i) {
            if (TIFFReadTile(tif, tile.data(), i * l.tile_width, y0, 0, 0) < 0)
                return refuse_library(status, path, t.errors);
            const unsigned char* from = reinterpret_cast<const unsigned char*>(tile.data());
            for (uint32_t r = 0; r < l.tile_height; ++r)
                std::memcpy(band + r * stride + i * tile_row_bytes, from + r * tile_row_bytes, tile_row_bytes);
        }
        // The last row of tiles is copied in full, but only the picture's rows are announced: with
        // 1000 rows and tiles of 256, the band at 768 reports 232.
        rows.filled(int(y0), 1, std::min(l.tile_height, uint32_t(l.height) - y0));
    }
    return true;
}

bool tiff_write_blocks(const char* path, const WriteSettings& settings, RowsOut& rows, Status& status)
{
    if (!image_size_ok(settings.width, settings.height) || (settings.channels != 3 && settings.channels != 4))
        return refuse_write(status, path, "the picture's size or channels cannot be written");
    const int bits = settings.bits == 0 ? 16 : settings.bits;
    if (bits != 8 && bits != 16 && bits != 32)
        return refuse_write(status, path, "TIFF files are written with 8 or 16 bits or 32-bit floats");
    OutputFile out;
    if (!out.open(path)) return refuse_write(status, path);
    const size_t count = size_t(settings.width) * size_t(settings.channels);
    const size_t row_bytes = count * size_t(bits) / 8;
    // Beyond 4 GiB of pixels the classic layout's offsets may not reach.
    const bool big = row_bytes * size_t(settings.height) >= (size_t(1) << 31);
    Errors errors;
    {
        // The handle has a block of its own because closing it can still write to out and report
        // errors; both must be over before the message test and the commit below.
        TiffHandle tif = open_tiff_output(path, big ? "w8" : "w", out, errors);
        if (!tif) return refuse_write(status, path, errors.first.c_str());
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(settings.width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(settings.height));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(settings.channels));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
        if (settings.channels == 4) {
            const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
        }
        // The compression comes before the predictor, because libtiff knows the predictor tag only
        // once a codec that uses it is set.
        TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
        TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(bits == 32 ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL));
        // About 256 KiB a strip but at least one row: 4096 RGB pixels at 16 bits take 24,576 bytes
        // a row, which gives 10 rows.
        const size_t strip_rows = std::max<size_t>(1, kStripBytes / row_bytes);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(strip_rows));
        // Blocks of whole strips.
        const size_t block_rows = std::max(strip_rows, rows_per_block(row_bytes) / strip_rows * strip_rows);

        rows.begin(block_rows, row_bytes, false, [count, bits](const float* in, unsigned char* samples) {
            if (bits == 16)
                floats_to_unorm16(in, count, reinterpret_cast<uint16_t*>(samples));
            else if (bits == 8)
                floats_to_unorm8(in, count, samples);
            else
                std::memcpy(samples, in, count * sizeof(float));
        });
        bool good = true;
        const size_t height = size_t(settings.height);
        for (size_t y0 = 0; y0 < height && good; y0 += block_rows) {
            // The library's predictor works on the rows in place; the block
            // is not used again.
            unsigned char* block = const_cast<unsigned char*>(rows.next());
            if (block == nullptr) return refuse_write(status, path, "not enough memory");
            const size_t count_rows = std::min(block_rows, height - y0);
            for (size_t i = 0; i < count_rows && good; ++i)
                good = TIFFWriteScanline(t, block + i * row_bytes, uint32_t(y0 + i), 0) >= 0;
        }
        // Flushing writes out the last strip and the directory while there is still a return value
        // to test.
        if (good && TIFFFlush(t) != 1) good = false;
        if (!good) return refuse_write(status, path, errors.first.c_str());
    }
    // TIFFClose returns nothing, so a failure while closing shows only as a stored message.
    if (!errors.first.empty()) return refuse_write(status, path, errors.first.c_str());
    if (!out.commit()) return refuse_write(status, path);
    return true;
}

const Codec kTiff = {Format::tif, "tif", ".tif", false, true, tiff_probe, tiff_read_blocks, tiff_write_blocks, {16, 32, 8}, 32};

}  // namespace

const Codec* tiff_codec() { return &kTiff; }

}  // namespace omniremap

#else

namespace omniremap {

// The lookup exists in both builds, so callers link either way but must be ready for null.
const Codec* tiff_codec() { return nullptr; }

}  // namespace omniremap

#endif
