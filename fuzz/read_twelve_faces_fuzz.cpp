// The twelve-face reader of "h" and "rd": one NAME.hp image (see fuzz_support.h).
#include <cstdint>

#include "fuzz_support.h"
#include "layouts/cell_grid.h"
#include "panorama.h"

using namespace omniremap;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::layout_read(data, size, {MapKind::h, MapKind::rd}, {".hp"}, read_cell_grid);
    return 0;
}
