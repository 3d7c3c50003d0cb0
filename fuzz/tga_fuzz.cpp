// The TGA reader: any bytes as a .tga file, through probe_image, read_plane
// and a write-and-read-back, and through read_tga itself, whose picture must
// agree with what its header said.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "imageio/plane.h"
#include "imageio/tga_read.h"
#include "panorama.h"

using namespace omniremap;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::image_round_trip(data, size, Format::tga);

    const std::string path = fuzz_support::write_scratch("direct.tga", data, size);
    TgaImage header;
    const TgaReadResult result = read_tga_header(path.c_str(), header);
    if (result.status != HeaderResult::ok) return 0;
    // read_tga allocates what the header claims before it reads; the program
    // only calls it after probe_image has measured the file.
    if (probe_image(path.c_str(), Format::tga).status != ProbeStatus::ok) return 0;
    if (int64_t(header.width) * header.height * 4 > fuzz_support::kMaxFuzzFloats) return 0;
    std::unique_ptr<TgaImage> image = read_tga(path.c_str());
    if (!image) return 0;
    if (image->width != header.width || image->height != header.height ||
        image->components != header.components ||
        image->pixels.size() != size_t(image->width) * image->height * image->components)
        std::abort();
    free_tga(image);
    if (image) std::abort();
    return 0;
}
