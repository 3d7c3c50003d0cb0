/*
 * Averages each face's texels into the next smaller level and counts how many levels that halving
 * yields. Samples pass through the face's table before averaging, so every reduced level holds
 * floats. A level needs the own texels of the one before it finished first.
 */
#include "mip_levels.h"

namespace omniremap {

namespace {

// The own texels of `from` read as type T (its texel type), picked once per
// face.
template <typename T>
void reduce_texels(const PaddedFace& from, PaddedFace& to, int first_row, int end_row)
{
    const int c = from.channels;
    const T* origin = from.own<T>();
    for (int j = first_row; j < end_row; ++j) {
        const int j0 = 2 * j;
        // Past an odd last row, the row pairs with itself, so the four weights of 0.25 still sum
        // to one: height 5 gives j = 2, j0 = 4 and j1 = 4.
        const int j1 = j0 + 1 < from.height ? j0 + 1 : j0;
        for (int i = 0; i < to.width; ++i) {
            const int i0 = 2 * i;
            const int i1 = i0 + 1 < from.width ? i0 + 1 : i0;
            const T* a = origin + i0 * from.di + j0 * from.dj;
            const T* b = origin + i1 * from.di + j0 * from.dj;
            const T* d = origin + i0 * from.di + j1 * from.dj;
            const T* e = origin + i1 * from.di + j1 * from.dj;
            float* out = to.stored(i, j);
            for (int k = 0; k < c; ++k)
                out[k] = static_cast<float>(0.25 * ((static_cast<double>(from.value(a[k])) + from.value(b[k])) +
                                                    (static_cast<double>(from.value(d[k])) + from.value(e[k]))));
        }
    }
}

}  // namespace

void reduce_face(const PaddedFace& from, PaddedFace& to, int first_row, int end_row)
{
    switch (from.texel_type) {
    case Texel::u8: reduce_texels<std::uint8_t>(from, to, first_row, end_row); break;
    case Texel::u16: reduce_texels<std::uint16_t>(from, to, first_row, end_row); break;
    default: reduce_texels<float>(from, to, first_row, end_row); break;
    }
}

int level_count(int width, int height)
{
    int count = 1;
    // The shorter side waits at 1 while the longer halves: 5 x 2 goes to 3 x 1, 2 x 1, 1 x 1, four
    // levels in all.
    while (width > 1 || height > 1) {
        width = reduced_size(width);
        height = reduced_size(height);
        ++count;
    }
    return count;
}

}  // namespace omniremap
