#include "panorama.h"

#include <new>

int faces_for_kind(int kind)
{
    switch (kind) {
    case map_c: case map_cv: case map_u: case map_uv: case map_i: case map_iv:
        return 6;
    case map_h: case map_rd:
        return 12;
    default:
        return 1;
    }
}

const char* format_extension(int format)
{
    switch (format) {
    case format_ppm: return ".ppm";
    case format_pfm: return ".pfm";
    case format_tga: return ".tga";
    default: return "";
    }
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
