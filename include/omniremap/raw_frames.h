// Raw video frames: pictures of packed or planar samples with no header,
// one after the other, as video tools read and write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "omniremap/omniremap.h"

namespace omniremap {

// The sample layouts of a raw frame:
//   rgb24      R, G, B bytes per pixel;
//   rgb48le    R, G, B 16-bit little-endian samples per pixel;
//   gbrpf32le  three planes of 32-bit little-endian floats: G, then B, then R;
//   rgba       R, G, B, A bytes per pixel;
//   rgbf32le   R, G, B 32-bit little-endian floats per pixel (a float32
//              H x W x 3 array's memory);
//   rgbaf32le  R, G, B, A 32-bit little-endian floats per pixel.
enum class PixelFormat : int { rgb24, rgb48le, gbrpf32le, rgba, rgbf32le, rgbaf32le };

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

// Where a raw frame's samples lie in memory: width x height pixels of
// `format`, the rows `row_pixels` pixels apart (0: width) and, for the
// planar gbrpf32le, the planes `plane_pixels` pixels apart (0: row_pixels
// times the height). One eye of a stereo pair is such a picture inside the
// pair's frame: the top half of a top-bottom pair, or the left half of a
// side-by-side pair with row_pixels the pair's width.
struct RawPicture {
    PixelFormat format = PixelFormat::rgb24;
    int width = 0;
    int height = 0;
    std::ptrdiff_t row_pixels = 0;
    std::ptrdiff_t plane_pixels = 0;
};

// The shape of the frames of a raw stream of width x height pixels of
// `format` holding one picture of `kind`: the face size of a kind stored as
// cells (refused with cell_views' line when the picture is not exactly the
// kind's cells), the picture's size for the others.
OMNIREMAP_API Result<FrameShape> raw_frame_shape(MapKind kind, int width, int height, PixelFormat format);

// The picture a plan's frames are (its shape's kind as one picture: the
// cells of a kind stored as cells) and the picture it makes (the target's
// one picture). False for kinds that are not one picture.
OMNIREMAP_API bool plan_frame_size(const Plan& plan, int& width, int& height);
OMNIREMAP_API bool plan_picture_size(const Plan& plan, int& width, int& height);

// One raw frame through a plan into a raw frame of the target's picture:
// the bytes raw_to_image, apply_plan, assemble_picture and image_to_raw
// give one after the other, but with the texels gathered from the frame's
// own samples and every output sample written where it lies, on up to
// `threads` threads (0: as ConvertOptions::threads). The two pictures must
// not overlap. A plan without recorded lookups goes through those steps.
OMNIREMAP_API Status apply_plan_raw(const Plan& plan, const RawPicture& in, const unsigned char* in_bytes,
                                    const RawPicture& out, unsigned char* out_bytes, int threads = 0);

}  // namespace omniremap
