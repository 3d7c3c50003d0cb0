/*
 * Reads and writes one picture whole, as face 0, with no cutting into cells. The reader probes the
 * file first, because the probed size and channels decide how large the plane must be, and then
 * decodes into it. The writer passes face 0 on as it stands and lists the file only after a
 * successful write.
 */
#include "single_image.h"

#include <string>

#include "../imageio/plane.h"
#include "../report.h"
#include "layout_common.h"

namespace omniremap {

bool read_single_image(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status)
{
    input.channels = 3;
    if (name == nullptr) return fail(status, ErrorCode::invalid_argument, "No image file name given\n");
    std::string path;
    if (!compose_name(path, name, file_tail(input, ""), status)) return false;
    ImageProbe probe;
    if (!probe_or_report(path.c_str(), input.format, probe, status)) return false;
    input.width = probe.width;
    input.height = probe.height;
    input.channels = probe.channels;
    input.linear = probe.is_float;
    // There is no square face here; width and height alone carry the size.
    input.face_size = 0;
    if (faces.faces.empty()) faces.faces.resize(1);
    Plane& plane = faces.faces[0];
    // Widened before multiplying: 40000 x 20000 x 3 is 2,400,000,000, more than a 32-bit int
    // holds.
    const size_t count = static_cast<size_t>(probe.width) * static_cast<size_t>(probe.height) *
                         static_cast<size_t>(probe.channels);
    if (!allocate_plane_unfilled(plane, count)) return fail(status, ErrorCode::out_of_memory, "Error in allocate memory in read_single_image()!\n");
    ReportScope scope(status);
    if (!read_plane(plane, path.c_str(), input)) return fail(status);
    return true;
}

bool write_single_image(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                        const char* name, WriteReport& report)
{
    Status& status = report.status;
    if (faces.count < 1 || faces.faces[0] == nullptr || name == nullptr) return fail(status);
    std::string path;
    if (!compose_name(path, name, file_tail(output, ""), status)) return false;
    ReportScope scope(status);
    if (!write_plane(*faces.faces[0], input, output, path.c_str())) return fail(status);
    report.files.push_back(path);
    return true;
}

}  // namespace omniremap
