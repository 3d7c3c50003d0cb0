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

#include "omniremap/omniremap.h"
#include "projection.h"

namespace omniremap {

enum class CameraModel { perspective, fisheye, dual_fisheye, cylindrical, mercator, stereographic, octahedral };

// Lens (how a fisheye spreads the angle from its axis over its disc) and
// DualLayout are the library's public enums.

// A disc on the picture: centre and radius in pixels.
struct LensDisc {
    double cx = 0.0;
    double cy = 0.0;
    double radius = 0.0;
};

// Everything a camera kind's pair needs. Angles in radians.
struct CameraParams {
    CameraModel model = CameraModel::perspective;
    int width = 0;   // the whole picture
    int height = 0;
    // The field of view: across the picture for the perspective view (both
    // axes) and the stereographic plane (fov_h only); across the disc of each
    // lens for the fisheyes (fov_h front, fov_v back lens of a dual fisheye);
    // top to bottom for the cylinder and Mercator (fov_v).
    double fov_h = 0.0;
    double fov_v = 0.0;
    Lens lens = Lens::equidistant;
    DualLayout dual = DualLayout::side_by_side;
    // The disc of each lens (the back lens's in [1]), in picture pixels.
    LensDisc disc[2];
    // Constants of the fields of view, set by complete_camera so that no
    // sample pays for their tangents and sines: the perspective view's
    // tan(fov / 2) across (rim[0]) and down (rim[1]); the stereographic
    // plane's tan(fov_h / 4); the cylinder's tan(fov_v / 2); Mercator's
    // asinh(tan(fov_v / 2)); each fisheye lens's value of its mapping at the
    // rim (front rim[0], back rim[1]): F / 2, sin(F / 4), tan(F / 4) or
    // sin(F / 2).
    double rim[2] = {0.0, 0.0};
};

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
// The lookups of a batch of directions, as direction_to_camera gives them
// one by one (the same bits): for each, the count of positions (0, 1 or
// 2), the positions and their weights. x, y and z are the directions'
// components; theta their angles from the front axis for the kinds that
// take one (camera_takes_axis_angle), else null; `live`, when not null,
// marks the directions wanted, and the others are left as they were.
struct CameraLookups {
    static constexpr int kMax = 512;
    signed char count[kMax];
    double u0[kMax], v0[kMax], w0[kMax];
    double u1[kMax], v1[kMax], w1[kMax];
};
void directions_to_camera(const CameraParams& params, const double* x, const double* y, const double* z,
                          const double* theta, int n, const bool* live, CameraLookups& out);
// Whether direction_to_camera of this kind takes that angle.
inline bool camera_takes_axis_angle(CameraModel model)
{
    return model == CameraModel::fisheye || model == CameraModel::dual_fisheye;
}

// Whether a kind's pictures can leave directions uncovered: every camera
// kind but the octahedral square.
inline bool camera_is_partial(CameraModel model) { return model != CameraModel::octahedral; }

// The greatest field of view (degrees, exclusive unless noted) each camera
// kind takes for its option: perspective 180, fisheye 360 (orthographic
// lens 180, inclusive), cylinder and Mercator 180, stereographic 360.
double camera_fov_limit(CameraModel model, Lens lens);
bool camera_fov_inclusive(CameraModel model, Lens lens);

}  // namespace omniremap
