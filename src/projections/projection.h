// What every projection pair speaks in: a direction as polar angle and
// azimuth, and a continuous position on a face.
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

}  // namespace omniremap
