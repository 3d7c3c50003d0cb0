// Shrinking a square face picture: each new pixel the mean of the old
// pixels it covers, in parts where it covers a pixel in part.
#pragma once

#include <vector>

#include "omniremap/omniremap.h"

namespace omniremap {

// The old pixels a new one covers along one axis and the part of each: the
// new pixel i spans [i * from / to, (i + 1) * from / to) of the old axis,
// old pixels first, first + 1, ... with weights summing to 1.
struct ShrinkSpan {
    int first = 0;
    std::vector<double> weights;
};

// The spans of every new pixel of an axis of `from` old pixels shrunk to `to`.
std::vector<ShrinkSpan> shrink_spans(int from, int to);

// `face` (square, any channel count) to `size` x `size`, size at most the
// face's side; the rows are shared out over `threads` threads.
Image shrink_face(const Image& face, int size, int threads);

}  // namespace omniremap
