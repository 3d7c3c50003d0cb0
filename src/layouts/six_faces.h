// Six separate face files, one per face of a cubemap, unicube or isocube
// ("c", "u", "i"): base.xp.ext, base.zn.ext, base.xn.ext, base.zp.ext,
// base.yp.ext, base.yn.ext for faces 0 to 5. Each file holds its face in
// the canonical layout, except "yp", which is stored a half turn from it.
#pragma once

#include "../panorama.h"

// Reads one source into `faces` (which arrives with input.face_count empty
// planes) and sets input.width, height, face_size and channels. Faces 4 and
// 5 are turned into the sampling layout the inverse projections read.
// Refuses, with one line, a face 0 that is not square, a later face of
// another size, and TGA faces whose channel counts differ.
bool readcube(FaceSet& faces, PanoramaInfo& input, const PanoramaInfo& output, const char* name);
// Writes the six canonical output faces under the base name ("yp" half
// turned, in the buffer itself) and prints the last name written.
bool writecube(FaceSet& faces, const PanoramaInfo& input, const PanoramaInfo& output, const char* name);

// Turns a plane of w x h pixels of ch floats in place by 90, 180 or 270
// degrees clockwise; any other turn leaves it as it is. A quarter turn
// leaves the plane h pixels wide and w high.
void rotate_face(Plane& plane, int w, int h, int ch, int turn);

// The suffix of face 0..5 in the file names ("xp", "zn", "xn", "zp", "yp",
// "yn"); "" outside.
const char* face_suffix(int face);
