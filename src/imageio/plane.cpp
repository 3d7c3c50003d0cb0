#include "plane.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../constants.h"
#include "../panorama.h"
#include "../report.h"
#include "../base/workers.h"
#include "codec.h"
#include "output_file.h"
#include "pfm.h"
#include "ppm.h"
#include "row_blocks.h"
#include "sample_convert.h"
#include "rows_written.h"
#include "held_streams.h"

namespace omniremap {

namespace {

struct PlaneSize {
    int width = 0;
    int height = 0;
    int channels = 0;
};

size_t element_count(int64_t width, int64_t height, int64_t channels)
{
    if (width < 0 || height < 0 || channels < 0) return 0;
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
}

// The values a writer converts: a row as the caller keeps it, or `scratch`
// filled with it.
using RowAt = std::function<const float*(int y, float* scratch)>;

// The size checks both writers make before anything is written; `held` is
// the floats the caller has for the picture.
bool write_size_ok(int width, int height, int channels, size_t held, const char* path)
{
    if (width < 0 || height < 0 || (channels != 3 && channels != 4) ||
        held < element_count(width, height, channels)) {
        report_line(ErrorCode::invalid_argument, "Image plane does not hold the %dx%d picture to write to %s\n", width, height, path);
        return false;
    }
    return true;
}

// What a writer of `output` is asked to make; nullptr and a line for a
// format this build lacks.
const Codec* writer_of(const PanoramaInfo& output, const char* path, WriteSettings& settings)
{
    const Codec* codec = find_codec(output.format);
    if (codec == nullptr) {
        report_line(ErrorCode::invalid_argument, "Unknown image format %d for %s\n", static_cast<int>(output.format), path);
        return nullptr;
    }
    settings.width = output.width;
    settings.height = output.height;
    settings.channels = output.channels;
    settings.bits = output.bits;
    settings.quality = output.quality;
    // A whole longitude-latitude picture: viewers are told it is one.
    settings.equirectangular = output.equirectangular;
    return codec;
}

// The files whose pixels are a fixed number of bytes each, right after the
// header, in rows: 8-bit PPM and PFM. Their pictures are read and written
// in blocks of rows shared out over the processors, each block converted by
// the thread that reads or writes it; the results are the bytes and floats
// of the row-by-row paths.
// A quarter of a megabyte a block: one block per thread is held at once,
// and six faces are read side by side, each on its share of the
// processors, so bigger blocks only add to the peak memory of a conversion
// (with 1 MiB blocks a cube read on 15 processors held 18 MiB of them)
// without reading any faster. Written blocks are the same size: a whole
// picture's bytes held next to its planes would add to the peak memory of a
// conversion whose sources are small.
constexpr size_t kBlockBytes = size_t{1} << 18;
constexpr size_t kWriteBlockBytes = size_t{1} << 18;

bool fixed_format(Format format, int channels)
{
    return (format == Format::ppm || format == Format::pfm) && channels == 3 &&
           find_codec(format) != nullptr;
}

// `threads` of 0 means one per processor the process may run on.
int io_threads(size_t blocks, int threads)
{
    const int cpus = threads > 0 ? threads : usable_cpu_count();
    return blocks < static_cast<size_t>(cpus) ? static_cast<int>(blocks) : cpus;
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

// pread until `size` bytes are in or the file ends.
bool read_at(int fd, unsigned char* into, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, into, size, offset);
        if (got <= 0) return false;
        into += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// Where the floats of plane row y go (a row of the caller's, or `scratch`,
// one row of the picture that the thread may use), and what is done with
// them once they are there (nothing when unset). Called on several threads
// at once, for different rows.
using RowInto = std::function<float*(int y, float* scratch)>;
using RowTaken = std::function<void(int y, const float* row)>;

// Reads a PPM or PFM picture of width x height x 3 floats on up to
// `threads` threads; gives false, after the line the row path would print,
// when the file does not hold it.
bool read_fixed_rows(const char* path, Format format, int width, int height, int threads,
                     const RowInto& row_into, const RowTaken& taken)
{
    const bool pfm = format == Format::pfm;
    long offset = 0;
    bool swap = false;
    if (pfm ? !pfm_pixel_offset(path, width, height, offset, swap) : !ppm_pixel_offset(path, width, height, offset))
        return false;
    FileDescriptor file;
    file.fd = ::open(readable_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        report_truncated(path);
        return false;
    }
    const size_t row_floats = static_cast<size_t>(width) * 3;
    const size_t row_bytes = row_floats * (pfm ? 4 : 1);
    const size_t block_rows = std::max<size_t>(1, kBlockBytes / row_bytes);
    const size_t rows = static_cast<size_t>(height);
    const size_t blocks = (rows + block_rows - 1) / block_rows;
    std::atomic<bool> short_read{false};
    for_each_index(static_cast<int64_t>(blocks), io_threads(blocks, threads), [&](int64_t b) {
        if (short_read.load(std::memory_order_relaxed)) return;
        const size_t first = static_cast<size_t>(b) * block_rows;
        const size_t count = std::min(block_rows, rows - first);
        thread_local std::vector<unsigned char> bytes;
        thread_local std::vector<float> scratch;
        bytes.resize(count * row_bytes);
        scratch.resize(row_floats);
        if (!read_at(file.fd, bytes.data(), bytes.size(), static_cast<off_t>(offset + first * row_bytes))) {
            short_read = true;
            return;
        }
        for (size_t k = 0; k < count; ++k) {
            const unsigned char* in = bytes.data() + k * row_bytes;
            // Stored PFM rows run bottom to top.
            const int y = static_cast<int>(pfm ? rows - 1 - (first + k) : first + k);
            float* out = row_into(y, scratch.data());
            if (pfm) {
                std::memcpy(out, in, row_bytes);
                if (swap) swap_pfm_floats(out, row_floats);
            } else {
                for (size_t i = 0; i < row_floats; ++i) out[i] = byte_to_float(in[i]);
            }
            if (taken) taken(y, out);
        }
    });
    if (short_read) {
        report_truncated(path);
        return false;
    }
    return true;
}

// Writes width x height x 3 floats, row y taken from row_at (on several
// threads at once), as a PPM or PFM file, with the gamma step when
// `gamma`; the file of the row-by-row path, byte for byte, with the same
// lines. Each block is converted and written at its place in the file by
// the thread that took it, so no thread waits for another's block.
bool write_fixed_rows(const char* path, Format format, int width, int height, bool gamma, int threads,
                      const RowAt& row_at)
{
    const bool pfm = format == Format::pfm;
    OutputFile out;
    if (!out.open(path)) {
        report_line(ErrorCode::io, "Cannot write image: %s\n", path);
        return false;
    }
    char header[64];
    const int length = pfm ? std::snprintf(header, sizeof header, "PF\r%d %d\r%f\r", width, height, -1.0)
                           : std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
    if (out.write(header, static_cast<size_t>(length)) && out.file != nullptr && std::fflush(out.file) != 0)
        out.failed = true;
    const size_t row_floats = static_cast<size_t>(width) * 3;
    const size_t row_bytes = row_floats * (pfm ? 4 : 1);
    const size_t rows = static_cast<size_t>(height);
    // Blocks of rows in file order (PFM bottom row first).
    const size_t block_rows = std::max<size_t>(1, kWriteBlockBytes / std::max<size_t>(1, row_bytes));
    const size_t blocks = (rows + block_rows - 1) / block_rows;
    // In memory the whole file is made first, so that the blocks land in
    // place from every thread.
    if (!out.reserve(static_cast<uint64_t>(length) + rows * row_bytes)) out.failed = true;
    std::atomic<bool> failed{out.failed};
    for_each_index(static_cast<int64_t>(blocks), io_threads(blocks, threads), [&](int64_t b) {
        if (failed.load(std::memory_order_relaxed)) return;
        const size_t first_row = static_cast<size_t>(b) * block_rows;
        const size_t count = std::min(block_rows, rows - first_row);
        thread_local std::vector<unsigned char> buffer;
        thread_local std::vector<float> scratch;
        buffer.resize(count * row_bytes);
        scratch.resize(row_floats);
        for (size_t k = 0; k < count; ++k) {
            const size_t file_row = first_row + k;
            const int y = static_cast<int>(pfm ? rows - 1 - file_row : file_row);
            const float* in = row_at(y, scratch.data());
            unsigned char* bytes = buffer.data() + k * row_bytes;
            if (pfm) {
                for (size_t i = 0; i < row_floats; ++i) {
                    const float v = gamma ? gamma_step(in[i]) : in[i];
                    std::memcpy(bytes + i * sizeof(float), &v, sizeof(float));
                }
            } else if (gamma) {
                for (size_t i = 0; i < row_floats; ++i) bytes[i] = to_byte(gamma_step(in[i]));
            } else {
                // to_byte's bytes for every float, in a vectorised loop.
                floats_to_unorm8(in, row_floats, bytes);
            }
        }
        const uint64_t at = static_cast<uint64_t>(length) + first_row * row_bytes;
        if (!out.write_at(buffer.data(), buffer.size(), at)) failed = true;
        rows_written().fetch_add(count, std::memory_order_relaxed);
    });
    if (failed) out.failed = true;
    if (!out.commit()) {
        report_write_failed(path);
        return false;
    }
    return true;
}

// Lines the codecs put in their status go on to the caller's scope, as the
// older units' lines do.
struct ForwardLines {
    Status status;
    ~ForwardLines()
    {
        if (!status.message.empty()) report_line(status.code, "%s", status.message.c_str());
    }
};

}  // namespace

bool gamma_applies(const PanoramaInfo& input, const PanoramaInfo& output)
{
    const Codec* from = find_codec(input.format);
    const Codec* to = find_codec(output.format);
    if (from == nullptr || to == nullptr) return false;
    const bool linear = input.linear || from->is_float;
    const bool float_out = to->is_float || (to->float_bits != 0 && output.bits == to->float_bits);
    return linear && !float_out;
}

ImageProbe probe_image(const char* path, Format format)
{
    ImageProbe probe;
    const Codec* codec = find_codec(format);
    if (codec == nullptr || path == nullptr) return probe;
    // A pipe can be read once: a PPM or PFM file in one is copied whole
    // into memory at its first open (held_streams.h) and read from there.
    // Other formats' libraries and devices (which may never end) are
    // refused at once, before they are opened.
    struct stat info {};
    const bool streamed = format == Format::ppm || format == Format::pfm;
    if (::stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) &&
        !(S_ISFIFO(info.st_mode) && streamed)) {
        report_line("Cannot read image %s: it is a pipe or a device, not a file\n", path);
        probe.status = ProbeStatus::refused;
        return probe;
    }
    ForwardLines lines;
    ImageHeader header;
    switch (codec->probe(path, header, lines.status)) {
    case ProbeResult::ok:
        probe.status = ProbeStatus::ok;
        probe.width = header.width;
        probe.height = header.height;
        probe.channels = header.channels;
        probe.is_float = codec->is_float || header.is_float;
        break;
    case ProbeResult::missing: probe.status = ProbeStatus::missing; break;
    case ProbeResult::refused: probe.status = ProbeStatus::refused; break;
    }
    return probe;
}

namespace {

// The checks both readers make; the codec, or nullptr after a line.
const Codec* reader_of(const char* path, const PanoramaInfo& info, int width, int height, int channels)
{
    if (path == nullptr) {
        report_line(ErrorCode::invalid_argument, "No image file name given\n");
        return nullptr;
    }
    if (width < 1 || height < 1 || (channels != 3 && channels != 4)) {
        report_line(ErrorCode::invalid_argument, "Image plane for %s does not match the picture it should hold\n", path);
        return nullptr;
    }
    const Codec* codec = find_codec(info.format);
    if (codec == nullptr) report_line(ErrorCode::invalid_argument, "Unknown image format %d for %s\n", static_cast<int>(info.format), path);
    return codec;
}

// read_plane through the format's row, which fills the plane on the
// processors.
bool read_codec_into(Plane& plane, const char* path, const PanoramaInfo& info, int width, int height, int channels)
{
    const Codec* codec = reader_of(path, info, width, height, channels);
    if (codec == nullptr) return false;
    ForwardLines lines;
    return read_codec_plane(*codec, path, ImageHeader{width, height, channels}, plane.data(), lines.status);
}

}  // namespace

bool read_plane_rows(const char* path, const PanoramaInfo& info, int width, int height, int channels,
                     const PlaneRowSink& take_row)
{
    const Codec* codec = reader_of(path, info, width, height, channels);
    if (codec == nullptr) return false;
    ForwardLines lines;
    return read_codec_rows(*codec, path, ImageHeader{width, height, channels}, take_row, lines.status);
}

bool read_plane_rows_concurrent(const char* path, const PanoramaInfo& info, int width, int height, int channels,
                                const PlaneRowSink& take_row, int threads)
{
    if (path == nullptr || width < 1 || height < 1 || !fixed_format(info.format, channels))
        return read_plane_rows(path, info, width, height, channels, take_row);
    return read_fixed_rows(path, info.format, width, height, threads,
                           [](int, float* scratch) { return scratch; }, take_row);
}

bool read_plane(Plane& plane, const char* path, const PanoramaInfo& info, int threads)
{
    // One file's picture: the record's width and height, whatever the kind
    // (a face file's are its face size).
    const PlaneSize size = {info.width, info.height, info.channels};
    bool ok = false;
    if (path != nullptr && size.width >= 1 && size.height >= 1 &&
        (size.channels == 3 || size.channels == 4) &&
        plane.size() != element_count(size.width, size.height, size.channels)) {
        report_line(ErrorCode::invalid_argument, "Image plane for %s does not match the picture it should hold\n", path);
    } else {
        const size_t row_floats = static_cast<size_t>(size.width < 0 ? 0 : size.width) *
                                  static_cast<size_t>(size.channels < 0 ? 0 : size.channels);
        const bool fixed = fixed_format(info.format, size.channels) && path != nullptr && size.width >= 1 &&
                           size.height >= 1;
        if (fixed)
            // Straight into the plane's rows.
            ok = read_fixed_rows(path, info.format, size.width, size.height, threads,
                                 [&](int y, float*) { return plane.data() + static_cast<size_t>(y) * row_floats; },
                                 nullptr);
        else
            ok = read_codec_into(plane, path, info, size.width, size.height, size.channels);
    }
    // A plane that could not be read holds no stale or partial picture.
    if (!ok) clear_plane(plane);
    return ok;
}

bool write_plane_rows(const PanoramaInfo& input, const PanoramaInfo& output, const char* path,
                      const PlaneRowSource& fill_row)
{
    if (path == nullptr || !fill_row) return false;
    // Rows come from the caller however many there are.
    const size_t any = SIZE_MAX;
    if (!write_size_ok(output.width, output.height, output.channels, any, path)) return false;
    WriteSettings settings;
    const Codec* codec = writer_of(output, path, settings);
    if (codec == nullptr) return false;
    ForwardLines lines;
    return write_codec_rows(*codec, path, settings, fill_row, lines.status, gamma_applies(input, output));
}

bool write_plane_rows_concurrent(const PanoramaInfo& input, const PanoramaInfo& output, const char* path,
                                 const PlaneRowSource& fill_row, int threads)
{
    if (path == nullptr || !fill_row || !fixed_format(output.format, output.channels) ||
        std::endian::native != std::endian::little)
        return write_plane_rows(input, output, path, fill_row);
    if (!write_size_ok(output.width, output.height, output.channels, SIZE_MAX, path)) return false;
    return write_fixed_rows(path, output.format, output.width, output.height, gamma_applies(input, output),
                            threads, [&](int y, float* scratch) {
                                fill_row(y, scratch);
                                return static_cast<const float*>(scratch);
                            });
}

bool write_plane(const Plane& plane, const PanoramaInfo& input, const PanoramaInfo& output,
                 const char* path, int threads)
{
    if (plane.empty() || path == nullptr) return false;
    const int width = output.width;
    const int height = output.height;
    const int channels = output.channels;
    if (!write_size_ok(width, height, channels, plane.size(), path)) return false;
    const size_t row_floats = static_cast<size_t>(width) * static_cast<size_t>(channels);
    const RowAt plane_row = [&](int y, float*) {
        return static_cast<const float*>(plane.data() + static_cast<size_t>(y) * row_floats);
    };
    if (fixed_format(output.format, channels) && std::endian::native == std::endian::little)
        return write_fixed_rows(path, output.format, width, height, gamma_applies(input, output), threads,
                                plane_row);
    WriteSettings settings;
    const Codec* codec = writer_of(output, path, settings);
    if (codec == nullptr) return false;
    ForwardLines lines;
    return write_codec_plane(*codec, path, settings, plane.data(), gamma_applies(input, output), lines.status);
}

unsigned char to_byte(float v)
{
    // The product of a float and 255 is exact in double precision.
    const double scaled = static_cast<double>(v) * 255.0;
    // Negative values and NaN give 0; anything from 256 up gives 255, so the
    // conversion below never sees a value outside the int range.
    if (!(scaled > 0.0)) return 0;
    if (scaled >= 256.0) return 255;
    const int t = static_cast<int>(scaled);
    return static_cast<unsigned char>(t > 255 ? 255 : t);
}

}  // namespace omniremap
