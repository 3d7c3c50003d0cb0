// A source made ready for the filtered resampling, once per source: an
// apron around each face of the source (whose own texels are read in place,
// through the view that puts them in the sampling frame), and for
// prefiltering the reduced levels, each stored with its own apron.
//
// The apron across seams: the centre of every apron texel is a position
// past the face's edge; its direction continues the face (the cube face's
// plane, the longitude-latitude map's angles across the wrap and over the
// poles, the quadratic continuation of the other kinds' faces), and the
// inverse projection finds the face and the position it falls on there,
// whose value (bilinear on that face's texels, or the nearest texel for the
// nearest filter) the apron texel takes. The inner loop then reads a padded
// face as plain texels, whatever face kind the source is.
#pragma once

#include <vector>

#include "face_sampler.h"
#include "padded_face.h"
#include "source_frame.h"

namespace omniremap {

enum class Apron {
    clamped,  // the face's own edge texels repeated: lookups stay in one face
    seams,    // the neighbouring faces' texels, as described above
};

struct SourceLevels {
    FaceGeometry geometry;
    int channels = 0;
    // levels[k][f]: face f at level k; level 0 is the source itself.
    std::vector<std::vector<PaddedFace>> levels;
};

struct LevelRequest {
    Apron apron = Apron::clamped;
    int pad = 4;
    bool nearest = false;  // apron texels take the nearest texel's value
    bool reduced = false;  // build the reduced levels too
};

// Builds the levels of a source from its views (in the sampling frame, as
// list_source_views gives them), sharing the faces over `threads` threads;
// the result is the same bits on any count. False when memory runs out.
bool build_source_levels(const FaceView* views, int count, const FaceGeometry& geometry, int channels,
                         const LevelRequest& request, int threads, SourceLevels& out);

}  // namespace omniremap
