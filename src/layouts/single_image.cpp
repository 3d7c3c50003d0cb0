#include "single_image.h"

#include <cstdio>
#include <string>

#include "../imageio/plane.h"
#include "layout_common.h"

bool read_single_image(FaceSet& faces, PanoramaInfo& input, const PanoramaInfo&, const char* name)
{
    input.channels = 3;
    std::string path;
    if (!compose_name(path, name, format_extension(input.format))) return false;
    ImageProbe probe;
    if (!probe_or_report(path.c_str(), input.format, probe)) return false;
    input.width = probe.width;
    input.height = probe.height;
    input.channels = probe.channels;
    input.face_size = 0;
    if (faces.faces.empty()) faces.faces.resize(1);
    Plane& plane = faces.faces[0];
    const size_t count = static_cast<size_t>(probe.width) * static_cast<size_t>(probe.height) *
                         static_cast<size_t>(probe.channels);
    if (!allocate_plane(plane, count)) return false;
    return read_plane(plane, path.c_str(), input);
}

bool write_single_image(FaceSet& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                        const char* name)
{
    if (faces.faces.empty() || name == nullptr) return false;
    std::string path;
    if (!compose_name(path, name, format_extension(output.format))) return false;
    if (!write_plane(faces.faces[0], input, output, path.c_str())) return false;
    std::printf("%s\n", path.c_str());
    return true;
}
