// Converting panoramas in memory: the sources resampled one after the other
// into one output, each added with its weight.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "../constants.h"
#include "../map_kinds.h"
#include "../projections/camera.h"
#include "../report.h"
#include "../imageio/sample_convert.h"
#include "../resample/filtered_transform.h"
#include "../resample/transform.h"
#include "../resample/workers.h"
#include "../size_limits.h"
#include "panorama_records.h"
#include "stereo.h"

namespace omniremap {

namespace {

// Picks the measure that belongs to the kind: kinds sized by width and height are tested on those
// two numbers and face_size is ignored, while the others are tested on face_size and the extent of
// the file it leads to. On false, status already holds the message, so a caller just returns.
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

// Each pixel divided by the weight that covered it, so the sources that
// cover a direction share it; where none did, black with alpha 0. Alpha is
// the sources' own, shared the same way, or 1 for sources without it.
void normalise_covered(FaceSet& faces, const FaceSet& coverage, int channels, bool source_alpha, int threads)
{
    for (size_t f = 0; f < faces.faces.size(); ++f) {
        float* px = faces.faces[f].data();
        const float* cov = coverage.faces[f].data();
        const int64_t pixels = static_cast<int64_t>(coverage.faces[f].size());
        // Work is handed out in blocks of 65536 pixels, rounded up so the tail gets a block of its
        // own: 100000 pixels give 2 blocks, the second ending at 100000 through the `min`. Blocks
        // do not overlap, so threads write separate pixels without a lock, and an empty plane
        // gives 0 blocks.
        constexpr int64_t kBlock = 65536;
        for_each_index((pixels + kBlock - 1) / kBlock, threads, [=](int64_t b) {
            const int64_t end = std::min(pixels, (b + 1) * kBlock);
            for (int64_t i = b * kBlock; i < end; ++i) {
                float* p = px + i * channels;
                const double w = cov[i];
                // Written as a negated test so that a NaN weight lands here too, along with zero,
                // and no division by it takes place.
                if (!(w > 0.0)) {
                    for (int c = 0; c < channels; ++c) p[c] = 0.0f;
                    continue;
                }
                // The fourth channel is divided only when the sources brought an alpha of their
                // own. Otherwise nothing meaningful was summed there, and it is set to 1 for a
                // covered pixel instead.
                const int shared = channels == 4 && source_alpha ? 4 : 3;
                for (int c = 0; c < shared; ++c) p[c] = static_cast<float>(static_cast<double>(p[c]) / w);
                if (channels == 4 && !source_alpha) p[3] = 1.0f;
            }
        });
    }
}

float raised(float v, double exponent) { return static_cast<float>(std::pow(static_cast<double>(v), exponent)); }

// Adds a source resampled on its own with weight 1 (`alone`, and its
// covered weight `alone_coverage` for partial runs) to the output with its
// weight, each value raised to `exponent` as the source alone would be on
// its way into an integer file: after the share of a partial source is
// divided out, so the value raised is the one it alone would give.
void add_raised(FaceSet& faces, FaceSet* coverage, const FaceSet& alone, const FaceSet* alone_coverage,
                int channels, bool source_alpha, double weight, double exponent, int threads)
{
    for (size_t f = 0; f < faces.faces.size(); ++f) {
        float* px = faces.faces[f].data();
        const float* one = alone.faces[f].data();
        float* cov = coverage != nullptr ? coverage->faces[f].data() : nullptr;
        const float* one_cov = alone_coverage != nullptr ? alone_coverage->faces[f].data() : nullptr;
        const int64_t pixels = static_cast<int64_t>(alone.faces[f].size() / static_cast<size_t>(channels));
        // With coverage but no source alpha, channel 3 is left out of the sum, because
        // normalise_covered fills it with 1 afterwards.
        const int shared = cov == nullptr || (channels == 4 && source_alpha) ? channels : 3;
        constexpr int64_t kBlock = 65536;
        for_each_index((pixels + kBlock - 1) / kBlock, threads, [=](int64_t b) {
            const int64_t end = std::min(pixels, (b + 1) * kBlock);
            for (int64_t i = b * kBlock; i < end; ++i) {
                float* p = px + i * channels;
                const float* q = one + i * channels;
                if (cov == nullptr) {
                    for (int c = 0; c < channels; ++c)
                        p[c] = static_cast<float>(static_cast<double>(p[c]) +
                                                  weight * static_cast<double>(raised(q[c], exponent)));
                    continue;
                }
                const double w = one_cov[i];
                // The source does not reach this pixel, so neither the sum nor the total weight
                // changes and other sources decide it alone.
                if (!(w > 0.0)) continue;
                // Multiplying by `w` again after raising restores the source's share. With weight
                // 0.5, `w` 0.25, a sum of 0.16 and exponent 0.5: the value is 0.64, raised 0.8,
                // and 0.5 * 0.25 * 0.8 = 0.1 is added. Coverage grows by 0.125, and the final
                // division 0.1 / 0.125 gives 0.8 back.
                for (int c = 0; c < shared; ++c) {
                    const float value = static_cast<float>(static_cast<double>(q[c]) / w);
                    p[c] = static_cast<float>(static_cast<double>(p[c]) +
                                              weight * w * static_cast<double>(raised(value, exponent)));
                }
                cov[i] = static_cast<float>(static_cast<double>(cov[i]) + weight * w);
            }
        });
    }
}

// Planes of the sizes of `like`'s, not yet filled.
bool allocate_like(FaceSet& planes, const FaceSet& like)
{
    planes.faces.resize(like.faces.size());
    for (size_t f = 0; f < like.faces.size(); ++f)
        if (!allocate_plane_unfilled(planes.faces[f], like.faces[f].size())) return false;
    return true;
}

bool is_camera(MapKind kind) { return kind_traits(kind).projection == Projection::camera; }

bool same_disc(const std::optional<Disc>& a, const std::optional<Disc>& b)
{
    // Two absent discs count as equal, and `!a` stops the comparison before either is
    // dereferenced. The values are compared exactly, without a tolerance.
    return a.has_value() == b.has_value() && (!a || (a->x == b->x && a->y == b->y && a->radius == b->radius));
}

// Compared with a default CameraSettings, this tells whether a caller set anything at all. A new
// field in CameraSettings has to be added here, or setting it on a kind without a camera would
// pass unnoticed.
bool same_settings(const CameraSettings& a, const CameraSettings& b)
{
    return a.fov_h_degrees == b.fov_h_degrees && a.fov_v_degrees == b.fov_v_degrees && a.lens == b.lens &&
           a.dual == b.dual && same_disc(a.disc, b.disc) && same_disc(a.back_disc, b.back_disc);
}

// Zero stands for a field of view that was not given and passes whatever the limit. NaN fails both
// comparisons and is refused, as are negative angles.
bool fov_ok(double degrees, double limit, bool inclusive)
{
    return degrees == 0.0 || (degrees > 0.0 && (inclusive ? degrees <= limit : degrees < limit));
}

bool disc_ok(const std::optional<Disc>& disc, int width, int height)
{
    if (!disc) return true;  // the kind's own
    // The centre may lie on the edge of the picture, both 0 and the full width or height being
    // accepted. The radius has no upper bound, so a disc may reach beyond the picture.
    const double x = disc->x, y = disc->y, radius = disc->radius;
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(radius) && radius > 0.0 && x >= 0.0 &&
           x <= width && y >= 0.0 && y <= height;
}

}  // namespace

bool check_camera_settings(const CameraSettings& c, MapKind kind, int width, int height, const char* who,
                           Status& status)
{
    const KindTraits& traits = kind_traits(kind);
    // Kinds that are no camera leave here, so `traits.camera` below is read for camera kinds
    // alone. Settings left at their defaults are fine for them, and one changed field is enough
    // for a refusal.
    if (!is_camera(kind)) {
        if (same_settings(c, CameraSettings{})) return true;
        return fail(status, "%s is of kind %s, which takes no field of view, lens or dual layout\n", who,
                    traits.code);
    }
    const CameraModel model = traits.camera;
    const bool fisheye = model == CameraModel::fisheye || model == CameraModel::dual_fisheye;
    if (c.lens != Lens::equidistant && !fisheye)
        return fail(status, "%s is of kind %s, which has no lens to choose\n", who, traits.code);
    if (c.dual != DualLayout::side_by_side && model != CameraModel::dual_fisheye)
        return fail(status, "%s is of kind %s, which has no dual layout\n", who, traits.code);
    // The octahedral model needs its own test: `takes_h` below comes out true for it, so a
    // horizontal angle would otherwise pass.
    if (model == CameraModel::octahedral && (c.fov_h_degrees != 0.0 || c.fov_v_degrees != 0.0))
        return fail(status, "%s is of kind oct, which has no field of view\n", who);
    // Perspective and dual fisheye take both angles, cylindrical and mercator the vertical one
    // alone, and the remaining models the horizontal one alone.
    const bool takes_v = model == CameraModel::perspective || model == CameraModel::dual_fisheye ||
                         model == CameraModel::cylindrical || model == CameraModel::mercator;
    const bool takes_h = model != CameraModel::cylindrical && model != CameraModel::mercator;
    if ((!takes_h && c.fov_h_degrees != 0.0) || (!takes_v && c.fov_v_degrees != 0.0))
        return fail(status, "%s is of kind %s, which takes one field of view\n", who, traits.code);
    // The limit depends on the lens as well as the model, which is why the lens was checked first.
    // `inclusive` decides whether the limit itself is allowed, and the message words it the same
    // way.
    const double limit = camera_fov_limit(model, c.lens);
    const bool inclusive = camera_fov_inclusive(model, c.lens);
    if (!fov_ok(c.fov_h_degrees, limit, inclusive) || !fov_ok(c.fov_v_degrees, limit, inclusive))
        return fail(status, "%s: a field of view of kind %s must be above 0 and %s %g degrees\n", who,
                    traits.code, inclusive ? "at most" : "below", limit);
    // A first disc suits either fisheye model, but a back disc needs the second lens of a dual
    // fisheye.
    if ((c.disc && !fisheye) || (c.back_disc && model != CameraModel::dual_fisheye))
        return fail(status, "%s is of kind %s, which has no lens disc to place\n", who, traits.code);
    if (!disc_ok(c.disc, width, height) || !disc_ok(c.back_disc, width, height))
        return fail(status, "%s: a lens disc needs a radius above 0 and its centre in the %d x %d picture\n", who,
                    width, height);
    return true;
}

// Expects settings that check_camera_settings has accepted, as it repeats none of those tests. An
// angle of 0 stays 0 through the conversion to radians, so "not given" is still visible to
// complete_camera, which has to come after the other fields are set.
static CameraParams camera_params(MapKind kind, int width, int height, const CameraSettings& c)
{
    CameraParams p;
    p.model = kind_traits(kind).camera;
    p.width = width;
    p.height = height;
    p.fov_h = c.fov_h_degrees * kDegToRad;
    p.fov_v = c.fov_v_degrees * kDegToRad;
    p.lens = c.lens;
    p.dual = c.dual;
    // No disc is the kind's own, which complete_camera works out from zeros.
    if (c.disc) p.disc[0] = {c.disc->x, c.disc->y, c.disc->radius};
    if (c.back_disc) p.disc[1] = {c.back_disc->x, c.back_disc->y, c.back_disc->radius};
    complete_camera(p);
    return p;
}

// Gives code outside this file access to the same test that convert applies, so the two cannot
// disagree about which targets are accepted.
bool check_convert_target(const Target& target, Status& status) { return check_target(target, status); }

// True for pairs that need neither camera parameters nor coverage: a camera on either side, a
// partial source or a target with holes each rule it out.
bool plan_records_lookups(MapKind source_kind, MapKind target_kind)
{
    return !is_camera(source_kind) && !is_camera(target_kind) && !kind_is_partial(source_kind) &&
           !target_has_holes(target_kind);
}

// Takes the target as already checked. Without keep_alpha the count is 3 whatever the sources
// hold.
PanoramaInfo target_info(const Target& target, int source_channels)
{
    return sized_info(target.kind, target.keep_alpha ? source_channels : 3, target.face_size, target.width,
                      target.height);
}

// Joins what belongs to one source (pose, weight, disc) with the look, which belongs to the target
// and is therefore the same for all sources of a conversion. Coverage is not set here; convert
// fills it in and may replace the weight.
SourceSetup setup_of(const Source& source, const Target& target)
{
    SourceSetup setup;
    setup.pose = source.pose;
    setup.weight = source.weight;
    setup.disc = source.disc;
    setup.look.yaw_degrees = target.look_yaw_degrees;
    setup.look.pitch_degrees = target.look_pitch_degrees;
    setup.look.roll_degrees = target.look_roll_degrees;
    return setup;
}

// A source with the same settings but other pixels. The fields are copied one by one, so a field
// added to Source has to be added here too, or the lent source would silently use its default.
Source lent_source(const Source& source, const PanoramaView& view)
{
    Source lent;
    lent.pixels = view;
    lent.pose = source.pose;
    lent.disc = source.disc;
    lent.weight = source.weight;
    lent.camera = source.camera;
    lent.stereo = source.stereo;
    return lent;
}

// An absent disc is valid for any kind. Unlike the discs of camera settings, a disc here may have
// its centre outside the picture; it just has to be finite.
Status check_disc(MapKind kind, const std::optional<Disc>& disc, int index)
{
    Status status;
    if (!disc) return status;
    const Projection projection = kind_traits(kind).projection;
    if (projection != Projection::ball && projection != Projection::closeup && projection != Projection::probe) {
        fail(status, ErrorCode::invalid_argument, "Source %d is of kind %s, which has no disc to place\n", index,
             code_of(kind));
        return status;
    }
    if (!(disc->radius > 0.0) || !std::isfinite(disc->radius) || !std::isfinite(disc->x) || !std::isfinite(disc->y))
        fail(status, ErrorCode::invalid_argument, "Source %d: the disc needs a finite centre and a radius above 0\n",
             index);
    return status;
}

// The order matters: emptiness is ruled out before the pixels are dereferenced, and the panorama
// or view is checked before its kind and face 0 are read. `index` is used for the messages alone.
Status check_source(const Source& source, int index)
{
    Status status;
    if (source.pixels.empty()) {
        fail(status, ErrorCode::invalid_argument, "Source %d has no panorama\n", index);
        return status;
    }
    if (const Panorama* owned = source.pixels.panorama()) {
        if (!check_panorama(*owned, status)) return status;
    } else if (!check_view(*source.pixels.view(), status)) {
        return status;
    }
    const PanoramaView view = source.pixels.as_view();
    status = check_disc(view.kind, source.disc, index);
    if (!status.ok()) return status;
    // The return value is not needed, since a refusal is written into `status`, which is returned
    // either way. Discs are measured against the size of face 0.
    check_camera_settings(source.camera, view.kind, view.faces[0].width, view.faces[0].height,
                          ("Source " + std::to_string(index)).c_str(), status);
    return status;
}

// On failure the status tells why and the value stays empty, because the panorama is filled in
// after the last step that can fail. A successful result owns its planes.
Result<Panorama> convert(const std::vector<Source>& sources, const Target& target,
                         const ConvertOptions& options)
{
    Result<Panorama> result;
    Status& status = result.status;
    if (sources.empty()) {
        fail(status, ErrorCode::invalid_argument, "No source image!\n");
        return result;
    }
    // One stereo layout, on the target or on a single source, sends the whole call to
    // convert_pair, before the checks below are made.
    bool pair = target.stereo != StereoLayout::none;
    for (const Source& source : sources) pair = pair || source.stereo != StereoLayout::none;
    if (pair) return convert_pair(sources, target, options);
    if (!check_target(target, status)) return result;
    // The engine's own resampling unless the options ask for another.
    const bool own_resampling = is_default_resampling(options);
    ResampleSettings settings;
    if (!own_resampling && !resolve_settings(options, settings, status)) return result;
    // Every source checked on its own, then as a view: a Panorama's faces are
    // read where they lie, as a caller's views are.
    std::vector<PanoramaView> views(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        // The first source that fails ends the loop. Its view is taken after the check, so the
        // comparisons with `views[0]` read checked faces; source 0 is compared with itself and
        // passes.
        status = check_source(sources[i], static_cast<int>(i));
        if (!status.ok()) return result;
        views[i] = sources[i].pixels.as_view();
        const PanoramaView* source = &views[i];
        if (source->kind != views[0].kind) {
            fail(status, ErrorCode::invalid_argument, "Source %d is of kind %s, but source 0 is of kind %s: all sources must agree\n",
                 static_cast<int>(i), code_of(source->kind), code_of(views[0].kind));
            return result;
        }
        if (source->faces[0].channels != views[0].faces[0].channels) {
            fail(status, ErrorCode::invalid_argument, "Source %d has %d channels, but source 0 has %d: all sources must agree\n",
                 static_cast<int>(i), source->faces[0].channels, views[0].faces[0].channels);
            return result;
        }
    }

    // Sources of both kinds, float and integer: with mixed_gamma each keeps
    // its own rule on the way to an integer file, so their order is no rule.
    bool any_linear = false;
    bool any_integer = false;
    for (const PanoramaView& view : views) (view.linear ? any_linear : any_integer) = true;
    const bool mixed = any_linear && any_integer;
    const double mixed_gamma = target.mixed_gamma;
    // Zero means no raising. The range is tested even when the sources are not mixed, and NaN
    // fails it.
    if (!(mixed_gamma == 0.0 || (mixed_gamma >= 0.1 && mixed_gamma <= 10.0))) {
        fail(status, ErrorCode::invalid_argument, "The target's mixed_gamma must be 0 or from 0.1 to 10\n");
        return result;
    }
    // With mixed sources and a gamma of 0, linear and integer values are added as they stand.
    const bool raise_linear = mixed && mixed_gamma > 0.0;
    const double exponent = raise_linear ? gamma_exponent(mixed_gamma) : 1.0;

    const KindTraits& traits = kind_traits(target.kind);
    const int source_channels = views[0].faces[0].channels;
    if (!check_camera_settings(target.camera, target.kind, target.width, target.height, "The target", status))
        return result;
    if (!std::isfinite(target.look_yaw_degrees) || !std::isfinite(target.look_pitch_degrees) ||
        !std::isfinite(target.look_roll_degrees)) {
        fail(status, "The target's look needs finite angles\n");
        return result;
    }
    // A dual fisheye's lookups blend two places of its picture in the
    // lenses' overlap, which the filtered paths' lookups cannot.
    if (!own_resampling && kind_traits(views[0].kind).projection == Projection::camera &&
        kind_traits(views[0].kind).camera == CameraModel::dual_fisheye) {
        fail(status, ErrorCode::unsupported,
             "A dual fisheye source takes the engine's own resampling only, not a filter, samples or /aa\n");
        return result;
    }
    // A partial source counts only where it covers, and a target with
    // pixels that show nothing leaves them black: both need each pixel's
    // covered weight, and then alpha where the output can hold it.
    const bool partial = kind_is_partial(views[0].kind) || target_has_holes(target.kind);
    PanoramaInfo out;
    out.kind = target.kind;
    out.face_count = traits.faces;
    // Partial runs get a fourth channel even from sources with 3, so that uncovered pixels can be
    // told from black ones. Without keep_alpha they stay at 3 and uncovered pixels are plain
    // black.
    out.channels = target.keep_alpha ? (partial ? 4 : source_channels) : 3;
    const bool square = traits.size != SizeRule::width_height;
    out.face_size = square ? target.face_size : 0;
    const Extent extent = file_extent(traits, target.face_size);
    // The file's width and height can differ from those of a face: planes are allocated from
    // `face_w` and `face_h`, while `out` describes the whole picture.
    out.width = square ? static_cast<int>(extent.width) : target.width;
    out.height = square ? static_cast<int>(extent.height) : target.height;
    const int face_w = square ? target.face_size : target.width;
    const int face_h = square ? target.face_size : target.height;

    int threads = default_thread_count(out);
    // The option can lower the thread count but not raise it above the default, and 0 or a
    // negative number leaves the default.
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
    // Needed for correctness too: the planes were allocated unfilled, and the sources are added to
    // what they hold.
    zero_planes(faces.faces, threads);
    // Comes after `out.width` and `out.height` are set, since the camera is worked out from them.
    if (is_camera(target.kind)) out.camera = camera_params(target.kind, out.width, out.height, target.camera);
    FaceSet coverage;
    // One float per pixel, summed over the sources. For runs that are not partial the set stays
    // empty, and null is passed in its place.
    if (partial) {
        coverage.faces.resize(static_cast<size_t>(traits.faces));
        for (Plane& plane : coverage.faces)
            if (!allocate_plane_unfilled(plane, static_cast<size_t>(face_w) * static_cast<size_t>(face_h))) {
                fail(status, "Not enough memory for the output panorama\n");
                return result;
            }
        zero_planes(coverage.faces, threads);
    }
    // A linear source among integer ones is resampled on its own, raised,
    // then added (raise_linear).
    FaceSet alone;
    FaceSet alone_coverage;
    const double source_count = static_cast<double>(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        const Source& source = sources[i];
        SourceSetup setup = setup_of(source, target);
        setup.coverage = partial ? &coverage : nullptr;
        const bool by_itself = raise_linear && views[i].linear;
        if (by_itself) {
            // Allocated when the first such source comes up and reused for later ones, so runs
            // that raise nothing do not pay for the memory.
            if (alone.faces.empty() && !(allocate_like(alone, faces) && (!partial || allocate_like(alone_coverage, coverage)))) {
                fail(status, ErrorCode::out_of_memory, "Not enough memory to resample a source\n");
                return result;
            }
            // Cleared for each source, or the previous one would be added a second time.
            zero_planes(alone.faces, threads);
            if (partial) zero_planes(alone_coverage.faces, threads);
            // Raising has to see the unweighted value. With weight 0.5, value 0.64 and exponent
            // 0.5 the share is 0.5 * 0.8 = 0.4, whereas raising the weighted 0.32 would give about
            // 0.57. The source's own weight is applied in add_raised.
            setup.weight = 1.0;
            setup.coverage = partial ? &alone_coverage : nullptr;
        }
        FaceSet& into = by_itself ? alone : faces;
        PanoramaInfo input = info_of(views[i]);
        if (is_camera(input.kind)) input.camera = camera_params(input.kind, input.width, input.height, source.camera);
        const SourceFaces faces_in = source_faces(views[i]);
        std::function<void(double)> progress;
        if (options.progress)
            progress = [&options, i, source_count](double part) {
                options.progress((static_cast<double>(i) + part) / source_count);
            };
        const bool ok =
            own_resampling
                ? transform_source_threads(faces_in, input, setup, out, into, threads,
                                           progress ? &progress : nullptr)
                : filtered_transform_source(faces_in, input, setup, out, into, settings,
                                            threads, progress ? &progress : nullptr);
        if (!ok) {
            fail(status, ErrorCode::out_of_memory, "Not enough memory to resample a source\n");
            return result;
        }
        // Takes `source.weight` rather than `setup.weight`, which was set to 1 for this source.
        if (by_itself)
            add_raised(faces, partial ? &coverage : nullptr, alone, partial ? &alone_coverage : nullptr,
                       out.channels, source_channels == 4, source.weight, exponent, threads);
    }
    // Has to wait until the last source is in, because the divisor is the total weight of them
    // all.
    if (partial) normalise_covered(faces, coverage, out.channels, source_channels == 4, threads);
    Panorama& panorama = result.value;
    panorama.kind = target.kind;
    // Unmixed sources pass on their own kind. A mixed run is linear unless its linear sources were
    // raised, in which case the sum follows the integer ones.
    panorama.linear = mixed ? !raise_linear : any_linear;
    // The pixels are moved, not copied, so `faces` holds no usable planes after this loop.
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
