// The frame each projection's inverse speaks on its faces, relative to the
// frame its forward projection fills: the cube family reads faces 4 and 5
// (+y, -y) a quarter turn clockwise from the way it writes them. Every other
// projection reads as it writes.
#pragma once

#include "../map_kinds.h"

namespace omniremap {

// How a forward projection counts the pixels of a face it fills against the
// face's own (u, v): HEALPix takes its rows from the bottom of the buffer,
// the rhombic dodecahedron its rows and its columns from the far edges (its
// buffers hold each face mirrored in both axes). Every engine takes the
// order from here: pixel (q, r) is projected at column
// (columns_reversed ? n - 1 - q : q) and row (rows_reversed ? n - 1 - r : r).
struct ForwardOrder {
    bool rows_reversed = false;
    bool columns_reversed = false;
};

constexpr ForwardOrder forward_order(Projection projection)
{
    switch (projection) {
    case Projection::healpix: return {true, false};
    case Projection::rhombic: return {true, true};
    default: return {};
    }
}

// Quarter turns clockwise of face f's sampling frame for the cube family.
inline constexpr int kCubeSamplingTurns[6] = {0, 0, 0, 0, 1, 1};

}  // namespace omniremap
