/*
 * Builds the JSON text for one of three viewers by joining fixed text with the plan's numbers. The
 * level lists run in the plan's order, and the viewer value picks the builder. Nothing is written
 * to disk here; the caller gets the text.
 */
#include "tile_description.h"

#include <string>

#include "tile_viewers.h"

namespace omniremap {

namespace {

std::string number(int n) { return std::to_string(n); }

std::string pannellum_config(const TilePlan& plan, const std::string& extension)
{
    // The % marks are plain text for the viewer to fill in, not printf formats. maxLevel is the
    // number of levels, so a plan of three gives 3.
    return "{\n"
           "    \"hfov\": 100.0,\n"
           "    \"type\": \"multires\",\n"
           "    \"multiRes\": {\n"
           "        \"path\": \"/%l/%s%y_%x\",\n"
           "        \"fallbackPath\": \"/fallback/%s\",\n"
           "        \"extension\": \"" + extension + "\",\n"
           "        \"tileResolution\": " + number(plan.tile_size) + ",\n"
           "        \"maxLevel\": " + number(static_cast<int>(plan.level_sizes.size())) + ",\n"
           "        \"cubeResolution\": " + number(plan.face_size) + "\n"
           "    }\n"
           "}\n";
}

std::string marzipano_description(const TilePlan& plan, const std::string& extension)
{
    std::string levels;
    for (size_t i = 0; i < plan.level_sizes.size(); ++i) {
        // The comma goes before each entry but the first, as JSON allows none after the last.
        levels += i == 0 ? "\n" : ",\n";
        // The first level is one tile a face, so its tile is as large as the level: sizes 1024 and
        // 2048 with tiles of 512 give tileSize 1024, then 512.
        levels += "    {\"tileSize\": " + number(i == 0 ? plan.level_sizes[0] : plan.tile_size) +
                  ", \"size\": " + number(plan.level_sizes[i]) + (i == 0 ? ", \"fallbackOnly\": true}" : "}");
    }
    // previewFaceOrder has to match the order in which the pyramid writer stacks the strip's
    // faces.
    return "{\n"
           "  \"faceSize\": " + number(plan.face_size) + ",\n"
           "  \"tileSize\": " + number(plan.tile_size) + ",\n"
           "  \"url\": \"l{z}/{f}/{y}/{x}." + extension + "\",\n"
           "  \"previewUrl\": \"preview." + extension + "\",\n"
           "  \"previewFaceOrder\": \"bdflru\",\n"
           "  \"levels\": [" + levels + "\n  ]\n"
           "}\n";
}

std::string psv_description(const TilePlan& plan, const std::string& extension)
{
    std::string levels;
    for (size_t i = 0; i < plan.level_sizes.size(); ++i) {
        levels += i == 0 ? "\n" : ",\n";
        // Both lists are read at the same index, so they must be equally long.
        levels += "    {\"faceSize\": " + number(plan.level_sizes[i]) + ", \"nbTiles\": " + number(plan.tiles_a_side[i]) +
                  "}";
    }
    // back() is the top level's count and needs a plan with at least one level.
    return "{\n"
           "  \"faceSize\": " + number(plan.face_size) + ",\n"
           "  \"nbTiles\": " + number(plan.tiles_a_side.back()) + ",\n"
           "  \"tileUrl\": \"{level}/{face}_{col}_{row}." + extension + "\",\n"
           "  \"levels\": [" + levels + "\n  ]\n"
           "}\n";
}

}  // namespace

std::string describe_tiles(TileViewer viewer, const TilePlan& plan, const char* extension)
{
    switch (viewer) {
    case TileViewer::pannellum: return pannellum_config(plan, extension);
    case TileViewer::marzipano: return marzipano_description(plan, extension);
    case TileViewer::psv: return psv_description(plan, extension);
    }
    // Reached only by a value outside the three cases, which gives an empty text.
    return {};
}

}  // namespace omniremap
