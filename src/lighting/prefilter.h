// The prefilters of image-based lighting: each output texel the integral of
// the environment over the sphere weighted by a lobe about the texel's
// direction, normalised by the lobe's own integral (so a constant
// environment gives the constant), with every source texel weighted by its
// solid angle.
#pragma once

#include <vector>

#include "cube_texels.h"
#include "omniremap/omniremap.h"

namespace omniremap {

enum class LobeKind { ggx, lambert, phong };

// ggx: D(h) (n.l) with h between n and l (view along the normal), roughness
// r, alpha = r^2; lambert: max(n.l, 0), which gives irradiance / pi; phong:
// max(n.l, 0)^exponent.
struct Lobe {
    LobeKind kind = LobeKind::ggx;
    double roughness = 0.0;
    double exponent = 1.0;
};

// The lobe's weight at cos(angle to the texel's direction) = c.
double lobe_weight(const Lobe& lobe, double c);

// One cube of `size` (faces px..nz, 4 channels, alpha 1) filtered from the
// chain: near the lobe's centre from the finest level that resolves it,
// farther out from coarser levels in rings of a few of their texels, so
// each ring reads texels small against its distance from the centre.
// size <= chain[0].size.
std::vector<Image> prefilter_cube(const std::vector<CubeLevel>& chain, const Lobe& lobe, int size, int threads);

// The same integral summed over every texel of chain[0] with no rings: the
// oracle the fast path is measured against (and slow).
std::vector<Image> prefilter_brute_force(const CubeLevel& source, const Lobe& lobe, int size, int threads);

// Roughness of level l of a chain of `levels`: l / (levels - 1).
double level_roughness(int level, int levels);

}  // namespace omniremap
