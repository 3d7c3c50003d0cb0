#include "tile_viewers.h"

#include <cstring>
#include <string>

namespace omniremap {

namespace {

// Seen from inside, each viewer's faces are the cg faces as they are stored:
// ahead pz upright, behind nz, to the left nx, to the right px, and above and
// below py and ny with their top edge towards the back and the front; psv
// takes its top and bottom faces a half turn from that (docs/maps.md, "Tile
// pyramids"; the viewers themselves check it, tests/web).
constexpr ViewerTraits kViewers[] = {
    {TileViewer::pannellum,
     "pannellum",
     {{"f", 4, 0, false}, {"b", 5, 0, false}, {"u", 2, 0, false},
      {"d", 3, 0, false}, {"l", 1, 0, false}, {"r", 0, 0, false}},
     "config.json"},
    {TileViewer::marzipano,
     "marzipano",
     {{"b", 5, 0, false}, {"d", 3, 0, false}, {"f", 4, 0, false},
      {"l", 1, 0, false}, {"r", 0, 0, false}, {"u", 2, 0, false}},
     "marzipano.json"},
    {TileViewer::psv,
     "psv",
     {{"front", 4, 0, false}, {"back", 5, 0, false}, {"left", 1, 0, false},
      {"right", 0, 0, false}, {"top", 2, 2, false}, {"bottom", 3, 2, false}},
     "psv.json"},
};

}  // namespace

const ViewerTraits& viewer_traits(TileViewer viewer)
{
    for (const ViewerTraits& traits : kViewers)
        if (traits.viewer == viewer) return traits;
    return kViewers[0];
}

const char* code_of(TileViewer viewer) { return viewer_traits(viewer).code; }

bool viewer_from_code(std::string_view code, TileViewer& viewer)
{
    for (const ViewerTraits& traits : kViewers)
        if (code == traits.code) {
            viewer = traits.viewer;
            return true;
        }
    return false;
}

std::string tile_name(TileViewer viewer, int level, const char* face, int row, int col, const char* extension)
{
    std::string name;
    switch (viewer) {
    // %l/%s%y_%x, levels counted from 1 at the smallest.
    case TileViewer::pannellum:
        name.append(std::to_string(level + 1)).append("/").append(face).append(std::to_string(row));
        name.append("_").append(std::to_string(col));
        break;
    // l{z}/{f}/{y}/{x}, z 0 being the preview strip.
    case TileViewer::marzipano:
        name.append("l").append(std::to_string(level)).append("/").append(face).append("/");
        name.append(std::to_string(row)).append("/").append(std::to_string(col));
        break;
    // {level}/{face}_{col}_{row}, levels counted from 0 at the smallest.
    case TileViewer::psv:
        name.append(std::to_string(level)).append("/").append(face).append("_").append(std::to_string(col));
        name.append("_").append(std::to_string(row));
        break;
    }
    return name.append(extension);
}

}  // namespace omniremap
