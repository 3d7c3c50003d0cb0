// Raw frames through a plan without float pictures in between: each
// sub-sample's texels are read from the frame's own samples (an 8-bit
// sample as the float a PPM file's byte reads as, so the gather sees the
// floats convert sees) and each output sample is written where the
// target's picture holds it, as the raw writer writes it. An 8-bit frame is
// a quarter of its float picture, so the texels a frame needs stay in the
// processor's caches, and no pass over the frame is left outside the
// threads.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include <emmintrin.h>

#include "../imageio/sample_convert.h"
#include "../layouts/cell_grid.h"
#include "../map_kinds.h"
#include "../projections/projection_frames.h"
#include "../report.h"
#include "../resample/face_sampler.h"
#include "../resample/transform.h"
#include "../resample/workers.h"
#include "omniremap/raw_frames.h"
#include "plan_data.h"
#include "plan_gather.h"

namespace omniremap {

namespace {

// A face in a picture, in pixels: texel (i, j) is pixel origin + i di + j dj.
struct Steps {
    std::ptrdiff_t origin = 0;
    std::ptrdiff_t di = 0;
    std::ptrdiff_t dj = 0;
};

// turned_view's steps, in pixels of a picture whose rows are `row` apart.
Steps turned_steps(int width, int height, int turns, std::ptrdiff_t row)
{
    const std::ptrdiff_t last_column = width - 1;
    const std::ptrdiff_t last_row = static_cast<std::ptrdiff_t>(height - 1) * row;
    switch (turns & 3) {
    case 0: return {0, 1, row};
    case 1: return {last_column, row, -1};
    case 2: return {last_row + last_column, -1, -row};
    default: return {last_row, -row, 1};
    }
}

bool one_picture_kind(MapKind kind)
{
    return kind_traits(kind).size == SizeRule::width_height || cell_grid(kind) != nullptr;
}

// Where the panorama's face `stored` lies in its kind's one picture.
std::ptrdiff_t cell_origin(MapKind kind, int stored, int n, std::ptrdiff_t row)
{
    if (cell_grid(kind) == nullptr) return 0;
    const GridCell cell = cell_of_face(kind, stored);
    return static_cast<std::ptrdiff_t>(cell.row) * n * row + static_cast<std::ptrdiff_t>(cell.column) * n;
}

// The faces of a source picture as list_source_views walks them.
int source_steps(const PanoramaInfo& input, std::ptrdiff_t row, Steps* steps)
{
    const KindTraits& traits = kind_traits(input.kind);
    const bool square = traits.size != SizeRule::width_height;
    const int count = square ? traits.faces : 1;
    const int w = square ? input.face_size : input.width;
    const int h = square ? input.face_size : input.height;
    const bool cube_frame = traits.projection == Projection::cube || traits.projection == Projection::unicube ||
                            traits.projection == Projection::isocube || traits.projection == Projection::eac;
    for (int f = 0; f < count; ++f) {
        const int stored = stored_face(traits, f);
        const int sampling = cube_frame && f < 6 ? kCubeSamplingTurns[f] : 0;
        steps[f] = turned_steps(w, h, stored_turn(traits, f) - sampling + 4, row);
        steps[f].origin += cell_origin(input.kind, stored, w, row);
    }
    return count;
}

// The faces of the output picture as list_output_views fills them.
int output_steps(const PanoramaInfo& output, int rows, int columns, std::ptrdiff_t row, Steps* steps)
{
    const KindTraits& traits = kind_traits(output.kind);
    for (int f = 0; f < output.face_count; ++f) {
        const int stored = stored_face(traits, f);
        steps[f] = turned_steps(columns, rows, stored_turn(traits, f), row);
        steps[f].origin += cell_origin(output.kind, stored, columns, row);
    }
    return output.face_count;
}

// The samples of an input picture as the floats a file of them reads as,
// for pixel p (counted in pixels) and channel c.
struct Bytes8 {
    static constexpr bool kAlpha = true;  // rgba
    const unsigned char* base;
    std::ptrdiff_t stride;  // bytes a pixel
    const double* table;    // the floats of unorm8_floats as doubles
    double at(std::ptrdiff_t p, int c) const { return table[base[p * stride + c]]; }
};

// The float each byte reads as, widened once: the gather takes doubles.
const double* byte_doubles()
{
    static const struct Table {
        double v[256];
        Table()
        {
            const float* floats = unorm8_floats();
            for (int i = 0; i < 256; ++i) v[i] = static_cast<double>(floats[i]);
        }
    } table;
    return table.v;
}

struct Words16 {
    static constexpr bool kAlpha = false;
    const unsigned char* base;
    const float* table;
    double at(std::ptrdiff_t p, int c) const
    {
        const unsigned char* s = base + p * 6 + 2 * c;
        return static_cast<double>(table[static_cast<unsigned>(s[0]) | (static_cast<unsigned>(s[1]) << 8)]);
    }
};

// Packed floats (rgbf32le, rgbaf32le).
struct PackedFloats {
    static constexpr bool kAlpha = true;
    const unsigned char* base;
    std::ptrdiff_t stride;  // bytes a pixel
    double at(std::ptrdiff_t p, int c) const
    {
        const unsigned char* s = base + p * stride + 4 * c;
        const std::uint32_t word = static_cast<std::uint32_t>(s[0]) | (static_cast<std::uint32_t>(s[1]) << 8) |
                                   (static_cast<std::uint32_t>(s[2]) << 16) |
                                   (static_cast<std::uint32_t>(s[3]) << 24);
        float v;
        std::memcpy(&v, &word, sizeof v);
        return static_cast<double>(v);
    }
};

// gbrpf32le: three planes, G, B, R.
constexpr int kPlaneOfChannel[3] = {2, 0, 1};

struct PlanarFloats {
    static constexpr bool kAlpha = false;
    const unsigned char* plane[3];  // of channels R, G, B
    double at(std::ptrdiff_t p, int c) const
    {
        const unsigned char* s = plane[c] + p * 4;
        const std::uint32_t word = static_cast<std::uint32_t>(s[0]) | (static_cast<std::uint32_t>(s[1]) << 8) |
                                   (static_cast<std::uint32_t>(s[2]) << 16) |
                                   (static_cast<std::uint32_t>(s[3]) << 24);
        float v;
        std::memcpy(&v, &word, sizeof v);
        return static_cast<double>(v);
    }
};

// The samples of an output picture, written as image_to_raw writes them:
// an integer sample of a linear picture raised to 1/2.2 first.
struct Out8 {
    unsigned char* base;
    std::ptrdiff_t stride;
    bool linear;
    void put(std::ptrdiff_t p, int c, float v, bool value) const
    {
        base[p * stride + c] = float_to_unorm8(linear && value ? gamma_step(v) : v);
    }
};

struct Out16 {
    unsigned char* base;
    bool linear;
    void put(std::ptrdiff_t p, int c, float v, bool value) const
    {
        const std::uint16_t s = float_to_unorm16(linear && value ? gamma_step(v) : v);
        unsigned char* at = base + p * 6 + 2 * c;
        at[0] = static_cast<unsigned char>(s & 0xff);
        at[1] = static_cast<unsigned char>(s >> 8);
    }
};

struct OutPacked {
    unsigned char* base;
    std::ptrdiff_t stride;
    void put(std::ptrdiff_t p, int c, float v, bool) const
    {
        std::uint32_t word;
        std::memcpy(&word, &v, sizeof word);
        unsigned char* at = base + p * stride + 4 * c;
        for (int b = 0; b < 4; ++b) at[b] = static_cast<unsigned char>(word >> (8 * b));
    }
};

struct OutPlanar {
    unsigned char* plane[3];
    void put(std::ptrdiff_t p, int c, float v, bool) const
    {
        if (c > 2) return;
        std::uint32_t word;
        std::memcpy(&word, &v, sizeof word);
        unsigned char* at = plane[c] + p * 4;
        for (int b = 0; b < 4; ++b) at[b] = static_cast<unsigned char>(word >> (8 * b));
    }
};

// One pixel's values into the output: `channels` computed, an alpha the
// output format has beyond them 1 (as image_to_raw gives it).
template <typename Out>
inline void put_pixel(const Out& out, std::ptrdiff_t p, const float* v, int channels, int out_channels)
{
    for (int c = 0; c < out_channels; ++c) {
        if (c < channels) out.put(p, c, v[c], true);
        else out.put(p, c, 1.0f, false);
    }
}

// gather_texels on the input's samples: the same operations on the same
// doubles, so the same float.
template <int C, typename In>
inline void gather(const In& in, const Steps& face, std::uint8_t code, std::uint32_t texel, double fx, double fy,
                   float* out)
{
    const std::ptrdiff_t x0 = static_cast<std::ptrdiff_t>(texel & 0xffffu);
    const std::ptrdiff_t y0 = static_cast<std::ptrdiff_t>(texel >> 16);
    const std::ptrdiff_t p00 = face.origin + x0 * face.di + y0 * face.dj;
    const bool x_in = (code & SampleRecord::kXIn) != 0;
    const bool y_in = (code & SampleRecord::kYIn) != 0;
    if (x_in && y_in) {
        const std::ptrdiff_t p10 = p00 + face.di;
        const std::ptrdiff_t p01 = p00 + face.dj;
        const std::ptrdiff_t p11 = p01 + face.di;
        for (int k = 0; k < C; ++k) {
            const double top = (1.0 - fx) * in.at(p00, k) + fx * in.at(p10, k);
            const double bottom = (1.0 - fx) * in.at(p01, k) + fx * in.at(p11, k);
            out[k] = static_cast<float>((1.0 - fy) * top + fy * bottom);
        }
    } else if (x_in) {
        const std::ptrdiff_t p1 = p00 + face.di;
        for (int k = 0; k < C; ++k) out[k] = static_cast<float>((1.0 - fx) * in.at(p00, k) + fx * in.at(p1, k));
    } else if (y_in) {
        const std::ptrdiff_t p1 = p00 + face.dj;
        for (int k = 0; k < C; ++k) out[k] = static_cast<float>((1.0 - fy) * in.at(p00, k) + fy * in.at(p1, k));
    } else {
        for (int k = 0; k < C; ++k) out[k] = static_cast<float>(in.at(p00, k));
    }
}

struct RowJob {
    const PlanData* plan;
    Steps in_faces[12];
    int in_face_count = 12;
    Steps out_faces[12];
    int added = 3;
    int out_channels = 3;     // the panorama's
    int format_channels = 3;  // the output format's
};

// The pixel's value from the sum of its sub-samples, as the plan's float
// rows make it, written.
template <typename Out>
inline void put_sum(const RowJob& job, const Out& out, const float* acc, std::ptrdiff_t at)
{
    float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < job.added; ++i)
        value[i] = quiet_if_nan(
            static_cast<float>(static_cast<double>(0.0f) + job.plan->weight * static_cast<double>(acc[i]) * 0.25));
    put_pixel(out, at, value, job.out_channels, job.format_channels);
}

// put_sum into 8-bit samples of a picture that is not linear, four lanes
// at a time: the same doubles and roundings for the values, and
// float_to_unorm8's steps (the product by 255 in floats, the two clamps as
// its comparisons pick, the cut to an integer). `pixels` pixels from
// picture pixel `start`, `step` pixels apart.
void put_bytes(const RowJob& job, const Out8& out, const float* sums, int pixels, std::ptrdiff_t start,
               std::ptrdiff_t step)
{
    const __m128d weight = _mm_set1_pd(job.plan->weight);
    const __m128d quarter = _mm_set1_pd(0.25);
    const __m128d zero = _mm_setzero_pd();
    // The lanes of the values added, then 0 up to the panorama's channels,
    // then 1 (an alpha the format has beyond them).
    alignas(16) float fill[4];
    alignas(16) std::int32_t keep[4];
    for (int c = 0; c < 4; ++c) {
        keep[c] = c < job.added ? -1 : 0;
        fill[c] = c < job.out_channels ? 0.0f : 1.0f;
    }
    const __m128 kept = _mm_load_ps(reinterpret_cast<const float*>(keep));
    const __m128 filled = _mm_load_ps(fill);
    const __m128 scale = _mm_set1_ps(255.0f);
    const __m128 top = _mm_set1_ps(255.0f);
    const int channels = job.format_channels;
    for (int q = 0; q < pixels; ++q) {
        const __m128 acc = _mm_loadu_ps(sums + 4 * q);
        const __m128d low = _mm_add_pd(zero, _mm_mul_pd(_mm_mul_pd(weight, _mm_cvtps_pd(acc)), quarter));
        const __m128d high = _mm_add_pd(zero, _mm_mul_pd(_mm_mul_pd(weight, _mm_cvtps_pd(_mm_movehl_ps(acc, acc))), quarter));
        const __m128 v = _mm_or_ps(_mm_and_ps(_mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)), kept),
                                   _mm_andnot_ps(kept, filled));
        // max(x, 0) is x > 0 ? x : 0 and min(x, 255) is x < 255 ? x : 255,
        // a NaN going to 0 as in float_to_unorm8.
        const __m128 scaled = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, scale), _mm_setzero_ps()), top);
        const __m128i ints = _mm_cvttps_epi32(scaled);
        const int word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(ints, ints), _mm_setzero_si128()));
        unsigned char* at = out.base + (start + static_cast<std::ptrdiff_t>(q) * step) * out.stride;
        if (channels == 4 || (channels == 3 && step == 1 && q + 1 < pixels)) {
            // Three channels: the fourth byte lands on the next pixel's
            // first, which that pixel's own store then writes.
            std::memcpy(at, &word, 4);
        } else {
            for (int c = 0; c < channels; ++c) at[c] = static_cast<unsigned char>(word >> (8 * c));
        }
    }
}

