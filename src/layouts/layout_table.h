// The layouts as rows: how each layout of the map-kind table reads its
// files into faces and writes faces into files.
#pragma once

#include "../map_kinds.h"
#include "../panorama.h"

namespace omniremap {

struct LayoutOps {
    // Reads the source named `name` into `faces`, filling input's sizes.
    bool (*read)(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status);
    // Writes the output faces under `name`.
    bool (*write)(const FaceList& faces, const PanoramaInfo& input, const PanoramaInfo& output,
                  const char* name, WriteReport& report);
};

const LayoutOps& layout_ops(Layout layout);

}  // namespace omniremap
