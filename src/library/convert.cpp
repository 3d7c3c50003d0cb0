// Converting panoramas in memory: the sources resampled one after the other
// into one output, each added with its weight.
#include <cmath>
#include <utility>

#include "../constants.h"
#include "../map_kinds.h"
#include "../report.h"
#include "../resample/filtered_transform.h"
#include "../resample/transform.h"
#include "../size_limits.h"
#include "panorama_records.h"

namespace omniremap {

namespace {

bool check_target(const Target& target, Status& status)
{
    const KindTraits& traits = kind_traits(target.kind);
    if (!traits.target) return fail(status, ErrorCode::invalid_argument, "A panorama of kind %s cannot be a target\n", traits.code);
    if (traits.size == SizeRule::width_height) {
        if (!image_size_ok(target.width, target.height))
            return fail(status, ErrorCode::invalid_argument, "The size %d x %d is outside the size limits\n", target.width,
                        target.height);
        return true;
    }
    const Extent extent = file_extent(traits, target.face_size);
    if (target.face_size < 1 || !image_size_ok(extent.width, extent.height))
        return fail(status, ErrorCode::invalid_argument, "The face size %d is outside the size limits\n", target.face_size);
    return true;
}

}  // namespace

bool check_convert_target(const Target& target, Status& status) { return check_target(target, status); }

PanoramaInfo target_info(const Target& target, int source_channels)
{
    const KindTraits& traits = kind_traits(target.kind);
    PanoramaInfo out;
    out.kind = target.kind;
    out.face_count = traits.faces;
    out.channels = target.keep_alpha ? source_channels : 3;
    const bool square = traits.size != SizeRule::width_height;
    out.face_size = square ? target.face_size : 0;
    const Extent extent = file_extent(traits, target.face_size);
    out.width = square ? static_cast<int>(extent.width) : target.width;
    out.height = square ? static_cast<int>(extent.height) : target.height;
    return out;
}

SourceSetup setup_of(const Source& source)
{
    SourceSetup setup;
    setup.xrot = source.x_degrees * kDegToRad;
    setup.yrot = source.y_degrees * kDegToRad;
    setup.zrot = source.z_degrees * kDegToRad;
    setup.weight = source.weight;
    setup.yaw = source.yaw_degrees * kDegToRad;
    setup.pitch = source.pitch_degrees * kDegToRad;
    setup.roll = source.roll_degrees * kDegToRad;
    setup.flop = source.flop;
    setup.disc_placed = source.disc_radius != 0.0;
    setup.disc_x = source.disc_x;
    setup.disc_y = source.disc_y;
    setup.disc_radius = source.disc_radius;
    return setup;
}

Result<Panorama> convert(const std::vector<Source>& sources, const Target& target,
                         const ConvertOptions& options)
{
    Result<Panorama> result;
    Status& status = result.status;
    if (sources.empty()) {
        fail(status, ErrorCode::invalid_argument, "No source image!\n");
        return result;
    }
    if (!check_target(target, status)) return result;
    // The engine's own resampling unless the options ask for another.
    const bool own_resampling = is_default_resampling(options);
    ResampleSettings settings;
    if (!own_resampling && !resolve_settings(options, settings, status)) return result;
    // Every source as a view: a Panorama's faces are read where they lie, as
    // a caller's views are.
    std::vector<PanoramaView> views(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        const Panorama* held = sources[i].panorama;
        const PanoramaView* lent = sources[i].view;
        if (held == nullptr && lent == nullptr) {
            fail(status, ErrorCode::invalid_argument, "Source %d has no panorama\n", static_cast<int>(i));
            return result;
        }
        if (held != nullptr && lent != nullptr) {
            fail(status, ErrorCode::invalid_argument, "Source %d has both a panorama and a view: give one\n", static_cast<int>(i));
            return result;
        }
        if (held != nullptr ? !check_panorama(*held, status) : !check_view(*lent, status)) return result;
        views[i] = held != nullptr ? view_of(*held) : *lent;
        const PanoramaView* source = &views[i];
        if (source->kind != views[0].kind) {
            fail(status, ErrorCode::invalid_argument, "Source %d is of kind %s, but source 0 is of kind %s: all sources must agree\n",
                 static_cast<int>(i), code_of(source->kind), code_of(views[0].kind));
            return result;
        }
        if (sources[i].disc_radius != 0.0) {
            const Projection projection = kind_traits(source->kind).projection;
            if (projection != Projection::ball && projection != Projection::closeup &&
                projection != Projection::probe) {
                fail(status, ErrorCode::invalid_argument, "Source %d is of kind %s, which has no disc to place\n", static_cast<int>(i),
                     code_of(source->kind));
                return result;
            }
            if (!(sources[i].disc_radius > 0.0) || !std::isfinite(sources[i].disc_radius) ||
                !std::isfinite(sources[i].disc_x) || !std::isfinite(sources[i].disc_y)) {
                fail(status, ErrorCode::invalid_argument, "Source %d: the disc needs a finite centre and a radius above 0\n",
                     static_cast<int>(i));
                return result;
            }
        }
        if (source->faces[0].channels != views[0].faces[0].channels) {
            fail(status, ErrorCode::invalid_argument, "Source %d has %d channels, but source 0 has %d: all sources must agree\n",
                 static_cast<int>(i), source->faces[0].channels, views[0].faces[0].channels);
            return result;
        }
    }

    const KindTraits& traits = kind_traits(target.kind);
    const int source_channels = views[0].faces[0].channels;
    const PanoramaInfo out = target_info(target, source_channels);
    const bool square = traits.size != SizeRule::width_height;
    const int face_w = square ? target.face_size : target.width;
    const int face_h = square ? target.face_size : target.height;

    int threads = default_thread_count(out);
    if (options.threads > 0 && options.threads < threads) threads = options.threads;
    // The output planes are zeroed on the resampling threads, each page
    // first touched by a thread that will work on it, instead of by one
    // thread before the others start.
    FaceSet faces;
    faces.faces.resize(static_cast<size_t>(traits.faces));
    for (Plane& plane : faces.faces)
        if (!allocate_plane_unfilled(plane, static_cast<size_t>(face_w) * static_cast<size_t>(face_h) *
                                                static_cast<size_t>(out.channels))) {
            fail(status, ErrorCode::out_of_memory, "Not enough memory for the output panorama\n");
            return result;
        }
    zero_planes(faces.faces, threads);
    const double source_count = static_cast<double>(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        const Source& source = sources[i];
        const SourceSetup setup = setup_of(source);
        const PanoramaInfo input = info_of(views[i]);
        const SourceFaces faces_in = source_faces(views[i]);
        std::function<void(double)> progress;
        if (options.progress)
            progress = [&options, i, source_count](double part) {
                options.progress((static_cast<double>(i) + part) / source_count);
            };
        const bool ok =
            own_resampling
                ? transform_source_threads(faces_in, input, setup, out, faces, threads,
                                           progress ? &progress : nullptr)
                : filtered_transform_source(faces_in, input, setup, out, faces, settings,
                                            threads, progress ? &progress : nullptr);
        if (!ok) {
            fail(status, ErrorCode::out_of_memory, "Not enough memory to resample a source\n");
            return result;
        }
    }
    Panorama& panorama = result.value;
    panorama.kind = target.kind;
    panorama.linear = views[0].linear;
    for (Plane& plane : faces.faces) {
        Image image;
        image.width = face_w;
        image.height = face_h;
        image.channels = out.channels;
        image.pixels = std::move(plane);
        panorama.faces.push_back(std::move(image));
    }
    return result;
}

}  // namespace omniremap
