// What a camera kind's pair of functions needs to know about its picture:
// the records the kind table and the size record name for every kind, below
// the projections that use them (projections/camera.h).
#pragma once

#include "omniremap/omniremap.h"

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

// Whether a kind's pictures can leave directions uncovered: every camera
// kind but the octahedral square.
inline bool camera_is_partial(CameraModel model) { return model != CameraModel::octahedral; }

}  // namespace omniremap
