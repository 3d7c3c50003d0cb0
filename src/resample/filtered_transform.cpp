// The filtered resampling loop. Per output pixel: N x N stratified
// sub-positions, (q + (2k + 1) / 2N, r + (2j + 1) / 2N), each through the
// output's forward projection, the source's rotation and the azimuth
// correction between the two groups of kinds, then the source's inverse
// projection and the filter on the padded face it falls on; the mean of
// the N x N values times the weight is added to the pixel.
//
// Prefiltering: each sub-sample covers 1 / N^2 of its pixel's solid angle.
// The source texels per steradian at the sub-sample's direction come from
// the derivative of the inverse projection: its closed form where the kind
// has one (texel_density.h), else two small steps across the sphere (taken
// on the other side where a step crosses a seam or the wrap). So
// footprint^2 = texels covered, and the level is log2 of the footprint,
// blended linearly between the two levels around it.
#include "filtered_transform.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "../base/vector_math.h"
#include "../map_kinds.h"
#include "../projections/cube.h"
#include "../projections/projection_frames.h"
#include "../projections/projection_table.h"
#include "../report.h"
#include "face_sampler.h"
#include "filter_kernels.h"
#include "seam_sampler.h"
#include "source_frame.h"
#include "tap_lanes.h"
#include "texel_density.h"
#include "transform.h"
#include "turn_batch.h"
#include "workers.h"

