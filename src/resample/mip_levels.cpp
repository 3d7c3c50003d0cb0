#include "mip_levels.h"

namespace omniremap {

void reduce_face(const PaddedFace& from, PaddedFace& to)
{
    const int c = from.channels;
    for (int j = 0; j < to.height; ++j) {
        const int j0 = 2 * j;
        const int j1 = j0 + 1 < from.height ? j0 + 1 : j0;
        for (int i = 0; i < to.width; ++i) {
            const int i0 = 2 * i;
            const int i1 = i0 + 1 < from.width ? i0 + 1 : i0;
            const float* a = from.texel(i0, j0);
            const float* b = from.texel(i1, j0);
            const float* d = from.texel(i0, j1);
            const float* e = from.texel(i1, j1);
            float* out = to.stored(i, j);
            for (int k = 0; k < c; ++k)
                out[k] = static_cast<float>(0.25 * ((static_cast<double>(a[k]) + b[k]) +
                                                    (static_cast<double>(d[k]) + e[k])));
        }
    }
}

int level_count(int width, int height)
{
    int count = 1;
    while (width > 1 || height > 1) {
        width = reduced_size(width);
        height = reduced_size(height);
        ++count;
    }
    return count;
}

}  // namespace omniremap
