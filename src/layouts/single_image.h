// One picture: the longitude-latitude map and the disc kinds (b, m, r),
// base + extension.
#pragma once

#include "../panorama.h"

namespace omniremap {

// Reads one source into face 0 of `faces` and sets input.width, height,
// face_size (0) and channels.
bool read_single_image(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status);
// Writes face 0 under the base name and lists the file written.
bool write_single_image(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                        const char* name, WriteReport& report);

}  // namespace omniremap
