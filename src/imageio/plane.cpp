#include "plane.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <cstddef>
#include <vector>

#include "../constants.h"
#include "output_file.h"
#include "pfm.h"
#include "ppm.h"
#include "tga_read.h"
#include "tga_write.h"

namespace {

struct PlaneSize {
    int width = 0;
    int height = 0;
    int channels = 0;
};

// A side computed from a face size; -1 when it does not fit an int, which
// the callers refuse like any other impossible size.
int side(int64_t faces, int64_t face_size)
{
    const int64_t value = faces * face_size;
    return value > INT32_MAX ? -1 : static_cast<int>(value);
}

// The plane a reader fills, from the map kind of the record it is given.
PlaneSize plane_size(const PanoramaInfo& info)
{
    PlaneSize size;
    size.channels = info.channels;
    switch (info.kind) {
    case map_c: case map_u: case map_i:
        size.width = info.face_size;
        size.height = info.face_size;
        break;
    case map_cv: case map_uv: case map_iv: case map_h: case map_rd:
        size.width = side(3, info.face_size);
        size.height = side(4, info.face_size);
        break;
    default:
        size.width = info.width;
        size.height = info.height;
        break;
    }
    return size;
}

size_t element_count(int64_t width, int64_t height, int64_t channels)
{
    if (width < 0 || height < 0 || channels < 0) return 0;
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
}

ImageProbe probe_from(HeaderResult result, int width, int height, int channels)
{
    ImageProbe probe;
    switch (result) {
    case HeaderResult::ok:
        probe.status = ProbeStatus::ok;
        probe.width = width;
        probe.height = height;
        probe.channels = channels;
        break;
    case HeaderResult::missing:
        probe.status = ProbeStatus::missing;
        break;
    case HeaderResult::refused:
        probe.status = ProbeStatus::refused;
        break;
    }
    return probe;
}

// A PFM or PPM file holds three channels; a plane of any other count
// cannot be its picture.
bool three_channels(const char* path, const PlaneSize& size)
{
    if (size.channels == 3) return true;
    report_size_mismatch(path, size.width, size.height, 3, size.width, size.height, size.channels);
    return false;
}

bool read_pfm_rows_of(const char* path, const PlaneSize& size, const PlaneRowSink& take_row)
{
    return three_channels(path, size) && read_pfm_rows(path, size.width, size.height, take_row);
}

bool read_ppm_rows_of(const char* path, const PlaneSize& size, const PlaneRowSink& take_row)
{
    if (!three_channels(path, size)) return false;
    std::vector<float> row(static_cast<size_t>(size.width) * 3);
    return read_ppm_rows(path, size.width, size.height, [&](int y, const unsigned char* bytes) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = byte_to_float(bytes[i]);
        take_row(y, row.data());
    });
}

// One-component pictures are widened to red, green and blue, so a plane
// read from a TGA file has 3 channels, or 4 with alpha.
int plane_channels(const TgaImage& image) { return image.components == 4 ? 4 : 3; }

bool read_tga_rows_of(const char* path, const PlaneSize& size, const PlaneRowSink& take_row)
{
    TgaImage image;
    TgaReadResult result;
    const size_t w = static_cast<size_t>(size.width);
    const size_t c = static_cast<size_t>(size.channels);
    std::vector<float> row(w * c);
    // The whole file is read before a picture of the wrong size or a bad
    // colour index is reported, so that a file that is also cut short says
    // so first; of several bad indices the one nearest the top left counts.
    int bad_row = size.height;
    int bad_index = 0;
    auto fits = [&] {
        return image.width == size.width && image.height == size.height &&
               plane_channels(image) == size.channels;
    };
    const bool read = read_tga_rows(path, image, result, [&](int stored, const unsigned char* bytes) {
        if (!fits()) return;
        // Stored rows count from the bottom; the plane starts at the top.
        const int y = size.height - 1 - stored;
        const size_t stride = static_cast<size_t>(image.components);
        const size_t map_entries = image.colour_map.size() / 3;
        float* out = row.data();
        for (size_t x = 0; x < w; ++x, out += c) {
            const unsigned char* p = bytes + x * stride;
            if (stride >= 3) {
                out[0] = byte_to_float(p[2]);
                out[1] = byte_to_float(p[1]);
                out[2] = byte_to_float(p[0]);
                if (c == 4) out[3] = byte_to_float(p[3]);
            } else if (!image.colour_index) {
                out[0] = out[1] = out[2] = byte_to_float(p[0]);
            } else {
                const long entry = static_cast<long>(p[0]) - image.colour_map_first;
                if (entry < 0 || static_cast<size_t>(entry) >= map_entries) {
                    if (y < bad_row) {
                        bad_row = y;
                        bad_index = p[0];
                    }
                    return;
                }
                const unsigned char* bgr = image.colour_map.data() + static_cast<size_t>(entry) * 3;
                out[0] = byte_to_float(bgr[2]);
                out[1] = byte_to_float(bgr[1]);
                out[2] = byte_to_float(bgr[0]);
            }
        }
        take_row(y, row.data());
    });
    if (!read) {
        if (result.status == HeaderResult::refused) {
            std::fputs(result.message.c_str(), stdout);
        } else if (!open_for_reading(path)) {
            report_cannot_read(path);
        } else {
            report_not_format("TGA", path);
        }
        return false;
    }
    if (!fits()) {
        report_size_mismatch(path, image.width, image.height, plane_channels(image), size.width,
                             size.height, size.channels);
        return false;
    }
    if (bad_row < size.height) {
        std::printf("Colour index %d of %s is outside its colour map\n", bad_index, path);
        return false;
    }
    return true;
}

