// The vertical-cross reader: one NAME_cross image (see fuzz_support.h).
#include <cstdint>

#include "fuzz_support.h"
#include "layouts/cross.h"
#include "panorama.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // libFuzzer runs this once, before the first input, so it need not be repeated per input.
    fuzz_support::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One suffix is enough because each of these kinds keeps its six faces in a single file.
    fuzz_support::layout_read(data, size, {map_cv, map_uv, map_iv}, {"_cross"}, read_cross);
    return 0;
}
