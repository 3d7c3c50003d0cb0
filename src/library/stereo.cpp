/*
 * Converts, splits and joins stereo pairs, whose two eyes share one picture side by side or one
 * above the other. A conversion first checks all sources and the target, then runs the ordinary
 * convert once per eye and joins the two results. Source eyes are views into the caller's pixels,
 * so those pixels must stay alive and unchanged meanwhile. Kinds made of cells need a step more at
 * both ends: each eye is cut into faces before converting, and its faces are assembled into a
 * picture before joining.
 */
#include "stereo.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "../layouts/cell_grid.h"
#include "../report.h"
#include "../size_limits.h"
#include "panorama_records.h"

namespace omniremap {

namespace {

// The block of `from` at (x, y) of width x height, copied row by row.
Image crop(const Image& from, int x, int y, int width, int height)
{
    Image out;
    out.width = width;
    out.height = height;
    out.channels = from.channels;
    out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(from.channels));
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(from.channels);
    for (int r = 0; r < height; ++r) {
        // The block must lie inside `from`, as nothing here tests it. Source rows step by the full
        // picture's width while only the block's width is copied.
        const float* src = from.pixels.data() +
                           (static_cast<size_t>(y + r) * static_cast<size_t>(from.width) + static_cast<size_t>(x)) *
                               static_cast<size_t>(from.channels);
        std::copy(src, src + row, out.pixels.data() + static_cast<size_t>(r) * row);
    }
    return out;
}

// Copies all of `from` into `into` with its top left corner at (x, y). Both need the same channel
// count and the block must fit, since neither is tested.
void paste(const Image& from, Image& into, int x, int y)
{
    const size_t row = static_cast<size_t>(from.width) * static_cast<size_t>(from.channels);
    for (int r = 0; r < from.height; ++r) {
        const float* src = from.pixels.data() + static_cast<size_t>(r) * row;
        float* dst = into.pixels.data() +
                     (static_cast<size_t>(y + r) * static_cast<size_t>(into.width) + static_cast<size_t>(x)) *
                         static_cast<size_t>(into.channels);
        std::copy(src, src + row, dst);
    }
}

bool top_bottom(StereoLayout layout) { return layout == StereoLayout::top_bottom; }

// Hands back the result of fail, so that a check can report and return in one statement. `size` is
// the length along the split: the height for top-bottom, the width for side-by-side.
bool refuse_odd(Status& status, const char* who, StereoLayout layout, int size)
{
    const bool tb = top_bottom(layout);
    return fail(status, ErrorCode::invalid_argument, "%s: a %s stereo picture needs an even %s, not %d\n", who,
                tb ? "top-bottom" : "side-by-side", tb ? "height" : "width", size);
}

// The kinds named in the message repeat the set that stereo_kind accepts, so the two have to
// change together.
bool refuse_kind(Status& status, const char* who, MapKind kind)
{
    return fail(status, ErrorCode::invalid_argument,
                "%s is of kind %s; a stereo pair is of kind p, persp, cs, ct, ch or eac\n", who, code_of(kind));
}

// The one picture a stereo source holds, checked as a picture of any kind.
bool pair_picture(const Source& source, const char* who, ImageView& picture, MapKind& kind, bool& linear,
                  Status& status)
{
    if (source.pixels.empty()) return fail(status, ErrorCode::invalid_argument, "%s has no panorama\n", who);
    PanoramaView view = source.pixels.as_view();
    // The kind is taken before the view is relabelled below, so callers get the real one although
    // the check runs as for p.
    kind = view.kind;
    linear = view.linear;
    if (view.faces.size() != 1)
        return fail(status, ErrorCode::invalid_argument, "%s is a stereo pair, so one picture, not %d faces\n", who,
                    static_cast<int>(view.faces.size()));
    view.kind = MapKind::p;  // the pair's picture has no shape of the kind's
    if (!check_view(view, status)) return false;
    picture = view.faces[0];
    return true;
}

// A stereo source's eye as a source of its own: its view, cut into the
// kind's faces where the eye is a picture of cells.
bool eye_view(const Source& source, int eye, PanoramaView& out, const char* who, Status& status)
{
    ImageView picture;
    MapKind kind = MapKind::p;
    bool linear = false;
    if (!pair_picture(source, who, picture, kind, linear, status)) return false;
    // The picture is halved first and cut into cells second, because each eye holds a complete
    // grid of its own.
    const ImageView half = stereo_eye(picture, source.stereo, eye);
    if (stereo_cells(kind)) {
        Result<PanoramaView> cells = cell_views(kind, half, linear);
        if (!cells.ok()) return fail(status, ErrorCode::invalid_argument, "%s, one eye: %s", who, cells.status.message.c_str());
        out = std::move(cells.value);
        return true;
    }
    out.kind = kind;
    out.linear = linear;
    out.faces = {half};
    return true;
}

}  // namespace

