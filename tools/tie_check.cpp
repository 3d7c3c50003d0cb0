// Shows where two builds' outputs of one default conversion differ by more
// than one level (integer formats) or 1e-5 relative (floats), and whether
// each such pixel lies at a tie: one of its four sub-sample directions
// within 1e-12 rad of a face boundary of the source kind (the two largest
// components of the direction equal to that much, for the cube family), or
// on the longitude seam (z within 1e-12 of 0 with x > 0, for a
// longitude-latitude source), where a change in the last bit of the
// direction may pick the other face or the other end of the map. The
// directions are recomputed here by the same vector-form pairs and the
// same rotation the engine runs.
//   tie_check BEFORE_BASE AFTER_BASE FORMAT OUT_KIND SOURCE_KIND [X Y Z]
// (X Y Z: the source's /x /y /z turn in degrees, when it had one)
// e.g. tie_check old/p_rd/pano new/p_rd/pano ppm rd p. Prints the counts;
// exits 1 when a differing pixel lies at no tie.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "map_kinds.h"
#include "panorama.h"
#include "projections/projection_frames.h"
#include "projections/projection_table.h"
#include "resample/transform.h"

using namespace omniremap;

namespace {

constexpr double kTie = 1e-12;

bool at_tie(Projection source, const Vector3& e)
{
    const double ax = std::fabs(e.x), ay = std::fabs(e.y), az = std::fabs(e.z);
    switch (source) {
    case Projection::latlong: return std::fabs(e.z) <= kTie && e.x > 0.0;
    case Projection::cube:
    case Projection::unicube:
    case Projection::isocube:
    case Projection::eac: {
        const double hi = std::fmax(ax, std::fmax(ay, az));
        const double lo = ax + ay + az - hi - std::fmin(ax, std::fmin(ay, az));
        return hi - lo <= kTie * hi;
    }
    default: return false;
    }
}

FaceSet planes_of(Panorama& p)
{
    FaceSet set;
    for (Image& face : p.faces) set.faces.push_back(std::move(face.pixels));
    return set;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 9) {
        std::fprintf(stderr, "usage: tie_check BEFORE_BASE AFTER_BASE FORMAT OUT_KIND SOURCE_KIND [X Y Z]\n");
        return 2;
    }
    Format format;
    MapKind out_kind, in_kind;
    if (!format_from_code(argv[3], format) || !kind_from_code(argv[4], out_kind) ||
        !kind_from_code(argv[5], in_kind)) {
        std::fprintf(stderr, "tie_check: unknown format or kind\n");
        return 2;
    }
    Result<Panorama> a = read(argv[1], out_kind, format);
    Result<Panorama> b = read(argv[2], out_kind, format);
    if (!a.has_value() || !b.has_value() || a.value.faces.empty() ||
        a.value.faces.size() != b.value.faces.size()) {
        std::fprintf(stderr, "tie_check: cannot read both outputs\n");
        return 2;
    }
    const Image& first = a.value.faces[0];
    PanoramaInfo info;
    info.kind = out_kind;
    info.face_count = static_cast<int>(a.value.faces.size());
    info.channels = first.channels;
    const bool faces = is_face_kind(out_kind);
    info.face_size = faces ? first.width : 0;
    info.width = first.width;
    info.height = first.height;
    FaceSet before = planes_of(a.value), after = planes_of(b.value);
    float* origin_a[12] = {};
    float* origin_b[12] = {};
    ptrdiff_t di[12] = {}, dj[12] = {};
    if (info.face_count > 12 || !list_output_views(before, info, info.face_count, origin_a, di, dj) ||
        !list_output_views(after, info, info.face_count, origin_b, di, dj)) {
        std::fprintf(stderr, "tie_check: the outputs do not have the kind's faces\n");
        return 2;
    }
    const Projection out_p = kind_traits(out_kind).projection;
    const Projection in_p = kind_traits(in_kind).projection;
    const ProjectionPair& pair = projection_pair(out_p);
    const ProjectionParams params = projection_params(info, nullptr);
    const ForwardOrder order = forward_order(out_p);
    const bool mirror = azimuth_mirrored(in_kind, out_kind);
    SourceSetup setup;
    if (argc == 9) {
        setup.pose.x_degrees = std::atof(argv[6]);
        setup.pose.y_degrees = std::atof(argv[7]);
        setup.pose.z_degrees = std::atof(argv[8]);
    }
    const Rotation rot = source_rotation(setup, out_kind);
    const auto& R = rot.m;
    const bool integer = format != Format::pfm;
    const int rows = faces ? info.face_size : info.height, columns = faces ? info.face_size : info.width;
    const int n = info.face_size;
    long long values = 0, beyond = 0, pixels = 0, ties = 0;
    for (int f = 0; f < info.face_count; ++f)
        for (int r = 0; r < rows; ++r)
            for (int q = 0; q < columns; ++q) {
                const float* pa = origin_a[f] + q * di[f] + r * dj[f];
                const float* pb = origin_b[f] + q * di[f] + r * dj[f];
                bool differs = false;
                for (int c = 0; c < info.channels; ++c) {
                    ++values;
                    const double d = std::fabs(static_cast<double>(pb[c]) - pa[c]);
                    const bool out = integer ? d > 1.5 / 255.0 : !(d <= 1e-5 * std::fabs(pa[c]));
                    if (out) {
                        ++beyond;
                        differs = true;
                    }
                }
                if (!differs) continue;
                ++pixels;
                bool tie = false;
                for (int j = 1; j <= 3; j += 2)
                    for (int k = 1; k <= 3; k += 2) {
                        const int X = order.columns_reversed ? n - 1 - q : q;
                        const int Y = order.rows_reversed ? n - 1 - r : r;
                        const Vector3 d = pair.forward(params, f, X + 0.25 * k, Y + 0.25 * j);
                        Vector3 e{R[0][0] * d.x + R[0][1] * d.y + R[0][2] * d.z,
                                  R[1][0] * d.x + R[1][1] * d.y + R[1][2] * d.z,
                                  R[2][0] * d.x + R[2][1] * d.y + R[2][2] * d.z};
                        if (mirror) std::swap(e.x, e.z);
                        tie = tie || at_tie(in_p, e);
                    }
                if (tie) {
                    ++ties;
                } else {
                    std::printf("not at a tie: face %d column %d row %d\n", f, q, r);
                }
            }
    std::printf("%lld values, %lld beyond %s, in %lld pixels, of which %lld at a tie\n", values, beyond,
                integer ? "one level" : "1e-5 relative", pixels, ties);
    return ties == pixels ? 0 : 1;
}
