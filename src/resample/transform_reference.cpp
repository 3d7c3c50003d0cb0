// The engine as a plain loop: every sample goes through the vector-form
// pairs of the projection table, one at a time, on one thread. It is what the fast engine (transform.cpp)
// is measured and tested against.
#include "transform.h"

#include <algorithm>
#include <cmath>

#include "../constants.h"
#include "../map_kinds.h"
#include "../projections/projection_frames.h"
#include "../projections/projection_table.h"
#include "weighted_samples.h"
#include "face_sampler.h"

namespace omniremap {

namespace {

// The source as the sampler walks it; a face that is missing or shorter
// than the record says has no view, and looking it up gives black.
struct SourceViews {
    // An entry left empty here is what has_texels later turns down, so a face skipped while the
    // views are built needs no flag of its own.
    FaceView views[12] = {};
    // Counts the faces the kind has, not the views that were filled: an index below it may still
    // hold an empty view, so a lookup must test both.
    int count = 0;
};

// Builds one view per face in the projection's own face order, so the face number an inverse
// returns indexes the result directly. A size below 1 leaves the count at 0, and each later lookup
// then falls outside it and gives black.
SourceViews source_views(const SourceFaces& source, const PanoramaInfo& input)
{
    SourceViews out;
    const KindTraits& traits = kind_traits(input.kind);
    // Kinds sized by a face edge take face_size both ways and may have several faces; a
    // width_height kind is one picture.
    const bool square = traits.size != SizeRule::width_height;
    const int w = square ? input.face_size : input.width;
    const int h = square ? input.face_size : input.height;
    if (w < 1 || h < 1) return out;
    const bool cube_frame = traits.projection == Projection::cube ||
                            traits.projection == Projection::unicube ||
                            traits.projection == Projection::isocube || traits.projection == Projection::eac;
    out.count = std::min(square ? traits.faces : 1, 12);
    for (int f = 0; f < out.count; ++f) {
        // The projection's face f may be stored under another number, so it is the stored number
        // that is checked against the faces the caller supplied.
        const int stored = stored_face(traits, f);
        if (stored >= source.count) continue;
        ptrdiff_t row = 0;
        const FaceSpan& span = source.faces[stored];
        const void* data = span_samples(span, w, h, input.channels, row);
        if (data == nullptr) continue;
        // The f < 6 test keeps the index within the six cube faces, as the count may run to 12.
        const int sampling = cube_frame && f < 6 ? kCubeSamplingTurns[f] : 0;
        // The 4 keeps the difference from going negative: a stored turn of 0 less a sampling turn
        // of 3 would come out as 1, not -3.
        out.views[f] = turned_view(data, span.texel, w, h, input.channels, stored_turn(traits, f) - sampling + 4, row);
    }
    return out;
}

void sample_on_face(const SourceViews& source, int channels, const FacePos& pos, Sample& sample)
{
    // The range test must come first, since it guards the index into the views.
    if (pos.face < 0 || pos.face >= source.count || !has_texels(source.views[pos.face])) {
        // All four floats are cleared whatever the channel count, because the caller reuses one
        // Sample and would otherwise add the colour of the lookup before.
        for (int k = 0; k < 4; ++k) sample.v[k] = 0.0f;
        return;
    }
    if (channels == 4)
        sample_view_any<4>(source.views[pos.face], pos.u, pos.v, sample);
    else
        sample_view_any<3>(source.views[pos.face], pos.u, pos.v, sample);
}

}  // namespace

bool transform_source_reference(const SourceFaces& source, const PanoramaInfo& input,
                                const SourceSetup& source_setup, const PanoramaInfo& output, FaceSet& out)
{
    const Rotation rot = source_rotation(source_setup, output.kind);
    const ProjectionPair& forward_pair = projection_pair(kind_traits(output.kind).projection);
    const ProjectionPair& inverse_pair = projection_pair(kind_traits(input.kind).projection);
    // A kind that cannot be written, or a source without an inverse, adds
    // nothing.
    const bool covering_out = forward_pair.forward_covering != nullptr;
    const bool weighted_in = inverse_pair.inverse_weighted != nullptr;
    if ((forward_pair.forward == nullptr && !covering_out) || (inverse_pair.inverse == nullptr && !weighted_in))
        return true;
    const ProjectionParams out_params = projection_params(output, nullptr);
    const ProjectionParams in_params = projection_params(input, &source_setup);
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
    // The fourth channel is added only when both sides have one. A three-channel source leaves the
    // output's fourth channel as it was, and a four-channel source loses its own in a
    // three-channel output.
    const int added = (in_channels == 4 && out_channels == 4) ? 4 : 3;
    Sample sample;
    const SourceViews views = source_views(source, input);
    // Capped at 12, the length of the origin and step arrays below.
    const int face_count = std::min({output.face_count, static_cast<int>(out.faces.size()), 12});
    float* origin[12] = {};
    ptrdiff_t di[12] = {};
    ptrdiff_t dj[12] = {};
    if (!list_output_views(out, output, face_count, origin, di, dj)) return false;
    float* cov_origin[12] = {};
    ptrdiff_t cov_di[12] = {};
    ptrdiff_t cov_dj[12] = {};
    if (source_setup.coverage != nullptr) {
        // Coverage has the output's shape but one float per pixel, so its steps are worked out
        // from a copy with one channel. Both layouts are checked before the loop, so a failure
        // here comes before any pixel is added to.
        PanoramaInfo one = output;
        one.channels = 1;
        if (!list_output_views(*source_setup.coverage, one, face_count, cov_origin, cov_di, cov_dj)) return false;
    }

    for (int f = 0; f < face_count; ++f) {
        for (int r = 0; r < rows; ++r) {
            for (int q = 0; q < columns; ++q) {
                float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                double covered = 0.0;
                // j and k take 1 and 3, which puts the samples at 0.25 and 0.75 of the pixel each
                // way. The sums are in float, so the order of these loops is part of the result's
                // bits.
                for (int j = 1; j <= 3; j += 2) {
                    for (int k = 1; k <= 3; k += 2) {
                        // Only the pixel index is mirrored, not the offset inside it: with s = 4,
                        // q = 0 gives X = 3, sampled at 3.25 and then 3.75.
                        const int X = mirror_columns ? s - 1 - q : q;
                        const int Y = mirror_rows ? s - 1 - r : r;
                        const double u = X + 0.25 * k;
                        const double v = Y + 0.25 * j;
                        Vector3 d;
                        if (covering_out) {
                            // A pixel that shows no direction takes no sample.
                            if (!forward_pair.forward_covering(out_params, f, u, v, d)) continue;
                        } else {
                            d = forward_pair.forward(out_params, f, u, v);
                        }
                        const double e0 = R[0][0] * d.x + R[0][1] * d.y + R[0][2] * d.z;
                        const double e1 = R[1][0] * d.x + R[1][1] * d.y + R[1][2] * d.z;
                        const double e2 = R[2][0] * d.x + R[2][1] * d.y + R[2][2] * d.z;
                        // The azimuth mirror pi/2 - phi is the swap of x and z.
                        const Vector3 e = mirror_azimuth ? Vector3{e2, e1, e0} : Vector3{e0, e1, e2};
                        if (weighted_in) {
                            const InverseWeightedFn inverse = inverse_pair.inverse_weighted;
                            // A missing picture adds nothing to the coverage either, unlike the
                            // unweighted branch below.
                            if (!has_texels(views.views[0])) {
                                for (float& x : sample.v) x = 0.0f;  // a missing picture: black
                            } else {
                                covered += in_channels == 4
                                               ? weighted_sample<4>(views.views[0], inverse, in_params, e, sample)
                                               : weighted_sample<3>(views.views[0], inverse, in_params, e, sample);
                            }
                        } else {
                            // kNotCovered gives weight zero (sample_on_face).
                            sample_on_face(views, in_channels, inverse_pair.inverse(in_params, e), sample);
                            // An unweighted lookup counts as one whole sample even when its colour
                            // came back black.
                            covered += 1.0;
                        }
                        acc[0] += sample.v[0];
                        acc[1] += sample.v[1];
                        acc[2] += sample.v[2];
                        // A three-channel lookup does not set v[3], so it is read only for four
                        // channels.
                        if (in_channels == 4) acc[3] += sample.v[3];
                    }
                }
                // Addressed by q and r, not by the mirrored X and Y: the origin and steps already
                // lead from the projection's frame to the stored face.
                float* px = origin[f] + q * di[f] + r * dj[f];
                // The divisor stays four even when samples were skipped, so a partly empty pixel
                // gets a smaller share. With weight 0.5, samples summing to 2.0 add 0.5 * 2.0 *
                // 0.25 = 0.25. The product is formed in double and narrowed once.
                for (int i = 0; i < added; ++i)
                    px[i] = quiet_if_nan(static_cast<float>(static_cast<double>(px[i]) +
                                                            source_setup.weight * static_cast<double>(acc[i]) * 0.25));
                if (source_setup.coverage != nullptr) {
                    // Scaled like the colour: weight 0.5 with three of four samples covered adds
                    // 0.5 * 3 * 0.25 = 0.375.
                    float* cp = cov_origin[f] + q * cov_di[f] + r * cov_dj[f];
                    *cp = static_cast<float>(static_cast<double>(*cp) + source_setup.weight * covered * 0.25);
                }
            }
        }
    }
    return true;
}

}  // namespace omniremap
