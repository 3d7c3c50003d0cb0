#pragma once

#include "../panorama.h"

// Reads one source into `faces` (which arrives with input.face_count empty
// planes) and sets input.width, height, face_size and channels.
bool read_twelve_faces(FaceSet& faces, PanoramaInfo& input, const PanoramaInfo& output, const char* name);
// Writes the output faces under the base name and prints the name written.
bool write_twelve_faces(FaceSet& faces, const PanoramaInfo& input, const PanoramaInfo& output, const char* name);
