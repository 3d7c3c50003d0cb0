#include "panorama.h"

#include <new>

namespace omniremap {

const char* format_extension(Format format)
{
    switch (format) {
    case Format::ppm: return ".ppm";
    case Format::pfm: return ".pfm";
    case Format::tga: return ".tga";
    case Format::png: return ".png";
    case Format::jpg: return ".jpg";
    case Format::exr: return ".exr";
    case Format::hdr: return ".hdr";
    case Format::tif: return ".tif";
    }
    return "";
}

bool allocate_plane(Plane& plane, size_t count)
{
    try {
        plane.assign(count, 0.0f);
    } catch (const std::bad_alloc&) {
        plane = Plane();
        return false;
    }
    return true;
}

}  // namespace omniremap
