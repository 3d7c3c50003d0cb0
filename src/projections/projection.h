// What every projection pair speaks in: a direction as a unit vector (and,
// for the older angle forms, polar angle and azimuth), and a continuous
// position on a face.
//
// Directions: theta is the polar angle and phi the azimuth, radians, double
// precision. The direction of (theta, phi) is
//     (sin theta cos phi, cos theta, sin theta sin phi),
// so y is the polar axis and phi turns from +x towards +z.
//
// Positions: u runs along a row and v down the rows, in pixels. Pixel (i, j)
// covers u in [i, i + 1) and v in [j, j + 1); its centre is (i + 0.5, j + 0.5).
// The face sampler is the one place that subtracts the half pixel.
#pragma once

#include <optional>

#include "omniremap/pose.h"
#include "../camera_params.h"

namespace omniremap {

// The one 3-vector of the converter: directions, points on the cube and on
// the rhombic dodecahedron.
struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct Angles {
    double theta = 0.0;
    double phi = 0.0;
};

struct FacePos {
    int face = 0;
    double u = 0.0;
    double v = 0.0;
};


// ---------------------------------------------------------------------------
// The vector form: every projection as a pair on unit vectors.
//
// A direction is a unit Vector3 in the frame above (y the polar axis, the
// azimuth turning from +x towards +z). The azimuth mirror between the group
// of h, rd and p and the other kinds (phi -> pi/2 - phi) is, on vectors, the
// exact swap of x and z; the engine does it, never a projection.
//
// Forward: a face and a continuous position (u, v) on it, in the frame the
// forward projection fills (pixel centres at i + 0.5, rows and columns
// already mirrored as forward_order says), to a unit direction. Inverse: a
// direction to the face and the face-sampler position it falls on, in the
// frame the inverse speaks (projection_frames.h). Both are written to be
// well conditioned everywhere: no arc cosine or arc sine of a value near
// +-1, no division by a coordinate that can vanish; the poles and the
// seams come out of the formula.
//
// Partial kinds (a disc's corners, a perspective view, a fisheye): an
// inverse whose direction the kind does not show returns face
// kNotCovered. The engines give such a sample weight zero: it adds nothing
// to the pixel and the pixel's other samples are not re-weighted, so a
// pixel half outside the view is half as bright as the source there
// (the same as the disc kinds' black corners). A forward projection is
// only called on positions of its faces and always gives a direction.
// ---------------------------------------------------------------------------

// The face an inverse gives for a direction its kind does not cover.
inline constexpr int kNotCovered = -1;

// Everything a kind's geometry is given, filled once per conversion from the
// panorama's sizes and the source's options; a projection reads only the
// fields it needs. Plain data, copied freely.
struct ProjectionParams {
    int face_size = 0;  // n: the square faces' size (cube family, h, rd)
    int width = 0;      // the picture's size, for the kinds of one picture
    int height = 0;
    // Where a disc kind's disc lies in its picture (ball, close-up, probe):
    // the source's disc when it has one, else the disc touching the
    // picture's four edges.
    std::optional<Disc> disc;
    // A camera kind's field of view, radians, across and down (0: the kind's
    // own default), and room for a kind's further constants (a lens
    // model's coefficients, a dual fisheye's overlap): each kind documents
    // the slots it reads.
    double fov_x = 0.0;
    double fov_y = 0.0;
    double extra[8] = {};
    // The camera kinds' settings, completed (complete_camera).
    CameraParams camera;
};

// The signatures of a pair. Pure functions of their arguments: the engines
// call them from many threads at once and on any lane of a batch.
using ForwardVectorFn = Vector3 (*)(const ProjectionParams& p, int face, double u, double v);
using InverseVectorFn = FacePos (*)(const ProjectionParams& p, const Vector3& d);

// Optional batch forms over arrays of n samples (structure of arrays), with
// the bits of the single-sample functions on every lane; a kind without
// them runs through the scalar pair one sample at a time.
using ForwardBatchFn = void (*)(const ProjectionParams& p, int face, const double* u, const double* v,
                                double* x, double* y, double* z, int n);
using InverseBatchFn = void (*)(const ProjectionParams& p, const double* x, const double* y, const double* z,
                                int* face, double* u, double* v, int n);

// Kinds whose pictures show directions only in part, or show one
// direction at two places to be blended (a dual fisheye's two lenses in
// their overlap), have a covering pair instead: a forward that says false
// for a position that shows no direction, and a batch inverse that gives
// each direction up to two positions with their weights (adding up to 1
// where the picture covers it fully; none where it does not).
struct WeightedLookups {
    static constexpr int kMax = 512;  // the engine's batch
    signed char count[kMax];
    double u0[kMax], v0[kMax], w0[kMax];
    double u1[kMax], v1[kMax], w1[kMax];
};
using ForwardCoveringFn = bool (*)(const ProjectionParams& p, int face, double u, double v, Vector3& d);
// `live`, when not null, marks the directions wanted; the others' entries
// are left as they were.
using InverseWeightedFn = void (*)(const ProjectionParams& p, const double* x, const double* y, const double* z,
                                   int n, const bool* live, WeightedLookups& out);

// One row of the projection table (projection_table.h): what the engines
// dispatch on. forward is null for the kinds that are sources only; the
// batch forms may be null. A row has either the plain pair or the covering
// one (forward_covering, inverse_weighted).
struct ProjectionPair {
    ForwardVectorFn forward = nullptr;
    InverseVectorFn inverse = nullptr;
    ForwardBatchFn forward_batch = nullptr;
    InverseBatchFn inverse_batch = nullptr;
    ForwardCoveringFn forward_covering = nullptr;
    InverseWeightedFn inverse_weighted = nullptr;
};

}  // namespace omniremap
