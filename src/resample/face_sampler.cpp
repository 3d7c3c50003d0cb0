#include "face_sampler.h"

#include <cmath>

namespace {

// floor(x) as an integer, kept within [-1, limit] so that a NaN or a huge
// position never reaches the conversion. Every position outside the face is
// clamped to its border anyway, so the bits of the result do not change.
int floor_index(double x, int limit, double& fraction)
{
    if (!(x >= -1.0)) {  // also NaN
        fraction = 0.0;
        return -1;
    }
    if (x >= limit) {
        fraction = 0.0;
        return limit;
    }
    const double f = std::floor(x);
    fraction = x - f;
    return static_cast<int>(f);
}

int clamp_index(int i, int size)
{
    if (i < 0) return 0;
    if (i > size - 1) return size - 1;
    return i;
}

}  // namespace

void sample_face(const float* face, int width, int height, int channels, double u, double v,
                 Sample& out)
{
    const double x = u - 0.5;
    const double y = v - 0.5;
    double fx = 0.0;
    double fy = 0.0;
    const int x0 = floor_index(x, width, fx);
    const int y0 = floor_index(y, height, fy);
    const bool x_in = x0 >= 0 && x0 < width - 1;
    const bool y_in = y0 >= 0 && y0 < height - 1;
    const int count = channels == 4 ? 4 : 3;
    const size_t stride = static_cast<size_t>(width);
    auto at = [&](int i, int j, int k) {
        return static_cast<double>(face[(static_cast<size_t>(j) * stride + static_cast<size_t>(i)) *
                                            static_cast<size_t>(channels) +
                                        static_cast<size_t>(k)]);
    };
    if (x_in && y_in) {
        for (int k = 0; k < count; ++k) {
            const double top = (1.0 - fx) * at(x0, y0, k) + fx * at(x0 + 1, y0, k);
            const double bottom = (1.0 - fx) * at(x0, y0 + 1, k) + fx * at(x0 + 1, y0 + 1, k);
            out.v[k] = static_cast<float>((1.0 - fy) * top + fy * bottom);
        }
    } else if (x_in) {
        const int r = clamp_index(y0, height);
        for (int k = 0; k < count; ++k)
            out.v[k] = static_cast<float>((1.0 - fx) * at(x0, r, k) + fx * at(x0 + 1, r, k));
    } else if (y_in) {
        const int q = clamp_index(x0, width);
        for (int k = 0; k < count; ++k)
            out.v[k] = static_cast<float>((1.0 - fy) * at(q, y0, k) + fy * at(q, y0 + 1, k));
    } else {
        const int q = clamp_index(x0, width);
        const int r = clamp_index(y0, height);
        for (int k = 0; k < count; ++k) out.v[k] = static_cast<float>(at(q, r, k));
    }
}
