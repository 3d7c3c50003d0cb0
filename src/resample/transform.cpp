// The transform engine as it runs: the pixel loop is a template on the
// output kind's forward projection, the input kind's lookup and the channel
// count, picked once per call, so a sample costs its projections and its
// filter and little else; the rows of all output faces are shared out over
// the threads, and the pixels of a row go through each step in batches.
//
// Every step is on unit vectors (projection.h): the forward projection
// gives a direction, the rotation turns it, the azimuth mirror between the
// two groups of kinds swaps x and z, and the inverse gives the source
// position. The kinds the engine specialises (the cube's pair inline, the
// longitude-latitude lookup's two arc tangents over the whole batch on the
// vector math) give the bits of their scalar pair, which the plain loop of
// transform_reference.cpp calls one sample at a time; every other kind runs
// through its row of the projection table, so a new projection works here
// as soon as it has a row. The only work moved out of the loop is work
// whose inputs repeat: the sines and cosines of the rows and columns of a
// longitude-latitude output and the pencil poles of the rows and columns of
// a rhombic dodecahedron face, computed once per call by the same calls on
// the same arguments, so they are the same doubles.
#include "transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "../constants.h"
#include "../map_kinds.h"
#include "../projections/cube.h"
#include "../projections/latlong.h"
#include "../projections/projection_frames.h"
#include "../projections/projection_table.h"
#include "../projections/rhombic.h"
#include "../projections/rhombic_geometry.h"
#include "weighted_samples.h"
#include "face_sampler.h"
#include "turn_batch.h"
#include "../base/vector_math.h"
#include "workers.h"

namespace omniremap {

namespace {

// How a position on an output face becomes a direction: specialised, or
// through the projection table (its plain pair, its batch form, or its
// covering pair, which may say a position shows nothing).
enum class Forward { cube, rhombic, latlong, table, batch, covering };
// How a direction becomes a colour of the source: specialised, or through
// the table (plain, batch, or weighted lookups that may blend two places).
enum class Lookup { cube, latlong, table, batch, weighted };

// The most faces of any kind: the buffers are listed in fixed arrays.
constexpr int kMaxFaces = 12;

// Everything the pixel loop reads, made once per call before the threads
// start and only read while they run.
struct Job {
    double R[3][3] = {};
    bool mirror = false;  // swap x and z after the turn
    int s = 0;        // output face size
    int rows = 0;     // rows of one output face
    int columns = 0;  // columns of one output face
    int out_channels = 0;
    int added = 3;    // channels added into each output pixel
    double weight = 0.0;
    ForwardOrder order;  // the output kind's row and column order
    // Output face f's pixel (q, r), in the frame the forward projection
    // fills, is at out_origin[f] + q out_di[f] + r out_dj[f].
    float* out_origin[kMaxFaces] = {};
    ptrdiff_t out_di[kMaxFaces] = {};
    ptrdiff_t out_dj[kMaxFaces] = {};

    FaceView in_views[kMaxFaces] = {};
    int in_face_count = 0;
    ProjectionParams out_params;
    ProjectionParams in_params;
    ForwardVectorFn forward = nullptr;
    ForwardBatchFn forward_batch = nullptr;
    InverseVectorFn inverse = nullptr;
    InverseBatchFn inverse_batch = nullptr;
    ForwardCoveringFn forward_covering = nullptr;
    InverseWeightedFn inverse_weighted = nullptr;

    // Longitude-latitude output: sine and cosine of the polar angle of the
    // sub-sample row (2 r + (j - 1) / 2) and of the azimuth of the sub-sample
    // column (2 q + (k - 1) / 2).
    const double* row_sin = nullptr;
    const double* row_cos = nullptr;
    const double* col_cos = nullptr;
    const double* col_sin = nullptr;
    // Rhombic dodecahedron output: the pole of the T pencil's circle through
    // each sub-sample row, (f rows + r) 2 + (j - 1) / 2, and of the S
    // pencil's circle through each sub-sample column, (f columns + q) 2 +
    // (k - 1) / 2.
    const Vector3* t_poles = nullptr;
    const Vector3* s_poles = nullptr;

    // Where each output pixel's covered weight is added, laid out as the
    // output faces (one float a pixel), when count_coverage.
    float* cov_origin[kMaxFaces] = {};
    ptrdiff_t cov_di[kMaxFaces] = {};
    ptrdiff_t cov_dj[kMaxFaces] = {};
    bool count_coverage = false;

