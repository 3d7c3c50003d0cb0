// The PFM reader: any bytes as a .pfm file, through probe_image, read_plane
// and a write-and-read-back, and through the header and pixel readers
// directly.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "imageio/pfm.h"
#include "panorama.h"

using namespace omniremap;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::image_round_trip(data, size, Format::pfm);

    const std::string path = fuzz_support::write_scratch("direct.pfm", data, size);
    int width = 0;
    int height = 0;
    if (read_pfm_header(path.c_str(), width, height) != HeaderResult::ok) return 0;
    if (width < 1 || height < 1) std::abort();
    if (int64_t(width) * height * 3 > fuzz_support::kMaxFuzzFloats) return 0;
    std::vector<float> plane(static_cast<size_t>(width) * height * 3);
    read_pfm(path.c_str(), plane.data(), width, height);
    return 0;
}
