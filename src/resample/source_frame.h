// Directions of positions on a panorama's faces, and back, in the frame the
// face sampler walks: what the filtered resampling needs to look beyond a
// face's edge (into its neighbour, across the longitude wrap or a pole) and
// to measure how large a sample's footprint is on the source.
//
// Every projection is called through its own functions; a new projection
// is one line in each switch of source_frame.cpp.
#pragma once

#include <cmath>

#include "../map_kinds.h"
#include "../panorama.h"
#include "../projections/disc.h"
#include "../projections/projection.h"

namespace omniremap {

// The sizes the projections of one panorama are called with.
struct FaceGeometry {
    Projection projection = Projection::latlong;
    int faces = 1;   // faces the inverse projection may give
    int n = 0;       // face size of the square-faced kinds
    int width = 0;   // one face's texels along a row
    int height = 0;  // and its rows
    std::optional<Disc> disc;  // where a disc kind's disc lies (the source's /disc)
    CameraParams camera;  // a camera kind's settings, completed
};

FaceGeometry face_geometry(const PanoramaInfo& info);

// Whether the kind has a forward projection (the disc kinds are sources
// only and have none): only then can a face's edge be continued.
bool has_forward(Projection projection);

// The unit direction of position (u, v) of face `face` in the sampling
// frame (the frame the inverse gives positions in), for a position on the
// face: u, v in [0, width] x [0, height].
Vector3 sampling_direction(const FaceGeometry& g, int face, double u, double v);

// The same for any position, also past the face's edge: the cube face's
// plane and the longitude-latitude map's angles go on as they are; the other
// kinds are continued from the edge by the quadratic through three
// positions on the face, which for the two to four texels an apron needs is
// well within a tenth of a texel of any smooth continuation.
Vector3 continued_direction(const FaceGeometry& g, int face, double u, double v);

// The face and sampling-frame position a direction falls on (face -1 for a
// disc kind's corners and what a camera picture does not cover, which show
// nothing). A kind whose lookups are weighted gives its first position: the
// filtered paths take only those with one (not the dual fisheye).
FacePos locate(const FaceGeometry& g, const Vector3& d);

// locate over n directions given as arrays of components, with its bits on
// every sample: the longitude-latitude inverse takes its two arc tangents
// over the whole array on the vector math, the cubemap's runs inline, the
// other kinds through their projection table row one at a time.
void locate_batch(const FaceGeometry& g, const double* x, const double* y, const double* z, int n, FacePos* out);

// The direction of position (u, v) of an output face, in the frame the
// forward projection fills (rows and columns already mirrored as the kind
// needs).
Vector3 output_direction(const PanoramaInfo& output, int face, double u, double v);

// (sin t cos p, cos t, sin t sin p), and its length brought to 1.
Vector3 direction_of(const Angles& a);
// Inline: the prefiltering's footprint takes three of them per sub-sample.
inline Vector3 normalized(const Vector3& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0)) return {0.0, 1.0, 0.0};
    return {v.x / length, v.y / length, v.z / length};
}

}  // namespace omniremap