    // Set when the rows record where each sub-sample looks up instead of
    // sampling (a plan of frames): the arrays of SampleRecord.
    const SampleRecord* record = nullptr;
};

// Where the lookup of a sub-sample falls, in the form SampleRecord keeps.
inline void record_lookup(const Job& job, size_t at, int face, double u, double v)
{
    const SampleRecord& rec = *job.record;
    if (face < 0 || face >= job.in_face_count) {
        rec.code[at] = SampleRecord::kNotCovered;
        rec.texel[at] = 0;
        rec.fx[at] = 0.0;
        rec.fy[at] = 0.0;
        return;
    }
    const FaceView& view = job.in_views[face];
    const TexelPos p = texel_position(view.width, view.height, u, v);
    rec.code[at] = static_cast<uint8_t>(face | (p.x_in ? SampleRecord::kXIn : 0) | (p.y_in ? SampleRecord::kYIn : 0));
    rec.texel[at] = static_cast<uint32_t>(p.x0) | (static_cast<uint32_t>(p.y0) << 16);
    rec.fx[at] = p.fx;
    rec.fy[at] = p.fy;
}

// The forward direction at sub-sample jj, kk (0 or 1) of pixel (q, r) of
// face f: j = 2 jj + 1 and k = 2 kk + 1 of the four sub-positions.
template <Forward F>
inline Vector3 forward_direction(const Job& job, int f, int q, int r, int jj, int kk)
{
    if constexpr (F == Forward::batch) {
        return {};  // taken from the batch (transform_row)
    } else if constexpr (F == Forward::rhombic) {
        // rhombic_forward with its two poles taken from the call's table.
        const Vector3& b = job.t_poles[(static_cast<size_t>(f) * job.rows + r) * 2 + jj];
        const Vector3& c = job.s_poles[(static_cast<size_t>(f) * job.columns + q) * 2 + kk];
        return rd_point_from_poles(c, b);
    } else if constexpr (F == Forward::latlong) {
        const double st = job.row_sin[2 * r + jj];
        return {st * job.col_cos[2 * q + kk], job.row_cos[2 * r + jj], st * job.col_sin[2 * q + kk]};
    } else {
        const int n = job.s;
        const int X = job.order.columns_reversed ? n - 1 - q : q;
        const int Y = job.order.rows_reversed ? n - 1 - r : r;
        const double u = X + 0.25 * (2 * kk + 1);
        const double v = Y + 0.25 * (2 * jj + 1);
        if constexpr (F == Forward::cube) return cube_direction(n, f, u, v);
        else return job.forward(job.out_params, f, u, v);
    }
}

template <int C, typename T>
inline void sample_on_face(const Job& job, const FacePos& pos, Sample& sample)
{
    // A direction the source does not cover (kNotCovered: a disc's corners,
    // a partial view) gives weight zero: the sample adds nothing and the
    // pixel's mean still counts it, so a pixel half outside a partial
    // source is half as bright there. A face beyond the kind's would be a
    // projection's fault and gives the same, rather than a colour that
    // depends on which thread sampled what before.
    if (pos.face < 0 || pos.face >= job.in_face_count) {
        for (int k = 0; k < C; ++k) sample.v[k] = 0.0f;
        return;
    }
    sample_view_n<C, T>(job.in_views[pos.face], pos.u, pos.v, sample);
}

// Pixels of one row taken together: their sub-samples go through each step
// as one batch (arrays per component), so the vector math takes whole
// vectors and the processor overlaps the independent samples. Each sample
// still sees the same operations, and each pixel adds its four samples in
// the same order.
constexpr int kBatchPixels = 128;

// Calls at(k, x, y) for each sub-sample of `count` pixels of row r from
// column q0 on: k its place in the batch (four a pixel, in the order the
// pixel adds them), (x, y) its position on the output face, the rows and
// columns taken in the face's stored order.
template <typename At>
[[gnu::always_inline]] inline void for_each_subposition(const Job& job, int r, int q0, int count, At&& at)
{
    const int n = job.s;
    const int Y = job.order.rows_reversed ? n - 1 - r : r;
    for (int i = 0; i < count; ++i) {
        const int q = q0 + i;
        const int X = job.order.columns_reversed ? n - 1 - q : q;
        for (int jj = 0; jj < 2; ++jj)
            for (int kk = 0; kk < 2; ++kk) at(4 * i + 2 * jj + kk, X + 0.25 * (2 * kk + 1), Y + 0.25 * (2 * jj + 1));
    }
}

// Adds the source into row r of output face f.
// With `Record` the row notes where each of its sub-samples looks up
// instead of sampling (never for weighted lookups: record_source_lookups
// leaves those to the engine). T is the source's texel type.
template <Forward F, Lookup L, int C, typename T, bool Record = false>
void transform_row(const Job& job, int f, int r)
{
    constexpr int batch = 4 * kBatchPixels;
    const auto& R = job.R;
    const ptrdiff_t step = job.out_di[f];
    float* row = job.out_origin[f] + static_cast<ptrdiff_t>(r) * job.out_dj[f];
    alignas(64) double ex[batch];
    alignas(64) double ey[batch];
    alignas(64) double ez[batch];
    alignas(64) double t0[batch];
    alignas(64) double t1[batch];
    bool live[F == Forward::covering ? batch : 1];
    Sample sample;
    for (int q0 = 0; q0 < job.columns; q0 += kBatchPixels) {
        const int count = std::min(kBatchPixels, job.columns - q0);
        const int samples = 4 * count;
        // The turned direction of each sub-sample, in the order of the four
        // sub-positions within each pixel.
        if constexpr (F == Forward::batch) {
            // The kind's batch form over the positions (its bits are those
            // of its scalar forward), then turned as below.
            for_each_subposition(job, r, q0, count, [&](int k, double x, double y) {
                t0[k] = x;
                t1[k] = y;
            });
            job.forward_batch(job.out_params, f, t0, t1, ex, ey, ez, samples);
        }
        if constexpr (F == Forward::cube) {
            // cube_direction over the batch: the cube points first, then
            // all of them normalised and turned together.
            const double h = job.s * 0.5;
            for_each_subposition(job, r, q0, count, [&](int k, double x, double y) {
                const cube_frame::Point p = cube_frame::canonical_point(h, f, x, y);
                ex[k] = p.x;
                ey[k] = p.y;
                ez[k] = p.z;
            });
            normalise_and_turn(R, job.mirror, ex, ey, ez, samples);
        }
        for (int i = 0; i < count && F != Forward::cube; ++i)
            for (int jj = 0; jj < 2; ++jj)
                for (int kk = 0; kk < 2; ++kk) {
                    const int k = 4 * i + 2 * jj + kk;
                    Vector3 d;
                    if constexpr (F == Forward::covering) {
                        // A pixel that shows no direction (outside a
                        // fisheye's disc) takes no sample.
                        d = {0.0, 1.0, 0.0};
                        live[k] = job.forward_covering(job.out_params, f, (q0 + i) + 0.25 * (2 * kk + 1),
                                                       r + 0.25 * (2 * jj + 1), d);
                    } else if constexpr (F == Forward::batch) {
                        d = Vector3{ex[k], ey[k], ez[k]};
                    } else {
                        d = forward_direction<F>(job, f, q0 + i, r, jj, kk);
                    }
                    const double e0 = R[0][0] * d.x + R[0][1] * d.y + R[0][2] * d.z;
                    const double e1 = R[1][0] * d.x + R[1][1] * d.y + R[1][2] * d.z;
                    const double e2 = R[2][0] * d.x + R[2][1] * d.y + R[2][2] * d.z;
                    ex[k] = job.mirror ? e2 : e0;
                    ey[k] = e1;
                    ez[k] = job.mirror ? e0 : e2;
                }
        if constexpr (L == Lookup::latlong) {
            // latlong_position over the batch: phi = atan2(z, x) into
            // t0, theta = atan2(hypot(x, z), y) into t1.
            for (int i = 0; i < samples; ++i) t1[i] = std::sqrt(ex[i] * ex[i] + ez[i] * ez[i]);
            vm_atan2(ez, ex, t0, static_cast<size_t>(samples));
            vm_atan2(t1, ey, t1, static_cast<size_t>(samples));
            const double w = job.in_params.width;
            const double h = job.in_params.height;
            for (int i = 0; i < samples; ++i) {
                double phi = t0[i];
                if (phi < 0.0) phi += kTwoPi;
                t0[i] = (phi * kInvTwoPi) * w;
                t1[i] = (t1[i] * kInvPi) * h;
            }
            prefetch_lookups<T>(job.in_views[0], t0, t1, samples);
        }
        alignas(64) int faces[batch];
        if constexpr (L == Lookup::batch)
            job.inverse_batch(job.in_params, ex, ey, ez, faces, t0, t1, samples);
        // Weighted lookups of the whole batch first, then the texels
        // gathered below in the same loop as the other kinds'.
        [[maybe_unused]] alignas(64) WeightedLookups looks;
        if constexpr (L == Lookup::weighted)
            job.inverse_weighted(job.in_params, ex, ey, ez, samples, F == Forward::covering ? live : nullptr, looks);
        if constexpr (Record && L != Lookup::weighted) {
            const size_t first = ((static_cast<size_t>(f) * job.rows + r) * job.columns + q0) * 4;
            for (int at = 0; at < samples; ++at) {
                if constexpr (F == Forward::covering)
                    if (!live[at]) {
                        job.record->code[first + at] = SampleRecord::kSkipped;
                        continue;
                    }
                if constexpr (L == Lookup::latlong) {
                    record_lookup(job, first + at, 0, t0[at], t1[at]);
                } else if constexpr (L == Lookup::batch) {
                    record_lookup(job, first + at, faces[at], t0[at], t1[at]);
                } else {
                    const Vector3 e{ex[at], ey[at], ez[at]};
                    const FacePos pos = L == Lookup::cube ? cube_face_of(job.in_params.face_size, e)
                                                          : job.inverse(job.in_params, e);
                    record_lookup(job, first + at, pos.face, pos.u, pos.v);
                }
            }
            continue;
        }
        for (int i = 0; i < count; ++i) {
            float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            double covered = 0.0;
            for (int k = 0; k < 4; ++k) {
                const int at = 4 * i + k;
                if constexpr (F == Forward::covering)
                    if (!live[at]) continue;
                if constexpr (L == Lookup::weighted) {
                    covered += gather_weighted<C, T>(job.in_views[0], looks, at, sample);
                } else if constexpr (L == Lookup::latlong) {
                    sample_view_n<C, T>(job.in_views[0], t0[at], t1[at], sample);
                    covered += 1.0;
                } else if constexpr (L == Lookup::batch) {
                    sample_on_face<C, T>(job, FacePos{faces[at], t0[at], t1[at]}, sample);
                    covered += 1.0;
                } else {
                    covered += 1.0;
                    const Vector3 e{ex[at], ey[at], ez[at]};
                    if constexpr (L == Lookup::cube)
                        sample_on_face<C, T>(job, cube_face_of(job.in_params.face_size, e), sample);
                    else
                        sample_on_face<C, T>(job, job.inverse(job.in_params, e), sample);
                }
                for (int c = 0; c < C; ++c) acc[c] += sample.v[c];
            }
            float* px = row + static_cast<ptrdiff_t>(q0 + i) * step;
            for (int c = 0; c < job.added; ++c)
                px[c] = quiet_if_nan(static_cast<float>(static_cast<double>(px[c]) +
                                                        job.weight * static_cast<double>(acc[c]) * 0.25));
            if (job.count_coverage) {
                float* cp = job.cov_origin[f] + static_cast<ptrdiff_t>(r) * job.cov_dj[f] +
                            static_cast<ptrdiff_t>(q0 + i) * job.cov_di[f];
                *cp = static_cast<float>(static_cast<double>(*cp) + job.weight * covered * 0.25);
            }
        }
    }
}

using RowFunction = void (*)(const Job&, int, int);

template <Forward F, Lookup L, bool Record>
RowFunction pick_channels(int channels, Texel texel)
{
    if constexpr (Record) {
        return &transform_row<F, L, 3, float, true>;  // positions know no channels nor texels
    } else {
        return with_texel_type(texel, [channels](auto type) -> RowFunction {
            using T = decltype(type);
            return channels == 4 ? &transform_row<F, L, 4, T> : &transform_row<F, L, 3, T>;
        });
    }
}

template <Forward F, bool Record>
RowFunction pick_lookup(Projection input, int channels, Texel texel)
{
    switch (input) {
    case Projection::cube: return pick_channels<F, Lookup::cube, Record>(channels, texel);
    case Projection::latlong: return pick_channels<F, Lookup::latlong, Record>(channels, texel);
    default: {
        const ProjectionPair& pair = projection_pair(input);
        if (pair.inverse_weighted != nullptr) return pick_channels<F, Lookup::weighted, Record>(channels, texel);
        return pair.inverse_batch != nullptr ? pick_channels<F, Lookup::batch, Record>(channels, texel)
                                             : pick_channels<F, Lookup::table, Record>(channels, texel);
    }
    }
}

// A kind without a row here runs through its projection table row.
template <bool Record>
RowFunction pick_row_function(Projection output, Projection input, int channels, Texel texel)
{
    switch (output) {
    case Projection::cube: return pick_lookup<Forward::cube, Record>(input, channels, texel);
    case Projection::rhombic: return pick_lookup<Forward::rhombic, Record>(input, channels, texel);
    case Projection::latlong: return pick_lookup<Forward::latlong, Record>(input, channels, texel);
    default: {
        const ProjectionPair& pair = projection_pair(output);
        if (pair.forward_covering != nullptr) return pick_lookup<Forward::covering, Record>(input, channels, texel);
        return pair.forward_batch != nullptr ? pick_lookup<Forward::batch, Record>(input, channels, texel)
                                             : pick_lookup<Forward::table, Record>(input, channels, texel);
    }
    }
}

template <typename T>
std::unique_ptr<T[]> try_allocate(size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// At most one thread per this many output pixels: below it starting a
// thread costs more than the samples it would take.
constexpr int64_t kPixelsPerThread = 16384;

}  // namespace

namespace {

Rotation product(const Rotation& a, const Rotation& b)
{
    Rotation r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

// The camera's view in the frame it speaks: +X right, +Y up, +Z ahead (the
// graphics APIs' cube-map frame, where a longitude-latitude source's middle
// is ahead and its right-hand side to the right). Roll turns the view's up
// towards its right, pitch its axis up, yaw its axis to the right; the
// view's direction g shows the source at Yaw Pitch Roll g.
Rotation camera_in_view_frame(double yaw, double pitch, double roll)
{
    const double sy = vm_sin1(yaw), cy = vm_cos1(yaw);
    const double sp = vm_sin1(pitch), cp = vm_cos1(pitch);
    const double sr = vm_sin1(roll), cr = vm_cos1(roll);
    Rotation y, p, r;
    y.m[0][0] = cy, y.m[0][2] = sy, y.m[2][0] = -sy, y.m[2][2] = cy;
    p.m[1][1] = cp, p.m[1][2] = sp, p.m[2][1] = -sp, p.m[2][2] = cp;
    r.m[0][0] = cr, r.m[0][1] = sr, r.m[1][0] = -sr, r.m[1][1] = cr;
    return product(y, product(p, r));
}

}  // namespace

Rotation source_rotation(const SourceSetup& setup, MapKind output_kind)
{
    const Pose& pose = setup.pose;
    Rotation r = make_rotation(pose.x_degrees * kDegToRad, pose.y_degrees * kDegToRad, pose.z_degrees * kDegToRad);
    const bool sphere_axes = kind_traits(output_kind).azimuth_group;
    const double yaw = pose.yaw_degrees * kDegToRad;
    const double pitch = pose.pitch_degrees * kDegToRad;
    const double roll = pose.roll_degrees * kDegToRad;
    if (yaw != 0.0 || pitch != 0.0 || roll != 0.0) {
        // From the output's axes to the view's and back: the cube family's
        // (x, y, z) is the view's (-x, y, -z), the sphere maps' (x, y, z) the
        // view's (-z, y, -x). Both are their own inverse.
        Rotation to_view;
        if (sphere_axes) {
            to_view.m[0][0] = 0, to_view.m[0][2] = -1, to_view.m[2][0] = -1, to_view.m[2][2] = 0;
        } else {
            to_view.m[0][0] = -1, to_view.m[2][2] = -1;
        }
        const Rotation camera = product(to_view, product(camera_in_view_frame(yaw, pitch, roll), to_view));
        r = product(r, camera);
    }
    const double look_yaw = setup.look.yaw_degrees * kDegToRad;
    const double look_pitch = setup.look.pitch_degrees * kDegToRad;
    const double look_roll = setup.look.roll_degrees * kDegToRad;
    if (look_yaw != 0.0 || look_pitch != 0.0 || look_roll != 0.0) {
        // The target's look turns its view first, with the same turns.
        Rotation to_view;
        if (sphere_axes) {
            to_view.m[0][0] = 0, to_view.m[0][2] = -1, to_view.m[2][0] = -1, to_view.m[2][2] = 0;
        } else {
            to_view.m[0][0] = -1, to_view.m[2][2] = -1;
        }
        const Rotation look =
            product(to_view, product(camera_in_view_frame(look_yaw, look_pitch, look_roll), to_view));
        r = product(r, look);
    }
    if (pose.flop) {
        // The picture's left-right axis: the cube family's x, the sphere
        // maps' z. Negating its component of R d is exact.
        const int row = sphere_axes ? 2 : 0;
        for (int j = 0; j < 3; ++j) r.m[row][j] = -r.m[row][j];
    }
    return r;
}

Rotation make_rotation(double xrot, double yrot, double zrot)
{
    const double sx = vm_sin1(xrot), cx = vm_cos1(xrot);
    const double sy = vm_sin1(yrot), cy = vm_cos1(yrot);
    const double sz = vm_sin1(zrot), cz = vm_cos1(zrot);
    Rotation r;
    r.m[0][0] = cy * cz;
    r.m[0][1] = -cy * sz;
    r.m[0][2] = sy;
    r.m[1][0] = sx * sy * cz + cx * sz;
    r.m[1][1] = cx * cz - sx * sy * sz;
    r.m[1][2] = -sx * cy;
    r.m[2][0] = sx * sz - cx * sy * cz;
    r.m[2][1] = cx * sy * sz + sx * cz;
    r.m[2][2] = cx * cy;
    return r;
}

bool azimuth_mirrored(MapKind input_kind, MapKind output_kind)
{
    return kind_traits(input_kind).azimuth_group != kind_traits(output_kind).azimuth_group;
}

const float* span_face(const FaceSpan& span, int width, int height, int channels, ptrdiff_t& row)
{
    return span.texel == Texel::f32 ? static_cast<const float*>(span_samples(span, width, height, channels, row))
                                    : nullptr;
}

const void* span_samples(const FaceSpan& span, int width, int height, int channels, ptrdiff_t& row)
{
    if (span.first() == nullptr || width < 1 || height < 1 || channels < 1) return nullptr;
    const size_t packed = static_cast<size_t>(width) * static_cast<size_t>(channels);
    if (span.row_floats < 0 || (span.row_floats != 0 && static_cast<size_t>(span.row_floats) < packed))
        return nullptr;
    const size_t step = span.row_floats != 0 ? static_cast<size_t>(span.row_floats) : packed;
    const size_t last = static_cast<size_t>(height - 1);
    if (step != 0 && last > (SIZE_MAX - packed) / step) return nullptr;
    if (span.floats < last * step + packed) return nullptr;
    row = static_cast<ptrdiff_t>(step);
    return span.first();
}

bool list_source_views(const SourceFaces& source, const PanoramaInfo& input, FaceView* views, int& count)
{
    const KindTraits& traits = kind_traits(input.kind);
    const bool square = traits.size != SizeRule::width_height;
    const int needed = square ? traits.faces : 1;
    if (needed > kMaxFaces || source.count < needed) return false;
    const int w = square ? input.face_size : input.width;
    const int h = square ? input.face_size : input.height;
    const bool cube_frame = traits.projection == Projection::cube ||
                            traits.projection == Projection::unicube ||
                            traits.projection == Projection::isocube || traits.projection == Projection::eac;
    for (int f = 0; f < needed; ++f) {
        const int stored = stored_face(traits, f);
        ptrdiff_t row = 0;
        const FaceSpan& span = source.faces[stored];
        const void* data = span_samples(span, w, h, input.channels, row);
        if (data == nullptr) return false;
        // The engine picks one gather for all the faces of a source.
        if (f > 0 && span.texel != views[0].texel) return false;
        const int sampling = cube_frame && f < 6 ? kCubeSamplingTurns[f] : 0;
        views[f] = turned_view(data, span.texel, w, h, input.channels, stored_turn(traits, f) - sampling + 4, row);
    }
    count = needed;
    return true;
}

bool list_output_views(FaceSet& out, const PanoramaInfo& output, int face_count, float** origin,
                       ptrdiff_t* di, ptrdiff_t* dj)
{
    const KindTraits& traits = kind_traits(output.kind);
    const bool square = traits.size != SizeRule::width_height;
    const int w = square ? output.face_size : output.width;
    const int h = square ? output.face_size : output.height;
    const size_t floats = static_cast<size_t>(w < 0 ? 0 : w) * static_cast<size_t>(h < 0 ? 0 : h) *
                          static_cast<size_t>(output.channels < 0 ? 0 : output.channels);
    for (int f = 0; f < face_count; ++f) {
        Plane& plane = out.faces[static_cast<size_t>(stored_face(traits, f))];
        if (plane.size() < floats) return false;
        const FaceView view = turned_view(plane.data(), w, h, output.channels, stored_turn(traits, f));
        origin[f] = const_cast<float*>(view.origin);
        di[f] = view.di;
        dj[f] = view.dj;
    }
    return true;
}

namespace {

// The sizes of the views list_source_views would give, without texels: a
// record of lookups needs no more.
bool list_source_sizes(const PanoramaInfo& input, FaceView* views, int& count)
{
    const KindTraits& traits = kind_traits(input.kind);
    const bool square = traits.size != SizeRule::width_height;
    const int needed = square ? traits.faces : 1;
    if (needed > kMaxFaces) return false;
    for (int f = 0; f < needed; ++f) {
        views[f].width = square ? input.face_size : input.width;
        views[f].height = square ? input.face_size : input.height;
    }
    count = needed;
    return true;
}

// transform_source_threads, or with `record` its lookups noted instead
// (`out` and `source` then unread); a job the engine would hand to the
// plain loop then clears `*specialised` instead.
bool run_source(const SourceFaces& source, const PanoramaInfo& input, const SourceSetup& source_setup,
                const PanoramaInfo& output, FaceSet& out, int threads, const std::function<void(double)>* progress,
                const SampleRecord* record, bool* specialised)
{
    const int in_channels = input.channels;
    if (in_channels != 3 && in_channels != 4) return true;  // such a source adds nothing
    auto plain_loop = [&] {
        if (record != nullptr) {
            *specialised = false;
            return true;
        }
        return transform_source_reference(source, input, source_setup, output, out);
    };
    const Projection out_projection = kind_traits(output.kind).projection;
    const Projection in_projection = kind_traits(input.kind).projection;
    Job job;
    const int face_count =
        record != nullptr ? output.face_count : std::min(output.face_count, static_cast<int>(out.faces.size()));
    // A face list longer than any kind's, a source face never allocated or
    // an output plane too small: the plain loop knows what to do there.
    if (face_count > kMaxFaces) return plain_loop();
    if (record != nullptr) {
        // Weighted lookups are pairs a record cannot hold; counted
        // coverage is a second output.
        if (projection_pair(in_projection).inverse_weighted != nullptr || source_setup.coverage != nullptr ||
            !list_source_sizes(input, job.in_views, job.in_face_count))
            return plain_loop();
    } else if (!list_source_views(source, input, job.in_views, job.in_face_count) ||
               !list_output_views(out, output, face_count, job.out_origin, job.out_di, job.out_dj)) {
        return plain_loop();
    }
    // The views give the texel type; the row function is picked for it once.
    const RowFunction row_function =
        record != nullptr ? pick_row_function<true>(out_projection, in_projection, in_channels, Texel::f32)
                          : pick_row_function<false>(out_projection, in_projection, in_channels, job.in_views[0].texel);
    if (row_function == nullptr) return plain_loop();
    if (face_count <= 0) return true;

    const Rotation rot = source_rotation(source_setup, output.kind);
    std::copy(&rot.m[0][0], &rot.m[0][0] + 9, &job.R[0][0]);
    const bool face_kind = is_face_kind(output.kind);
    job.s = output.face_size;
    job.rows = face_kind ? job.s : output.height;
    job.columns = face_kind ? job.s : output.width;
    if (job.rows <= 0 || job.columns <= 0) return true;
    job.out_channels = output.channels;
    job.added = (in_channels == 4 && output.channels == 4) ? 4 : 3;
    job.weight = source_setup.weight;
    job.mirror = azimuth_mirrored(input.kind, output.kind);
    job.order = forward_order(kind_traits(output.kind).projection);
    job.out_params = projection_params(output, nullptr);
    job.in_params = projection_params(input, &source_setup);
    job.forward = projection_pair(kind_traits(output.kind).projection).forward;
    job.forward_batch = projection_pair(kind_traits(output.kind).projection).forward_batch;
    job.inverse = projection_pair(kind_traits(input.kind).projection).inverse;
    job.inverse_batch = projection_pair(kind_traits(input.kind).projection).inverse_batch;
    // A kind whose row lacks the pair the call needs: the plain loop gives
    // it its defined result.
    job.forward_covering = projection_pair(kind_traits(output.kind).projection).forward_covering;
    job.inverse_weighted = projection_pair(kind_traits(input.kind).projection).inverse_weighted;
    if ((job.forward == nullptr && job.forward_covering == nullptr) ||
        (job.inverse == nullptr && job.inverse_weighted == nullptr))
        return plain_loop();
    if (source_setup.coverage != nullptr) {
        PanoramaInfo one = output;
        one.channels = 1;
        if (!list_output_views(*source_setup.coverage, one, face_count, job.cov_origin, job.cov_di, job.cov_dj))
            return false;
        job.count_coverage = true;
    }

    const size_t rows = static_cast<size_t>(job.rows);
    const size_t columns = static_cast<size_t>(job.columns);
    std::unique_ptr<double[]> angle_table;
    std::unique_ptr<Vector3[]> pole_table;
    if (kind_traits(output.kind).projection == Projection::latlong) {
        // theta follows the row alone and phi the column alone, so each
        // sub-sample row and column has one sine and one cosine.
        angle_table = try_allocate<double>(4 * (rows + columns));
        if (!angle_table) return plain_loop();
        double* row_sin = angle_table.get();
        double* row_cos = row_sin + 2 * rows;
        double* col_cos = row_cos + 2 * rows;
        double* col_sin = col_cos + 2 * columns;
        for (int r = 0; r < job.rows; ++r)
            for (int jj = 0; jj < 2; ++jj) {
                // latlong_direction's polar angle, on the same function.
                const double v = r + 0.25 * (2 * jj + 1);
                const double theta = (v / output.height) * kPi;
                vm_sincos1(theta, row_sin[2 * r + jj], row_cos[2 * r + jj]);
            }
        for (int q = 0; q < job.columns; ++q)
            for (int kk = 0; kk < 2; ++kk) {
                const double u = q + 0.25 * (2 * kk + 1);
                const double phi = (u / output.width) * kTwoPi;
                vm_sincos1(phi, col_sin[2 * q + kk], col_cos[2 * q + kk]);
            }
        job.row_sin = row_sin;
        job.row_cos = row_cos;
        job.col_cos = col_cos;
        job.col_sin = col_sin;
    } else if (kind_traits(output.kind).projection == Projection::rhombic) {
        // The pole of each pencil's circle follows one fraction, t the row
        // and s the column, both mirrored, as rhombic_to_sphere forms them.
        const size_t faces = static_cast<size_t>(face_count);
        pole_table = try_allocate<Vector3>(2 * faces * (rows + columns));
        if (!pole_table) return plain_loop();
        Vector3* t_poles = pole_table.get();
        Vector3* s_poles = t_poles + 2 * faces * rows;
        const int n = job.s;
        const double k = 1.0 / n;
        for (int f = 0; f < face_count; ++f) {
            const FacePencils& pencils = rd_face_pencils(f);
            for (int r = 0; r < n; ++r)
                for (int jj = 0; jj < 2; ++jj) {
                    static_assert(forward_order(Projection::rhombic).rows_reversed);
                    const double v = (n - 1 - r) + 0.25 * (2 * jj + 1);
                    t_poles[(static_cast<size_t>(f) * rows + r) * 2 + jj] = pencil_pole(pencils.t, k * v);
                }
            for (int q = 0; q < n; ++q)
                for (int kk = 0; kk < 2; ++kk) {
                    static_assert(forward_order(Projection::rhombic).columns_reversed);
                    const double u = (n - 1 - q) + 0.25 * (2 * kk + 1);
                    s_poles[(static_cast<size_t>(f) * columns + q) * 2 + kk] = pencil_pole(pencils.s, k * u);
                }
        }
        job.t_poles = t_poles;
        job.s_poles = s_poles;
    }

    job.record = record;
    const int64_t total_rows = static_cast<int64_t>(face_count) * job.rows;
    const int64_t rows_per_face = job.rows;
    ProgressCall report;
    if (progress != nullptr && *progress)
        report = [progress](int64_t done, int64_t count) {
            (*progress)(static_cast<double>(done) / static_cast<double>(count));
        };
    for_each_index(
        total_rows, threads < 1 ? 1 : threads,
        [&job, row_function, rows_per_face](int64_t i) {
            row_function(job, static_cast<int>(i / rows_per_face), static_cast<int>(i % rows_per_face));
        },
        report ? &report : nullptr);
    return true;
}

}  // namespace

bool transform_source_threads(const SourceFaces& source, const PanoramaInfo& input,
                              const SourceSetup& source_setup, const PanoramaInfo& output, FaceSet& out,
                              int threads, const std::function<void(double)>* progress)
{
    return run_source(source, input, source_setup, output, out, threads, progress, nullptr, nullptr);
}

RecordState record_source_lookups(const PanoramaInfo& input, const SourceSetup& source_setup,
                                  const PanoramaInfo& output, const SampleRecord& record, int threads)
{
    if (input.channels != 3 && input.channels != 4) return RecordState::not_specialised;
    bool specialised = true;
    FaceSet none;
    if (!run_source({}, input, source_setup, output, none, threads, nullptr, &record, &specialised))
        return RecordState::out_of_memory;
    return specialised ? RecordState::done : RecordState::not_specialised;
}


int default_thread_count(const PanoramaInfo& output)
{
    const bool face_kind = is_face_kind(output.kind);
    const int64_t side_a = face_kind ? output.face_size : output.width;
    const int64_t side_b = face_kind ? output.face_size : output.height;
    const int64_t pixels = static_cast<int64_t>(output.face_count) * side_a * side_b;
    const int64_t wanted = 1 + pixels / kPixelsPerThread;
    const int cpus = usable_cpu_count();
    return wanted < cpus ? static_cast<int>(wanted) : cpus;
}

bool transform_source(const SourceFaces& source, const PanoramaInfo& input, const SourceSetup& source_setup,
                      const PanoramaInfo& output, FaceSet& out)
{
    return transform_source_threads(source, input, source_setup, output, out, default_thread_count(output));
}

}  // namespace omniremap
