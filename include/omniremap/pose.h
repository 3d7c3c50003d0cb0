// How a source sits in the world (its Pose) and, for the disc kinds, where
// its disc lies in its picture (its Disc).
#pragma once

namespace omniremap {

// A source's turns, all in degrees. First its turn about x, y and z
// (R = Rx Ry Rz); then, for photographs, the camera angles of the view (yaw
// turns the view to the right about the up axis, pitch up, roll clockwise
// about the view axis; roll applies first, then pitch, then yaw, and the
// three look at the source as the x, y and z turns have turned it); `flop`
// mirrors the source picture left to right before anything else.
struct Pose {
    double x_degrees = 0.0;
    double y_degrees = 0.0;
    double z_degrees = 0.0;
    double yaw_degrees = 0.0;
    double pitch_degrees = 0.0;
    double roll_degrees = 0.0;
    bool flop = false;
};

// Where the disc of a b, m or r picture lies when the picture is not
// cropped to it: its centre and radius in pixels of the picture, picture
// position (x + radius a, y + radius b) for the disc point (a, b). Without
// one the disc touches the picture's four edges.
struct Disc {
    double x = 0.0;
    double y = 0.0;
    double radius = 0.0;
};

}  // namespace omniremap
