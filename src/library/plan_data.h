// What a plan of frames holds: the conversion it stands for and, when its
// lookups are recorded, every sub-sample's start texel, face and fractions
// (the arrays of a SampleRecord, in its order).
#pragma once

#include <cstdint>
#include <memory>

#include "../panorama_info.h"
#include "omniremap/omniremap.h"

namespace omniremap {

struct PlanData {
    FrameShape shape;
    Source source;  // panorama and view left null
    Target target;
    ConvertOptions options;
    PanoramaInfo input;
    PanoramaInfo output;
    double weight = 1.0;
    int rows = 0;
    int columns = 0;
    std::unique_ptr<uint8_t[]> code;
    std::unique_ptr<uint32_t[]> texel;
    std::unique_ptr<double[]> fx;
    std::unique_ptr<double[]> fy;
};

}  // namespace omniremap
