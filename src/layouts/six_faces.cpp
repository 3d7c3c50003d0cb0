#include "six_faces.h"

#include <string>

#include "../imageio/plane.h"
#include "../map_kinds.h"
#include "../report.h"
#include "layout_common.h"

namespace omniremap {

namespace {

// The suffixes name the faces of the projection, not the sign of the axis:
// face 1 (+z) is "zn" and face 3 (-z) "zp".
constexpr const char* kSuffixes[6] = {"xp", "zn", "xn", "zp", "yp", "yn"};
// The graphics APIs' faces, in their own order, behind an underscore.
constexpr const char* kGpuSuffixes[6] = {"px", "nx", "py", "ny", "pz", "nz"};

bool face_name(std::string& path, const char* base, MapKind kind, int face, Format format, Status& status)
{
    return compose_name(path, base, face_file_tail(kind, face) + format_extension(format), status);
}

}  // namespace

const char* face_suffix(int face) { return face >= 0 && face < 6 ? kSuffixes[face] : ""; }

std::string face_file_tail(MapKind kind, int face)
{
    if (face < 0 || face >= 6) return {};
    if (kind_traits(kind).layout == Layout::gpu_six_files) return std::string("_") + kGpuSuffixes[face];
    return std::string(".") + kSuffixes[face];
}

bool readcube(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status)
{
    input.channels = 3;
    if (name == nullptr) return fail(status, "No image file name given\n");
    int count = input.face_count;
    if (count > 6) count = 6;
    if (static_cast<int>(faces.faces.size()) < count) faces.faces.resize(static_cast<size_t>(count));
    std::string first;  // face 0's name, for the lines about later faces
    for (int i = 0; i < count; ++i) {
        std::string path;
        if (!face_name(path, name, input.kind, i, input.format, status)) return false;
        ImageProbe probe;
        if (!probe_or_report(path.c_str(), input.format, probe, status)) return false;
        if (i == 0) {
            // A face is square; anything else cannot be one and would be
            // read past the buffer sized from its width.
            if (probe.width != probe.height)
                return fail(status, "The face image %s is %d x %d, not square!\n", path.c_str(),
                            probe.width, probe.height);
            input.width = probe.width;
            input.height = probe.height;
            input.face_size = probe.width;
            input.channels = probe.channels;
            input.linear = probe.is_float;
            first = path;
        } else {
            if (probe.width != input.width || probe.height != input.height)
                return fail(status,
                            "The face image %s is %d x %d, but %s is %d x %d: all six faces must be "
                            "the same size!\n",
                            path.c_str(), probe.width, probe.height, first.c_str(), input.width,
                            input.height);
            // Everything after loading reads every face with one channel count.
            if (probe.channels != input.channels)
                return fail(status,
                            "The face image %s has %d channels, but %s has %d: all six faces must "
                            "agree!\n",
                            path.c_str(), probe.channels, first.c_str(), input.channels);
        }
        Plane& plane = faces.faces[static_cast<size_t>(i)];
        const size_t floats = static_cast<size_t>(probe.width) * static_cast<size_t>(probe.height) *
                              static_cast<size_t>(input.channels);
        if (!allocate_plane_unfilled(plane, floats)) return fail(status, "Error in allocate memory in readcube()!\n");
        ReportScope scope(status);
        if (!read_plane(plane, path.c_str(), input)) {
            status.failed = true;
            return false;
        }
    }
    return true;
}

bool writecube(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
               const char* name, WriteReport& report)
{
    Status& status = report.status;
    if (name == nullptr) return fail(status, "No image file name given\n");
    int count = output.face_count;
    if (count > 6) count = 6;
    const size_t floats = static_cast<size_t>(output.face_size) * static_cast<size_t>(output.face_size) *
                          static_cast<size_t>(output.channels);
    if (count <= 0 || faces.count < count) return fail(status);
    for (int i = 0; i < count; ++i) {
        std::string path;
        if (!face_name(path, name, output.kind, i, output.format, status)) return false;
        if (faces.faces[i] == nullptr || faces.faces[i]->size() < floats) return fail(status);
        const Plane& plane = *faces.faces[i];
        ReportScope scope(status);
        if (!write_plane(plane, input, output, path.c_str())) return fail(status);
        report.files.push_back(path);
    }
    return true;
}

}  // namespace omniremap