// The values a writer converts: a row as the caller keeps it, or `scratch`
// filled with it.
using RowAt = std::function<const float*(int y, float* scratch)>;

bool gamma_applies(const PanoramaInfo& input, const PanoramaInfo& output)
{
    return input.format == format_pfm && (output.format == format_ppm || output.format == format_tga);
}

float gamma_step(float v) { return static_cast<float>(std::pow(static_cast<double>(v), kGamma)); }

// The size checks both writers make before anything is written; `held` is
// the floats the caller has for the picture.
bool write_size_ok(int width, int height, int channels, size_t held, const char* path)
{
    if (width < 0 || height < 0 || (channels != 3 && channels != 4) ||
        held < element_count(width, height, channels)) {
        std::printf("Image plane does not hold the %dx%d picture to write to %s\n", width, height,
                    path);
        return false;
    }
    return true;
}

// The format dispatch of both writers, which have checked the size. With
// `gamma` each row is raised to the power kGamma in `scratch` on its way.
bool write_rows(const PanoramaInfo& output, const char* path, const RowAt& row_at, bool gamma)
{
    const int width = output.width;
    const int height = output.height;
    const int channels = output.channels;
    const size_t row_floats = static_cast<size_t>(width) * static_cast<size_t>(channels);
    std::vector<float> scratch(row_floats);
    auto row = [&](int y) {
        const float* values = row_at(y, scratch.data());
        if (!gamma) return values;
        for (size_t i = 0; i < row_floats; ++i) scratch[i] = gamma_step(values[i]);
        return static_cast<const float*>(scratch.data());
    };
    switch (output.format) {
    case format_ppm:
        if (channels == 4) {
            std::printf("Only support 3 channels!\n");
            return false;
        }
        return write_ppm_rows(path, height, width, [&](int y, unsigned char* bytes) {
            const float* values = row(y);
            for (size_t i = 0; i < row_floats; ++i) bytes[i] = to_byte(values[i]);
        });
    case format_tga: {
        const size_t c = static_cast<size_t>(channels);
        return write_tga_rows(path, width, height, channels, [&](int stored, unsigned char* out) {
            // Stored bottom row first.
            const float* in = row(height - 1 - stored);
            for (int x = 0; x < width; ++x, in += c, out += c) {
                out[0] = to_byte(in[2]);
                out[1] = to_byte(in[1]);
                out[2] = to_byte(in[0]);
                if (c == 4) out[3] = to_byte(in[3]);
            }
        });
    }
    case format_pfm:
        if (channels == 4) {
            std::printf("Only support 3 channels!\n");
            return false;
        }
        return write_pfm_rows(path, height, width, [&](int y, float*) { return row(y); });
    default:
        std::printf("Unknown image format %d for %s\n", static_cast<int>(output.format), path);
        return false;
    }
}

// True when the file is at least `data_bytes` long. The size limits still
// let a header claim gigabytes; measured against its own file, a header
// whose pixels cannot be there is refused before the caller allocates the
// plane, not after.
bool file_can_hold(const char* path, uint64_t data_bytes)
{
    FileHandle file = open_for_reading(path);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file.get());
    return size >= 0 && static_cast<uint64_t>(size) >= data_bytes;
}

