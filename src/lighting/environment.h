// What a renderer's image-based lighting takes from one environment: the
// cube (or longitude-latitude picture) with its mip chain, prefiltered per
// level, as a texture the containers write.
#pragma once

#include <string>
#include <vector>

#include "../imageio/texture.h"
#include "omniremap/omniremap.h"
#include "prefilter.h"

namespace omniremap {

enum class PrefilterKind { none, ggx, lambert, phong };

struct LightingRequest {
    PrefilterKind prefilter = PrefilterKind::none;
    double phong_exponent = 1.0;
    bool mips = false;
};

// `environment`: a cg panorama (six faces) or a p picture. Level 0 is the
// environment as it is, except for lambert and phong, whose every level is
// filtered; with mips each next level is half the one before, down to 1 x 1,
// for ggx of roughness l / (levels - 1). Refused, with one line: a
// prefilter of a p picture, a chain of a size that is not a power of two.
Result<Texture> environment_texture(const Panorama& environment, const LightingRequest& request, int threads);

// The mip chain of a longitude-latitude picture: 2 x 2 means, each texel
// weighted by its solid angle (rows by the band of latitude they cover).
std::vector<Image> latlong_chain(const Image& picture);

// NAME_sh.json's text for the coefficients of sh_project.
std::string sh_json(const std::vector<double>& coefficients, int bands);

}  // namespace omniremap
