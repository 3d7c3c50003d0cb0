// Panoramas for the tests of the filtered resampling: any kind filled from a
// function of the direction of each texel's centre, and the measures the
// tests compare.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "map_kinds.h"
#include "omniremap/omniremap.h"
#include "library/panorama_records.h"
#include "panorama.h"
#include "projections/projection.h"
#include "resample/source_frame.h"
#include "resample/transform.h"

namespace filter_fixtures {

using namespace omniremap;

// Faces of kind `kind`, n pixels square (or width x height for the
// one-picture kinds), 3 channels, all zero.
inline Panorama blank(MapKind kind, int n, int width = 0, int height = 0)
{
    Panorama p;
    p.kind = kind;
    p.linear = true;
    const bool square = has_square_faces(kind);
    for (int f = 0; f < (square ? face_count(kind) : 1); ++f) {
        Image image;
        image.width = square ? n : width;
        image.height = square ? n : height;
        image.channels = 3;
        image.pixels.assign(static_cast<size_t>(image.width) * image.height * 3, 0.0f);
        p.faces.push_back(std::move(image));
    }
    return p;
}

// Calls set(face, i, j, pixel) for every texel, (i, j) in the frame the
// sampler walks, `pixel` where the panorama stores it.
inline void for_each_texel(Panorama& p, const std::function<void(int, int, int, float*)>& set)
{
    std::vector<Plane> planes;
    for (Image& image : p.faces) planes.push_back(image.pixels);
    FaceList list;
    for (Plane& plane : planes) list.faces[list.count++] = &plane;
    const PanoramaInfo info = info_of(p);
    FaceView views[12];
    int count = 0;
    if (!list_source_views(list, info, views, count)) return;
    for (int f = 0; f < count; ++f) {
        // The views point into the copies; the same offsets address the faces.
        const float* base = planes[static_cast<size_t>(f)].data();
        float* target = p.faces[static_cast<size_t>(f)].pixels.data();
        for (int j = 0; j < views[f].height; ++j)
            for (int i = 0; i < views[f].width; ++i) {
                const float* at = views[f].origin + i * views[f].di + j * views[f].dj;
                set(f, i, j, target + (at - base));
            }
    }
}

// A panorama whose every texel holds value(direction of its centre) in all
// three channels (kinds with a forward projection only).
inline Panorama from_function(MapKind kind, int n, int width, int height,
                              const std::function<double(const Vector3&)>& value)
{
    Panorama p = blank(kind, n, width, height);
    const FaceGeometry g = face_geometry(info_of(p));
    for_each_texel(p, [&](int f, int i, int j, float* px) {
        const float v = static_cast<float>(value(sampling_direction(g, f, i + 0.5, j + 0.5)));
        px[0] = px[1] = px[2] = v;
    });
    return p;
}

// A smooth function on the sphere: a sum of plane waves of a few
// wavelengths, a fixed pseudo-random draw, amplitudes falling as 1/k.
struct SmoothField {
    struct Wave {
        Vector3 axis;
        double k, phase, amplitude;
    };
    std::vector<Wave> waves;
    SmoothField(int count, double k_low, double k_high, uint32_t seed = 12345u)
    {
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) / 16777216.0;
        };
        for (int i = 0; i < count; ++i) {
            const double z = 2.0 * next() - 1.0;
            const double a = 6.283185307179586 * next();
            const double r = std::sqrt(1.0 - z * z);
            const double k = k_low + (k_high - k_low) * next();
            waves.push_back({{r * std::cos(a), z, r * std::sin(a)}, k, 6.283185307179586 * next(), 0.35 / k});
        }
        double total = 0.0;
        for (const Wave& w : waves) total += w.amplitude;
        for (Wave& w : waves) w.amplitude *= 0.4 / total;
    }
    double operator()(const Vector3& d) const
    {
        double v = 0.5;
        for (const Wave& w : waves)
            v += w.amplitude * std::cos(w.k * (d.x * w.axis.x + d.y * w.axis.y + d.z * w.axis.z) + w.phase);
        return v;
    }
};

inline double mean_square_difference(const Panorama& a, const Panorama& b)
{
    double sum = 0.0;
    size_t count = 0;
    for (size_t f = 0; f < a.faces.size(); ++f)
        for (size_t i = 0; i < a.faces[f].pixels.size(); ++i) {
            const double d = static_cast<double>(a.faces[f].pixels[i]) - b.faces[f].pixels[i];
            sum += d * d;
            ++count;
        }
    return sum / static_cast<double>(count);
}

inline double psnr(const Panorama& a, const Panorama& b)
{
    return 10.0 * std::log10(1.0 / mean_square_difference(a, b));
}

inline Panorama convert_one(const Panorama& source, MapKind kind, int n, int width, int height,
                            const ConvertOptions& options)
{
    Target target;
    target.kind = kind;
    target.face_size = n;
    target.width = width;
    target.height = height;
    Result<Panorama> r = convert({Source{view_of(source)}}, target, options);
    return r.value;
}

}  // namespace filter_fixtures