bool check_stereo_target(const Target& target, Status& status)
{
    if (target.stereo == StereoLayout::none) return true;
    if (!stereo_kind(target.kind)) return refuse_kind(status, "The target", target.kind);
    // A target of cells is sized by each eye's face size, so it has no width or height that must
    // be even.
    if (stereo_cells(target.kind)) return true;
    const int along = top_bottom(target.stereo) ? target.height : target.width;
    // The second test catches 0 and negative even sizes, which pass the test for a remainder.
    if (along % 2 != 0 || along < 2) return refuse_odd(status, "The target", target.stereo, along);
    return true;
}

// Passes a source without a stereo layout untested. Otherwise it needs one picture, a kind that
// stereo_kind accepts and an even size along the split, tested in that order.
bool check_stereo_source(const Source& source, const char* who, Status& status)
{
    if (source.stereo == StereoLayout::none) return true;
    ImageView picture;
    MapKind kind = MapKind::p;
    bool linear = false;
    if (!pair_picture(source, who, picture, kind, linear, status)) return false;
    if (!stereo_kind(kind)) return refuse_kind(status, who, kind);
    const int along = top_bottom(source.stereo) ? picture.height : picture.width;
    if (along % 2 != 0 || along < 2) return refuse_odd(status, who, source.stereo, along);
    PanoramaView eye;
    // A trial cut of the first eye, with the view thrown away. It brings out a picture that does
    // not fit the kind's cells before any conversion starts, and as both eyes have the same size,
    // one is enough.
    return eye_view(source, 0, eye, who, status);
}

// Gives one eye as a view into the same pixels, without copying. Eye 0 is the left or top half,
// any other number the right or bottom one. The size along the split is taken as even.
ImageView stereo_eye(const ImageView& picture, StereoLayout layout, int eye)
{
    const bool tb = top_bottom(layout);
    // A row_stride of 0 stands for packed rows and would follow the halved width, so the whole
    // picture's stride is fixed first. For 4096 x 2048 with 3 channels, side by side, it is 12288
    // floats; eye 1 starts 6144 floats into the row and still steps by 12288.
    const std::ptrdiff_t stride =
        picture.row_stride != 0 ? picture.row_stride : static_cast<std::ptrdiff_t>(picture.width) * picture.channels;
    ImageView half = picture;
    half.row_stride = stride;
    if (tb) {
        half.height = picture.height / 2;
        half = moved_by(half, eye == 0 ? 0 : static_cast<std::ptrdiff_t>(half.height) * stride);
    } else {
        half.width = picture.width / 2;
        half = moved_by(half, eye == 0 ? 0 : static_cast<std::ptrdiff_t>(half.width) * picture.channels);
    }
    return half;
}

