// The top level of a pyramid made straight from a longitude-latitude
// source, without the cube: each top-level pixel one bilinear lookup of the
// source at its centre; each pixel of a lower level is then the mean of
// the top-level pixels it covers (face_cascade.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "face_shrink.h"
#include "omniremap/omniremap.h"

namespace omniremap {

// The source as the tiles read it: width x height pixels of `channels`
// samples, rows `row` samples apart, either its file's 8-bit samples
// (`bytes`, each read as the float nearest b / 255 times one, the value a
// float plane of the same file holds) or floats.
struct TileSource {
    int width = 0;
    int height = 0;
    int channels = 3;
    ptrdiff_t row = 0;
    const uint8_t* bytes = nullptr;
    const uint16_t* words = nullptr;
    const float* floats = nullptr;
    // The turn every direction takes before the lookup (the source's
    // rotation, with the azimuth mirror between the cube and the sphere's
    // axes), and the weight its colour is multiplied by.
    double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    bool mirror = false;
    double weight = 1.0;
};

// Which face of a cg cube a picture shows and how it is turned: mirrored
// left to right first, then turned `quarter_turns` clockwise.
struct FaceTurn {
    int cg_face = 0;
    int quarter_turns = 0;
    bool mirror = false;
};

// The pixel of a face's stored picture that shows at (x, y) of that face
// of n pixels turned as `turn` says (mirrored first, then turned
// `quarter_turns` clockwise): the quarter turns undone, then the mirror.
template <typename Turn>
inline void stored_pixel(int n, const Turn& turn, int x, int y, int& sx, int& sy)
{
    sx = x;
    sy = y;
    for (int t = 0; t < turn.quarter_turns; ++t) {
        const int px = sx;
        sx = sy;
        sy = n - 1 - px;
    }
    if (turn.mirror) sx = n - 1 - sx;
}

// A face of `size` pixels of a pyramid whose top level is `top` pixels.
struct LevelFace {
    int top = 0;
    int size = 0;
    FaceTurn turn;
    std::vector<ShrinkSpan> spans;  // shrink_spans(top, size), one to one at the top
    // Top-level pixel (x, y) is pixel (X, Y) of the cube's face `face` as
    // its forward projection counts them: X = x0 + xx x + xy y, and Y alike.
    int face = 0;
    int x0 = 0, xx = 1, xy = 0;
    int y0 = 0, yx = 0, yy = 1;
};

LevelFace level_face(int top, int size, const FaceTurn& turn);

// Row y of the top level of `face` (whose size is its top), every column,
// into `out` (top x 3 floats). The bits depend only on the source and the
// pixel, never on the thread or the band the row belongs to.
void render_top_row(const TileSource& source, const LevelFace& face, int y, float* out);

// The row of `size` pixels that the top-level row `top_row` (face.top x 3
// floats) gives along the row: each new pixel the mean of the top-level
// pixels it covers (`spans`, shrink_spans(face.top, size)); a new row is
// then the rows so shrunk weighted together, as shrink_face makes it.
void shrink_row(const std::vector<ShrinkSpan>& spans, const float* top_row, float* out);

}  // namespace omniremap
