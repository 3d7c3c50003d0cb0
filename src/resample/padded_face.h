// A face of a source with a border (apron) of texels around it, so that a
// filter's footprint near the edge reads plain texels: the neighbouring
// face's texels resampled in (or the face's own edge repeated, for the
// lookups that stay within one face).
#pragma once

#include <cstddef>
#include <vector>

namespace omniremap {

struct PaddedFace {
    int width = 0;   // the face's own texels along a row
    int height = 0;  // and its rows
    int pad = 0;     // apron texels on each side
    int channels = 0;
    std::vector<float> texels;  // (width + 2 pad) x (height + 2 pad) pixels

    ptrdiff_t row_floats() const { return static_cast<ptrdiff_t>(width + 2 * pad) * channels; }
    // Texel (i, j), i in [-pad, width + pad), j in [-pad, height + pad).
    const float* texel(int i, int j) const
    {
        return texels.data() + (j + pad) * row_floats() + static_cast<ptrdiff_t>(i + pad) * channels;
    }
    float* texel(int i, int j)
    {
        return texels.data() + (j + pad) * row_floats() + static_cast<ptrdiff_t>(i + pad) * channels;
    }
};

}  // namespace omniremap
