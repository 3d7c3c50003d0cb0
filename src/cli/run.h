#pragma once

#include <vector>

#include "../panorama.h"

// Everything one run holds. Every buffer is owned here from its allocation
// to the end of the run, so it is released once, also after a failure.
struct RunState {
    PanoramaInfo output;
    // The record the layout readers fill: it describes the source read last.
    PanoramaInfo input;
    std::vector<SourceSpec> sources;
    std::vector<FaceSet> source_faces;
    // Each source's own record, so every source is sampled with its own size.
    std::vector<PanoramaInfo> source_info;
    FaceSet output_faces;
};

// Applies the output size table: 3 x s by 4 x s for crosses and twelve-face
// images, s x s for six-file kinds; "p" keeps its width and height.
void set_output_size(PanoramaInfo& output);

bool load_sources(RunState& state);
bool transform_all(RunState& state);
bool save_output(RunState& state);
void release_all(RunState& state);

// Load, resample, write, release: true when the whole run succeeded.
bool run(RunState& state);
