// The plan of frames: the engine's rows run once in their recording form,
// keeping where each sub-sample looks its source up, and every frame is
// then only the gather of those texels, with the engine's own gather step
// (gather_texels) or its four-lane twin (plan_gather.h), which makes the
// same operations in the same order, so a frame gets the bits convert
// gives it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "../map_kinds.h"
#include "../report.h"
#include "../resample/face_sampler.h"
#include "../resample/filtered_transform.h"
#include "../resample/transform.h"
#include "../resample/workers.h"
#include "panorama_records.h"
#include "plan_data.h"
#include "plan_gather.h"

namespace omniremap {


namespace {

// The rows of a face a thread gathers one after the other: the source
// texels that a row reads are mostly read again by the next, so the next is
// best gathered on the same processor, from its own caches (bands of 16
// rows took 11 % less processor time a frame than rows dealt out one by
// one; bands of 64 leave too few for the threads to share evenly).
constexpr int kBandRows = 16;

bool check_shape(const FrameShape& shape, Status& status)
{
    if (shape.channels != 3 && shape.channels != 4)
        return fail(status, ErrorCode::invalid_argument, "A frame has 3 or 4 channels, not %d\n", shape.channels);
    if (shape.width < 1 || shape.height < 1)
        return fail(status, ErrorCode::invalid_argument, "The frame size %d x %d is outside the size limits\n",
                    shape.width, shape.height);
    if (has_square_faces(shape.kind) && shape.width != shape.height)
        return fail(status, ErrorCode::invalid_argument, "A frame of kind %s has square faces, not %d x %d\n",
                    code_of(shape.kind), shape.width, shape.height);
    return true;
}

PanoramaInfo shape_info(const FrameShape& shape)
{
    // A square kind's frame is given by its face edge, in the width.
    return sized_info(shape.kind, shape.channels, shape.width, shape.width, shape.height);
}

template <typename T>
std::unique_ptr<T[]> try_array(size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// The pixel's value from the sum of its sub-samples.
inline void put_sum(const PlanData& plan, const float* acc, float* px, int added, int out_channels)
{
    for (int c = 0; c < added; ++c)
        px[c] = quiet_if_nan(
            static_cast<float>(static_cast<double>(0.0f) + plan.weight * static_cast<double>(acc[c]) * 0.25));
    for (int c = added; c < out_channels; ++c) px[c] = 0.0f;
}

// An output row on the vector unit, from views of floats or of bytes: the
// sums of a stretch of pixels gathered four lanes wide, then written.
template <typename T>
void gather_row_vector(const PlanData& plan, const FaceView* views, int view_count, float* row, ptrdiff_t step, int f, int r,
                       int added, int out_channels, int channels)
{
    const size_t first = (static_cast<size_t>(f) * plan.rows + r) * plan.columns * 4;
    plan_detail::GatherFace faces[12];
    for (int i = 0; i < 12; ++i)
        faces[i] = {reinterpret_cast<const unsigned char*>(texel_origin<T>(views[i])),
                    views[i].di * static_cast<ptrdiff_t>(sizeof(T)), views[i].dj * static_cast<ptrdiff_t>(sizeof(T))};
    constexpr int kStretch = 256;
    float sums[4 * kStretch];
    for (int q0 = 0; q0 < plan.columns; q0 += kStretch) {
        plan_detail::GatherRow stretch;
        stretch.code = plan.code.get() + first + 4 * static_cast<size_t>(q0);
        stretch.texel = plan.texel.get() + first + 4 * static_cast<size_t>(q0);
        stretch.fx = plan.fx.get() + first + 4 * static_cast<size_t>(q0);
        stretch.fy = plan.fy.get() + first + 4 * static_cast<size_t>(q0);
        stretch.pixels = std::min(kStretch, plan.columns - q0);
        stretch.ahead = 4 * (plan.columns - q0);
        stretch.faces = faces;
        stretch.face_count = view_count;
        stretch.sums = sums;
        if constexpr (std::is_same_v<T, float>) plan_detail::gather_floats_vector(stretch, channels);
        else plan_detail::gather_bytes_vector(stretch, channels);
        float* out = row + static_cast<ptrdiff_t>(q0) * step;
        if (added == out_channels && step == out_channels) {
            plan_detail::put_float_sums(plan.weight, sums, stretch.pixels, reinterpret_cast<unsigned char*>(out),
                                        out_channels);
            continue;
        }
        for (int q = 0; q < stretch.pixels; ++q) put_sum(plan, sums + 4 * q, out + static_cast<ptrdiff_t>(q) * step, added, out_channels);
    }
}

// One output row of the plan: the gather of every pixel's four sub-samples,
// added as the engine's row adds them into a zeroed output. T is the
// source views' texel type.
template <int C, typename T>
void gather_row(const PlanData& plan, const FaceView* views, int view_count, float* row, ptrdiff_t step, int f, int r, int added,
                int out_channels)
{
    if constexpr (!std::is_same_v<T, std::uint16_t>)
        if (plan_detail::vector_gather_chosen()) {
            gather_row_vector<T>(plan, views, view_count, row, step, f, r, added, out_channels, C);
            return;
        }
    const size_t first = (static_cast<size_t>(f) * plan.rows + r) * plan.columns * 4;
    Sample sample;
    for (int q = 0; q < plan.columns; ++q) {
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            const size_t at = first + static_cast<size_t>(q) * 4 + k;
            const uint8_t code = plan.code[at];
            if (code == SampleRecord::kSkipped) continue;
            if (code == SampleRecord::kNotCovered) {
                for (int c = 0; c < C; ++c) sample.v[c] = 0.0f;
            } else {
                TexelPos p;
                p.x0 = static_cast<int>(plan.texel[at] & 0xffffu);
                p.y0 = static_cast<int>(plan.texel[at] >> 16);
                p.fx = plan.fx[at];
                p.fy = plan.fy[at];
                p.x_in = (code & SampleRecord::kXIn) != 0;
                p.y_in = (code & SampleRecord::kYIn) != 0;
                gather_texels<C, T>(views[code & SampleRecord::kFaceMask], p, sample);
            }
            for (int c = 0; c < C; ++c) acc[c] += sample.v[c];
        }
        put_sum(plan, acc, row + static_cast<ptrdiff_t>(q) * step, added, out_channels);
    }
}

}  // namespace

namespace {

Result<Plan> plan_of(const FrameShape& shape, const Source& source, const Target& target, const ConvertOptions& options,
                     std::size_t max_bytes, bool record)
{
    Result<Plan> result;
    Status& status = result.status;
    if (!check_shape(shape, status) || !check_convert_target(target, status)) return result;
    // The frames' pixels come later; what the source says of them is checked
    // now, as convert would check it on every frame.
    status = check_disc(shape.kind, source.disc, 0);
    if (!status.ok()) return result;
    if (target.stereo != StereoLayout::none || source.stereo != StereoLayout::none) {
        fail(status, ErrorCode::unsupported, "A plan converts no stereo pair: convert each frame instead\n");
        return result;
    }
    ResampleSettings settings;
    if (!is_default_resampling(options) && !resolve_settings(options, settings, status)) return result;
    auto data = std::make_shared<PlanData>();
    data->shape = shape;
    data->source = lent_source(source, {});
    data->target = target;
    data->options = options;
    data->options.progress = nullptr;
    data->input = shape_info(shape);
    data->output = target_info(target, shape.channels);
    data->weight = source.weight;
    const bool face_kind = has_square_faces(target.kind);
    data->rows = face_kind ? target.face_size : target.height;
    data->columns = face_kind ? target.face_size : target.width;
    Plan& plan = result.value;
    if (record && is_default_resampling(options) && plan_records_lookups(shape.kind, target.kind)) {
        const size_t samples = static_cast<size_t>(data->output.face_count) * static_cast<size_t>(data->rows) *
                               static_cast<size_t>(data->columns) * 4;
        const size_t bytes = samples * kSampleRecordBytes;
        if (max_bytes > 0 && bytes > max_bytes) {
            fail(status, ErrorCode::invalid_argument, "The plan needs %zu bytes, more than the limit of %zu\n", bytes,
                 max_bytes);
            return result;
        }
        data->code = try_array<uint8_t>(samples);
        data->texel = try_array<uint32_t>(samples);
        data->fx = try_array<double>(samples);
        data->fy = try_array<double>(samples);
        if (!data->code || !data->texel || !data->fx || !data->fy) {
            fail(status, ErrorCode::out_of_memory, "Not enough memory for a plan of %zu bytes\n", bytes);
            return result;
        }
        SampleRecord record{data->code.get(), data->texel.get(), data->fx.get(), data->fy.get()};
        int threads = default_thread_count(data->output);
        if (options.threads > 0 && options.threads < threads) threads = options.threads;
        const RecordState state = record_source_lookups(data->input, setup_of(source, target), data->output, record, threads);
        if (state == RecordState::done) {
            plan.precomputed = true;
            plan.bytes = bytes;
        } else {
            data->code.reset();
            data->texel.reset();
            data->fx.reset();
            data->fy.reset();
        }
    }
    plan.data = std::move(data);
    return result;
}

}  // namespace

Result<Plan> make_plan(const FrameShape& shape, const Source& source, const Target& target,
                       const ConvertOptions& options, std::size_t max_bytes)
{
    return plan_of(shape, source, target, options, max_bytes, true);
}

Result<Plan> make_unrecorded_plan(const FrameShape& shape, const Source& source, const Target& target,
                                  const ConvertOptions& options)
{
    return plan_of(shape, source, target, options, 0, false);
}

Status apply_plan(const Plan& plan, const PanoramaView& frame, Panorama& out, int threads)
{
    Status status;
    if (!plan.data) {
        fail(status, ErrorCode::invalid_argument, "The plan is empty\n");
        return status;
    }
    const PlanData& data = *plan.data;
    if (!check_view(frame, status)) return status;
    const FrameShape& shape = data.shape;
    const ImageView& first = frame.faces[0];
    if (frame.kind != shape.kind || first.width != shape.width || first.height != shape.height ||
        first.channels != shape.channels) {
        fail(status, ErrorCode::invalid_argument, "The frame is %s %d x %d with %d channels, but the plan is for %s %d x %d with %d\n",
             code_of(frame.kind), first.width, first.height, first.channels, code_of(shape.kind), shape.width,
             shape.height, shape.channels);
        return status;
    }
    if (!plan.precomputed) {
        const Source source = lent_source(data.source, frame);
        ConvertOptions options = data.options;
        if (threads > 0) options.threads = threads;
        Result<Panorama> converted = convert({source}, data.target, options);
        if (!converted.ok()) return converted.status;
        out = std::move(converted.value);
        return status;
    }
    const PanoramaInfo& output = data.output;
    const size_t floats = static_cast<size_t>(data.rows) * static_cast<size_t>(data.columns) *
                          static_cast<size_t>(output.channels);
    // The caller's buffers, kept when they fit, lent to the views below.
    FaceSet faces;
    faces.faces.resize(static_cast<size_t>(output.face_count));
    const bool reuse = out.faces.size() == faces.faces.size();
    bool fresh = false;
    for (size_t f = 0; f < faces.faces.size(); ++f) {
        Plane& plane = faces.faces[f];
        if (reuse && out.faces[f].pixels.size() == floats) {
            plane = std::move(out.faces[f].pixels);
        } else if (!allocate_plane_unfilled(plane, floats)) {
            fail(status, ErrorCode::out_of_memory, "Not enough memory for the output panorama\n");
            return status;
        } else {
            fresh = true;
        }
    }
    FaceView views[12];
    int view_count = 0;
    float* origin[12] = {};
    ptrdiff_t di[12] = {};
    ptrdiff_t dj[12] = {};
    if (!list_source_views(source_faces(frame), data.input, views, view_count) ||
        !list_output_views(faces, output, output.face_count, origin, di, dj)) {
        fail(status, ErrorCode::invalid_argument, "The frame's faces do not hold its pictures\n");
        return status;
    }
    const int added = (shape.channels == 4 && output.channels == 4) ? 4 : 3;
    int count = default_thread_count(output);
    if (threads > 0 && threads < count) count = threads;
    // New planes' pages are first touched a block of 2 MiB to a thread, as
    // convert's are: when the gather's threads first touched them, their
    // faults on the same blocks waited on each other in the kernel, and a
    // frame into new arrays took 9 times as long as one into arrays kept.
    if (fresh) zero_planes(faces.faces, count);
    const int64_t bands = (data.rows + kBandRows - 1) / kBandRows;
    for_each_index(static_cast<int64_t>(output.face_count) * bands, count, [&](int64_t i) {
        const int f = static_cast<int>(i / bands);
        const int first = static_cast<int>(i % bands) * kBandRows;
        const int last = std::min(data.rows, first + kBandRows);
        with_texel_type(views[0].texel, [&](auto type) {
            using T = decltype(type);
            for (int r = first; r < last; ++r) {
                float* row = origin[f] + static_cast<ptrdiff_t>(r) * dj[f];
                if (shape.channels == 4) gather_row<4, T>(data, views, view_count, row, di[f], f, r, added, output.channels);
                else gather_row<3, T>(data, views, view_count, row, di[f], f, r, added, output.channels);
            }
        });
    });
    out.kind = output.kind;
    out.linear = frame.linear;
    out.faces.resize(faces.faces.size());
    for (size_t f = 0; f < faces.faces.size(); ++f) {
        Image& image = out.faces[f];
        image.width = data.columns;
        image.height = data.rows;
        image.channels = output.channels;
        image.pixels = std::move(faces.faces[f]);
    }
    return status;
}

}  // namespace omniremap
