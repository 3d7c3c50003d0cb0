// The pictures of one face of a pyramid made as the face's top-level rows
// go by: the rows are looked up in bands of a tile's height, on every
// thread, and each level, fallback or page face takes from each band the
// rows it covers; a level's band of tiles is written as soon as its rows
// are all made. So the source is looked up once a top-level pixel, and a
// face holds only a band of rows of each picture at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "omniremap/omniremap.h"
#include "tile_render.h"

namespace omniremap {

// One picture a face gives: a level cut into tiles of `tile` pixels a side
// (the last of a row or column narrower), named names[row * across + col];
// or with `tile` 0 a face kept whole in `kept`, also written as `name` when
// that is not empty.
struct FaceSink {
    LevelFace face;
    int tile = 0;
    std::vector<std::string> names;
    Image* kept = nullptr;
    std::string name;
};

// Writes one picture of width x height pixels of 3 floats, its rows
// `row_floats` apart from `pixels` on; false when it fails (the writer
// keeps why).
using PictureWriter =
    std::function<bool(const std::string& name, const float* pixels, size_t row_floats, int width, int height)>;

// Makes every sink of one face; all of them have the same top size and
// turn, and sinks[0] is the top level, cut into tiles. `done` hears the
// share of the face's rows made. False as soon as a picture fails.
bool make_face(const TileSource& source, std::vector<FaceSink>& sinks, int threads, const PictureWriter& write,
               const std::function<void(double)>& done);

// The bytes make_face holds for `sinks` while it runs (the kept pictures
// included).
size_t face_bytes(const std::vector<FaceSink>& sinks);

}  // namespace omniremap
