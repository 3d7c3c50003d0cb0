#pragma once

#include "../panorama.h"

// Resamples one source into the output and adds it, weighted: for every
// output pixel four sub-pixel positions go through the output kind's forward
// projection, the source's rotation, the azimuth correction between the two
// groups of kinds and the source lookup; the mean of the four colours times
// the weight is added to the pixel. `input` describes this source.
bool transform_source(const FaceSet& source, const PanoramaInfo& input, const SourceSpec& spec,
                      const PanoramaInfo& output, FaceSet& out);

// The rotation R = Rx(xrot) . Ry(yrot) . Rz(zrot), rows first.
struct Rotation {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};
Rotation make_rotation(double xrot, double yrot, double zrot);

// True when exactly one of the two kinds lies in the group of "h", "rd" and
// "p": the azimuth is then mirrored (pi/2 - phi) before the lookup.
bool azimuth_mirrored(int input_kind, int output_kind);