namespace omniremap {

namespace {

constexpr int kMaxFaces = 12;

struct FilterJob {
    double R[3][3] = {};
    bool mirror = false;  // swap x and z: the azimuth mirrored pi/2 - phi
    PanoramaInfo output;
    int rows = 0;
    int columns = 0;
    bool mirror_columns = false;
    bool mirror_rows = false;
    int added = 3;
    double weight = 0.0;
    float* out_origin[kMaxFaces] = {};
    ptrdiff_t out_di[kMaxFaces] = {};
    ptrdiff_t out_dj[kMaxFaces] = {};
    ResampleSettings settings;
    const SourceLevels* source = nullptr;
    // Each level's size over level 0's, along a row and down a column:
    // the same quotients for every sample, so taken once.
    std::vector<double> level_sx, level_sy;
    ForwardVectorFn forward = nullptr;  // the output kind's, with its parameters
    // The output kind's covering forward instead (a camera target), which
    // says where a position shows no direction: such a sub-sample adds
    // nothing, and the weight the others found goes to the coverage plane.
    ForwardCoveringFn covering = nullptr;
    // A cube target: its directions made a batch at a time, inline.
    bool cube_output = false;
    // The source kind's texel density in closed form (texel_density.h),
    // instead of the footprint's two steps through its inverse.
    bool closed_density = false;
    ProjectionParams out_params;
    float* cov_origin[kMaxFaces] = {};
    ptrdiff_t cov_di[kMaxFaces] = {};
    ptrdiff_t cov_dj[kMaxFaces] = {};
    bool count_coverage = false;
    // The source's lookups may miss (a camera picture's edge): only those
    // that found a colour count as covered.
    bool source_partial = false;
};

// The direction of output position (u, v) of face f; false where the
// output shows none there.
bool output_direction_of(const FilterJob& job, int f, double u, double v, Vector3& d)
{
    if (job.covering == nullptr) {
        d = job.forward(job.out_params, f, u, v);
        return true;
    }
    d = {0.0, 1.0, 0.0};
    return job.covering(job.out_params, f, u, v, d);
}

Vector3 turned(const FilterJob& job, const Vector3& d)
{
    const auto& R = job.R;
    Vector3 e{R[0][0] * d.x + R[0][1] * d.y + R[0][2] * d.z, R[1][0] * d.x + R[1][1] * d.y + R[1][2] * d.z,
              R[2][0] * d.x + R[2][1] * d.y + R[2][2] * d.z};
    if (job.mirror) std::swap(e.x, e.z);
    return e;
}

Vector3 cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The solid angle of output pixel (X, Y) (forward-frame indices), from the
// directions at the midpoints of its four sides.
// 0 where a side's midpoint shows no direction (a fisheye's rim): such a
// pixel is not prefiltered.
double pixel_solid_angle(const FilterJob& job, int f, int X, int Y)
{
    Vector3 l, r, t, b;
    if (!output_direction_of(job, f, X, Y + 0.5, l) || !output_direction_of(job, f, X + 1.0, Y + 0.5, r) ||
        !output_direction_of(job, f, X + 0.5, Y, t) || !output_direction_of(job, f, X + 0.5, Y + 1.0, b))
        return 0.0;
    const Vector3 c = cross({r.x - l.x, r.y - l.y, r.z - l.z}, {b.x - t.x, b.y - t.y, b.z - t.z});
    return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
}

// The two tangents of the footprint's steps at direction e.
void footprint_tangents(const Vector3& e, Vector3 tangents[2])
{
    const Vector3 axis = std::fabs(e.x) < 0.9 ? Vector3{1.0, 0.0, 0.0} : Vector3{0.0, 1.0, 0.0};
    tangents[0] = normalized(cross(e, axis));
    tangents[1] = cross(e, tangents[0]);
}

constexpr double kFootprintStep = 1e-4;

Vector3 stepped(const Vector3& e, const Vector3& t, double step)
{
    return normalized({e.x + step * t.x, e.y + step * t.y, e.z + step * t.z});
}

// The source texels per steradian at direction e (level 0), or 0 when both
// steps of an axis cross a seam. `ahead` holds where the forward steps
// along the two tangents fell (found in a batch); the backward step is
// taken here when a forward one crosses a seam.
double texels_per_steradian(const FaceGeometry& g, const Vector3& e, const FacePos& at,
                            const Vector3 tangents[2], const FacePos ahead[2])
{
    double j[2][2] = {};
    for (int a = 0; a < 2; ++a) {
        bool found = false;
        for (double step : {kFootprintStep, -kFootprintStep}) {
            const FacePos p = step > 0.0 ? ahead[a] : locate(g, stepped(e, tangents[a], step));
            const double du = p.u - at.u;
            const double dv = p.v - at.v;
            if (p.face != at.face || std::fabs(du) > 0.25 * g.width || std::fabs(dv) > 0.25 * g.height)
                continue;
            j[a][0] = du / step;
            j[a][1] = dv / step;
            found = true;
            break;
        }
        if (!found) return 0.0;
    }
    return std::fabs(j[0][0] * j[1][1] - j[0][1] * j[1][0]);
}

// Level 0 is the source itself, its own texels of type T; the reduced
// levels are floats.
template <int C, typename T>
void sample_level(const FilterJob& job, int level, const FacePos& p, double* out)
{
    const SourceLevels& s = *job.source;
    const PaddedFace& face = s.levels[static_cast<size_t>(level)][static_cast<size_t>(p.face)];
    const double sx = job.level_sx[static_cast<size_t>(level)];
    const double sy = job.level_sy[static_cast<size_t>(level)];
    if (level == 0) filter_texels<C, T>(face, job.settings.filter, p.u * sx, p.v * sy, out);
    else filter_texels<C, float>(face, job.settings.filter, p.u * sx, p.v * sy, out);
}

// The level of a footprint of `texels` source texels, log2 of its side, from
// 0 up to the top level `top`. At a pole of the longitude-latitude map the
// density is infinite: the top level, as for any footprint beyond it.
double footprint_level(double texels, int top)
{
    const double level = texels > 1.0 ? 0.5 * vm_log2_1(texels) : 0.0;
    return level < top ? level : top;
}

// The prefiltering's choice for a footprint (all filters but the nearest):
// the level below it and the blend t toward the one above, 0 for none (on
// the top level too).
struct LevelChoice {
    int low = 0;
    double t = 0.0;
};

LevelChoice choose_level(double texels, int top)
{
    const double level = footprint_level(texels, top);
    if (level >= top) return {top, 0.0};
    const int k = static_cast<int>(level);
    return {k, level - k};
}

// out, the value on the level below, blended toward the level above.
template <int C, typename T>
void blend_upper(const FilterJob& job, const LevelChoice& choice, const FacePos& p, double* out)
{
    double upper[4];
    sample_level<C, T>(job, choice.low + 1, p, upper);
    const double t = choice.t;
    for (int c = 0; c < C; ++c) out[c] = (1.0 - t) * out[c] + t * upper[c];
}

// One sub-sample's value at the source position p (located in a batch);
// `texels` is the source texels its footprint covers, for the prefiltering.
template <int C, typename T>
void sample_position(const FilterJob& job, const FacePos& p, double texels, double* out)
{
    const SourceLevels& s = *job.source;
    if (p.face < 0 || p.face >= static_cast<int>(s.levels[0].size())) {
        // Not covered (kNotCovered) or beyond the kind's faces: weight zero.
        for (int c = 0; c < C; ++c) out[c] = 0.0;
        return;
    }
    const int top = static_cast<int>(s.levels.size()) - 1;
    if (!job.settings.antialias || top == 0) {
        sample_level<C, T>(job, 0, p, out);
        return;
    }
    if (job.settings.filter == Filter::nearest) {
        // The nearest filter takes the nearest level, unblended.
        const int k = std::min(top, static_cast<int>(footprint_level(texels, top) + 0.5));
        sample_level<C, T>(job, k, p, out);
        return;
    }
    const LevelChoice choice = choose_level(texels, top);
    sample_level<C, T>(job, choice.low, p, out);
    if (choice.t > 0.0) blend_upper<C, T>(job, choice, p, out);
}

// The sub-samples of a run of pixels go through each step together: the
// directions, then the inverse projection over the whole batch (the
// longitude-latitude lookup's arc tangents on vector math), then for the
// prefiltering the footprint's forward steps, again as a batch, and last
// the filter. Every sample sees the operations it would alone.
constexpr int kFilterBatch = 512;

struct FilterBatch {
    double x[3 * kFilterBatch], y[3 * kFilterBatch], z[3 * kFilterBatch];
    FacePos at[3 * kFilterBatch];
    Vector3 tangents[kFilterBatch][2];
    double density[kFilterBatch];  // texels per steradian, in closed form
    bool live[kFilterBatch];  // the output shows a direction there
    // Lanczos on the source itself: each sample's texel and fraction along
    // both axes, and the six weights of each axis (tap k of sample i at
    // [k samples + i]).
    int ix[kFilterBatch], iy[kFilterBatch];
    double fx[kFilterBatch], fy[kFilterBatch];
    double wx[6 * kFilterBatch], wy[6 * kFilterBatch];
    // Each sample's value on level 0 when the batch's taps are summed
    // together (batch_values): channel c of sample i at [4 i + c].
    double value[4 * kFilterBatch];
    // The prefiltering: the texels each sample's footprint covers, and the
    // levels it takes.
    double texels[kFilterBatch];
    LevelChoice choice[kFilterBatch];
    // The samples kept from batch_values (they take no level-0 value), and
    // their faces, put back after it.
    int hidden[kFilterBatch];
    int hidden_face[kFilterBatch];
};

// Each thread's batch, one for every instantiation of filter_row: a
// thread-local in each would put one more of these (about 200 KiB) in every
// thread's static storage for each channel count and texel type, whether
// the thread ever filters or not.
FilterBatch& thread_batch()
{
    thread_local FilterBatch batch;
    return batch;
}

// pixel_solid_angle of a cube target's pixels X0 .. X0 + count - 1 along
// row Y of face f (count at most kFilterBatch), into angle[X - X0], the
// cube's forward inline: the directions at the midpoints of the pixels'
// sides first (cube_direction's operations; neighbouring pixels share the
// side between them), then each pixel's cross product and its length, two
// lanes at a time. The same operations on the same doubles, so the same
// bits.
void cube_solid_angles(int n, int f, int Y, int X0, int count, double* angle)
{
    // The directions at the midpoints of the left sides (and the last
    // pixel's right side), of the tops and of the bottoms: on the stack,
    // since only the threads that filter to a cube need them.
    double side_x[3][kFilterBatch + 1], side_y[3][kFilterBatch + 1], side_z[3][kFilterBatch + 1];
    const double h = n * 0.5;
    const double v[3] = {Y + 0.5, static_cast<double>(Y), Y + 1.0};
    for (int s = 0; s < 3; ++s) {
        const int sides = s == 0 ? count + 1 : count;
        const double offset = s == 0 ? 0.0 : 0.5;
        // The face picked once for the row, not for each point.
        const auto points = [&](auto face) {
            for (int e = 0; e < sides; ++e) {
                const int X = X0 + e;
                const cube_frame::Point p = cube_frame::canonical_point(h, face(), s == 0 ? X : X + offset, v[s]);
                side_x[s][e] = p.x;
                side_y[s][e] = p.y;
                side_z[s][e] = p.z;
            }
        };
        switch (f) {
        case 0: points(std::integral_constant<int, 0>{}); break;
        case 1: points(std::integral_constant<int, 1>{}); break;
        case 2: points(std::integral_constant<int, 2>{}); break;
        case 3: points(std::integral_constant<int, 3>{}); break;
        case 4: points(std::integral_constant<int, 4>{}); break;
        case 5: points(std::integral_constant<int, 5>{}); break;
        default: points([f] { return f; }); break;
        }
        normalise_batch(side_x[s], side_y[s], side_z[s], sides);
    }
    const double *lx = side_x[0], *ly = side_y[0], *lz = side_z[0];
    const double *tx = side_x[1], *ty = side_y[1], *tz = side_z[1];
    const double *bx = side_x[2], *by = side_y[2], *bz = side_z[2];
    int e = 0;
#if defined(__SSE2__)
    for (; e + 2 <= count; e += 2) {
        const __m128d ax = _mm_sub_pd(_mm_loadu_pd(lx + e + 1), _mm_loadu_pd(lx + e));
        const __m128d ay = _mm_sub_pd(_mm_loadu_pd(ly + e + 1), _mm_loadu_pd(ly + e));
        const __m128d az = _mm_sub_pd(_mm_loadu_pd(lz + e + 1), _mm_loadu_pd(lz + e));
        const __m128d dx = _mm_sub_pd(_mm_loadu_pd(bx + e), _mm_loadu_pd(tx + e));
        const __m128d dy = _mm_sub_pd(_mm_loadu_pd(by + e), _mm_loadu_pd(ty + e));
        const __m128d dz = _mm_sub_pd(_mm_loadu_pd(bz + e), _mm_loadu_pd(tz + e));
        const __m128d cx = _mm_sub_pd(_mm_mul_pd(ay, dz), _mm_mul_pd(az, dy));
        const __m128d cy = _mm_sub_pd(_mm_mul_pd(az, dx), _mm_mul_pd(ax, dz));
        const __m128d cz = _mm_sub_pd(_mm_mul_pd(ax, dy), _mm_mul_pd(ay, dx));
        const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(cx, cx), _mm_mul_pd(cy, cy)), _mm_mul_pd(cz, cz));
        _mm_storeu_pd(angle + e, _mm_sqrt_pd(sum));
    }
#endif
    for (; e < count; ++e) {
        const Vector3 c = cross({lx[e + 1] - lx[e], ly[e + 1] - ly[e], lz[e + 1] - lz[e]},
                                {bx[e] - tx[e], by[e] - ty[e], bz[e] - tz[e]});
        angle[e] = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    }
}

