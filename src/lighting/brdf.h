// The split-sum table of the GGX specular lobe with the height-correlated
// Smith visibility: for a view at cos(theta_v) = NdotV and a roughness r,
// the scale A and bias B with which F0 * A + B is the lobe's integral
// against a white environment (F0 the reflectance at normal incidence,
// Schlick's Fresnel).
#pragma once

#include "omniremap/omniremap.h"

namespace omniremap {

// n x n, 3 channels: R = A, G = B, and B = the multiple-scattering
// energy compensation 1 / (A + B) - 1 when `multiple_scattering` is set,
// else 0. Column i has NdotV = (i + 0.5) / n, left to right; row j (from
// the top) has roughness (j + 0.5) / n.
Image brdf_table(int n, bool multiple_scattering, int threads);

// A and B at one point, by a fixed Hammersley set of `samples` half-vectors.
void brdf_point(double n_dot_v, double roughness, int samples, double& a, double& b);

}  // namespace omniremap
