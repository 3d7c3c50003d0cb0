/*
 * Turns one converted environment into the levels of a texture and prints harmonic coefficients as
 * JSON. A picture is either copied or averaged down by latlong_chain. A cube first becomes a chain
 * of CubeLevels, from which each output level is either copied or filtered. Requests that cannot
 * be met are refused before any level is pushed, so a failed result holds no levels.
 */
#include "environment.h"

#include <cmath>
#include <cstdio>

#include "../report.h"
#include "cube_texels.h"
#include "sh.h"

namespace omniremap {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A power of two has a single bit set, so clearing the lowest bit leaves zero: 8 & 7 is 0, but 6 &
// 5 is 4. Zero and negative sizes are rejected first.
bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

// A four-channel face keeps its own alpha. Any other is read at its own stride and must have at
// least three channels.
Image with_alpha(const Image& face)
{
    if (face.channels == 4) return face;
    Image out{face.width, face.height, 4, {}};
    const size_t count = size_t(face.width) * face.height;
    out.pixels.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) out.pixels[4 * i + c] = face.pixels[i * face.channels + c];
        out.pixels[4 * i + 3] = 1.0f;
    }
    return out;
}

Image level_image(const CubeLevel& level, int face)
{
    const int n = level.size;
    Image out{n, n, 4, {}};
    out.pixels.resize(size_t(n) * n * 4);
    for (size_t i = 0; i < size_t(n) * n; ++i) {
        // The level stores its faces one after another: with n = 4, texel 5 of face 2 is 2 * 16 +
        // 5 = 37, its colour starting at 111.
        const size_t t = size_t(face) * n * n + i;
        for (int c = 0; c < 3; ++c) out.pixels[4 * i + c] = level.colours[3 * t + c];
        out.pixels[4 * i + 3] = 1.0f;
    }
    return out;
}

}  // namespace

// Halving covers every texel only when both sides are powers of two, which environment_texture
// checks before calling.
std::vector<Image> latlong_chain(const Image& picture)
{
    std::vector<Image> chain{with_alpha(picture)};
    while (chain.back().width > 1 || chain.back().height > 1) {
        // This reference into the vector is dead once push_back below reallocates, so it is taken
        // afresh on each pass.
        const Image& fine = chain.back();
        const int w = fine.width > 1 ? fine.width / 2 : 1, h = fine.height > 1 ? fine.height / 2 : 1;
        // A side already at 1 stays there with a step of 1, so 4 x 1 goes to 2 x 1 and then 1 x 1.
        const int sx = fine.width / w, sy = fine.height / h;
        Image coarse{w, h, 4, {}};
        coarse.pixels.assign(size_t(w) * h * 4, 0.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum[4] = {0, 0, 0, 0}, weight = 0.0;
                for (int dy = 0; dy < sy; ++dy) {
                    const int row = y * sy + dy;
                    // The area of a latitude band is proportional to the difference of the cosines
                    // at its edges. With a height of 4, row 0 weighs 0.293 and row 1 weighs 0.707,
                    // so polar rows do not count too much.
                    const double band =
                        std::cos(kPi * row / fine.height) - std::cos(kPi * (row + 1) / fine.height);
                    for (int dx = 0; dx < sx; ++dx) {
                        const float* p = &fine.pixels[(size_t(row) * fine.width + x * sx + dx) * 4];
                        for (int c = 0; c < 4; ++c) sum[c] += band * p[c];
                        weight += band;
                    }
                }
                for (int c = 0; c < 4; ++c)
                    coarse.pixels[(size_t(y) * w + x) * 4 + c] = static_cast<float>(sum[c] / weight);
            }
        chain.push_back(std::move(coarse));
    }
    return chain;
}

