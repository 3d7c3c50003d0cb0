// Writing the preview page of an output: its six cube faces made from the
// output itself, written into the page as JPEG data: URIs so that it shows
// from file:// as well as from any web server.
#pragma once

#include <string>
#include <vector>

#include "omniremap/omniremap.h"
#include "omniremap/tiles.h"

namespace omniremap {

// The largest face written into a page: six of them keep the page within a
// few megabytes.
constexpr int kPreviewFace = 1024;

// The page for six cg faces (px, nx, py, ny, pz, nz), gamma applied when
// `linear`; `tiles_script` is the JavaScript of the pyramid's tiles
// ("null" for none).
Status write_preview_file(const std::string& path, const std::vector<Image>& cg_faces, bool linear,
                          const std::string& tiles_script);

// The tiles part of a pyramid's page: where each level's tiles are,
// relative to the page beside the directory `directory`.
std::string tiles_script(TileViewer viewer, const TilePlan& plan, const std::string& directory, const char* extension);

}  // namespace omniremap
