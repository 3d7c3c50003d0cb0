#include "panorama_records.h"

#include "../map_kinds.h"
#include "../report.h"
#include "../size_limits.h"

namespace omniremap {

PanoramaInfo info_of(const Panorama& panorama)
{
    PanoramaInfo info;
    const KindTraits& traits = kind_traits(panorama.kind);
    info.kind = panorama.kind;
    info.format = panorama.linear ? Format::pfm : Format::ppm;
    info.linear = panorama.linear;
    info.face_count = traits.faces;
    if (panorama.faces.empty()) return info;
    const Image& first = panorama.faces[0];
    info.channels = first.channels;
    if (traits.size == SizeRule::width_height) {
        info.width = first.width;
        info.height = first.height;
    } else {
        const Extent extent = file_extent(traits, first.width);
        info.face_size = first.width;
        info.width = static_cast<int>(extent.width);
        info.height = static_cast<int>(extent.height);
    }
    return info;
}

bool check_panorama(const Panorama& panorama, Status& status)
{
    const KindTraits& traits = kind_traits(panorama.kind);
    if (static_cast<int>(panorama.faces.size()) != traits.faces)
        return fail(status, "A panorama of kind %s has %d faces, not %d\n", traits.code,
                    static_cast<int>(panorama.faces.size()), traits.faces);
    const Image& first = panorama.faces[0];
    const bool square = traits.size != SizeRule::width_height;
    for (size_t f = 0; f < panorama.faces.size(); ++f) {
        const Image& face = panorama.faces[f];
        if (!image_size_ok(face.width, face.height))
            return fail(status, "Face %d is %d x %d pixels, outside the size limits\n",
                        static_cast<int>(f), face.width, face.height);
        if (face.channels != 3 && face.channels != 4)
            return fail(status, "Face %d has %d channels; 3 or 4 are needed\n", static_cast<int>(f),
                        face.channels);
        if (square && (face.width != face.height || face.width != first.width))
            return fail(status, "Face %d is %d x %d pixels, but the faces must be squares of %d\n",
                        static_cast<int>(f), face.width, face.height, first.width);
        if (face.channels != first.channels)
            return fail(status, "Face %d has %d channels, but face 0 has %d\n", static_cast<int>(f),
                        face.channels, first.channels);
        const size_t floats = static_cast<size_t>(face.width) * static_cast<size_t>(face.height) *
                              static_cast<size_t>(face.channels);
        if (face.pixels.size() != floats)
            return fail(status, "Face %d holds %zu floats, not the %zu of its picture\n",
                        static_cast<int>(f), face.pixels.size(), floats);
    }
    return true;
}

FaceList face_list(const Panorama& panorama)
{
    FaceList list;
    for (const Image& face : panorama.faces) {
        if (list.count == 12) break;
        list.faces[list.count++] = &face.pixels;
    }
    return list;
}

}  // namespace omniremap
