// The Radiance HDR codec row: any bytes as a file of its format, through its
// probe, its read and a write-and-read-back (fuzz_support::codec_round_trip);
// what our RGBE writer makes of the values it read must read back the same.
#include <cstdint>

#include "fuzz_support.h"
#include "imageio/hdr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::codec_round_trip(data, size, omniremap::hdr_codec(), true, false);
    return 0;
}