Result<Texture> environment_texture(const Panorama& environment, const LightingRequest& request, int threads)
{
    Result<Texture> result;
    Texture& texture = result.value;
    texture.cube = environment.kind == MapKind::cg;
    const Image& first = environment.faces[0];
    if (!texture.cube) {
        if (request.prefilter != PrefilterKind::none) {
            fail(result.status, "omniremap: /prefilter filters cube maps (cg), not a %s picture\n",
                 code_of(environment.kind));
            return result;
        }
        if (request.mips && (!power_of_two(first.width) || !power_of_two(first.height))) {
            fail(result.status, "omniremap: /mips needs a width and height that are powers of two, not %d x %d\n",
                 first.width, first.height);
            return result;
        }
        if (request.mips) {
            for (Image& level : latlong_chain(first)) texture.levels.push_back({std::move(level)});
        } else {
            texture.levels.push_back({with_alpha(first)});
        }
        return result;
    }
    const int size = first.width;
    if (request.mips && !power_of_two(size)) {
        fail(result.status, "omniremap: /mips needs a face size that is a power of two, not %d\n", size);
        return result;
    }
    if (request.prefilter == PrefilterKind::ggx && !request.mips) {
        fail(result.status, "omniremap: /prefilter ggx needs /mips: each level has its own roughness\n");
        return result;
    }
    // The whole chain is built even without mips, because prefilter_cube reads the coarser levels
    // for the outer parts of a lobe.
    const std::vector<CubeLevel> chain = cube_chain(environment, true);
    const int levels = request.mips ? static_cast<int>(chain.size()) : 1;
    for (int l = 0; l < levels; ++l) {
        const int n = chain[l].size;
        std::vector<Image> faces;
        Lobe lobe;
        bool filtered = true;
        switch (request.prefilter) {
        case PrefilterKind::none: filtered = false; break;
        case PrefilterKind::lambert: lobe.kind = LobeKind::lambert; break;
        case PrefilterKind::phong:
            lobe.kind = LobeKind::phong;
            lobe.exponent = request.phong_exponent;
            break;
        // No kind is set here, so this case depends on the default in Lobe.
        case PrefilterKind::ggx:
            lobe.roughness = level_roughness(l, levels);
            // Roughness 0 is a mirror, so level 0 is copied unfiltered. With 9 levels, level 4
            // gets 4 / 8 = 0.5.
            filtered = lobe.roughness > 0.0;
            break;
        }
        if (filtered) {
            // Each level is filtered from the source chain, not from the previous output, so blur
            // does not build up.
            faces = prefilter_cube(chain, lobe, n, threads);
        } else {
            for (int f = 0; f < 6; ++f) faces.push_back(level_image(chain[l], f));
        }
        texture.levels.push_back(std::move(faces));
    }
    return result;
}

// Expects three values for each of (bands + 1) squared harmonics, since l runs up to bands
// inclusive: bands = 2 reads 27 values.
std::string sh_json(const std::vector<double>& coefficients, int bands)
{
    std::string text = "{\n  \"bands\": " + std::to_string(bands) +
                       ",\n  \"order\": \"k = l * (l + 1) + m, l = 0.." + std::to_string(bands) +
                       ", m = -l..l; real orthonormal harmonics, polar axis +z, azimuth from +x towards +y, "
                       "no Condon-Shortley phase, in the frame of the cube's face table\",\n";
    char number[64];
    for (int pass = 0; pass < 2; ++pass) {
        text += pass == 0 ? "  \"radiance\": [" : "  \"irradiance_over_pi\": [";
        for (int l = 0, k = 0; l <= bands; ++l)
            for (int m = -l; m <= l; ++m, ++k) {
                // The second pass scales each coefficient by its band's cosine factor, which
                // depends on l alone.
                const double scale = pass == 0 ? 1.0 : sh_cosine_band(l);
                text += k == 0 ? "\n    [" : ",\n    [";
                for (int c = 0; c < 3; ++c) {
                    std::snprintf(number, sizeof number, "%s%.9g", c ? ", " : "", coefficients[3 * k + c] * scale);
                    text += number;
                }
                text += "]";
            }
        text += pass == 0 ? "\n  ],\n" : "\n  ]\n";
    }
    return text + "}\n";
}

}  // namespace omniremap