// The level-0 face a located sample falls on, or null when it falls on
// none (not covered, or beyond the kind's faces).
const PaddedFace* source_face(const FilterJob& job, const FacePos& p)
{
    const auto& faces = job.source->levels[0];
    if (p.face < 0 || p.face >= static_cast<int>(faces.size())) return nullptr;
    return &faces[static_cast<size_t>(p.face)];
}

// Where each sample of the batch starts its taps on level 0: the texel
// left of and above it (ix, iy) and its fractions there (fx, fy), the
// same as filter_texels finds them; a sample off every face gets
// fractions 0 and no texel.
void first_taps(const FilterJob& job, FilterBatch& b, int samples)
{
    const double sx = job.level_sx[0];
    const double sy = job.level_sy[0];
    for (int i = 0; i < samples; ++i) {
        const PaddedFace* face = source_face(job, b.at[i]);
        b.fx[i] = 0.0;
        b.fy[i] = 0.0;
        if (face == nullptr) continue;
        b.ix[i] = filter_detail::floor_within(b.at[i].u * sx - 0.5, -face->pad, face->width + face->pad - 1, b.fx[i]);
        b.iy[i] = filter_detail::floor_within(b.at[i].v * sy - 0.5, -face->pad, face->height + face->pad - 1, b.fy[i]);
    }
}

