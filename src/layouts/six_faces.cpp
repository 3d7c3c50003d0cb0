#include "six_faces.h"

#include <algorithm>
#include <string>

#include "../imageio/output_file.h"
#include "../imageio/plane.h"
#include "../map_kinds.h"
#include "../report.h"
#include "../base/workers.h"
#include "layout_common.h"

namespace omniremap {

namespace {

// The suffixes name the faces of the projection, not the sign of the axis:
// face 1 (+z) is "zn" and face 3 (-z) "zp".
constexpr const char* kSuffixes[6] = {"xp", "zn", "xn", "zp", "yp", "yn"};
// The graphics APIs' faces, in their own order, behind an underscore.
constexpr const char* kGpuSuffixes[6] = {"px", "nx", "py", "ny", "pz", "nz"};

bool face_name(std::string& path, const char* base, MapKind kind, int face, const PanoramaInfo& info, Status& status)
{
    return compose_name(path, base, face_file_tail(kind, face) + file_extension(info), status);
}

}  // namespace

const char* face_suffix(int face) { return face >= 0 && face < 6 ? kSuffixes[face] : ""; }

std::string face_file_tail(MapKind kind, int face)
{
    if (face < 0 || face >= 6) return {};
    if (kind_traits(kind).layout == Layout::gpu_six_files) return std::string("_") + kGpuSuffixes[face];
    return std::string(".") + kSuffixes[face];
}

namespace {

// The faces are read and written side by side, each with its share of the
// processors for its blocks of rows (PPM and PFM) and its own lines, which
// are then taken in face order up to the first face that failed, so the
// lines, files and faces are those of one face after the other.
int face_threads(int count) { return std::max(1, std::min(count, usable_cpu_count())); }

int block_threads(int count)
{
    const int faces = face_threads(count);
    return (usable_cpu_count() + faces - 1) / faces;
}

}  // namespace

bool readcube(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status)
{
    input.channels = 3;
    if (name == nullptr) return fail(status, ErrorCode::invalid_argument, "No image file name given\n");
    int count = input.face_count;
    if (count > 6) count = 6;
    if (static_cast<int>(faces.faces.size()) < count) faces.faces.resize(static_cast<size_t>(count));
    // Every face is probed and allocated first, up to the first that fails
    // (whose lines come after those of the faces before it).
    std::string paths[6];
    Status refusal;
    int ready = 0;
    std::string first;  // face 0's name, for the lines about later faces
    for (int i = 0; i < count; ++i) {
        std::string& path = paths[i];
        if (!face_name(path, name, input.kind, i, input, refusal)) break;
        ImageProbe probe;
        if (!probe_or_report(path.c_str(), input.format, probe, refusal)) break;
        if (i == 0) {
            // A face is square; anything else cannot be one and would be
            // read past the buffer sized from its width.
            if (probe.width != probe.height) {
                fail(refusal, ErrorCode::format, "The face image %s is %d x %d, not square!\n", path.c_str(), probe.width,
                     probe.height);
                break;
            }
            input.width = probe.width;
            input.height = probe.height;
            input.face_size = probe.width;
            input.channels = probe.channels;
            input.linear = probe.is_float;
            input.float_faces = 0;
            first = path;
        } else {
            if (probe.width != input.width || probe.height != input.height) {
                fail(refusal, ErrorCode::format,
                     "The face image %s is %d x %d, but %s is %d x %d: all six faces must be "
                     "the same size!\n",
                     path.c_str(), probe.width, probe.height, first.c_str(), input.width, input.height);
                break;
            }
            // A float face among integer ones keeps its own rule: the faces'
            // kinds go along with them (float_faces), whatever their order.
            input.linear = input.linear || probe.is_float;
            // Everything after loading reads every face with one channel count.
            if (probe.channels != input.channels) {
                fail(refusal, ErrorCode::format,
                     "The face image %s has %d channels, but %s has %d: all six faces must "
                     "agree!\n",
                     path.c_str(), probe.channels, first.c_str(), input.channels);
                break;
            }
        }
        if (probe.is_float) input.float_faces |= 1u << i;
        Plane& plane = faces.faces[static_cast<size_t>(i)];
        const size_t floats = static_cast<size_t>(probe.width) * static_cast<size_t>(probe.height) *
                              static_cast<size_t>(input.channels);
        if (!allocate_plane_unfilled(plane, floats)) {
            fail(refusal, ErrorCode::out_of_memory, "Error in allocate memory in readcube()!\n");
            break;
        }
        ++ready;
    }
    Status lines[6];
    bool read[6] = {};
    const int threads = block_threads(ready);
    for_each_index(ready, face_threads(ready), [&](int64_t i) {
        ReportScope scope(lines[i]);
        read[i] = read_plane(faces.faces[static_cast<size_t>(i)], paths[i].c_str(), input, threads);
    });
    for (int i = 0; i < ready; ++i) {
        status.message += lines[i].message;
        if (!read[i]) {
            // The faces after it are left as a reader that stopped here
            // would leave them: never allocated.
            for (int j = i + 1; j < ready; ++j) Plane().swap(faces.faces[static_cast<size_t>(j)]);
            return fail(status, lines[i].code);
        }
    }
    if (ready < count) {
        status.message += refusal.message;
        return fail(status, refusal.error());
    }
    return true;
}

bool writecube(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
               const char* name, WriteReport& report)
{
    Status& status = report.status;
    if (name == nullptr) return fail(status, ErrorCode::invalid_argument, "No image file name given\n");
    int count = output.face_count;
    if (count > 6) count = 6;
    const size_t floats = static_cast<size_t>(output.face_size) * static_cast<size_t>(output.face_size) *
                          static_cast<size_t>(output.channels);
    if (count <= 0 || faces.count < count) return fail(status);
    std::string paths[6];
    Status refusal;
    int ready = 0;
    for (; ready < count; ++ready) {
        if (!face_name(paths[ready], name, output.kind, ready, output, refusal)) break;
        if (faces.faces[ready] == nullptr || faces.faces[ready]->size() < floats) {
            fail(refusal);
            break;
        }
    }
    // Each face's file is finished under a temporary name on its thread;
    // the renames follow in face order and stop at the first face that
    // failed, so no file of a later face appears.
    Status lines[6];
    bool wrote[6] = {};
    HeldFiles held[6];
    const int threads = block_threads(ready);
    for_each_index(ready, face_threads(ready), [&](int64_t i) {
        ReportScope scope(lines[i]);
        HoldCommits hold(held[i]);
        wrote[i] = write_plane(*faces.faces[i], input, output, paths[i].c_str(), threads);
    });
    for (int i = 0; i < ready; ++i) {
        status.message += lines[i].message;
        if (!wrote[i]) return fail(status, lines[i].code);
        std::string failed;
        if (!held[i].rename_all(failed)) return fail(status, ErrorCode::io, "Error writing file %s\n", failed.c_str());
        report.files.push_back(paths[i]);
    }
    if (ready < count) {
        status.message += refusal.message;
        return fail(status, refusal.error());
    }
    return true;
}

}  // namespace omniremap
