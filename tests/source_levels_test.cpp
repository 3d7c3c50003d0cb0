// The levels the filtered resampling builds from a source: each reduced
// level holds the means of the one before, and every apron texel is filled,
// when a face is large enough to be shared out over the threads in parts
// (a longitude-latitude map is one face).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "filter_fixtures.h"
#include "resample/mip_levels.h"
#include "resample/seam_sampler.h"

using namespace omniremap;
using namespace filter_fixtures;

namespace {

// A 1030 x 515 map (odd sizes: the last row and column of a reduction take
// fewer texels), every texel's channels different and none zero.
Panorama numbered_map()
{
    Panorama p = blank(MapKind::p, 0, 1030, 515);
    Image& face = p.faces[0];
    for (int j = 0; j < face.height; ++j)
        for (int i = 0; i < face.width; ++i)
            for (int c = 0; c < 3; ++c)
                face.pixels[(static_cast<size_t>(j) * face.width + i) * 3 + c] = 1.0f + i + 1000.0f * j + 0.25f * c;
    return p;
}

FaceView face_view_of(const Image& face)
{
    FaceView view;
    view.origin = face.pixels.data();
    view.di = 3;
    view.dj = 3 * static_cast<ptrdiff_t>(face.width);
    view.width = face.width;
    view.height = face.height;
    return view;
}

// The clamped apron: each apron texel is the face's own edge texel nearest
// it, and each reduced texel the mean of the two by two (or fewer, on an
// odd edge) it covers, on every level down to one texel, on one thread or
// many.
TEST(SourceLevels, ReducedTexelsAreMeansAndEveryApronTexelIsFilled)
{
    const Panorama p = numbered_map();
    const FaceView view = face_view_of(p.faces[0]);
    const FaceGeometry g = face_geometry(info_of(p));
    LevelRequest request;
    request.apron = Apron::clamped;
    request.reduced = true;
    for (int threads : {1, 6}) {
        SourceLevels levels;
        ASSERT_TRUE(build_source_levels(&view, 1, g, 3, request, threads, levels));
        ASSERT_EQ(static_cast<int>(levels.levels.size()), level_count(1030, 515));
        for (size_t k = 0; k < levels.levels.size(); ++k) {
            const PaddedFace& face = levels.levels[k][0];
            float texel[3], expected[3];
            for (int j = -face.pad; j < face.height + face.pad; ++j)
                for (int i = -face.pad; i < face.width + face.pad; ++i) {
                    if (face.inside(i, j) && k > 0) {
                        const PaddedFace& from = levels.levels[k - 1][0];
                        const int i1 = std::min(2 * i + 1, from.width - 1), j1 = std::min(2 * j + 1, from.height - 1);
                        float a[3], b[3], d[3], e[3];
                        from.load(2 * i, 2 * j, a);
                        from.load(i1, 2 * j, b);
                        from.load(2 * i, j1, d);
                        from.load(i1, j1, e);
                        for (int c = 0; c < 3; ++c)
                            expected[c] = static_cast<float>(
                                0.25 * ((static_cast<double>(a[c]) + b[c]) + (static_cast<double>(d[c]) + e[c])));
                    } else {
                        face.load(std::clamp(i, 0, face.width - 1), std::clamp(j, 0, face.height - 1), expected);
                    }
                    face.load(i, j, texel);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(texel[c], expected[c]) << "level " << k << " texel " << i << ", " << j << " channel "
                                                         << c << " on " << threads << " threads";
                }
        }
    }
}

// The apron across the seams (the explicit filters'): every texel filled
// with a value of the map (its texels lie between 1 and 515 030.5, and so
// does any bilinear value of them), the same on one thread or many.
TEST(SourceLevels, EverySeamApronTexelIsAValueOfTheMap)
{
    const Panorama p = numbered_map();
    const FaceView view = face_view_of(p.faces[0]);
    const FaceGeometry g = face_geometry(info_of(p));
    LevelRequest request;
    request.apron = Apron::seams;
    request.reduced = true;
    SourceLevels one, many;
    ASSERT_TRUE(build_source_levels(&view, 1, g, 3, request, 1, one));
    ASSERT_TRUE(build_source_levels(&view, 1, g, 3, request, 7, many));
    for (size_t k = 0; k < one.levels.size(); ++k) {
        const PaddedFace& a = one.levels[k][0];
        const PaddedFace& b = many.levels[k][0];
        for (int j = -a.pad; j < a.height + a.pad; ++j)
            for (int i = -a.pad; i < a.width + a.pad; ++i) {
                if (a.inside(i, j)) continue;
                float x[3], y[3];
                a.load(i, j, x);
                b.load(i, j, y);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(x[c], y[c]) << "level " << k << " texel " << i << ", " << j;
                    ASSERT_TRUE(x[c] >= 1.0f && x[c] <= 515030.5f) << "level " << k << " texel " << i << ", " << j;
                }
            }
    }
}

}  // namespace
