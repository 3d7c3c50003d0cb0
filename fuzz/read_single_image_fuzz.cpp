// The single-image reader of "p", "b", "m" and "r": one NAME image (see
// fuzz_support.h).
#include <cstdint>

#include "fuzz_support.h"
#include "layouts/single_image.h"
#include "panorama.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::layout_read(data, size, {map_p, map_b, map_m, map_r}, {""}, read_single_image);
    return 0;
}
