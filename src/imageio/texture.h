// A texture as the GPU containers hold it: one 2-D picture or the six faces
// of a cube map, each with its chain of mip levels, and the sample formats
// they store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "omniremap/omniremap.h"

namespace omniremap {

// The texel encodings the KTX2 and DDS writers offer, named by the word of
// the /vk option.
enum class TexelFormat : int {
    rgba16f,   // R16G16B16A16_SFLOAT / DXGI R16G16B16A16_FLOAT
    rgba32f,   // R32G32B32A32_SFLOAT / DXGI R32G32B32A32_FLOAT
    rgb9e5,    // E5B9G9R9_UFLOAT_PACK32 / DXGI R9G9B9E5_SHAREDEXP
    rg11b10f,  // B10G11R11_UFLOAT_PACK32 / DXGI R11G11B10_FLOAT
    rgba8srgb, // R8G8B8A8_SRGB (KTX2 only)
};

struct TexelFormatRow {
    TexelFormat format;
    const char* word;     // "rgba16f"
    int bytes;            // per texel
    uint32_t vk_format;   // the Vulkan enumerant
    uint32_t dxgi_format; // 0: DDS does not hold it
};

const TexelFormatRow& texel_format_row(TexelFormat format);
bool texel_format_from_word(const std::string& word, TexelFormat& format);
// "rgba16f, rgba32f, ..." for the lines that list them.
std::string texel_format_words();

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
