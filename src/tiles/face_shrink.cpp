/*
 * Shrinks a square picture by area averaging in two passes, across each row and then down the
 * columns. One table of spans, worked out once, gives the source pixels and weights for both
 * passes. The second pass reads the buffer the first fills, so their order is fixed.
 */
#include "face_shrink.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "../resample/workers.h"

namespace omniremap {

// From 3 to 2 the scale is 1.5: new pixel 0 takes old pixels 0 and 1 at 2/3 and 1/3, new pixel 1
// takes old pixels 1 and 2 at 1/3 and 2/3.
std::vector<ShrinkSpan> shrink_spans(int from, int to)
{
    std::vector<ShrinkSpan> out(static_cast<size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * scale;
        const double end = (i + 1) * scale;
        ShrinkSpan& span = out[static_cast<size_t>(i)];
        span.first = static_cast<int>(start);
        // The test against `from` keeps a rounded-up `end` from reaching past the last old pixel.
        for (int k = span.first; k < from && k < end; ++k) {
            const double covered = std::min<double>(k + 1, end) - std::max<double>(k, start);
            // Dividing by the scale makes the weights a mean, so a flat colour keeps its value.
            if (covered > 0.0) span.weights.push_back(covered / scale);
        }
    }
    return out;
}

Image shrink_face(const Image& face, int size, int threads)
{
    const int from = face.width;
    const int channels = face.channels;
    // One table does for both axes because the face is square; its height is not read.
    const std::vector<ShrinkSpan> axis = shrink_spans(from, size);
    // Columns first into `narrow` (from rows of size pixels), then rows.
    std::vector<float> narrow(static_cast<size_t>(from) * size * channels);
    const size_t old_row = static_cast<size_t>(from) * channels;
    const size_t new_row = static_cast<size_t>(size) * channels;
    // Each index writes only its own row of `narrow`, so the threads need no lock.
    for_each_index(from, threads, [&](int64_t y) {
        const float* in = face.pixels.data() + static_cast<size_t>(y) * old_row;
        float* out = narrow.data() + static_cast<size_t>(y) * new_row;
        for (int x = 0; x < size; ++x) {
            const ShrinkSpan& span = axis[static_cast<size_t>(x)];
            for (int c = 0; c < channels; ++c) {
                double sum = 0.0;
                for (size_t k = 0; k < span.weights.size(); ++k)
                    sum += span.weights[k] * in[(static_cast<size_t>(span.first) + k) * channels + c];
                out[static_cast<size_t>(x) * channels + c] = static_cast<float>(sum);
            }
        }
    });
    Image shrunk;
    shrunk.width = size;
    shrunk.height = size;
    shrunk.channels = channels;
    shrunk.pixels.resize(static_cast<size_t>(size) * new_row);
    for_each_index(size, threads, [&](int64_t y) {
        const ShrinkSpan& span = axis[static_cast<size_t>(y)];
        float* out = shrunk.pixels.data() + static_cast<size_t>(y) * new_row;
        // The weights down a column are the same for every channel, so the row is taken as plain
        // floats.
        for (size_t i = 0; i < new_row; ++i) {
            double sum = 0.0;
            for (size_t k = 0; k < span.weights.size(); ++k)
                sum += span.weights[k] * narrow[(static_cast<size_t>(span.first) + k) * new_row + i];
            out[i] = static_cast<float>(sum);
        }
    });
    return shrunk;
}

}  // namespace omniremap
