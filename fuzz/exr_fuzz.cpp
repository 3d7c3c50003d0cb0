// The OpenEXR codec row: any bytes as a file of its format, through its
// probe, its read and a write-and-read-back (fuzz_support::codec_round_trip);
// written as 32-bit floats, every value read must come back the same.
#include <cstdint>

#include "fuzz_support.h"
#include "imageio/exr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::codec_round_trip(data, size, omniremap::exr_codec(), true, false);
    return 0;
}
