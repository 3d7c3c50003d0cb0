/*
 * Turns the run-time channel count into a template argument; anything but 4 filters three
 * channels, channels remaining the stride.
 */
#include "face_sampler.h"

namespace omniremap {

void sample_face(const float* face, int width, int height, int channels, double u, double v,
                 Sample& out)
{
    if (channels == 4)
        sample_face_n<4>(face, width, height, channels, u, v, out);
    else
        sample_face_n<3>(face, width, height, channels, u, v, out);
}

}  // namespace omniremap
