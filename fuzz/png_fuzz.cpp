// The PNG codec row: any bytes as a file of its format, through its
// probe, its read and a write-and-read-back (fuzz_support::codec_round_trip).
#include <cstdint>

#include "fuzz_support.h"
#include "imageio/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::codec_round_trip(data, size, omniremap::png_codec(), false, true);
    return 0;
}
