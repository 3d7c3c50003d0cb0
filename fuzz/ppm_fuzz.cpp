// The PPM reader: any bytes as a .ppm file, through probe_image, read_plane
// and a write-and-read-back, and through the header and pixel readers
// directly.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "imageio/ppm.h"
#include "panorama.h"

using namespace omniremap;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::image_round_trip(data, size, Format::ppm);

    // The format functions themselves: a header that reads must give a size
    // within the limits, and the pixel reader must stay inside the buffer it
    // is given for that size.
    const std::string path = fuzz_support::write_scratch("direct.ppm", data, size);
    int width = 0;
    int height = 0;
    if (read_ppm_header(path.c_str(), width, height) != HeaderResult::ok) return 0;
    if (width < 1 || height < 1) std::abort();
    if (int64_t(width) * height * 3 > fuzz_support::kMaxFuzzFloats) return 0;
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 3);
    read_ppm(path.c_str(), bytes.data(), width, height);
    return 0;
}
