// A face of a source with a border (apron) of texels around it, so that a
// filter's footprint near the edge reads plain texels: the neighbouring
// face's texels resampled in (or the face's own edge repeated, for the
// lookups that stay within one face).
//
// The face's own texels are either stored here with the apron around them
// (the reduced levels), or read in place from the source's view, with only
// the apron stored (the source itself): a copy of the whole source would
// double its memory and cost a pass over fresh pages, for texels that are
// the same bits where they already are. A source held as the 8- or 16-bit
// samples of its file is read in place too: each sample reads as the float
// its table gives, the float a float plane of the file holds, so the filters
// give the same bits on either. Its apron and the reduced levels are floats
// (what lies there is resampled or averaged).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "panorama.h"

namespace omniremap {

struct PaddedFace {
    int width = 0;   // the face's own texels along a row
    int height = 0;  // and its rows
    int pad = 0;     // apron texels on each side
    int channels = 0;
    // Texel (i, j) of the face's own, i in [0, width), j in [0, height), is
    // at origin + i di + j dj.
    // The own texels are floats at `origin`, or (texel_type u8 or u16, only with
    // apron_only) bytes or 16-bit words at `samples`, each the float
    // table[sample]; di and dj count samples.
    const float* origin = nullptr;
    Texel texel_type = Texel::f32;
    const void* samples = nullptr;
    const float* table = nullptr;
    ptrdiff_t di = 0;
    ptrdiff_t dj = 0;
    // Only the apron is stored in `texels`: the rows above, the rows below
    // (each width + 2 pad long), then the columns left and right of the
    // face's rows (each pad long). Otherwise `texels` holds
    // (width + 2 pad) x (height + 2 pad) pixels, the face's own among them.
    bool apron_only = false;
    // Left as allocated, not zeroed: every texel is written once (by the
    // reduction and the apron's fill, on many threads) before any is read,
    // and zeroing them first would be a pass over fresh pages on one thread.
    std::unique_ptr<float[]> texels;

    ptrdiff_t row_floats() const { return static_cast<ptrdiff_t>(width + 2 * pad) * channels; }
    bool inside(int i, int j) const { return i >= 0 && i < width && j >= 0 && j < height; }
    // Texel (i, j) of a float face, i in [-pad, width + pad), j in
    // [-pad, height + pad).
    const float* texel(int i, int j) const
    {
        if (inside(i, j)) return origin + i * di + j * dj;
        return const_cast<PaddedFace*>(this)->stored(i, j);
    }
    // The own texels as type T (float, std::uint8_t or std::uint16_t, which
    // must be the face's texel type).
    template <typename T>
    [[gnu::always_inline]] const T* own() const
    {
        if constexpr (std::is_same_v<T, float>) return origin;
        else return static_cast<const T*>(samples);
    }
    [[gnu::always_inline]] float value(float v) const { return v; }
    [[gnu::always_inline]] float value(std::uint8_t v) const { return table[v]; }
    [[gnu::always_inline]] float value(std::uint16_t v) const { return table[v]; }
    // The floats of texel (i, j) of any texel type into out (channels of
    // them), choosing the type per texel: for the apron and the reductions'
    // edges, not the filters' inner loops.
    void load(int i, int j, float* out) const
    {
        if (!inside(i, j) || texel_type == Texel::f32) {
            const float* p = texel(i, j);
            for (int k = 0; k < channels; ++k) out[k] = p[k];
        } else if (texel_type == Texel::u8) {
            const std::uint8_t* p = own<std::uint8_t>() + i * di + j * dj;
            for (int k = 0; k < channels; ++k) out[k] = table[p[k]];
        } else {
            const std::uint16_t* p = own<std::uint16_t>() + i * di + j * dj;
            for (int k = 0; k < channels; ++k) out[k] = table[p[k]];
        }
    }
    // A stored texel: an apron texel, or any texel of a face stored whole.
    float* stored(int i, int j)
    {
        if (!apron_only)
            return texels.get() + (j + pad) * row_floats() + static_cast<ptrdiff_t>(i + pad) * channels;
        const ptrdiff_t c = channels;
        const ptrdiff_t band = static_cast<ptrdiff_t>(pad) * row_floats();  // the rows above (or below)
        if (j < 0) return texels.get() + (j + pad) * row_floats() + (i + pad) * c;
        if (j >= height) return texels.get() + band + (j - height) * row_floats() + (i + pad) * c;
        const ptrdiff_t side = static_cast<ptrdiff_t>(height) * pad * c;  // the columns left (or right)
        if (i < 0) return texels.get() + 2 * band + (static_cast<ptrdiff_t>(j) * pad + i + pad) * c;
        return texels.get() + 2 * band + side + (static_cast<ptrdiff_t>(j) * pad + i - width) * c;
    }
};

}  // namespace omniremap
