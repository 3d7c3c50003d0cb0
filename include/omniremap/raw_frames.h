// Raw video frames: pictures of packed or planar samples with no header,
// one after the other, as video tools read and write them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "omniremap/omniremap.h"

namespace omniremap {

// The sample layouts of a raw frame:
//   rgb24      R, G, B bytes per pixel;
//   rgb48le    R, G, B 16-bit little-endian samples per pixel;
//   gbrpf32le  three planes of 32-bit little-endian floats: G, then B, then R;
//   rgba       R, G, B, A bytes per pixel.
enum class PixelFormat : int { rgb24, rgb48le, gbrpf32le, rgba };

// The word of a pixel format ("rgb24") and back.
OMNIREMAP_API const char* code_of(PixelFormat format);
OMNIREMAP_API bool pixel_format_from_code(std::string_view code, PixelFormat& format);

// The channels a frame of `format` gives (3, or 4 for rgba) and whether its
// samples are floats (the values then are `linear`, as a float file's).
OMNIREMAP_API int channels_of(PixelFormat format);
OMNIREMAP_API bool is_float(PixelFormat format);

// The bytes of one frame of width x height pixels.
OMNIREMAP_API std::size_t raw_frame_bytes(PixelFormat format, int width, int height);

// A frame's bytes (raw_frame_bytes of them) into `picture`, whose pixels
// are reused when their size fits: integer samples read as a PPM or PNG
// file's do, floats as they are.
OMNIREMAP_API void raw_to_image(PixelFormat format, int width, int height, const unsigned char* bytes, Image& picture);

// A picture into a frame's bytes in `bytes` (resized): integer samples as
// an integer file writes them, a `linear` picture raised to 1/2.2 first;
// floats as they are. A three-channel picture into rgba gets alpha 1; a
// four-channel one into the others loses its alpha.
OMNIREMAP_API void image_to_raw(const Image& picture, bool linear, PixelFormat format, std::vector<unsigned char>& bytes);

}  // namespace omniremap
