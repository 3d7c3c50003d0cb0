#include "tile_render.h"

#include <algorithm>
#include <cmath>

#include "../constants.h"
#include "omniremap/samples.h"
#include "../map_kinds.h"
#include "../projections/cube.h"
#include "../projections/projection_frames.h"
#include "../projections/projection_table.h"
#include "../base/vector_math.h"

namespace omniremap {

namespace {

// The float each 8-bit and 16-bit sample stands for, as a float plane of
// the file holds it.
const float* const kByteFloats = unorm8_floats();
const float* const kWordFloats = unorm16_floats();

inline float texel(const uint8_t* p, int k) { return kByteFloats[p[k]]; }
inline float texel(const uint16_t* p, int k) { return kWordFloats[p[k]]; }
inline float texel(const float* p, int k) { return p[k]; }

// Bilinear lookup at (u, v) of the source picture, its centres at half
// pixels: the columns wrap round (the picture's left and right edges meet),
// the rows are clamped at the poles.
template <typename T>
inline void lookup(const T* data, const TileSource& s, double u, double v, double out[3])
{
    double x = u - 0.5;
    double y = v - 0.5;
    if (!(x >= -1.0 && x <= s.width)) x = 0.0;  // NaN and the impossible
    if (!(y >= -1.0)) y = -1.0;
    if (y > s.height) y = s.height;
    // Truncation, stepped down for negative values: floor.
    int x0 = static_cast<int>(x);
    if (x0 > x) --x0;
    int y0 = static_cast<int>(y);
    if (y0 > y) --y0;
    const double fx = x - x0;
    const double fy = y - y0;
    int x1 = x0 + 1;
    if (x0 < 0) x0 += s.width;
    if (x0 >= s.width) x0 -= s.width;
    if (x1 >= s.width) x1 -= s.width;
    int y1 = y0 + 1;
    if (y0 < 0) y0 = 0;
    if (y1 > s.height - 1) y1 = s.height - 1;
    if (y0 > s.height - 1) y0 = s.height - 1;
    const ptrdiff_t c = s.channels;
    const T* a = data + y0 * s.row + x0 * c;
    const T* b = data + y0 * s.row + x1 * c;
    const T* d = data + y1 * s.row + x0 * c;
    const T* e = data + y1 * s.row + x1 * c;
    const double gx = 1.0 - fx;
    const double gy = 1.0 - fy;
    for (int k = 0; k < 3; ++k) {
        const double top = gx * texel(a, k) + fx * texel(b, k);
        const double bottom = gx * texel(d, k) + fx * texel(e, k);
        out[k] = gy * top + fy * bottom;
    }
}

// Pixel (x, y) of a top-level face picture turned as `turn` says, as the
// cube's forward projection counts it: face f, column X, row Y.
void top_pixel(int n, const FaceTurn& turn, int x, int y, int& f, int& X, int& Y)
{
    // Back to the cg face's stored pixel.
    int sx = 0, sy = 0;
    stored_pixel(n, turn, x, y, sx, sy);
    // The stored face to the projection's face and its frame (the turn of
    // the face as the kind stores it).
    const KindTraits& traits = kind_traits(MapKind::cg);
    f = turn.cg_face;
    for (int g = 0; g < traits.faces; ++g)
        if (stored_face(traits, g) == turn.cg_face) f = g;
    int q = sx, r = sy;
    switch (stored_turn(traits, f) & 3) {
    case 1: q = sy, r = n - 1 - sx; break;
    case 2: q = n - 1 - sx, r = n - 1 - sy; break;
    case 3: q = n - 1 - sy, r = sx; break;
    default: break;
    }
    const ForwardOrder order = forward_order(traits.projection);
    X = order.columns_reversed ? n - 1 - q : q;
    Y = order.rows_reversed ? n - 1 - r : r;
}

constexpr int kBatch = 512;

// Top-level pixels x0 .. x0 + count - 1 (count at most kBatch) of row y,
// three floats each.
template <typename T>
void top_pixels(const T* data, const TileSource& s, const LevelFace& face, int y, int x0, int count, float* out)
{
    if (count < 1 || count > kBatch) return;
    alignas(64) double ex[kBatch], ey[kBatch], ez[kBatch], t0[kBatch], t1[kBatch];
    const auto& R = s.R;
    const int n = face.top;
    const int X0 = face.x0 + face.xy * y + face.xx * x0;
    const int Y0 = face.y0 + face.yy * y + face.yx * x0;
    for (int i = 0; i < count; ++i) {
        const int X = X0 + face.xx * i;
        const int Y = Y0 + face.yx * i;
        const Vector3 d = cube_direction(n, face.face, X + 0.5, Y + 0.5);
        const double e0 = R[0][0] * d.x + R[0][1] * d.y + R[0][2] * d.z;
        const double e1 = R[1][0] * d.x + R[1][1] * d.y + R[1][2] * d.z;
        const double e2 = R[2][0] * d.x + R[2][1] * d.y + R[2][2] * d.z;
        ex[i] = s.mirror ? e2 : e0;
        ey[i] = e1;
        ez[i] = s.mirror ? e0 : e2;
    }
    // The longitude-latitude position: phi = atan2(z, x), theta =
    // atan2(hypot(x, z), y), as the engine finds it.
    for (int i = 0; i < count; ++i) t1[i] = std::sqrt(ex[i] * ex[i] + ez[i] * ez[i]);
    vm_atan2(ez, ex, t0, static_cast<size_t>(count));
    vm_atan2(t1, ey, t1, static_cast<size_t>(count));
    const double w = s.width;
    const double h = s.height;
    const double weight = s.weight;
    for (int i = 0; i < count; ++i) {
        double phi = t0[i];
        if (phi < 0.0) phi += kTwoPi;
        double value[3];
        lookup(data, s, (phi * kInvTwoPi) * w, (t1[i] * kInvPi) * h, value);
        for (int k = 0; k < 3; ++k) out[3 * i + k] = static_cast<float>(weight * value[k]);
    }
}

template <typename T>
void top_row(const T* data, const TileSource& s, const LevelFace& face, int y, int x0, int width, float* out)
{
    for (int i = 0; i < width; i += kBatch)
        top_pixels(data, s, face, y, x0 + i, std::min(kBatch, width - i), out + 3 * static_cast<size_t>(i));
}

// One new pixel of a row shrunk: `row` the top-level row's first pixel.
inline void shrink_pixel(const ShrinkSpan& span, const float* row, float* out)
{
    const float* in = row + 3 * static_cast<ptrdiff_t>(span.first);
    for (int c = 0; c < 3; ++c) {
        double value = 0.0;
        for (size_t k = 0; k < span.weights.size(); ++k) value += span.weights[k] * in[3 * k + c];
        out[c] = static_cast<float>(value);
    }
}

}  // namespace

LevelFace level_face(int top, int size, const FaceTurn& turn)
{
    LevelFace face;
    face.top = top;
    face.size = size;
    face.turn = turn;
    face.spans = shrink_spans(top, size);
    // top_pixel is affine in x and y: its value at three pixels gives it.
    int X = 0, Y = 0, f = 0;
    top_pixel(top, turn, 0, 0, face.face, face.x0, face.y0);
    if (top > 1) {
        top_pixel(top, turn, 1, 0, f, X, Y);
        face.xx = X - face.x0;
        face.yx = Y - face.y0;
        top_pixel(top, turn, 0, 1, f, X, Y);
        face.xy = X - face.x0;
        face.yy = Y - face.y0;
    }
    return face;
}

void render_top_row(const TileSource& source, const LevelFace& face, int y, float* out)
{
    if (source.bytes != nullptr) top_row(source.bytes, source, face, y, 0, face.top, out);
    else if (source.words != nullptr) top_row(source.words, source, face, y, 0, face.top, out);
    else top_row(source.floats, source, face, y, 0, face.top, out);
}

void shrink_row(const std::vector<ShrinkSpan>& spans, const float* top_row, float* out)
{
    for (size_t i = 0; i < spans.size(); ++i) shrink_pixel(spans[i], top_row, out + 3 * i);
}

}  // namespace omniremap