// Where the Lanczos taps of each sample of the batch start, then the
// weights of all of them, a few lanes at a time: the weights are half of
// this filter's work when each sample works out its own. The same texels,
// fractions and weights as filter_texels, so the same bits.
void lanczos_taps(const FilterJob& job, FilterBatch& b, int samples)
{
    first_taps(job, b, samples);
    filter_detail::lanczos_weights_batch(b.fx, b.wx, samples);
    filter_detail::lanczos_weights_batch(b.fy, b.wy, samples);
}

// Where the bilinear taps of each sample of the batch start, and the
// texels asked for ahead of the sums, so that the loads of the whole batch
// overlap instead of each sample waiting on its own. The same taps as
// filter_texels, so the same bits.
template <typename T>
void bilinear_taps(const FilterJob& job, FilterBatch& b, int samples)
{
    first_taps(job, b, samples);
    for (int i = 0; i < samples; ++i) {
        const PaddedFace* face = source_face(job, b.at[i]);
        if (face == nullptr || !face->inside(b.ix[i], b.iy[i])) continue;
        const T* p = face->own<T>() + b.ix[i] * face->di + b.iy[i] * face->dj;
        __builtin_prefetch(p);
        __builtin_prefetch(p + face->dj);
    }
}

// Sample i's value from the taps bilinear_taps found.
template <int C, typename T>
void bilinear_sample(const FilterJob& job, const FilterBatch& b, int i, double* out)
{
    const PaddedFace* face = source_face(job, b.at[i]);
    if (face == nullptr) {
        for (int c = 0; c < C; ++c) out[c] = 0.0;
        return;
    }
    filter_detail::Taps tx, ty;
    tx.first = b.ix[i];
    ty.first = b.iy[i];
    tx.count = ty.count = 2;
    tx.w[0] = 1.0 - b.fx[i];
    tx.w[1] = b.fx[i];
    ty.w[0] = 1.0 - b.fy[i];
    ty.w[1] = b.fy[i];
    double acc[4] = {0.0, 0.0, 0.0, 0.0};
    filter_detail::filter_taps<C, 2, T>(*face, tx, ty, acc);
    for (int c = 0; c < C; ++c) out[c] = acc[c];
}