Result<Panorama> convert_pair(const std::vector<Source>& sources, const Target& target,
                              const ConvertOptions& options)
{
    Result<Panorama> result;
    Status& status = result.status;
    // All sources are checked before either eye is converted, so a bad last source costs no work.
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string who = "Source " + std::to_string(i);
        if (sources[i].stereo == StereoLayout::none) continue;
        if (target.stereo == StereoLayout::none) {
            fail(status, ErrorCode::invalid_argument,
                 "%s is a stereo pair: the target needs a stereo layout too\n", who.c_str());
            return result;
        }
        if (!check_stereo_source(sources[i], who.c_str(), status)) return result;
    }
    if (!check_stereo_target(target, status)) return result;
    const bool tb = top_bottom(target.stereo);
    // The size is the whole picture's, but a face size is each eye's.
    Target eye_target = target;
    // With a layout still set, convert would take the eye for a pair and come back here.
    eye_target.stereo = StereoLayout::none;
    // Only the side along the split is halved: a 4096 x 4096 top-bottom target gives eyes of 4096
    // x 2048.
    if (!stereo_cells(target.kind)) (tb ? eye_target.height : eye_target.width) /= 2;
    if (stereo_cells(target.kind)) {
        long long width = 0, height = 0;
        target_file_size(eye_target, width, height);
        const long long pair_w = tb ? width : 2 * width, pair_h = tb ? 2 * height : height;
        // Each eye may be within the limits while the pair is not, so the doubled size is tested
        // here. An eye of 2048 x 1536 makes a side-by-side pair of 4096 x 1536. A face size below
        // 1 skips this test.
        if (target.face_size >= 1 && !image_size_ok(pair_w, pair_h)) {
            fail(status, ErrorCode::invalid_argument, "The face size %d is outside the size limits\n", target.face_size);
            return result;
        }
    }
    Result<Panorama> made[2];
    for (int e = 0; e < 2; ++e) {
        // Every source lent as a view (no panorama copied); a pair's as its
        // eye.
        std::vector<Source> eye_sources;
        eye_sources.reserve(sources.size());
        for (size_t i = 0; i < sources.size(); ++i) {
            if (sources[i].stereo == StereoLayout::none) {
                // A source that is no pair serves both eyes whole, so it looks the same to each.
                eye_sources.push_back(lent_source(sources[i], sources[i].pixels.as_view()));
                continue;
            }
            const std::string who = "Source " + std::to_string(i);
            PanoramaView eye;
            if (!eye_view(sources[i], e, eye, who.c_str(), status)) return result;
            eye_sources.push_back(lent_source(sources[i], eye));
            // Cleared for the same reason as the target's layout: the view already holds just one
            // eye.
            eye_sources.back().stereo = StereoLayout::none;
        }
        ConvertOptions half = options;
        // Each eye takes half of the range: eye 1 at 0.5 reports 0.5 * (1 + 0.5) = 0.75. The
        // wrapper is set only if the caller gave a callback.
        if (options.progress) half.progress = [&options, e](double done) { options.progress(0.5 * (e + done)); };
        made[e] = convert(eye_sources, eye_target, half);
        // The first eye to fail ends the work, and its own status becomes that of the pair.
        if (!made[e].ok()) return made[e];
    }
    // The pair is one plain picture (of the kind persp, which is written as
    // one file under the base name and marked as nothing more): a JPEG's
    // 360-photo fields would tell viewers it is one whole panorama.
    Panorama& joined = result.value;
    joined.kind = MapKind::persp;
    // Both eyes were converted with the same target and options, so the first one's flag stands
    // for the pair.
    joined.linear = made[0].value.linear;
    if (!stereo_cells(target.kind)) {
        joined.faces.push_back(join_stereo(made[0].value.faces[0], made[1].value.faces[0], target.stereo));
        return result;
    }
    // Each eye's cells in a picture of their own, the two in one picture.
    Result<Image> pictures[2] = {assemble_picture(made[0].value), assemble_picture(made[1].value)};
    for (Result<Image>& picture : pictures)
        if (!picture.ok()) {
            result.status = picture.status;
            return result;
        }
    joined.faces.push_back(join_stereo(pictures[0].value, pictures[1].value, target.stereo));
    return result;
}

// Copies the two eyes into pictures of their own. When it returns false, for no layout or a size
// that is odd or below 2, both outputs are left untouched. `first` must not be the picture itself,
// which is read again after `first` is assigned.
bool split_stereo(const Image& picture, StereoLayout layout, Image& first, Image& second)
{
    const bool tb = layout == StereoLayout::top_bottom;
    const int along = tb ? picture.height : picture.width;
    if (layout == StereoLayout::none || along % 2 != 0 || along < 2) return false;
    const int w = tb ? picture.width : picture.width / 2;
    const int h = tb ? picture.height / 2 : picture.height;
    first = crop(picture, 0, 0, w, h);
    // For a side-by-side picture of 4096 x 2048 the second eye starts at (2048, 0), for a
    // top-bottom one at (0, 1024).
    second = crop(picture, tb ? 0 : w, tb ? h : 0, w, h);
    return true;
}

// The size and channels come from `first` alone, so `second` must match it in both; paste does not
// test this.
Image join_stereo(const Image& first, const Image& second, StereoLayout layout)
{
    const bool tb = layout == StereoLayout::top_bottom;
    Image out;
    out.width = tb ? first.width : 2 * first.width;
    out.height = tb ? 2 * first.height : first.height;
    out.channels = first.channels;
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) *
                          static_cast<size_t>(out.channels),
                      0.0f);
    paste(first, out, 0, 0);
    paste(second, out, tb ? 0 : first.width, tb ? first.height : 0);
    return out;
}

bool stereo_kind(MapKind kind) { return kind == MapKind::p || kind == MapKind::persp || stereo_cells(kind); }

bool stereo_cells(MapKind kind)
{
    return kind == MapKind::cs || kind == MapKind::ct || kind == MapKind::ch || kind == MapKind::eac;
}

// A kind without a grid gives an empty string, not null. The pointer belongs to the grid's record,
// so the caller does not free it.
const char* cells_suffix(MapKind kind)
{
    const CellGrid* grid = cell_grid(kind);
    return grid == nullptr ? "" : grid->suffix;
}

}  // namespace omniremap
