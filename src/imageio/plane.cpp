#include "plane.h"

#include <fcntl.h>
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
#include "../map_kinds.h"
#include "../report.h"
#include "../resample/workers.h"
#include "codec.h"
#include "output_file.h"
#include "pfm.h"
#include "ppm.h"
#include "row_blocks.h"
#include "sample_convert.h"

namespace omniremap {

namespace {

struct PlaneSize {
    int width = 0;
    int height = 0;
    int channels = 0;
};

// A side computed from a face size; -1 when it does not fit an int, which
// the callers refuse like any other impossible size.
int side(int64_t value) { return value > INT32_MAX ? -1 : static_cast<int>(value); }

// The plane a reader fills, from the map kind of the record it is given.
PlaneSize plane_size(const PanoramaInfo& info)
{
    PlaneSize size;
    size.channels = info.channels;
    const SizeRule rule = kind_traits(info.kind).size;
    if (rule == SizeRule::width_height) {
        size.width = info.width;
        size.height = info.height;
    } else {
        const Extent extent = file_extent(kind_traits(info.kind), info.face_size);
        size.width = side(extent.width);
        size.height = side(extent.height);
    }
    return size;
}

size_t element_count(int64_t width, int64_t height, int64_t channels)
{
    if (width < 0 || height < 0 || channels < 0) return 0;
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
}

// The size checks both writers make before anything is written; `held` is
// the floats the caller has for the picture.
bool write_size_ok(int width, int height, int channels, size_t held, const char* path)
{
    if (width < 0 || height < 0 || (channels != 3 && channels != 4) ||
        held < element_count(width, height, channels)) {
        report_line("Image plane does not hold the %dx%d picture to write to %s\n", width, height, path);
        return false;
    }
    return true;
}

// What a writer of `output` is asked to make; nullptr and a line for a
// format this build lacks.
const Codec* writer_of(const PanoramaInfo& output, const char* path, WriteSpec& spec)
{
    const Codec* codec = find_codec(output.format);
    if (codec == nullptr) {
        report_line("Unknown image format %d for %s\n", static_cast<int>(output.format), path);
        return nullptr;
    }
    spec.width = output.width;
    spec.height = output.height;
    spec.channels = output.channels;
    spec.bits = output.bits;
    spec.quality = output.quality;
    // A whole longitude-latitude picture: viewers are told it is one.
    spec.equirectangular = kind_traits(output.kind).projection == Projection::latlong;
    return codec;
}

// The files whose pixels are a fixed number of bytes each, right after the
// header, in rows: 8-bit PPM and PFM. Their pictures are read and written
// in blocks of rows shared out over the processors, each block converted by
// the thread that reads or writes it; the results are the bytes and floats
// of the row-by-row paths.
constexpr size_t kBlockBytes = size_t{1} << 20;
// Written blocks are smaller: two of them per thread are held at once, and
// a whole picture's bytes held next to its planes would add to the peak
// memory of a conversion whose sources are small.
constexpr size_t kWriteBlockBytes = size_t{1} << 18;

int io_threads(size_t blocks)
{
    const int cpus = usable_cpu_count();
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

// Reads a PPM or PFM picture straight into `plane` of width x height x 3
// floats; gives false, after the line the row path would print, when the
// file does not hold it.
bool read_fixed_plane(Plane& plane, const char* path, Format format, int width, int height)
{
    const bool pfm = format == Format::pfm;
    long offset = 0;
    bool swap = false;
    if (pfm ? !pfm_pixel_offset(path, width, height, offset, swap) : !ppm_pixel_offset(path, width, height, offset))
        return false;
    FileDescriptor file;
    file.fd = ::open(path, O_RDONLY | O_CLOEXEC);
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
    for_each_index(static_cast<int64_t>(blocks), io_threads(blocks), [&](int64_t b) {
        const size_t first = static_cast<size_t>(b) * block_rows;
        const size_t count = std::min(block_rows, rows - first);
        const off_t at = static_cast<off_t>(offset + first * row_bytes);
        if (pfm) {
            // Straight into the plane rows they fill, no buffer held beside
            // the planes: stored rows run bottom to top, so the block's rows
            // are turned over in place.
            float* out = plane.data() + (rows - first - count) * row_floats;
            if (!read_at(file.fd, reinterpret_cast<unsigned char*>(out), count * row_bytes, at)) {
                short_read = true;
                return;
            }
            for (size_t k = 0; k < count / 2; ++k)
                std::swap_ranges(out + k * row_floats, out + (k + 1) * row_floats,
                                 out + (count - 1 - k) * row_floats);
            if (swap) swap_pfm_floats(out, count * row_floats);
            return;
        }
        thread_local std::vector<unsigned char> bytes;
        bytes.resize(count * row_bytes);
        if (!read_at(file.fd, bytes.data(), bytes.size(), at)) {
            short_read = true;
            return;
        }
        for (size_t k = 0; k < count; ++k) {
            const unsigned char* in = bytes.data() + k * row_bytes;
            float* out = plane.data() + (first + k) * row_floats;
            for (size_t i = 0; i < row_floats; ++i) out[i] = byte_to_float(in[i]);
        }
    });
    if (short_read) {
        report_truncated(path);
        return false;
    }
    return true;
}

// Writes width x height x 3 floats of `plane` as a PPM or PFM file, with
// the gamma step when `gamma`; the file of the row-by-row path, byte for
// byte, with the same lines.
bool write_fixed_plane(const Plane& plane, const char* path, Format format, int width, int height, bool gamma)
{
    const bool pfm = format == Format::pfm;
    OutputFile out;
    if (!out.open(path)) {
        report_line("Cannot write image: %s\n", path);
        return false;
    }
    char header[64];
    const int length = pfm ? std::snprintf(header, sizeof header, "PF\r%d %d\r%f\r", width, height, -1.0)
                           : std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
    bool good = out.write(header, static_cast<size_t>(length));
    const size_t row_floats = static_cast<size_t>(width) * 3;
    const size_t row_bytes = row_floats * (pfm ? 4 : 1);
    const size_t rows = static_cast<size_t>(height);
    // Blocks of rows in file order (PFM bottom row first) converted on the
    // threads, a group of two blocks a thread at a time, then written in
    // order.
    const size_t block_rows = std::max<size_t>(1, kWriteBlockBytes / std::max<size_t>(1, row_bytes));
    const size_t blocks = (rows + block_rows - 1) / block_rows;
    const int threads = io_threads(blocks);
    const size_t group = static_cast<size_t>(threads) * 2;
    std::vector<unsigned char> buffer;
    for (size_t g = 0; g < blocks && good; g += group) {
        const size_t first_row = g * block_rows;
        const size_t group_rows = std::min(group * block_rows, rows - first_row);
        buffer.resize(group_rows * row_bytes);
        const size_t in_group = (group_rows + block_rows - 1) / block_rows;
        for_each_index(static_cast<int64_t>(in_group), threads, [&](int64_t b) {
            const size_t from = static_cast<size_t>(b) * block_rows;
            const size_t count = std::min(block_rows, group_rows - from);
            for (size_t k = 0; k < count; ++k) {
                const size_t file_row = first_row + from + k;
                const size_t y = pfm ? rows - 1 - file_row : file_row;
                const float* in = plane.data() + y * row_floats;
                unsigned char* bytes = buffer.data() + (from + k) * row_bytes;
                if (pfm) {
                    for (size_t i = 0; i < row_floats; ++i) {
                        const float v = gamma ? gamma_step(in[i]) : in[i];
                        std::memcpy(bytes + i * sizeof(float), &v, sizeof(float));
                    }
                } else if (gamma) {
                    for (size_t i = 0; i < row_floats; ++i) bytes[i] = to_byte(gamma_step(in[i]));
                } else {
                    for (size_t i = 0; i < row_floats; ++i) bytes[i] = to_byte(in[i]);
                }
            }
        });
        good = out.write(buffer.data(), buffer.size());
    }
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
        if (!status.message.empty()) report_line("%s", status.message.c_str());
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
        report_line("No image file name given\n");
        return nullptr;
    }
    if (width < 1 || height < 1 || (channels != 3 && channels != 4)) {
        report_line("Image plane for %s does not match the picture it should hold\n", path);
        return nullptr;
    }
    const Codec* codec = find_codec(info.format);
    if (codec == nullptr) report_line("Unknown image format %d for %s\n", static_cast<int>(info.format), path);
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

bool read_plane(Plane& plane, const char* path, const PanoramaInfo& info)
{
    const PlaneSize size = plane_size(info);
    bool ok = false;
    if (path != nullptr && size.width >= 1 && size.height >= 1 &&
        (size.channels == 3 || size.channels == 4) &&
        plane.size() != element_count(size.width, size.height, size.channels)) {
        report_line("Image plane for %s does not match the picture it should hold\n", path);
    } else {
        const bool fixed = (info.format == Format::ppm || info.format == Format::pfm) && path != nullptr &&
                           size.width >= 1 && size.height >= 1 && size.channels == 3;
        if (fixed)
            ok = read_fixed_plane(plane, path, info.format, size.width, size.height);
        else
            ok = read_codec_into(plane, path, info, size.width, size.height, size.channels);
    }
    // A plane that could not be read holds no stale or partial picture.
    if (!ok) std::fill(plane.begin(), plane.end(), 0.0f);
    return ok;
}

bool write_plane_rows(const PanoramaInfo& input, const PanoramaInfo& output, const char* path,
                      const PlaneRowSource& fill_row)
{
    if (path == nullptr || !fill_row) return false;
    // Rows come from the caller however many there are.
    const size_t any = SIZE_MAX;
    if (!write_size_ok(output.width, output.height, output.channels, any, path)) return false;
    WriteSpec spec;
    const Codec* codec = writer_of(output, path, spec);
    if (codec == nullptr) return false;
    ForwardLines lines;
    return write_codec_rows(*codec, path, spec, fill_row, lines.status, gamma_applies(input, output));
}

bool write_plane(const Plane& plane, const PanoramaInfo& input, const PanoramaInfo& output,
                 const char* path)
{
    if (plane.empty() || path == nullptr) return false;
    const int width = output.width;
    const int height = output.height;
    const int channels = output.channels;
    if (!write_size_ok(width, height, channels, plane.size(), path)) return false;
    if ((output.format == Format::ppm || output.format == Format::pfm) && channels == 3 &&
        std::endian::native == std::endian::little && find_codec(output.format) != nullptr)
        return write_fixed_plane(plane, path, output.format, width, height, gamma_applies(input, output));
    WriteSpec spec;
    const Codec* codec = writer_of(output, path, spec);
    if (codec == nullptr) return false;
    ForwardLines lines;
    return write_codec_plane(*codec, path, spec, plane.data(), gamma_applies(input, output), lines.status);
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

float byte_to_float(unsigned char b)
{
    // The float nearest 1/255; the product is rounded once.
    constexpr float k = std::bit_cast<float>(uint32_t{0x3B808081u});
    return static_cast<float>(b) * k;
}

}  // namespace omniremap
