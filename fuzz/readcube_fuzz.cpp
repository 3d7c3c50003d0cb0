// The six-face-file reader: six face files of one source, the input split into
// them at fuzz_support::kFileSeparator (see fuzz_support.h for the layout).
#include <cstdint>

#include "fuzz_support.h"
#include "layouts/six_faces.h"
#include "panorama.h"

using namespace omniremap;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::layout_read(data, size, {MapKind::c, MapKind::u, MapKind::i}, {".xp", ".zn", ".xn", ".zp", ".yp", ".yn"}, readcube);
    return 0;
}
