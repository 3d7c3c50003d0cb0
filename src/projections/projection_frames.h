// The frame each projection's inverse speaks on its faces, relative to the
// frame its forward projection fills: the cube family reads faces 4 and 5
// (+y, -y) a quarter turn clockwise from the way it writes them. Every other
// projection reads as it writes.
#pragma once

namespace omniremap {

// Quarter turns clockwise of face f's sampling frame for the cube family.
inline constexpr int kCubeSamplingTurns[6] = {0, 0, 0, 0, 1, 1};

}  // namespace omniremap
