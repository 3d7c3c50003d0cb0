#pragma once

#include "../panorama.h"

// Reads one source into `faces` (which arrives with input.face_count empty
// planes) and sets input.width, height, face_size and channels.
bool readcube(FaceSet& faces, PanoramaInfo& input, const PanoramaInfo& output, const char* name);
// Writes the output faces under the base name and prints the name written.
bool writecube(FaceSet& faces, const PanoramaInfo& input, const PanoramaInfo& output, const char* name);

// Turns a plane of w x h pixels of ch floats in place by 90, 180 or 270
// degrees clockwise; any other turn leaves it as it is.
void rotate_face(Plane& plane, int w, int h, int ch, int turn);
