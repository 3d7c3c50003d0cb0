// Multiresolution tile pyramids of cube faces, as the web panorama viewers
// load them, and a preview page that shows any output in a browser.
//
//     omniremap::TileOptions tiles;
//     tiles.viewer = omniremap::TileViewer::pannellum;
//     auto report = omniremap::write_tiles({{&in.value}}, tiles, "out/pano");
//
// A longitude-latitude source at the defaults is made into tiles straight
// from its picture: each top-level pixel one bilinear lookup at its centre,
// each pixel of a lower level the mean of the top-level pixels it covers,
// every tile on its own. Any other source or setting goes through the six
// float cube faces of one conversion at the top level's size, each lower
// level the one above it shrunk by the same mean.
#pragma once

#include <string>
#include <vector>

#include "omniremap.h"
#include "samples.h"

namespace omniremap {

// The viewers a pyramid is laid out for: face names and turns, file names
// and the description file each reads (docs/maps.md has the table).
enum class TileViewer : int { pannellum, marzipano, psv };

OMNIREMAP_API const char* code_of(TileViewer viewer);
OMNIREMAP_API bool viewer_from_code(std::string_view code, TileViewer& viewer);

struct TileOptions {
    TileViewer viewer = TileViewer::pannellum;
    // The top level's face size; 0 for the size that keeps the source's
    // resolution (a longitude-latitude source of width W: 8 x floor(W / pi
    // / 8); a cube source: its face size).
    int face_size = 0;
    // The side of a tile, a power of two no larger than the face; 0 for 512,
    // or the face size when the face is smaller.
    int tile_size = 0;
    // How many levels, the top one first; 0 for every level from the face
    // size down to the first that fits in one tile.
    int levels = 0;
    // jpg or png tiles; quality 1 to 100 for JPEG.
    Format format = Format::jpg;
    int quality = 95;
    // Also the preview page, DIRECTORY.html beside the directory: it shows
    // the pyramid's tiles when it comes from a web server, and the smallest
    // level of at most 512 pixels (or the smallest), written into the page,
    // from file://.
    bool preview = false;
};

// The sizes a pyramid will have: the face size of every level from the
// smallest up, the side of its tiles (the last tile of a row or column of a
// pannellum level may be narrower) and how many tiles a side it has.
//   pannellum  the top level `face_size`, each lower one half the one above
//              (rounded down), `tile_size` tiles;
//   marzipano, psv
//              tiles of one side t at every level and 1, 2, 4 ... tiles a
//              side, so each level is twice the one below: the top level
//              has n tiles a side, n the smallest power of two (at most 16)
//              with face_size / n <= tile_size, t = floor(face_size / n).
//              marzipano's smallest level is its preview.
struct TilePlan {
    int face_size = 0;   // of the top level
    int tile_size = 0;   // the side of a whole tile
    std::vector<int> level_sizes;
    std::vector<int> tiles_a_side;
};

// The plan for a source (the first of a conversion's sources); a tile size
// that is not a power of two or larger than the face, or a level count out
// of range, fails with one line.
OMNIREMAP_API Result<TilePlan> plan_tiles(const Source& source, const TileOptions& options);

// Converts the sources to a cube at the plan's face size (with the face
// size left at 0 and the engine's own resampling asked for, by one bilinear
// lookup a pixel, as a face that keeps the source's resolution needs no
// more; otherwise as `convert_options` say) and writes the
// pyramid into the directory `directory` (made when missing, with its
// parents). Every tile is written before the description file
// (config.json, or the JSON of marzipano and psv), and an old description
// file is removed first, so a run cut short leaves none pointing at tiles
// that are not there. `files` ends with the description file.
OMNIREMAP_API WriteReport write_tiles(const std::vector<Source>& sources, const TileOptions& options,
                                      const std::string& directory, const ConvertOptions& convert_options = {});

// A longitude-latitude picture read for a pyramid as its file holds it
// (HeldPicture, omniremap/samples.h).
using TileSourcePicture = HeldPicture;

// Reads a longitude-latitude picture (the names, checks and lines of read()
// for MapKind::p) for write_tiles below.
OMNIREMAP_API Result<TileSourcePicture> read_tile_source(const std::string& base, Format format);

// The bytes read_tile_source() would hold for that file, from its header
// (its plane's bytes in floats for a float file); 0 when the header cannot
// be read, whose read then says why.
OMNIREMAP_API std::uint64_t tile_source_bytes(const std::string& base, Format format);

// write_tiles of one source held as read_tile_source() read it; `setup`
// gives its turns (its panorama and view are not read). With the defaults
// (the face size that keeps the source's resolution, the engine's own
// resampling) the tiles are made straight from the picture, every tile of
// every level on its own thread and written as it is made, so the run holds
// little beyond the picture: its bytes for an 8-bit file. Other settings
// convert the picture to floats and take write_tiles' way.
OMNIREMAP_API WriteReport write_tiles(const TileSourcePicture& picture, const Source& setup, const TileOptions& options,
                                      const std::string& directory, const ConvertOptions& convert_options = {});

// The preview page of an output, at `path` (NAME.html beside it): the
// panorama shown in a browser, dragged to look around and zoomed with the
// wheel, by a small WebGL viewer inside the page. The page holds the
// panorama as six JPEG cube faces (at most 1024 pixels, fewer when the
// panorama has less), so it needs nothing else to show, from file:// as from
// any web server.
OMNIREMAP_API Status write_preview(const Panorama& panorama, const std::string& path, const ConvertOptions& options = {});

// The description file a pyramid of `viewer` has in `directory`.
OMNIREMAP_API std::string tile_description_path(const std::string& directory, TileViewer viewer);

}  // namespace omniremap
