#include "run.h"

#include <cstdio>

#include "../layouts/cross.h"
#include "../layouts/single_image.h"
#include "../layouts/six_faces.h"
#include "../layouts/twelve_faces.h"
#include "../resample/transform.h"

namespace {

bool read_source(FaceSet& faces, PanoramaInfo& input, const PanoramaInfo& output, const char* name)
{
    switch (input.kind) {
    case map_c: case map_u: case map_i: return readcube(faces, input, output, name);
    case map_cv: case map_uv: case map_iv: return read_cross(faces, input, output, name);
    case map_h: case map_rd: return read_twelve_faces(faces, input, output, name);
    case map_p: case map_b: case map_m: case map_r: return read_single_image(faces, input, output, name);
    default: return false;
    }
}

}  // namespace

void set_output_size(PanoramaInfo& output)
{
    const int s = output.face_size;
    switch (output.kind) {
    case map_c: case map_u: case map_i:
        output.width = s;
        output.height = s;
        break;
    case map_cv: case map_uv: case map_iv: case map_h: case map_rd:
        output.width = 3 * s;
        output.height = 4 * s;
        break;
    default:
        break;
    }
}

bool load_sources(RunState& state)
{
    const size_t n = state.sources.size();
    if (n == 0) return true;
    state.input.face_count = faces_for_kind(state.input.kind);
    state.source_faces.assign(n, FaceSet());
    state.source_info.assign(n, PanoramaInfo());
    for (size_t i = 0; i < n; ++i) {
        FaceSet& faces = state.source_faces[i];
        faces.faces.resize(static_cast<size_t>(state.input.face_count));
        const char* name = state.sources[i].name.c_str();
        if (!read_source(faces, state.input, state.output, name)) return false;
        if (i > 0 && state.input.channels != state.source_info[0].channels) {
            std::printf("Source %s has %d channels, but %s has %d: all sources must agree!\n", name,
                        state.input.channels, state.sources[0].name.c_str(),
                        state.source_info[0].channels);
            return false;
        }
        state.source_info[i] = state.input;
    }
    return true;
}

bool transform_all(RunState& state)
{
    PanoramaInfo& out = state.output;
    out.channels = out.format == format_tga ? state.input.channels : 3;
    out.face_count = faces_for_kind(out.kind);
    set_output_size(out);
    const bool face_kind = is_face_kind(out.kind);
    const size_t w = static_cast<size_t>(face_kind ? out.face_size : out.width);
    const size_t h = static_cast<size_t>(face_kind ? out.face_size : out.height);
    state.output_faces.faces.assign(static_cast<size_t>(out.face_count), Plane());
    for (Plane& plane : state.output_faces.faces)
        if (!allocate_plane(plane, w * h * static_cast<size_t>(out.channels))) return false;
    for (size_t i = 0; i < state.sources.size(); ++i)
        if (!transform_source(state.source_faces[i], state.source_info[i], state.sources[i], out,
                              state.output_faces))
            return false;
    return true;
}

bool save_output(RunState& state)
{
    FaceSet& faces = state.output_faces;
    switch (state.output.kind) {
    case map_c: case map_u: case map_i: return writecube(faces, state.input, state.output, "pano");
    case map_cv: case map_uv: case map_iv: return write_cross(faces, state.input, state.output, "pano");
    case map_h: case map_rd: return write_twelve_faces(faces, state.input, state.output, "pano");
    case map_p: return write_single_image(faces, state.input, state.output, "pano");
    default: return false;
    }
}

void release_all(RunState& state)
{
    state.sources.clear();
    state.output_faces = FaceSet();
    state.source_faces.clear();
    state.source_info.clear();
}

bool run(RunState& state)
{
    const bool ok = load_sources(state) && transform_all(state) && save_output(state);
    release_all(state);
    return ok;
}
