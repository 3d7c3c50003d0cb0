// How many source texels a steradian covers at a direction: the determinant
// of the inverse projection's Jacobian (texels per radian along two
// perpendicular directions on the sphere), which is what the prefiltering
// needs to choose a sample's level.
//
// The kinds with a plain closed form have it here; the others measure it by
// two small steps across the sphere through their inverse (the filtered
// paths' finite differences). The closed form is both exact to a few
// roundings and a fraction of the cost: no further lookups per sample.
#pragma once

#include "../map_kinds.h"
#include "source_frame.h"

namespace omniremap {

// Whether texel_density_batch knows the kind's density.
bool has_texel_density(Projection projection);

// The texels per steradian of level 0 at the unit directions
// (x[i], y[i], z[i]), i < n, for a kind has_texel_density accepts:
//   longitude-latitude  W H / (2 pi^2 sin theta), sin theta = hypot(x, z),
//                       infinite at the poles;
//   cube                (n / 2)^2 / m^3, m the largest of |x|, |y|, |z|
//                       (the gnomonic map's 1 / cos^3 of the face's axis);
//   equi-angular cube   (2 n / pi)^2 m / ((m^2 + a^2) (m^2 + b^2)), a and b
//                       the two other components;
//   HEALPix             3 n^2 / pi everywhere (an equal-area scheme);
//   isocube             3 n^2 / (2 pi) everywhere (equal-area as well);
//   unicube             (6 / pi)^2 (n / 2)^2 m^3 / ((m^2 + a^2) (m^2 + b^2)
//                       sqrt((2 m^2 + a^2) (2 m^2 + b^2))).
void texel_density_batch(const FaceGeometry& g, const double* x, const double* y, const double* z, int n,
                         double* out);

}  // namespace omniremap