// Sample i's value from the taps lanczos_taps found.
template <int C, typename T>
void lanczos_sample(const FilterJob& job, const FilterBatch& b, int i, int samples, double* out)
{
    const PaddedFace* face = source_face(job, b.at[i]);
    if (face == nullptr) {
        for (int c = 0; c < C; ++c) out[c] = 0.0;
        return;
    }
    filter_detail::Taps tx, ty;
    tx.first = b.ix[i] - 2;
    ty.first = b.iy[i] - 2;
    tx.count = ty.count = 6;
    for (int k = 0; k < 6; ++k) {
        tx.w[k] = b.wx[k * samples + i];
        ty.w[k] = b.wy[k * samples + i];
    }
    double acc[4] = {0.0, 0.0, 0.0, 0.0};
    filter_detail::filter_taps<C, 6, T>(*face, tx, ty, acc);
    for (int c = 0; c < C; ++c) out[c] = acc[c];
}

// The level-0 value of every sample of the batch into b.value, the taps of
// the whole batch found first (lanczos_taps, bilinear_taps), then summed
// sample by sample. The bilinear taps serve the engine's standard filter
// too: the same two taps a side.
//
// Where the processor has AVX2, samples four at a time whose taps all lie
// on their faces' own texels are summed one in each lane
// (sum_tap_lanes_avx2: the same operations in the same order, so the same
// bits), eight at a time for an 8-bit source where the vector unit is
// AVX-512 (sum_tap_lanes_avx512), and only the others sample by sample.
template <int C, typename T>
void batch_values(const FilterJob& job, FilterBatch& b, int samples)
{
    const bool lanczos = job.settings.filter == Filter::lanczos;
    if (lanczos) lanczos_taps(job, b, samples);
    else bilinear_taps<T>(job, b, samples);
    bool summed[kFilterBatch] = {};
    if (filter_detail::tap_lanes_chosen()) {
        const auto& faces = job.source->levels[0];
        filter_detail::TapFace own[kMaxFaces];
        const int face_count = std::min(static_cast<int>(faces.size()), kMaxFaces);
        for (int f = 0; f < face_count; ++f) {
            const PaddedFace& face = faces[static_cast<size_t>(f)];
            own[f].own = face.own<T>();
            own[f].di = face.di;
            own[f].dj = face.dj;
            own[f].width = face.width;
            own[f].height = face.height;
            own[f].table = face.table;
        }
        int face_of[kFilterBatch];
        for (int i = 0; i < samples; ++i) face_of[i] = b.at[i].face;
        filter_detail::TapLanes lanes;
        lanes.faces = own;
        lanes.face_count = face_count;
        lanes.face = face_of;
        lanes.ix = b.ix;
        lanes.iy = b.iy;
        lanes.fx = b.fx;
        lanes.fy = b.fy;
        lanes.wx = b.wx;
        lanes.wy = b.wy;
        lanes.samples = samples;
        lanes.value = b.value;
        lanes.summed = summed;
        const auto texel = std::is_same_v<T, std::uint8_t>    ? filter_detail::TapTexel::u8
                           : std::is_same_v<T, std::uint16_t> ? filter_detail::TapTexel::u16
                                                              : filter_detail::TapTexel::f32;
        if (texel == filter_detail::TapTexel::u8 && filter_detail::tap_lanes_wide_chosen())
            filter_detail::sum_tap_lanes_avx512(lanes, C, lanczos ? 6 : 2);
        filter_detail::sum_tap_lanes_avx2(lanes, C, lanczos ? 6 : 2, texel);
    }
    for (int i = 0; i < samples; ++i) {
        if (summed[i]) continue;
        if (lanczos) lanczos_sample<C, T>(job, b, i, samples, &b.value[4 * i]);
        else bilinear_sample<C, T>(job, b, i, &b.value[4 * i]);
    }
    // The lanes and the one-sample sums may keep different NaNs from a float
    // source's NaNs of several payloads; the pixel's write makes any NaN the
    // one quiet NaN (quiet_if_nan), so nothing is done about it here.
}

// Whether batch_values knows the filter's taps.
bool batch_filter(Filter filter)
{
    return filter == Filter::lanczos || filter == Filter::bilinear || filter == Filter::standard;
}

// The source texels the footprint of sample `at` covers (of the batch's
// `samples`), its pixel's solid angle over its sample count being
// `pixel_area`; 0 off every face.
inline double footprint_texels(const FilterJob& job, const FilterBatch& b, int at, int samples, double pixel_area)
{
    if (b.at[at].face < 0) return 0.0;
    if (job.closed_density) return pixel_area * b.density[at];
    const Vector3 e{b.x[at], b.y[at], b.z[at]};
    return pixel_area * texels_per_steradian(job.source->geometry, e, b.at[at], b.tangents[at], &b.at[samples + 2 * at]);
}