// Row r of output face f of an 8-bit or packed float frame on the vector
// unit: the sums of a stretch of pixels gathered four or eight lanes wide,
// then written.
template <typename In, typename Out>
void raw_row_vector(const RowJob& job, const In& in, const Out& out, int f, int r, int channels)
{
    const PlanData& plan = *job.plan;
    const std::size_t first = (static_cast<std::size_t>(f) * plan.rows + r) * plan.columns * 4;
    const Steps& o = job.out_faces[f];
    plan_detail::GatherFace faces[12];
    for (int i = 0; i < 12; ++i)
        faces[i] = {in.base + job.in_faces[i].origin * in.stride, job.in_faces[i].di * in.stride,
                    job.in_faces[i].dj * in.stride};
    constexpr int kStretch = 256;
    float sums[4 * kStretch];
    for (int q0 = 0; q0 < plan.columns; q0 += kStretch) {
        plan_detail::GatherRow row;
        row.code = plan.code.get() + first + 4 * static_cast<std::size_t>(q0);
        row.texel = plan.texel.get() + first + 4 * static_cast<std::size_t>(q0);
        row.fx = plan.fx.get() + first + 4 * static_cast<std::size_t>(q0);
        row.fy = plan.fy.get() + first + 4 * static_cast<std::size_t>(q0);
        row.pixels = std::min(kStretch, plan.columns - q0);
        row.ahead = 4 * (plan.columns - q0);
        row.faces = faces;
        row.face_count = job.in_face_count;
        row.sums = sums;
        if constexpr (std::is_same_v<In, Bytes8>) plan_detail::gather_bytes_vector(row, channels);
        else plan_detail::gather_floats_vector(row, channels);
        const std::ptrdiff_t start = o.origin + static_cast<std::ptrdiff_t>(q0) * o.di + static_cast<std::ptrdiff_t>(r) * o.dj;
        if constexpr (std::is_same_v<Out, Out8>)
            if (!out.linear) {
                put_bytes(job, out, sums, row.pixels, start, o.di);
                continue;
            }
        if constexpr (std::is_same_v<Out, OutPacked>)
            if (o.di == 1 && job.added == job.out_channels && job.format_channels == job.added) {
                plan_detail::put_float_sums(plan.weight, sums, row.pixels, out.base + start * out.stride, job.added);
                continue;
            }
        for (int q = 0; q < row.pixels; ++q) put_sum(job, out, sums + 4 * q, start + static_cast<std::ptrdiff_t>(q) * o.di);
    }
}

