// The camera kinds: a pinhole camera's view, fisheye lenses (one, or the two
// of a 360 camera in one picture), the cylinder, Mercator, the stereographic
// "little planet" and the octahedral square. Each is a pair of pure
// functions on unit vectors: a position on the picture to the direction it
// shows, and a direction to where the picture shows it, or to nothing when
// the picture does not cover it.
//
// They speak in the view frame: +x to the right, +y up, +z ahead (the middle
// of the picture for every kind but the back lens of a dual fisheye, which
// looks along -z). Positions are picture pixels as elsewhere: u along a row,
// v down the rows, pixel (i, j) covering [i, i + 1) x [j, j + 1).
#pragma once

#include "../camera_params.h"
#include "omniremap/omniremap.h"
#include "projection.h"

namespace omniremap {

// CameraModel, LensDisc and CameraParams, the records of a camera kind's
// settings, are with the kind table's records (camera_params.h), which name
// them in every kind's row.

// The default fields of view and discs for a picture of width x height:
// fills what the options left at zero (a radius of 0 is "not placed"), and
// the constants in rim. Every pair below needs it called first.
// The perspective view's vertical field follows from the horizontal one
// and the aspect; a fisheye disc touches the shorter sides of its picture
// (of its half, for a dual fisheye) about its centre.
void complete_camera(CameraParams& params);

// The direction that picture position (u, v) shows; false where the
// picture holds no direction (outside a fisheye's disc).
bool camera_to_direction(const CameraParams& params, double u, double v, Vector3& direction);

// Where the picture shows direction d (a unit vector): up to two positions
// with their weights, which add up to 1 where the picture covers d fully.
// A weight below 1 is a dual fisheye's blend near the rim of a lens; no
// position at all (count 0) is a direction the picture does not cover.
struct CameraLookup {
    int count = 0;
    FacePos pos[2];
    double weight[2] = {0.0, 0.0};
};
CameraLookup direction_to_camera(const CameraParams& params, const Vector3& d);
// The same with a fisheye's angle from the front axis given,
// atan2(hypot(d.x, d.y), d.z) on the vector math (vm_atan2, which has the
// bits of the one-value call), for an engine that takes the arc tangents of
// a whole batch at once; the other kinds pass over it.
CameraLookup direction_to_camera(const CameraParams& params, const Vector3& d, double theta);
// The lookups of a batch of directions in the view frame, as
// direction_to_camera gives them one by one (the same bits). theta: their
// angles from the front axis for the kinds that take one
// (camera_takes_axis_angle), else null; `live`, when not null, marks the
// directions wanted, and the others are left as they were.
void directions_to_camera(const CameraParams& params, const double* x, const double* y, const double* z,
                          const double* theta, int n, const bool* live, WeightedLookups& out);

// The camera kinds' row of the projection table, in the engine's frame
// (the sphere maps' axes, where the view's (x, y, z) is (-z, y, -x), its
// own inverse): a position to the direction it shows, false where it shows
// none; a batch of directions to their weighted lookups.
bool camera_forward(const ProjectionParams& p, int face, double u, double v, Vector3& d);
void camera_inverse_weighted(const ProjectionParams& p, const double* x, const double* y, const double* z, int n,
                             const bool* live, WeightedLookups& out);

// Whether direction_to_camera of this kind takes that angle.
inline bool camera_takes_axis_angle(CameraModel model)
{
    return model == CameraModel::fisheye || model == CameraModel::dual_fisheye;
}

// The greatest field of view (degrees, exclusive unless noted) each camera
// kind takes for its option: perspective 180, fisheye 360 (orthographic
// lens 180, inclusive), cylinder and Mercator 180, stereographic 360.
double camera_fov_limit(CameraModel model, Lens lens);
bool camera_fov_inclusive(CameraModel model, Lens lens);

}  // namespace omniremap