// With prefiltering, for the filters batch_values knows: each sample's
// levels (b.choice) from its footprint, then the level-0 values of the
// samples that take level 0 from batch_values, the others kept from it as
// samples off every face (no taps) and put back after. Most sub-samples of
// a conversion that shrinks little take level 0 alone. area[i] is pixel
// i's solid angle over its sample count.
template <int C, typename T>
void batch_levels(const FilterJob& job, FilterBatch& b, int count, int per_pixel, const double* area)
{
    const int top = static_cast<int>(job.source->levels.size()) - 1;
    const int samples = count * per_pixel;
    int hidden = 0;
    for (int i = 0; i < count; ++i)
        for (int at = i * per_pixel; at < (i + 1) * per_pixel; ++at) {
            // A sample off every face is 0 from batch_values, as
            // sample_position gives it.
            const LevelChoice choice = source_face(job, b.at[at]) != nullptr
                                           ? choose_level(footprint_texels(job, b, at, samples, area[i]), top)
                                           : LevelChoice{};
            b.choice[at] = choice;
            if (choice.low != 0 || !b.live[at]) {
                b.hidden[hidden] = at;
                b.hidden_face[hidden++] = b.at[at].face;
                b.at[at].face = kNotCovered;
            }
        }
    batch_values<C, T>(job, b, samples);
    for (int k = 0; k < hidden; ++k) b.at[b.hidden[k]].face = b.hidden_face[k];
}

// Sample i's prefiltered value from what batch_levels found: b.value's
// itself when it takes level 0 alone, else in out.
template <int C, typename T>
const double* level_sample(const FilterJob& job, const FilterBatch& b, int i, double* out)
{
    const LevelChoice& choice = b.choice[i];
    if (choice.low == 0 && !(choice.t > 0.0)) return &b.value[4 * i];
    if (choice.low == 0)
        for (int c = 0; c < C; ++c) out[c] = b.value[4 * i + c];
    else
        sample_level<C, T>(job, choice.low, b.at[i], out);
    if (choice.t > 0.0) blend_upper<C, T>(job, choice, b.at[i], out);
    return out;
}

// Calls at(k, u, v) for each of the n x n sub-samples of `count` pixels
// from column q0 on (their column on the face X_of(q), their row Y): k their
// place in the batch, n x n a pixel in the order the pixel adds them,
// (u, v) the sub-sample's position on the output face.
template <typename XOf, typename At>
[[gnu::always_inline]] inline void for_each_subposition(int q0, int count, const XOf& X_of, int Y, int n, At&& at)
{
    for (int i = 0; i < count; ++i) {
        const int X = X_of(q0 + i);
        for (int j = 0; j < n; ++j) {
            const double v = Y + (2 * j + 1) / (2.0 * n);
            for (int k = 0; k < n; ++k) at(i * n * n + j * n + k, X + (2 * k + 1) / (2.0 * n), v);
        }
    }
}

