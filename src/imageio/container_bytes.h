// Little-endian fields of the container headers, and the checks every
// container reader shares.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "texture.h"

namespace omniremap {

inline void put_u32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void put_u64(std::vector<unsigned char>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void set_u32(std::vector<unsigned char>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void set_u64(std::vector<unsigned char>& out, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
inline uint32_t get_u32(const unsigned char* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint64_t get_u64(const unsigned char* p) { return uint64_t{get_u32(p)} | uint64_t{get_u32(p + 4)} << 32; }

// The whole file, when it is at most `limit` bytes; false otherwise.
bool read_whole_file(const char* path, std::vector<unsigned char>& bytes, uint64_t limit);

// The texels of one face of one level, w x h, encoded row by row.
void encode_face(const Image& face, TexelFormat format, unsigned char* out);
// Decodes w x h texels into a 4-channel picture.
Image decode_face(const unsigned char* in, int width, int height, TexelFormat format);

// Whether the levels of `texture` are a chain as the writers need it: one or
// six faces of one size, square for a cube, each level half the one before.
bool texture_shape_ok(const Texture& texture, std::string& why);

}  // namespace omniremap
