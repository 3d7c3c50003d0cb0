#include "stereo.h"

#include <algorithm>
#include <cstddef>

namespace omniremap {

namespace {

// The block of `from` at (x, y) of width x height, copied row by row.
Image crop(const Image& from, int x, int y, int width, int height)
{
    Image out;
    out.width = width;
    out.height = height;
    out.channels = from.channels;
    out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(from.channels));
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(from.channels);
    for (int r = 0; r < height; ++r) {
        const float* src = from.pixels.data() +
                           (static_cast<size_t>(y + r) * static_cast<size_t>(from.width) + static_cast<size_t>(x)) *
                               static_cast<size_t>(from.channels);
        std::copy(src, src + row, out.pixels.data() + static_cast<size_t>(r) * row);
    }
    return out;
}

void paste(const Image& from, Image& into, int x, int y)
{
    const size_t row = static_cast<size_t>(from.width) * static_cast<size_t>(from.channels);
    for (int r = 0; r < from.height; ++r) {
        const float* src = from.pixels.data() + static_cast<size_t>(r) * row;
        float* dst = into.pixels.data() +
                     (static_cast<size_t>(y + r) * static_cast<size_t>(into.width) + static_cast<size_t>(x)) *
                         static_cast<size_t>(into.channels);
        std::copy(src, src + row, dst);
    }
}

}  // namespace

bool split_stereo(const Image& picture, StereoLayout layout, Image& first, Image& second)
{
    const bool tb = layout == StereoLayout::top_bottom;
    const int along = tb ? picture.height : picture.width;
    if (layout == StereoLayout::none || along % 2 != 0 || along < 2) return false;
    const int w = tb ? picture.width : picture.width / 2;
    const int h = tb ? picture.height / 2 : picture.height;
    first = crop(picture, 0, 0, w, h);
    second = crop(picture, tb ? 0 : w, tb ? h : 0, w, h);
    return true;
}

Image join_stereo(const Image& first, const Image& second, StereoLayout layout)
{
    const bool tb = layout == StereoLayout::top_bottom;
    Image out;
    out.width = tb ? first.width : 2 * first.width;
    out.height = tb ? 2 * first.height : first.height;
    out.channels = first.channels;
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) *
                          static_cast<size_t>(out.channels),
                      0.0f);
    paste(first, out, 0, 0);
    paste(second, out, tb ? 0 : first.width, tb ? first.height : 0);
    return out;
}

bool stereo_kind(MapKind kind) { return kind == MapKind::p || kind == MapKind::persp || stereo_cells(kind); }

bool stereo_cells(MapKind kind)
{
    return kind == MapKind::cs || kind == MapKind::ct || kind == MapKind::ch || kind == MapKind::eac;
}

}  // namespace omniremap