// A row of output face f, the source's own texels of type T (picked once per
// source, so the float path's loops stay as they were).
template <int C, typename T>
void filter_row(const FilterJob& job, int f, int r)
{
    const int n = job.settings.samples;
    const int per_pixel = n * n;
    const int pixels_per_batch = std::max(1, kFilterBatch / per_pixel);
    const double inv_count = 1.0 / (static_cast<double>(n) * n);
    const int s = job.output.face_size;
    const FaceGeometry& g = job.source->geometry;
    const bool antialias = job.settings.antialias && job.source->levels.size() > 1;
    float* row = job.out_origin[f] + static_cast<ptrdiff_t>(r) * job.out_dj[f];
    const int Y = job.mirror_rows ? s - 1 - r : r;
    const auto X_of = [&](int q) { return job.mirror_columns ? s - 1 - q : q; };
    FilterBatch& b = thread_batch();
    for (int q0 = 0; q0 < job.columns; q0 += pixels_per_batch) {
        const int count = std::min(pixels_per_batch, job.columns - q0);
        const int samples = count * per_pixel;
        // Directions, in the frame of the source's inverse: a cube target's
        // as cube points first, then normalised and turned together
        // (cube_forward's and turned's operations, so the same bits).
        if (job.cube_output) {
            const double h = job.out_params.face_size * 0.5;
            for_each_subposition(q0, count, X_of, Y, n, [&](int at, double u, double v) {
                const cube_frame::Point p = cube_frame::canonical_point(h, f, u, v);
                b.live[at] = true;
                b.x[at] = p.x;
                b.y[at] = p.y;
                b.z[at] = p.z;
            });
            normalise_and_turn(job.R, job.mirror, b.x, b.y, b.z, samples);
        } else {
            for_each_subposition(q0, count, X_of, Y, n, [&](int at, double u, double v) {
                Vector3 d;
                b.live[at] = output_direction_of(job, f, u, v, d);
                const Vector3 e = turned(job, d);
                b.x[at] = e.x;
                b.y[at] = e.y;
                b.z[at] = e.z;
            });
        }
        int located = samples;
        if (antialias && job.closed_density) texel_density_batch(g, b.x, b.y, b.z, samples, b.density);
        if (antialias && !job.closed_density) {
            // The forward footprint steps along both tangents, after the
            // samples themselves in the same arrays.
            for (int i = 0; i < samples; ++i) {
                const Vector3 e{b.x[i], b.y[i], b.z[i]};
                footprint_tangents(e, b.tangents[i]);
                for (int a = 0; a < 2; ++a) {
                    const Vector3 d = stepped(e, b.tangents[i][a], kFootprintStep);
                    const int at = samples + 2 * i + a;
                    b.x[at] = d.x;
                    b.y[at] = d.y;
                    b.z[at] = d.z;
                }
            }
            located = 3 * samples;
        }
        locate_batch(g, b.x, b.y, b.z, located, b.at);
        const bool batched = !antialias && batch_filter(job.settings.filter);
        const bool levels_batched = antialias && batch_filter(job.settings.filter);
        if (antialias) {
            // The pixels' solid angles over their sample counts (area[i]
            // for pixel i of the batch), then the texels of each sample's
            // footprint, or the levels and level-0 values they give.
            double area[kFilterBatch];
            if (job.cube_output) {
                // The pixels' columns X run from X0 on, or down to X0.
                const int X0 = job.mirror_columns ? s - q0 - count : q0;
                cube_solid_angles(job.out_params.face_size, f, Y, X0, count, area);
                if (job.mirror_columns) std::reverse(area, area + count);
                for (int i = 0; i < count; ++i) area[i] *= inv_count;
            } else {
                for (int i = 0; i < count; ++i) area[i] = pixel_solid_angle(job, f, X_of(q0 + i), Y) * inv_count;
            }
            if (levels_batched) {
                batch_levels<C, T>(job, b, count, per_pixel, area);
            } else {
                for (int i = 0; i < count; ++i)
                    for (int at = i * per_pixel; at < (i + 1) * per_pixel; ++at)
                        b.texels[at] = footprint_texels(job, b, at, samples, area[i]);
            }
        }
        if (batched) batch_values<C, T>(job, b, samples);
        for (int i = 0; i < count; ++i) {
            const int q = q0 + i;
            double acc[4] = {0.0, 0.0, 0.0, 0.0};
            double value[4];
            int live = 0;
            for (int k = 0; k < per_pixel; ++k) {
                const int at = i * per_pixel + k;
                if (!b.live[at]) continue;
                if (!job.source_partial || b.at[at].face >= 0) ++live;
                const double* v = value;
                if (batched)
                    v = &b.value[4 * at];
                else if (levels_batched)
                    v = level_sample<C, T>(job, b, at, value);
                else
                    sample_position<C, T>(job, b.at[at], antialias ? b.texels[at] : 0.0, value);
                for (int c = 0; c < C; ++c) acc[c] += v[c];
            }
            float* px = row + static_cast<ptrdiff_t>(q) * job.out_di[f];
            for (int c = 0; c < job.added; ++c)
                px[c] = quiet_if_nan(static_cast<float>(static_cast<double>(px[c]) + job.weight * (acc[c] * inv_count)));
            if (job.count_coverage) {
                float* cp = job.cov_origin[f] + static_cast<ptrdiff_t>(r) * job.cov_dj[f] +
                            static_cast<ptrdiff_t>(q) * job.cov_di[f];
                *cp = static_cast<float>(static_cast<double>(*cp) + job.weight * (live * inv_count));
            }
        }
    }
}

}  // namespace

bool resolve_settings(const ConvertOptions& options, ResampleSettings& settings, Status& status)
{
    const int filter = static_cast<int>(options.filter);
    if (filter < static_cast<int>(Filter::standard) || filter > static_cast<int>(Filter::lanczos))
        return fail(status, ErrorCode::invalid_argument, "The filter %d is not one of the filters\n", filter);
    if (options.samples < 0 || options.samples > 16)
        return fail(status, ErrorCode::invalid_argument, "The sub-sample count must be from 1 to 16 (or 0 for the filter's own), not %d\n",
                    options.samples);
    settings.filter = options.filter;
    settings.samples = options.samples != 0 ? options.samples : options.filter == Filter::nearest ? 1 : 2;
    settings.antialias = options.antialias;
    return true;
}

