// A texture as the GPU containers hold it: one 2-D picture or the six faces
// of a cube map, each with its chain of mip levels, and the sample formats
// they store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "omniremap/lighting.h"
#include "omniremap/omniremap.h"

namespace omniremap {

struct TexelFormatRow {
    TexelFormat format;
    const char* word;     // "rgba16f"
    int bytes;            // per texel
    uint32_t vk_format;   // the Vulkan enumerant
    uint32_t dxgi_format; // 0: DDS does not hold it
};

const TexelFormatRow& texel_format_row(TexelFormat format);

// levels[l][f]: level l (0 the largest, each half the one before, down to
// 1 x 1 or fewer levels), face f (one face, or six in the order px, nx, py,
// ny, pz, nz). Every picture has 4 channels, R, G, B, A, rows top down.
struct Texture {
    bool cube = false;
    std::vector<std::vector<Image>> levels;
};

// One texel encoded and decoded again, as the file will hold it.
void encode_texel(TexelFormat format, const float rgba[4], unsigned char* out);
void decode_texel(TexelFormat format, const unsigned char* in, float rgba[4]);

// The size of level l of a picture whose level 0 is `size`: at least 1.
inline int level_size(int size, int level) { return size >> level > 0 ? size >> level : 1; }

}  // namespace omniremap
