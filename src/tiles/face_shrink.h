// Shrinking a square face picture: each new pixel the mean of the old
// pixels it covers, in parts where it covers a pixel in part.
#pragma once

#include "omniremap/omniremap.h"

namespace omniremap {

// `face` (square, any channel count) to `size` x `size`, size at most the
// face's side; the rows are shared out over `threads` threads.
Image shrink_face(const Image& face, int size, int threads);

}  // namespace omniremap
