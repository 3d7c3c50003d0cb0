// The TIFF codec row: any bytes as a file of its format (whose float files
// read outside [0, 1]), through its probe, its read and a write-and-read-back
// (fuzz_support::codec_round_trip).
#include <cstdint>

#include "fuzz_support.h"
#include "imageio/tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::codec_round_trip(data, size, omniremap::tiff_codec(), false, false);
    return 0;
}
