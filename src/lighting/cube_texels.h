// The texels of a cube map in the graphics APIs' face table (faces px, nx,
// py, ny, pz, nz; the layout of the cg kind): each texel's unit direction
// and its exact solid angle, and the chain of levels the prefilters read.
#pragma once

#include <vector>

#include "omniremap/omniremap.h"

namespace omniremap {

// The unit direction through the centre of texel (i, j) of `face` on a
// cube of n x n faces, in the frame of the face table.
void texel_direction(int n, int face, int i, int j, double out[3]);

// The point A + s S + t T of `face` on the unit cube (not normalised): its
// axis A and the directions S and T along which its columns and rows run,
// s and t from -1 to 1.
void face_point(int face, double s, double t, double out[3]);

// The solid angle texel (i, j) of an n x n face covers, exactly (the area
// of its square on the unit cube seen from the centre).
double texel_solid_angle(int n, int i, int j);

// One level of a cube: for every texel (face, row, column in that order)
// its direction, solid angle and colour.
struct CubeLevel {
    int size = 0;
    std::vector<float> directions;  // 3 per texel
    std::vector<double> solid_angles;
    std::vector<float> colours;     // 3 per texel
    // Where within the texel its light comes from: the mean direction of
    // its level-0 texels weighted by their solid angle and brightness (R + G
    // + B); the centre direction on level 0 and for a dark texel. A coarse
    // texel holding a small sun so sends it from the sun's place, not from
    // its centre, which may lie much nearer a lobe's peak or above a
    // horizon the sun is below.
    std::vector<float> light_directions;  // 3 per texel
    bool light_is_centre = false;          // level 0: the two are one
};

// Level 0 from the six faces of a cg panorama; each next level averages
// 2 x 2 texels weighted by their solid angles, down to 1 x 1.
std::vector<CubeLevel> cube_chain(const Panorama& cube, bool whole_chain);

}  // namespace omniremap