bool filtered_transform_source(const SourceFaces& source, const PanoramaInfo& input,
                               const SourceSetup& source_setup, const PanoramaInfo& output, FaceSet& out,
                               const ResampleSettings& settings, int threads,
                               const std::function<void(double)>* progress)
{
    const int in_channels = input.channels;
    if (in_channels != 3 && in_channels != 4) return true;  // such a source adds nothing
    const KindTraits& out_traits = kind_traits(output.kind);
    if (!has_forward(out_traits.projection)) return true;  // the disc kinds are sources only
    FaceView views[kMaxFaces];
    int view_count = 0;
    FilterJob job;
    const int face_count = std::min(output.face_count, static_cast<int>(out.faces.size()));
    if (face_count > kMaxFaces || !list_source_views(source, input, views, view_count) ||
        !list_output_views(out, output, face_count, job.out_origin, job.out_di, job.out_dj))
        return transform_source_threads(source, input, source_setup, output, out, threads, progress);
    if (face_count <= 0) return true;

    LevelRequest request;
    // An explicit filter reads across the seams; the standard one stays
    // within each face, as the engine's own does. A camera picture has no
    // seam to read across: every filter stays within it, clamped at its
    // edges (a cylinder's or Mercator's longitude wrap included).
    const bool weighted_source = projection_pair(kind_traits(input.kind).projection).inverse_weighted != nullptr;
    request.apron = settings.filter == Filter::standard || weighted_source ? Apron::clamped : Apron::seams;
    request.nearest = settings.filter == Filter::nearest;
    request.reduced = settings.antialias;
    SourceLevels levels;
    const int build_threads = threads < 1 ? 1 : threads;
    FaceGeometry geometry = face_geometry(input);
    geometry.disc = source_setup.disc;
    if (!build_source_levels(views, view_count, geometry, in_channels, request, build_threads, levels))
        return false;

    const Rotation rot = source_rotation(source_setup, output.kind);
    std::copy(&rot.m[0][0], &rot.m[0][0] + 9, &job.R[0][0]);
    job.mirror = azimuth_mirrored(input.kind, output.kind);
    job.output = output;
    const bool face_kind = is_face_kind(output.kind);
    job.rows = face_kind ? output.face_size : output.height;
    job.columns = face_kind ? output.face_size : output.width;
    if (job.rows <= 0 || job.columns <= 0) return true;
    job.mirror_columns = forward_order(out_traits.projection).columns_reversed;
    job.mirror_rows = forward_order(out_traits.projection).rows_reversed;
    job.added = (in_channels == 4 && output.channels == 4) ? 4 : 3;
    job.weight = source_setup.weight;
    job.settings = settings;
    job.source = &levels;
    for (const auto& level : levels.levels) {
        // Every face of a level has the same size.
        if (level.empty()) break;
        job.level_sx.push_back(static_cast<double>(level.front().width) / levels.geometry.width);
        job.level_sy.push_back(static_cast<double>(level.front().height) / levels.geometry.height);
    }
    job.forward = projection_pair(out_traits.projection).forward;
    job.covering = projection_pair(out_traits.projection).forward_covering;
    job.cube_output = out_traits.projection == Projection::cube && job.covering == nullptr;
    job.source_partial = weighted_source;
    job.closed_density = has_texel_density(geometry.projection);
    job.out_params = projection_params(output, nullptr);
    if (job.forward == nullptr && job.covering == nullptr) return true;
    if (source_setup.coverage != nullptr) {
        PanoramaInfo one = output;
        one.channels = 1;
        if (!list_output_views(*source_setup.coverage, one, face_count, job.cov_origin, job.cov_di, job.cov_dj))
            return false;
        job.count_coverage = true;
    }

    const int64_t rows_per_face = job.rows;
    ProgressCall report;
    if (progress != nullptr && *progress)
        report = [progress](int64_t done, int64_t count) {
            (*progress)(static_cast<double>(done) / static_cast<double>(count));
        };
    // Every face of a source has one texel type (list_source_views).
    const Texel texel = view_count > 0 ? views[0].texel : Texel::f32;
    const auto row = with_texel_type(texel, [in_channels](auto t) {
        using T = decltype(t);
        return in_channels == 4 ? &filter_row<4, T> : &filter_row<3, T>;
    });
    for_each_index(
        static_cast<int64_t>(face_count) * job.rows, threads < 1 ? 1 : threads,
        [&job, row, rows_per_face](int64_t i) {
            row(job, static_cast<int>(i / rows_per_face), static_cast<int>(i % rows_per_face));
        },
        report ? &report : nullptr);
    return true;
}

}  // namespace omniremap
