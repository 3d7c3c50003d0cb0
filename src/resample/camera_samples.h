// The camera kinds as both engines use them: their pairs speak in the view
// frame (+x right, +y up, +z ahead), the engine in the sphere maps' axes,
// where the view's (x, y, z) is (-z, y, -x) (its own inverse). The camera
// kinds are in the sphere group, so a lookup from one of them through a
// cube-family kind mirrors the azimuth; on a direction that swaps x and z.
#pragma once

#include "../panorama.h"
#include "../projections/camera.h"
#include "face_sampler.h"

namespace omniremap {

// The engine direction picture position (u, v) of a camera target shows;
// false for a pixel that shows none.
inline bool camera_forward_direction(const CameraParams& params, double u, double v, double d[3])
{
    Vector3 g;
    if (!camera_to_direction(params, u, v, g)) return false;
    d[0] = -g.z;
    d[1] = g.y;
    d[2] = -g.x;
    return true;
}

// The colour a camera source shows in engine direction e (already mirrored
// when the groups differ: `mirrored` says whether to swap x and z), each of
// its lookups weighted; returns the weight that found a colour, 0 where the
// source does not cover e.
// `theta`, when not null, is the fisheyes' angle from the front axis
// (direction_to_camera), taken beforehand for a whole batch.
template <int C>
inline double camera_sample(const FaceView& view, const CameraParams& params, const double e[3], bool mirrored,
                            Sample& sample, const double* theta = nullptr)
{
    const double x = mirrored ? e[2] : e[0];
    const double z = mirrored ? e[0] : e[2];
    const Vector3 g{-z, e[1], -x};
    const CameraLookup look = theta != nullptr ? direction_to_camera(params, g, *theta) : direction_to_camera(params, g);
    for (int k = 0; k < C; ++k) sample.v[k] = 0.0f;
    if (look.count == 1) {
        // One lens or one picture: its colour as the sampler gives it.
        sample_view_n<C>(view, look.pos[0].u, look.pos[0].v, sample);
        return look.weight[0];
    }
    double mix[C] = {};
    double covered = 0.0;
    for (int i = 0; i < look.count; ++i) {
        Sample one;
        sample_view_n<C>(view, look.pos[i].u, look.pos[i].v, one);
        for (int k = 0; k < C; ++k) mix[k] += look.weight[i] * static_cast<double>(one.v[k]);
        covered += look.weight[i];
    }
    for (int k = 0; k < C; ++k) sample.v[k] = static_cast<float>(mix[k]);
    return covered;
}

// The lookups of a batch of engine directions (already mirrored), made
// before any texel is read, as camera_sample makes them one by one. `theta`
// and `live` as for directions_to_camera.
inline void camera_lookups(const CameraParams& params, const double* ex, const double* ey, const double* ez,
                           const double* theta, int n, const bool* live, CameraLookups& out)
{
    alignas(64) double x[CameraLookups::kMax];
    alignas(64) double z[CameraLookups::kMax];
    for (int i = 0; i < n; ++i) {
        x[i] = -ez[i];
        z[i] = -ex[i];
    }
    directions_to_camera(params, x, ey, z, theta, n, live, out);
}

// The colour of lookup `at` of the batch and the weight that found it, with
// the bits of camera_sample.
template <int C>
[[gnu::always_inline]] inline double gather_camera(const FaceView& view, const CameraLookups& looks, int at, Sample& sample)
{
    const int count = looks.count[at];
    if (count == 1) {
        sample_view_n<C>(view, looks.u0[at], looks.v0[at], sample);
        return looks.w0[at];
    }
    double mix[C] = {};
    double covered = 0.0;
    if (count == 2) {
        Sample one;
        sample_view_n<C>(view, looks.u0[at], looks.v0[at], one);
        for (int k = 0; k < C; ++k) mix[k] += looks.w0[at] * static_cast<double>(one.v[k]);
        covered += looks.w0[at];
        sample_view_n<C>(view, looks.u1[at], looks.v1[at], one);
        for (int k = 0; k < C; ++k) mix[k] += looks.w1[at] * static_cast<double>(one.v[k]);
        covered += looks.w1[at];
    }
    for (int k = 0; k < C; ++k) sample.v[k] = static_cast<float>(mix[k]);
    return covered;
}

}  // namespace omniremap
