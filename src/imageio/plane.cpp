#include "plane.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "../constants.h"
#include "pfm.h"

namespace {

struct PlaneSize {
    int width = 0;
    int height = 0;
    int channels = 0;
};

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
        size.width = 3 * info.face_size;
        size.height = 4 * info.face_size;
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

bool read_pfm_plane(Plane& plane, const char* path, const PlaneSize& size)
{
    if (size.channels != 3) {
        report_size_mismatch(path, size.width, size.height, 3, size.width, size.height,
                             size.channels);
        return false;
    }
    return read_pfm(path, plane.data(), size.width, size.height);
}

}  // namespace

ImageProbe probe_image(const char* path, int format)
{
    int width = 0;
    int height = 0;
    switch (format) {
    case format_pfm: {
        const HeaderResult result = read_pfm_header(path, width, height);
        return probe_from(result, width, height, 3);
    }
    default:
        return ImageProbe{};
    }
}

bool read_plane(Plane& plane, const char* path, const PanoramaInfo& info)
{
    const PlaneSize size = plane_size(info);
    bool ok = false;
    if (path == nullptr) {
        std::printf("No image file name given\n");
    } else if (size.width < 1 || size.height < 1 || (size.channels != 3 && size.channels != 4) ||
               plane.size() != element_count(size.width, size.height, size.channels)) {
        std::printf("Image plane for %s does not match the picture it should hold\n", path);
    } else {
        switch (info.format) {
        case format_pfm:
            ok = read_pfm_plane(plane, path, size);
            break;
        default:
            std::printf("Unknown image format %d for %s\n", static_cast<int>(info.format), path);
            break;
        }
    }
    // A plane that could not be read holds no stale or partial picture.
    if (!ok) std::fill(plane.begin(), plane.end(), 0.0f);
    return ok;
}

bool write_plane(Plane& plane, const PanoramaInfo& input, const PanoramaInfo& output,
                 const char* path)
{
    if (plane.empty() || path == nullptr) return false;
    const int width = output.width;
    const int height = output.height;
    const int channels = output.channels;
    if (width < 0 || height < 0 || (channels != 3 && channels != 4) ||
        plane.size() < element_count(width, height, channels)) {
        std::printf("Image plane does not hold the %dx%d picture to write to %s\n", width, height,
                    path);
        return false;
    }
    const size_t count = element_count(width, height, channels);

    if (input.format == format_pfm && (output.format == format_ppm || output.format == format_tga)) {
        for (size_t i = 0; i < count; ++i)
            plane[i] = static_cast<float>(std::pow(static_cast<double>(plane[i]), kGamma));
    }

    switch (output.format) {
    case format_pfm:
        if (channels == 4) {
            std::printf("Only support 3 channels!\n");
            return false;
        }
        return write_pfm(path, plane.data(), height, width);
    default:
        std::printf("Unknown image format %d for %s\n", static_cast<int>(output.format), path);
        return false;
    }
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
