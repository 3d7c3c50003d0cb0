/*
 * Turns a cube panorama into flat lists of texel directions, solid angles and colours, and on
 * request into ever coarser levels, each built from the one before. Texel (i, j) of face f has the
 * index (f * n + j) * n + i in every list, with three floats per texel for vectors and colours.
 * One table of face axes fixes the orientation for all directions.
 */
#include "cube_texels.h"

#include <cmath>

namespace omniremap {

namespace {

// Each face: its axis, and the directions along which its columns (s) and
// rows (t) run, s and t from -1 to 1.
constexpr double kFaces[6][3][3] = {
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},   // px
    {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // nx
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},     // py
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},   // ny
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},    // pz
    {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},  // nz
};

// The signed solid angle of the rectangle from the face's centre to (x, y), on a plane at distance
// 1. At (1, 1) it is atan(1 / sqrt(3)) = pi / 6, a quarter of a face.
double corner_area(double x, double y) { return std::atan2(x * y, std::sqrt(x * x + y * y + 1.0)); }

}  // namespace

// The unit vector through a texel's centre. For n = 2 the columns 0 and 1 lie at s = -0.5 and 0.5.
void texel_direction(int n, int face, int i, int j, double out[3])
{
    const double s = (2.0 * i + 1.0) / n - 1.0;
    const double t = (2.0 * j + 1.0) / n - 1.0;
    const double(*f)[3] = kFaces[face];
    double length2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        out[k] = f[0][k] + s * f[1][k] + t * f[2][k];
        length2 += out[k] * out[k];
    }
    const double inverse = 1.0 / std::sqrt(length2);
    for (int k = 0; k < 3; ++k) out[k] *= inverse;
}

// Left without normalizing: the length runs from 1 at the face's centre to sqrt(3) at its corners.
void face_point(int face, double s, double t, double out[3])
{
    const double(*f)[3] = kFaces[face];
    for (int k = 0; k < 3; ++k) out[k] = f[0][k] + s * f[1][k] + t * f[2][k];
}

double texel_solid_angle(int n, int i, int j)
{
    const double x0 = 2.0 * i / n - 1.0, x1 = 2.0 * (i + 1) / n - 1.0;
    const double y0 = 2.0 * j / n - 1.0, y1 = 2.0 * (j + 1) / n - 1.0;
    // Adding and subtracting the four corner areas leaves just the texel. For n = 1 this gives 4 *
    // pi / 6, one sixth of the sphere.
    return corner_area(x1, y1) - corner_area(x0, y1) - corner_area(x1, y0) + corner_area(x0, y0);
}

// Expects six square faces of the first one's width, with at least 3 channels. For a whole chain
// the size has to be a power of two, so that blocks of 2 x 2 cover each level: 8 is followed by 4,
// 2 and 1.
std::vector<CubeLevel> cube_chain(const Panorama& cube, bool whole_chain)
{
    std::vector<CubeLevel> chain;
    CubeLevel base;
    base.size = cube.faces[0].width;
    const int n = base.size;
    const size_t texels = size_t(6) * n * n;
    base.directions.resize(3 * texels);
    base.solid_angles.resize(texels);
    base.colours.resize(3 * texels);
    for (int f = 0; f < 6; ++f)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const size_t t = (size_t(f) * n + j) * n + i;
                double d[3];
                texel_direction(n, f, i, j, d);
                for (int k = 0; k < 3; ++k) {
                    base.directions[3 * t + k] = static_cast<float>(d[k]);
                    // Steps by the face's own channel count but takes the first three, so a fourth
                    // channel is left out.
                    base.colours[3 * t + k] = cube.faces[f].pixels[(size_t(j) * n + i) * cube.faces[f].channels + k];
                }
                base.solid_angles[t] = texel_solid_angle(n, i, j);
            }
    // A texel of the finest level holds a single colour, so its light is taken to come from its
    // centre.
    base.light_directions = base.directions;
    base.light_is_centre = true;
    chain.push_back(std::move(base));
    while (whole_chain && chain.back().size > 1) {
        // This reference points into the vector, and the push_back at the end of the turn may move
        // its elements. It is therefore taken anew each turn and not used after that call.
        const CubeLevel& fine = chain.back();
        CubeLevel coarse;
        const int m = fine.size / 2;
        const int fn = fine.size;
        coarse.size = m;
        const size_t count = size_t(6) * m * m;
        coarse.directions.resize(3 * count);
        coarse.solid_angles.resize(count);
        coarse.colours.resize(3 * count);
        coarse.light_directions.resize(3 * count);
        for (int f = 0; f < 6; ++f)
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < m; ++i) {
                    const size_t t = (size_t(f) * m + j) * m + i;
                    double d[3];
                    double sum[3] = {0, 0, 0}, omega = 0.0, light[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
                    for (int dj = 0; dj < 2; ++dj)
                        for (int di = 0; di < 2; ++di) {
                            // The index of one of the four finer texels: with fn = 4, texel (1, 1)
                            // of face 0 reaches 15, the face's last, at di = dj = 1.
                            const size_t c = (size_t(f) * fn + 2 * j + dj) * fn + 2 * i + di;
                            omega += fine.solid_angles[c];
                            // Weighting by brightness draws the light direction towards the
                            // brighter texels of the block.
                            const double brightness =
                                fine.solid_angles[c] * (fine.colours[3 * c] + fine.colours[3 * c + 1] + fine.colours[3 * c + 2]);
                            for (int k = 0; k < 3; ++k) {
                                sum[k] += fine.solid_angles[c] * fine.colours[3 * c + k];
                                light[k] += brightness * fine.light_directions[3 * c + k];
                                centre[k] += fine.solid_angles[c] * fine.directions[3 * c + k];
                            }
                        }
                    coarse.solid_angles[t] = omega;
                    double length = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
                    const double* mean = light;
                    // Black texels give a length of 0, and NaN or infinite colours a length that
                    // is no use. Both fall back to the mean of the centres.
                    if (!(length > 0.0) || !std::isfinite(length)) {
                        mean = centre;
                        length = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
                    }
                    for (int k = 0; k < 3; ++k) coarse.light_directions[3 * t + k] = static_cast<float>(mean[k] / length);
                    // The centre as the mean of the texels it holds, so that
                    // where the light is uniform it is where the light is.
                    const double centre_length =
                        std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
                    for (int k = 0; k < 3; ++k) d[k] = centre[k] / centre_length;
                    for (int k = 0; k < 3; ++k) {
                        coarse.directions[3 * t + k] = static_cast<float>(d[k]);
                        // Dividing by the summed solid angle keeps colour times solid angle the
                        // same as in the four finer texels, so the total light carries over from
                        // level to level.
                        coarse.colours[3 * t + k] = static_cast<float>(sum[k] / omega);
                    }
                }
        chain.push_back(std::move(coarse));
    }
    return chain;
}

}  // namespace omniremap
