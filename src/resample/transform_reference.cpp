// The engine as a plain loop: every sample goes through the projections by
// their map kind, on one thread. It is what the fast engine (transform.cpp)
// is measured and tested against.
#include "transform.h"

#include <cmath>

#include "../constants.h"
#include "../projections/cube.h"
#include "../projections/disc.h"
#include "../projections/healpix.h"
#include "../projections/isocube.h"
#include "../projections/latlong.h"
#include "../projections/rhombic.h"
#include "../projections/unicube.h"
#include "face_sampler.h"

namespace {

Angles forward_projection(const PanoramaInfo& output, int face, double u, double v)
{
    const int n = output.face_size;
    switch (output.kind) {
    case map_c: case map_cv: return cube_to_sphere(n, face, u, v);
    case map_u: case map_uv: return unicube_to_sphere(n, face, u, v);
    case map_i: case map_iv: return isocube_to_sphere(n, face, u, v);
    case map_h: return healpix_to_sphere(n, face, u, v);
    case map_rd: return rhombic_to_sphere(n, face, u, v);
    default: return latlong_to_sphere(output.width, output.height, u, v);
    }
}

void sample_on_face(const FaceSet& source, const PanoramaInfo& input, const FacePos& pos,
                    Sample& sample)
{
    const int n = input.face_size;
    if (pos.face < 0 || pos.face >= static_cast<int>(source.faces.size()) ||
        source.faces[static_cast<size_t>(pos.face)].empty())
        return;
    sample_face(source.faces[static_cast<size_t>(pos.face)].data(), n, n, input.channels, pos.u,
                pos.v, sample);
}

void sample_source(const FaceSet& source, const PanoramaInfo& input, double theta, double phi,
                   Sample& sample)
{
    const int n = input.face_size;
    const int w = input.width;
    const int h = input.height;
    const int c = input.channels;
    switch (input.kind) {
    case map_c: case map_cv: sample_on_face(source, input, sphere_to_cube(n, theta, phi), sample); break;
    case map_u: case map_uv: sample_on_face(source, input, sphere_to_unicube(n, theta, phi), sample); break;
    case map_i: case map_iv: sample_on_face(source, input, sphere_to_isocube(n, theta, phi), sample); break;
    case map_h: sample_on_face(source, input, sphere_to_healpix(n, theta, phi), sample); break;
    case map_rd: sample_on_face(source, input, sphere_to_rhombic(n, theta, phi), sample); break;
    case map_p: {
        const FacePos pos = sphere_to_latlong(w, h, theta, phi);
        if (!source.faces.empty() && !source.faces[0].empty())
            sample_face(source.faces[0].data(), w, h, c, pos.u, pos.v, sample);
        break;
    }
    case map_b: sample_mirror_ball(source, w, h, c, theta, phi, sample); break;
    case map_m: sample_mirror_ball_closeup(source, w, h, c, theta, phi, sample); break;
    case map_r: sample_light_probe(source, w, h, c, theta, phi, sample); break;
    default: break;
    }
}

}  // namespace

bool transform_source_reference(const FaceSet& source, const PanoramaInfo& input,
                                const SourceSpec& source_spec, const PanoramaInfo& output, FaceSet& out)
{
    const Rotation rot = make_rotation(source_spec.xrot, source_spec.yrot, source_spec.zrot);
    const auto& R = rot.m;
    const bool face_kind = is_face_kind(output.kind);
    const int s = output.face_size;
    const int rows = face_kind ? s : output.height;
    const int columns = face_kind ? s : output.width;
    const bool mirror_columns = output.kind == map_rd;
    const bool mirror_rows = output.kind == map_h || output.kind == map_rd;
    const bool mirror_azimuth = azimuth_mirrored(input.kind, output.kind);
    const int in_channels = input.channels;
    const int out_channels = output.channels;
    if (in_channels != 3 && in_channels != 4) return true;  // such a source adds nothing
    const int added = (in_channels == 4 && out_channels == 4) ? 4 : 3;
    Sample sample;

    for (int f = 0; f < output.face_count && f < static_cast<int>(out.faces.size()); ++f) {
        float* plane = out.faces[static_cast<size_t>(f)].data();
        for (int r = 0; r < rows; ++r) {
            for (int q = 0; q < columns; ++q) {
                float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int j = 1; j <= 3; j += 2) {
                    for (int k = 1; k <= 3; k += 2) {
                        const int X = mirror_columns ? s - 1 - q : q;
                        const int Y = mirror_rows ? s - 1 - r : r;
                        const double u = X + 0.25 * k;
                        const double v = Y + 0.25 * j;
                        const Angles a = forward_projection(output, f, u, v);
                        const double st = std::sin(a.theta);
                        const double d0 = st * std::cos(a.phi);
                        const double d1 = std::cos(a.theta);
                        const double d2 = st * std::sin(a.phi);
                        const double e0 = R[0][0] * d0 + R[0][1] * d1 + R[0][2] * d2;
                        double e1 = R[1][0] * d0 + R[1][1] * d1 + R[1][2] * d2;
                        const double e2 = R[2][0] * d0 + R[2][1] * d1 + R[2][2] * d2;
                        // Rounding can carry the polar component just past +-1.
                        if (e1 > 1.0) e1 = 1.0;
                        if (e1 < -1.0) e1 = -1.0;
                        const double theta = std::acos(e1);
                        double phi = std::atan2(e2, e0);
                        if (phi < 0.0) phi += kTwoPi;
                        if (mirror_azimuth) {
                            phi = kHalfPi - phi;
                            if (phi < 0.0) phi += kTwoPi;
                        }
                        sample_source(source, input, theta, phi, sample);
                        acc[0] += sample.v[0];
                        acc[1] += sample.v[1];
                        acc[2] += sample.v[2];
                        if (in_channels == 4) acc[3] += sample.v[3];
                    }
                }
                float* px = plane + (static_cast<size_t>(r) * static_cast<size_t>(columns) +
                                     static_cast<size_t>(q)) *
                                        static_cast<size_t>(out_channels);
                for (int i = 0; i < added; ++i)
                    px[i] = static_cast<float>(static_cast<double>(px[i]) +
                                               source_spec.weight * static_cast<double>(acc[i]) * 0.25);
            }
        }
    }
    return true;
}
