// Integer samples and the floats of a picture, by the rules the library's
// files are read and written with, for a front end that takes pictures of
// other sample types (numpy's uint8 and uint16 arrays, say) and hands them
// back: the same values as a file of those samples would give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"
#include "omniremap.h"

namespace omniremap {

// 256 and 65536 entries: the float each 8-bit and each 16-bit sample reads
// as (b times the float nearest 1/255; the smallest float not below
// v / 65535).
OMNIREMAP_API const float* unorm8_floats();
OMNIREMAP_API const float* unorm16_floats();

// `count` floats, each `step` floats after the one before, into as many
// integer samples as an integer file is written: raised to the power 1/2.2
// first when `gamma` (the values of a linear panorama), then v times the
// largest sample truncated toward zero, 0 below (and for NaN), the largest
// above.
OMNIREMAP_API void encode_unorm8(const float* in, std::size_t count, std::size_t step, bool gamma,
                                 std::uint8_t* out);
OMNIREMAP_API void encode_unorm16(const float* in, std::size_t count, std::size_t step, bool gamma,
                                  std::uint16_t* out);

// Makes `pixels` hold `count` floats and leaves them unwritten, for a caller
// that writes every one of them next; false (and `pixels` empty) when memory
// runs out or the memory limit (set_memory_limit) refuses them.
OMNIREMAP_API bool allocate_plane_unfilled(Pixels& pixels, std::size_t count);

}  // namespace omniremap