// Row r of output face f: each pixel's four sub-samples added as the plan's
// float rows add them, then written.
template <int C, typename In, typename Out>
void raw_row(const RowJob& job, const In& in, const Out& out, int f, int r)
{
    if constexpr (std::is_same_v<In, Bytes8> || std::is_same_v<In, PackedFloats>) {
        constexpr std::ptrdiff_t sample = std::is_same_v<In, Bytes8> ? 1 : 4;
        if (plan_detail::vector_gather_chosen() && in.stride == C * sample) {
            raw_row_vector(job, in, out, f, r, C);
            return;
        }
    }
    const PlanData& plan = *job.plan;
    const std::size_t first = (static_cast<std::size_t>(f) * plan.rows + r) * plan.columns * 4;
    const Steps& o = job.out_faces[f];
    const std::uint8_t* code = plan.code.get() + first;
    const std::uint32_t* texel = plan.texel.get() + first;
    const double* fx = plan.fx.get() + first;
    const double* fy = plan.fy.get() + first;
    float sample[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int q = 0; q < plan.columns; ++q) {
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            const int at = 4 * q + k;
            const std::uint8_t c = code[at];
            if (c == SampleRecord::kSkipped) continue;
            if (c == SampleRecord::kNotCovered) {
                for (int i = 0; i < C; ++i) sample[i] = 0.0f;
            } else {
                gather<C>(in, job.in_faces[c & SampleRecord::kFaceMask], c, texel[at], fx[at], fy[at], sample);
            }
            for (int i = 0; i < C; ++i) acc[i] += sample[i];
        }
        put_sum(job, out, acc, o.origin + static_cast<std::ptrdiff_t>(q) * o.di + static_cast<std::ptrdiff_t>(r) * o.dj);
    }
}