// The fewest bytes that can hold a picture's pixels: every pixel stored, or,
// run-length encoded, one run packet (a header byte and one pixel) for each
// 128 pixels.
uint64_t least_data_bytes(int width, int height, int bytes_per_pixel, bool run_length)
{
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t bpp = static_cast<uint64_t>(bytes_per_pixel);
    return run_length ? (pixels + 127) / 128 * (1 + bpp) : pixels * bpp;
}

ImageProbe checked_probe(const char* path, HeaderResult result, int width, int height, int channels,
                         uint64_t data_bytes)
{
    if (result == HeaderResult::ok && !file_can_hold(path, data_bytes)) {
        report_truncated(path);
        result = HeaderResult::refused;
    }
    return probe_from(result, width, height, channels);
}

}  // namespace

ImageProbe probe_image(const char* path, int format)
{
    int width = 0;
    int height = 0;
    switch (format) {
    case format_pfm: {
        const HeaderResult result = read_pfm_header(path, width, height);
        return checked_probe(path, result, width, height, 3,
                             least_data_bytes(width, height, 12, false));
    }
    case format_ppm: {
        const HeaderResult result = read_ppm_header(path, width, height);
        return checked_probe(path, result, width, height, 3,
                             least_data_bytes(width, height, 3, false));
    }
    case format_tga: {
        TgaImage image;
        const TgaReadResult result = read_tga_header(path, image);
        if (result.status == HeaderResult::refused) std::fputs(result.message.c_str(), stdout);
        return checked_probe(path, result.status, image.width, image.height, plane_channels(image),
                             least_data_bytes(image.width, image.height, image.components,
                                              image.run_length));
    }
    default:
        return ImageProbe{};
    }
}

bool read_plane_rows(const char* path, const PanoramaInfo& info, int width, int height, int channels,
                     const PlaneRowSink& take_row)
{
    if (path == nullptr) {
        std::printf("No image file name given\n");
        return false;
    }
    if (width < 1 || height < 1 || (channels != 3 && channels != 4)) {
        std::printf("Image plane for %s does not match the picture it should hold\n", path);
        return false;
    }
    const PlaneSize size{width, height, channels};
    switch (info.format) {
    case format_pfm:
        return read_pfm_rows_of(path, size, take_row);
    case format_ppm:
        return read_ppm_rows_of(path, size, take_row);
    case format_tga:
        return read_tga_rows_of(path, size, take_row);
    default:
        std::printf("Unknown image format %d for %s\n", static_cast<int>(info.format), path);
        return false;
    }
}

bool read_plane(Plane& plane, const char* path, const PanoramaInfo& info)
{
    const PlaneSize size = plane_size(info);
    bool ok = false;
    if (path != nullptr && size.width >= 1 && size.height >= 1 &&
        (size.channels == 3 || size.channels == 4) &&
        plane.size() != element_count(size.width, size.height, size.channels)) {
        std::printf("Image plane for %s does not match the picture it should hold\n", path);
    } else {
        const size_t row_floats = static_cast<size_t>(size.width < 0 ? 0 : size.width) *
                                  static_cast<size_t>(size.channels < 0 ? 0 : size.channels);
        ok = read_plane_rows(path, info, size.width, size.height, size.channels,
                             [&](int y, const float* row) {
                                 std::copy(row, row + row_floats,
                                           plane.begin() + static_cast<std::ptrdiff_t>(
                                                               static_cast<size_t>(y) * row_floats));
                             });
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
    return write_rows(output, path,
                      [&](int y, float* scratch) {
                          fill_row(y, scratch);
                          return static_cast<const float*>(scratch);
                      },
                      gamma_applies(input, output));
}

bool write_plane(Plane& plane, const PanoramaInfo& input, const PanoramaInfo& output,
                 const char* path)
{
    if (plane.empty() || path == nullptr) return false;
    const int width = output.width;
    const int height = output.height;
    const int channels = output.channels;
    if (!write_size_ok(width, height, channels, plane.size(), path)) return false;
    const size_t count = element_count(width, height, channels);
    // The caller's plane keeps the changed values.
    if (gamma_applies(input, output))
        for (size_t i = 0; i < count; ++i) plane[i] = gamma_step(plane[i]);
    const size_t row_floats = static_cast<size_t>(width) * static_cast<size_t>(channels);
    return write_rows(output, path,
                      [&](int y, float*) {
                          return static_cast<const float*>(plane.data() +
                                                           static_cast<size_t>(y) * row_floats);
                      },
                      false);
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
