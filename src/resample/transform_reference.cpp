// The engine as a plain loop: every sample goes through the projections by
// their map kind, on one thread. It is what the fast engine (transform.cpp)
// is measured and tested against.
#include "transform.h"

#include <algorithm>
#include <cmath>

#include "../constants.h"
#include "../map_kinds.h"
#include "../projections/cube.h"
#include "../projections/disc.h"
#include "../projections/eac.h"
#include "../projections/healpix.h"
#include "../projections/isocube.h"
#include "../projections/latlong.h"
#include "../projections/projection_frames.h"
#include "../projections/rhombic.h"
#include "../projections/unicube.h"
#include "camera_samples.h"
#include "face_sampler.h"

namespace omniremap {

namespace {

Angles forward_projection(const PanoramaInfo& output, int face, double u, double v)
{
    const int n = output.face_size;
    switch (kind_traits(output.kind).projection) {
    case Projection::cube: return cube_to_sphere(n, face, u, v);
    case Projection::unicube: return unicube_to_sphere(n, face, u, v);
    case Projection::isocube: return isocube_to_sphere(n, face, u, v);
    case Projection::healpix: return healpix_to_sphere(n, face, u, v);
    case Projection::rhombic: return rhombic_to_sphere(n, face, u, v);
    case Projection::eac: return eac_to_sphere(n, face, u, v);
    default: return latlong_to_sphere(output.width, output.height, u, v);
    }
}

// The source as the sampler walks it; a face that is missing or shorter
// than the record says has no view, and looking it up gives black.
struct SourceViews {
    FaceView views[12] = {};
    int count = 0;
};

SourceViews source_views(const SourceFaces& source, const PanoramaInfo& input)
{
    SourceViews out;
    const KindTraits& traits = kind_traits(input.kind);
    const bool square = traits.size != SizeRule::width_height;
    const int w = square ? input.face_size : input.width;
    const int h = square ? input.face_size : input.height;
    if (w < 1 || h < 1) return out;
    const bool cube_frame = traits.projection == Projection::cube ||
                            traits.projection == Projection::unicube ||
                            traits.projection == Projection::isocube || traits.projection == Projection::eac;
    out.count = std::min(square ? traits.faces : 1, 12);
    for (int f = 0; f < out.count; ++f) {
        const int stored = stored_face(traits, f);
        if (stored >= source.count) continue;
        ptrdiff_t row = 0;
        const float* data = span_face(source.faces[stored], w, h, input.channels, row);
        if (data == nullptr) continue;
        const int sampling = cube_frame && f < 6 ? kCubeSamplingTurns[f] : 0;
        out.views[f] = turned_view(data, w, h, input.channels, stored_turn(traits, f) - sampling + 4, row);
    }
    return out;
}

void sample_on_face(const SourceViews& source, int channels, const FacePos& pos, Sample& sample)
{
    if (pos.face < 0 || pos.face >= source.count || source.views[pos.face].origin == nullptr) {
        for (int k = 0; k < 4; ++k) sample.v[k] = 0.0f;
        return;
    }
    if (channels == 4)
        sample_view_n<4>(source.views[pos.face], pos.u, pos.v, sample);
    else
        sample_view_n<3>(source.views[pos.face], pos.u, pos.v, sample);
}

void sample_source(const SourceViews& source, const PanoramaInfo& input, const DiscPlacement& disc,
                   double theta, double phi, Sample& sample)
{
    const int n = input.face_size;
    const int w = input.width;
    const int h = input.height;
    const int c = input.channels;
    FacePos pos;
    switch (kind_traits(input.kind).projection) {
    case Projection::cube: pos = sphere_to_cube(n, theta, phi); break;
    case Projection::unicube: pos = sphere_to_unicube(n, theta, phi); break;
    case Projection::isocube: pos = sphere_to_isocube(n, theta, phi); break;
    case Projection::healpix: pos = sphere_to_healpix(n, theta, phi); break;
    case Projection::rhombic: pos = sphere_to_rhombic(n, theta, phi); break;
    case Projection::latlong: pos = sphere_to_latlong(w, h, theta, phi); break;
    case Projection::ball: pos = sphere_to_mirror_ball(w, h, theta, phi, disc); break;
    case Projection::closeup: pos = sphere_to_mirror_ball_closeup(w, h, theta, phi, disc); break;
    case Projection::probe: pos = sphere_to_light_probe(w, h, theta, phi, disc); break;
    case Projection::eac: pos = sphere_to_eac(n, theta, phi); break;
    case Projection::camera: pos.face = -1; break;  // looked up on the direction itself
    }
    sample_on_face(source, c, pos, sample);
}

}  // namespace

bool transform_source_reference(const SourceFaces& source, const PanoramaInfo& input,
                                const SourceSetup& source_setup, const PanoramaInfo& output, FaceSet& out)
{
    const Rotation rot = source_rotation(source_setup, output.kind);
    DiscPlacement disc;
    disc.placed = source_setup.disc_placed;
    disc.cx = source_setup.disc_x;
    disc.cy = source_setup.disc_y;
    disc.radius = source_setup.disc_radius;
    const auto& R = rot.m;
    const bool face_kind = is_face_kind(output.kind);
    const int s = output.face_size;
    const int rows = face_kind ? s : output.height;
    const int columns = face_kind ? s : output.width;
    const Projection forward = kind_traits(output.kind).projection;
    const bool mirror_columns = forward_order(forward).columns_reversed;
    const bool mirror_rows = forward_order(forward).rows_reversed;
    const bool mirror_azimuth = azimuth_mirrored(input.kind, output.kind);
    const int in_channels = input.channels;
    const int out_channels = output.channels;
    if (in_channels != 3 && in_channels != 4) return true;  // such a source adds nothing
    const int added = (in_channels == 4 && out_channels == 4) ? 4 : 3;
    Sample sample;
    const SourceViews views = source_views(source, input);
    const int face_count = std::min({output.face_count, static_cast<int>(out.faces.size()), 12});
    float* origin[12] = {};
    ptrdiff_t di[12] = {};
    ptrdiff_t dj[12] = {};
    if (!list_output_views(out, output, face_count, origin, di, dj)) return false;
    float* cov_origin[12] = {};
    ptrdiff_t cov_di[12] = {};
    ptrdiff_t cov_dj[12] = {};
    if (source_setup.coverage != nullptr) {
        PanoramaInfo one = output;
        one.channels = 1;
        if (!list_output_views(*source_setup.coverage, one, face_count, cov_origin, cov_di, cov_dj)) return false;
    }
    const bool camera_out = forward == Projection::camera;
    const bool camera_in = kind_traits(input.kind).projection == Projection::camera;

    for (int f = 0; f < face_count; ++f) {
        for (int r = 0; r < rows; ++r) {
            for (int q = 0; q < columns; ++q) {
                float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                double covered = 0.0;
                for (int j = 1; j <= 3; j += 2) {
                    for (int k = 1; k <= 3; k += 2) {
                        const int X = mirror_columns ? s - 1 - q : q;
                        const int Y = mirror_rows ? s - 1 - r : r;
                        const double u = X + 0.25 * k;
                        const double v = Y + 0.25 * j;
                        double d0, d1, d2;
                        if (camera_out) {
                            double d[3];
                            if (!camera_forward_direction(output.camera, u, v, d)) continue;
                            d0 = d[0], d1 = d[1], d2 = d[2];
                        } else {
                            const Angles a = forward_projection(output, f, u, v);
                            const double st = std::sin(a.theta);
                            d0 = st * std::cos(a.phi);
                            d1 = std::cos(a.theta);
                            d2 = st * std::sin(a.phi);
                        }
                        const double e0 = R[0][0] * d0 + R[0][1] * d1 + R[0][2] * d2;
                        double e1 = R[1][0] * d0 + R[1][1] * d1 + R[1][2] * d2;
                        const double e2 = R[2][0] * d0 + R[2][1] * d1 + R[2][2] * d2;
                        // Rounding can carry the polar component just past +-1.
                        if (e1 > 1.0) e1 = 1.0;
                        if (e1 < -1.0) e1 = -1.0;
                        if (camera_in) {
                            if (views.views[0].origin == nullptr) continue;  // a missing picture: black
                            const double e[3] = {e0, e1, e2};
                            covered += in_channels == 4
                                           ? camera_sample<4>(views.views[0], input.camera, e, mirror_azimuth, sample)
                                           : camera_sample<3>(views.views[0], input.camera, e, mirror_azimuth, sample);
                            acc[0] += sample.v[0];
                            acc[1] += sample.v[1];
                            acc[2] += sample.v[2];
                            if (in_channels == 4) acc[3] += sample.v[3];
                            continue;
                        }
                        covered += 1.0;
                        const double theta = std::acos(e1);
                        double phi = std::atan2(e2, e0);
                        if (phi < 0.0) phi += kTwoPi;
                        if (mirror_azimuth) {
                            phi = kHalfPi - phi;
                            if (phi < 0.0) phi += kTwoPi;
                        }
                        sample_source(views, input, disc, theta, phi, sample);
                        acc[0] += sample.v[0];
                        acc[1] += sample.v[1];
                        acc[2] += sample.v[2];
                        if (in_channels == 4) acc[3] += sample.v[3];
                    }
                }
                float* px = origin[f] + q * di[f] + r * dj[f];
                for (int i = 0; i < added; ++i)
                    px[i] = static_cast<float>(static_cast<double>(px[i]) +
                                               source_setup.weight * static_cast<double>(acc[i]) * 0.25);
                if (source_setup.coverage != nullptr) {
                    float* cp = cov_origin[f] + q * cov_di[f] + r * cov_dj[f];
                    *cp = static_cast<float>(static_cast<double>(*cp) + source_setup.weight * covered * 0.25);
                }
            }
        }
    }
    return true;
}

}  // namespace omniremap