std::ptrdiff_t row_of(const RawPicture& picture) { return picture.row_pixels != 0 ? picture.row_pixels : picture.width; }

std::ptrdiff_t plane_of(const RawPicture& picture)
{
    return picture.plane_pixels != 0 ? picture.plane_pixels : row_of(picture) * picture.height;
}

// Calls use(in) with the input's sample reader.
template <typename Use>
void with_input(const RawPicture& picture, const unsigned char* bytes, const Use& use)
{
    switch (picture.format) {
    case PixelFormat::rgb24: use(Bytes8{bytes, 3, byte_doubles()}); break;
    case PixelFormat::rgba: use(Bytes8{bytes, 4, byte_doubles()}); break;
    case PixelFormat::rgb48le: use(Words16{bytes, unorm16_floats()}); break;
    case PixelFormat::rgbf32le: use(PackedFloats{bytes, 12}); break;
    case PixelFormat::rgbaf32le: use(PackedFloats{bytes, 16}); break;
    case PixelFormat::gbrpf32le: {
        const std::ptrdiff_t plane = plane_of(picture) * 4;
        PlanarFloats in{};
        for (int c = 0; c < 3; ++c) in.plane[c] = bytes + kPlaneOfChannel[c] * plane;
        use(in);
        break;
    }
    }
}

