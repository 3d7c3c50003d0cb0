// The projection table: one row per projection, the vector-form pair
// (projection.h) the engines dispatch on. A new projection is a row here
// and its own unit; the engines run it through its scalar pair (or its
// batch forms, when the row has them) without another change.
#pragma once

#include "../map_kinds.h"
#include "../panorama.h"
#include "projection.h"

namespace omniremap {

// The pair of `projection`; a row with null functions for a value outside
// the table.
const ProjectionPair& projection_pair(Projection projection);

// The parameters a panorama's geometry is called with: its face size, its
// picture's size and, for a source, where its disc lies (`setup` may be
// null for an output).
ProjectionParams projection_params(const PanoramaInfo& info, const SourceSetup* setup);

}  // namespace omniremap
