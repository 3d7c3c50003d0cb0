// The cube face size that keeps a source's resolution.
#pragma once

#include "omniremap/omniremap.h"

namespace omniremap {

// A longitude-latitude picture of width W spans 360 degrees in W pixels, a
// face 90 degrees in W / pi at its middle, rounded down to a multiple of 8 as
// Pannellum's own tiler rounds it; a cube face keeps its own size; 0 for a
// source with no faces.
int resolution_face_size(const Source& source);

}  // namespace omniremap