template <typename Use>
void with_output(const RawPicture& picture, unsigned char* bytes, bool linear, const Use& use)
{
    switch (picture.format) {
    case PixelFormat::rgb24: use(Out8{bytes, 3, linear}); break;
    case PixelFormat::rgba: use(Out8{bytes, 4, linear}); break;
    case PixelFormat::rgb48le: use(Out16{bytes, linear}); break;
    case PixelFormat::rgbf32le: use(OutPacked{bytes, 12}); break;
    case PixelFormat::rgbaf32le: use(OutPacked{bytes, 16}); break;
    case PixelFormat::gbrpf32le: {
        const std::ptrdiff_t plane = plane_of(picture) * 4;
        OutPlanar out{};
        for (int c = 0; c < 3; ++c) out.plane[c] = bytes + kPlaneOfChannel[c] * plane;
        use(out);
        break;
    }
    }
}

// The cells of a picture of cells that hold no face, written as
// assemble_picture leaves them (black, alpha 0 where the panorama has one).
template <typename Out>
void fill_empty_cells(MapKind kind, int n, std::ptrdiff_t row, const Out& out, int channels, int out_channels)
{
    const CellGrid* grid = cell_grid(kind);
    if (grid == nullptr) return;
    const KindTraits& traits = kind_traits(kind);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int cr = 0; cr < traits.grid_rows; ++cr)
        for (int cc = 0; cc < traits.grid_columns; ++cc) {
            bool used = false;
            for (int i = 0; i < grid->count; ++i)
                used = used || (grid->cells[i].column == cc && grid->cells[i].row == cr);
            if (used) continue;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    put_pixel(out, (static_cast<std::ptrdiff_t>(cr) * n + y) * row + static_cast<std::ptrdiff_t>(cc) * n + x,
                              black, channels, out_channels);
        }
}

