#pragma once

#include "../panorama.h"

// Bilinear lookup at the continuous position (u, v) of one face buffer,
// clamped at the buffer's edges: never across into another face. Pixel
// (i, j)'s centre is (i + 0.5, j + 0.5), so the filter is exact there and
// repeats the border row or column within half a pixel of an edge and beyond.
// Elements 0 to 2 of `out` are written, element 3 only when channels is 4.
void sample_face(const float* face, int width, int height, int channels, double u, double v,
                 Sample& out);
