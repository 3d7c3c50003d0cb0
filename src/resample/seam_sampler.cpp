#include "seam_sampler.h"

#include <algorithm>
#include <new>

#include "filter_kernels.h"
#include "mip_levels.h"
#include "workers.h"

namespace omniremap {

namespace {

// A face stored whole (view null), or one whose own texels are read in
// place from the view (floats, or the 8- or 16-bit samples of a held file),
// with only its apron stored.
bool allocate_face(PaddedFace& face, int width, int height, int pad, int channels, const FaceView* view)
{
    face.width = width;
    face.height = height;
    face.pad = pad;
    face.channels = channels;
    face.apron_only = view != nullptr;
    const size_t c = static_cast<size_t>(channels);
    const size_t row = static_cast<size_t>(width + 2 * pad) * c;
    const size_t floats = view != nullptr
                              ? 2 * static_cast<size_t>(pad) * row + 2 * static_cast<size_t>(height) * pad * c
                              : row * static_cast<size_t>(height + 2 * pad);
    face.texels.reset(new (std::nothrow) float[floats]);
    if (face.texels == nullptr) return false;
    if (view != nullptr) {
        face.origin = view->origin;
        face.texel_type = view->texel;
        face.samples = view->samples;
        face.table = view->table;
        face.di = view->di;
        face.dj = view->dj;
    } else {
        face.di = channels;
        face.dj = face.row_floats();
        face.origin = face.texels.get() + pad * face.dj + static_cast<ptrdiff_t>(pad) * channels;
    }
    return true;
}

// The value of a position on the face's own texels (no apron), bilinear
// and clamped at the edge, or the nearest texel.
void face_value(const PaddedFace& face, bool nearest, double u, double v, float* out)
{
    using filter_detail::clamp_tap;
    using filter_detail::floor_within;
    const int c = face.channels;
    if (nearest) {
        double f = 0.0;
        face.load(floor_within(u, 0, face.width - 1, f), floor_within(v, 0, face.height - 1, f), out);
        return;
    }
    double fx = 0.0;
    double fy = 0.0;
    const int x0 = floor_within(u - 0.5, -1, face.width, fx);
    const int y0 = floor_within(v - 0.5, -1, face.height, fy);
    const int xa = clamp_tap(x0, 0, face.width - 1);
    const int xb = clamp_tap(x0 + 1, 0, face.width - 1);
    const int ya = clamp_tap(y0, 0, face.height - 1);
    const int yb = clamp_tap(y0 + 1, 0, face.height - 1);
    float p00[4], p10[4], p01[4], p11[4];
    face.load(xa, ya, p00);
    face.load(xb, ya, p10);
    face.load(xa, yb, p01);
    face.load(xb, yb, p11);
    for (int k = 0; k < c; ++k) {
        const double top = (1.0 - fx) * p00[k] + fx * p10[k];
        const double bottom = (1.0 - fx) * p01[k] + fx * p11[k];
        out[k] = static_cast<float>((1.0 - fy) * top + fy * bottom);
    }
}

// The apron's texels of a face: the rows above and below, each
// width + 2 pad long, and pad on each side of every row of the face.
int64_t apron_texels(const PaddedFace& face)
{
    const int64_t row = face.width + 2 * face.pad;
    return 2 * (face.pad * row + static_cast<int64_t>(face.height) * face.pad);
}

// Apron texel n (n < apron_texels) of the face, in the order of its rows
// and along each row: the rows above, the face's rows (left side, right
// side), the rows below.
void apron_texel(const PaddedFace& face, int64_t n, int& i, int& j)
{
    const int64_t row = face.width + 2 * face.pad;
    const int64_t band = face.pad * row;
    const int64_t sides = static_cast<int64_t>(face.height) * 2 * face.pad;
    if (n < band) {
        j = static_cast<int>(n / row) - face.pad;
        i = static_cast<int>(n % row) - face.pad;
    } else if (n < band + sides) {
        const int64_t m = n - band;
        j = static_cast<int>(m / (2 * face.pad));
        const int k = static_cast<int>(m % (2 * face.pad));
        i = k < face.pad ? k - face.pad : face.width + k - face.pad;
    } else {
        const int64_t m = n - band - sides;
        j = face.height + static_cast<int>(m / row);
        i = static_cast<int>(m % row) - face.pad;
    }
}

// Fills apron texels [first, end) of face f of one level, whose faces' own
// texels are all there already. Each apron texel reads only the faces' own
// texels, so the texels can be shared out in any way.
void fill_apron(std::vector<PaddedFace>& level, int f, const FaceGeometry& geometry, Apron apron,
                bool nearest, int64_t first, int64_t end)
{
    PaddedFace& face = level[static_cast<size_t>(f)];
    // Level positions to the positions the projections speak (level 0).
    const double sx = static_cast<double>(geometry.width) / face.width;
    const double sy = static_cast<double>(geometry.height) / face.height;
    const bool seams = apron == Apron::seams && has_forward(geometry.projection);
    for (int64_t n = first; n < end; ++n) {
        int i = 0, j = 0;
        apron_texel(face, n, i, j);
        float* out = face.stored(i, j);
        if (seams) {
            const Vector3 d = continued_direction(geometry, f, (i + 0.5) * sx, (j + 0.5) * sy);
            const FacePos p = locate(geometry, d);
            if (p.face >= 0 && p.face < static_cast<int>(level.size())) {
                face_value(level[static_cast<size_t>(p.face)], nearest, p.u / sx, p.v / sy, out);
                continue;
            }
        }
        face.load(std::clamp(i, 0, face.width - 1), std::clamp(j, 0, face.height - 1), out);
    }
}

// The texels of a part of a level's work handed to one thread.
constexpr int64_t kPart = 65536;

}  // namespace

bool build_source_levels(const FaceView* views, int count, const FaceGeometry& geometry, int channels,
                         const LevelRequest& request, int threads, SourceLevels& out)
{
    out.geometry = geometry;
    out.channels = channels;
    out.levels.clear();
    const int total = request.reduced ? level_count(geometry.width, geometry.height) : 1;
    try {
        out.levels.resize(static_cast<size_t>(total));
        for (auto& level : out.levels) level.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    int width = geometry.width;
    int height = geometry.height;
    for (int k = 0; k < total; ++k) {
        std::vector<PaddedFace>& level = out.levels[static_cast<size_t>(k)];
        for (int f = 0; f < count; ++f)
            if (!allocate_face(level[static_cast<size_t>(f)], width, height, request.pad, channels,
                               k == 0 ? &views[f] : nullptr))
                return false;
        // Each texel is written by one thread and reads only what the
        // steps before have finished, so the bits do not depend on the
        // count. The source itself is read in place; a reduced level is
        // filled from the one before. A face is shared out in parts of
        // about kPart texels, so that a source of one face (the
        // longitude-latitude map) is not reduced on one thread.
        if (k > 0) {
            const int rows = static_cast<int>(std::clamp<int64_t>(kPart / width, 1, height));
            const int parts = (height + rows - 1) / rows;
            for_each_index(static_cast<int64_t>(count) * parts, threads, [&](int64_t n) {
                const int f = static_cast<int>(n / parts);
                const int first = static_cast<int>(n % parts) * rows;
                reduce_face(out.levels[static_cast<size_t>(k - 1)][static_cast<size_t>(f)],
                            level[static_cast<size_t>(f)], first, std::min(height, first + rows));
            });
        }
        const int64_t apron = level.empty() ? 0 : apron_texels(level.front());
        const int64_t part = kPart / 8;  // an apron texel is a lookup across the seam
        const int64_t parts = std::max<int64_t>(1, (apron + part - 1) / part);
        for_each_index(count * parts, threads, [&](int64_t n) {
            const int64_t first = n % parts * part;
            fill_apron(level, static_cast<int>(n / parts), geometry, request.apron, request.nearest, first,
                       std::min(apron, first + part));
        });
        width = reduced_size(width);
        height = reduced_size(height);
    }
    return true;
}

}  // namespace omniremap