bool picture_size(const PanoramaInfo& info, int n_or_width, int height, int& width_out, int& height_out)
{
    const KindTraits& traits = kind_traits(info.kind);
    if (!one_picture_kind(info.kind)) return false;
    if (traits.size == SizeRule::width_height) {
        width_out = n_or_width;
        height_out = height;
    } else {
        width_out = traits.grid_columns * n_or_width;
        height_out = traits.grid_rows * n_or_width;
    }
    return true;
}

int thread_count(const PlanData& data, int threads)
{
    int count = default_thread_count(data.output);
    const int wanted = threads > 0 ? threads : data.options.threads;
    if (wanted > 0 && wanted < count) count = wanted;
    return count;
}

// A plan without recorded lookups: the frame as floats, through
// apply_plan, and each face written into its cell.
Status apply_through_floats(const Plan& plan, const RawPicture& in, const unsigned char* in_bytes, const RawPicture& out,
                            unsigned char* out_bytes, int threads)
{
    const PlanData& data = *plan.data;
    Image picture;
    picture.width = in.width;
    picture.height = in.height;
    picture.channels = channels_of(in.format);
    picture.pixels.resize(static_cast<std::size_t>(in.width) * static_cast<std::size_t>(in.height) *
                          static_cast<std::size_t>(picture.channels));
    const std::ptrdiff_t in_row = row_of(in);
    with_input(in, in_bytes, [&](const auto& reader) {
        for_each_index(in.height, thread_count(data, threads), [&](int64_t y) {
            float* to = picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(in.width) *
                                                    static_cast<std::size_t>(picture.channels);
            for (int x = 0; x < in.width; ++x)
                for (int c = 0; c < picture.channels; ++c)
                    *to++ = static_cast<float>(reader.at(static_cast<std::ptrdiff_t>(y) * in_row + x, c));
        });
    });
    const bool linear = is_float(in.format);
    PanoramaView view;
    if (cell_grid(data.shape.kind) != nullptr) {
        Result<PanoramaView> cells = cell_views(data.shape.kind, view_of(picture), linear);
        if (!cells.ok()) return cells.status;
        view = std::move(cells.value);
    } else {
        view.kind = data.shape.kind;
        view.linear = linear;
        view.faces = {view_of(picture)};
    }
    Panorama made;
    Status status = apply_plan(plan, view, made, threads);
    if (!status.ok()) return status;
    const std::ptrdiff_t row = row_of(out);
    const int format_channels = channels_of(out.format);
    with_output(out, out_bytes, made.linear, [&](const auto& writer) {
        for (std::size_t s = 0; s < made.faces.size(); ++s) {
            const Image& face = made.faces[s];
            const std::ptrdiff_t origin = cell_origin(made.kind, static_cast<int>(s), face.width, row);
            for (int y = 0; y < face.height; ++y)
                for (int x = 0; x < face.width; ++x)
                    put_pixel(writer, origin + static_cast<std::ptrdiff_t>(y) * row + x,
                              face.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(face.width) +
                                                    static_cast<std::size_t>(x)) *
                                                       static_cast<std::size_t>(face.channels),
                              face.channels, format_channels);
        }
        if (!made.faces.empty())
            fill_empty_cells(made.kind, made.faces[0].width, row, writer, made.faces[0].channels, format_channels);
    });
    return status;
}

}  // namespace

