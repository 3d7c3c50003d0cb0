// The single-image reader of "p", "b", "m" and "r": one NAME image (see
// fuzz_support.h).
#include <cstdint>

#include "fuzz_support.h"
#include "layouts/single_image.h"
#include "panorama.h"

using namespace omniremap;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::layout_read(data, size, {MapKind::p, MapKind::b, MapKind::m, MapKind::r}, {""}, read_single_image);
    return 0;
}
