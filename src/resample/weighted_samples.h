// The colour of a weighted lookup (projection.h's covering pairs: up to two
// positions on one picture, each with its weight), for both engines.
#pragma once

#include "../projections/projection.h"
#include "face_sampler.h"

namespace omniremap {

// The colour of lookup `at` of a batch and the weight that found it: one
// position as the sampler gives it; two mixed by their weights; none black
// with weight 0. T is the view's texel type.
template <int C, typename T = float>
[[gnu::always_inline]] inline double gather_weighted(const FaceView& view, const WeightedLookups& looks, int at,
                                                     Sample& sample)
{
    const int count = looks.count[at];
    if (count == 1) {
        sample_view_n<C, T>(view, looks.u0[at], looks.v0[at], sample);
        return looks.w0[at];
    }
    double mix[C] = {};
    double covered = 0.0;
    if (count == 2) {
        Sample one;
        sample_view_n<C, T>(view, looks.u0[at], looks.v0[at], one);
        for (int k = 0; k < C; ++k) mix[k] += looks.w0[at] * static_cast<double>(one.v[k]);
        covered += looks.w0[at];
        sample_view_n<C, T>(view, looks.u1[at], looks.v1[at], one);
        for (int k = 0; k < C; ++k) mix[k] += looks.w1[at] * static_cast<double>(one.v[k]);
        covered += looks.w1[at];
    }
    for (int k = 0; k < C; ++k) sample.v[k] = static_cast<float>(mix[k]);
    return covered;
}

// The same for one engine direction e, looked up through the row's
// weighted inverse on its own (the view's texel type picked at each call).
template <int C>
inline double weighted_sample(const FaceView& view, InverseWeightedFn inverse, const ProjectionParams& params,
                              const Vector3& e, Sample& sample)
{
    WeightedLookups looks;
    inverse(params, &e.x, &e.y, &e.z, 1, nullptr, looks);
    return with_texel_type(view.texel, [&](auto type) { return gather_weighted<C, decltype(type)>(view, looks, 0, sample); });
}

}  // namespace omniremap