bool plan_frame_size(const Plan& plan, int& width, int& height)
{
    if (!plan.data) return false;
    return picture_size(plan.data->input, plan.data->shape.width, plan.data->shape.height, width, height);
}

bool plan_picture_size(const Plan& plan, int& width, int& height)
{
    if (!plan.data) return false;
    const PlanData& data = *plan.data;
    return picture_size(data.output, data.columns, data.rows, width, height);
}

Status apply_plan_raw(const Plan& plan, const RawPicture& in, const unsigned char* in_bytes, const RawPicture& out,
                      unsigned char* out_bytes, int threads)
{
    Status status;
    if (!plan.data) {
        fail(status, ErrorCode::invalid_argument, "The plan is empty\n");
        return status;
    }
    const PlanData& data = *plan.data;
    int in_width = 0, in_height = 0, out_width = 0, out_height = 0;
    if (!plan_frame_size(plan, in_width, in_height) || !plan_picture_size(plan, out_width, out_height)) {
        fail(status, ErrorCode::invalid_argument, "A raw frame holds one picture: the plan's kinds %s and %s are not\n",
             code_of(data.shape.kind), code_of(data.output.kind));
        return status;
    }
    if (in.width != in_width || in.height != in_height || channels_of(in.format) != data.shape.channels) {
        fail(status, ErrorCode::invalid_argument,
             "The frame is %d x %d with %d channels, but the plan is for %d x %d with %d\n", in.width, in.height,
             channels_of(in.format), in_width, in_height, data.shape.channels);
        return status;
    }
    if (out.width != out_width || out.height != out_height) {
        fail(status, ErrorCode::invalid_argument, "The output frame is %d x %d, but the plan makes %d x %d\n",
             out.width, out.height, out_width, out_height);
        return status;
    }
    if (in_bytes == nullptr || out_bytes == nullptr || row_of(in) < in.width || row_of(out) < out.width ||
        (in.format == PixelFormat::gbrpf32le && plane_of(in) < row_of(in) * in.height) ||
        (out.format == PixelFormat::gbrpf32le && plane_of(out) < row_of(out) * out.height)) {
        fail(status, ErrorCode::invalid_argument, "The raw frame's rows or planes do not hold its pixels\n");
        return status;
    }
    if (!plan.precomputed) return apply_through_floats(plan, in, in_bytes, out, out_bytes, threads);

    RowJob job;
    job.plan = &data;
    const std::ptrdiff_t out_row = row_of(out);
    job.in_face_count = source_steps(data.input, row_of(in), job.in_faces);
    output_steps(data.output, data.rows, data.columns, out_row, job.out_faces);
    job.added = (data.shape.channels == 4 && data.output.channels == 4) ? 4 : 3;
    job.out_channels = data.output.channels;
    job.format_channels = channels_of(out.format);
    const int count = thread_count(data, threads);
    // Bands of rows on one processor, as apply_plan gathers them.
    constexpr int kBandRows = 16;
    const int64_t bands = (data.rows + kBandRows - 1) / kBandRows;
    with_input(in, in_bytes, [&](const auto& reader) {
        with_output(out, out_bytes, is_float(in.format), [&](const auto& writer) {
            for_each_index(static_cast<int64_t>(data.output.face_count) * bands, count, [&](int64_t i) {
                const int f = static_cast<int>(i / bands);
                const int first = static_cast<int>(i % bands) * kBandRows;
                const int last = std::min(data.rows, first + kBandRows);
                for (int r = first; r < last; ++r) {
                    if constexpr (std::decay_t<decltype(reader)>::kAlpha)
                        if (data.shape.channels == 4) {
                            raw_row<4>(job, reader, writer, f, r);
                            continue;
                        }
                    raw_row<3>(job, reader, writer, f, r);
                }
            });
            fill_empty_cells(data.output.kind, data.columns, out_row, writer, job.out_channels, job.format_channels);
        });
    });
    return status;
}

}  // namespace omniremap
