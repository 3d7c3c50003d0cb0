/*
 * Does the work the container formats share: loading a file into memory, packing float pictures
 * into texels and back, and checking a texture's shape before it is written. The two face
 * functions check no sizes, so a caller must have settled the dimensions and the buffer length
 * first.
 */
#include "container_bytes.h"

#include "output_file.h"

namespace omniremap {

bool read_whole_file(const char* path, std::vector<unsigned char>& bytes, uint64_t limit)
{
    FileHandle file = open_for_reading(path);
    if (!file) return false;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file.get());
    // ftell gives -1 on failure, so the sign is tested before the cast. The limit is tested before
    // the resize, so an oversized file allocates nothing.
    if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
    std::rewind(file.get());
    bytes.resize(static_cast<size_t>(size));
    // An empty file counts as read and leaves `bytes` empty; callers must check the length before
    // looking at any field.
    return bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

// `out` needs width x height x the format's bytes per texel. Channels the face lacks keep the
// defaults 0, 0, 0, 1, so a three-channel picture is encoded with alpha 1.
void encode_face(const Image& face, TexelFormat format, unsigned char* out)
{
    const int bytes = texel_format_row(format).bytes;
    const size_t count = static_cast<size_t>(face.width) * static_cast<size_t>(face.height);
    for (size_t i = 0; i < count; ++i) {
        float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int c = 0; c < face.channels && c < 4; ++c) rgba[c] = face.pixels[i * face.channels + c];
        encode_texel(format, rgba, out + i * bytes);
    }
}

Image decode_face(const unsigned char* in, int width, int height, TexelFormat format)
{
    const int bytes = texel_format_row(format).bytes;
    Image face{width, height, 4, {}};
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    face.pixels.resize(count * 4);
    for (size_t i = 0; i < count; ++i) decode_texel(format, in + i * bytes, &face.pixels[i * 4]);
    return face;
}

// Level 0 sets the size, and each level is compared with level_size() of it: an 8x8 picture needs
// 4x4 at level 1. `why` is set only when the result is false.
bool texture_shape_ok(const Texture& texture, std::string& why)
{
    if (texture.levels.empty() || texture.levels[0].empty()) {
        why = "no level";
        return false;
    }
    const size_t faces = texture.cube ? 6 : 1;
    const int width = texture.levels[0][0].width;
    const int height = texture.levels[0][0].height;
    if (texture.cube && width != height) {
        why = "cube faces must be square";
        return false;
    }
    for (size_t l = 0; l < texture.levels.size(); ++l) {
        if (texture.levels[l].size() != faces) {
            why = "a level lacks faces";
            return false;
        }
        for (const Image& face : texture.levels[l])
            if (face.width != level_size(width, static_cast<int>(l)) ||
                face.height != level_size(height, static_cast<int>(l))) {
                why = "a level is not half the one before";
                return false;
            }
    }
    return true;
}

}  // namespace omniremap
