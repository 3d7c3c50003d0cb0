// Size limits, checked before anything is allocated, so a header or an
// option that claims a giant picture is refused instead of attempted.
#pragma once

#include <cstdint>

namespace omniremap {

// Longest side of any image the program reads or writes (it also keeps every
// size inside the 16-bit fields of a TGA header).
constexpr int32_t kMaxImageSide = 65535;

// Most pixels in one image plane: 2^29, that is 6 GiB of floats at three
// channels (8 GiB at four). A 32768 x 16384 longitude-latitude picture fits
// exactly; 23170 x 23170 is the largest square. A plane's element count can
// pass 2^31, so indices into a plane are 64-bit (size_t).
constexpr int64_t kMaxImagePixels = int64_t(1) << 29;

// True when a width x height picture is within both limits.
inline bool image_size_ok(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

}  // namespace omniremap
