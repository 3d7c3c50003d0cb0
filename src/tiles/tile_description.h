// The file a viewer reads to find a pyramid's levels and tiles.
#pragma once

#include <string>

#include "omniremap/tiles.h"

namespace omniremap {

// The JSON text for `viewer`; `extension` without its dot ("jpg").
//   pannellum  config.json: a multires scene, its multiRes block as
//              Pannellum's own tiler writes it (paths from the directory);
//   marzipano  faceSize, tileSize, its levels list (the first the preview,
//              fallbackOnly), the tile URL pattern and the preview strip;
//   psv        faceSize and nbTiles of the top level, the tile URL pattern
//              and the levels list of the cubemap-tiles adapter.
std::string describe_tiles(TileViewer viewer, const TilePlan& plan, const char* extension);

}  // namespace omniremap
