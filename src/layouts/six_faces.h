// Six separate face files, one per face of a cubemap, unicube or isocube
// ("c", "u", "i"): base.xp.ext, base.zn.ext, base.xn.ext, base.zp.ext,
// base.yp.ext, base.yn.ext for faces 0 to 5, each held in memory exactly as
// its file holds it. The graphics APIs' cube map ("cg") is six files too:
// base_px.ext, base_nx.ext, base_py.ext, base_ny.ext, base_pz.ext,
// base_nz.ext, in that order.
#pragma once

#include <string>

#include "../panorama.h"

namespace omniremap {

// Reads one source into `faces` and sets input.width, height, face_size and
// channels. Refuses, with one line, a face 0 that is not square, a later
// face of another size, and faces whose channel counts differ.
bool readcube(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status);
// Writes the six faces under the base name, listing each file written.
bool writecube(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
               const char* name, WriteReport& report);

// The suffix of face 0..5 in the file names ("xp", "zn", "xn", "zp", "yp",
// "yn"); "" outside.
const char* face_suffix(int face);
// What follows the base name in the file of face 0..5 of a six-file kind,
// before the extension: ".xp" ... or "_px" ...; "" outside.
std::string face_file_tail(MapKind kind, int face);

}  // namespace omniremap
