// The KTX2 and DDS readers: any bytes as a .ktx2 and as a .dds file. A file
// either is refused with one line or reads as a texture of the shape the
// writers take, which must write and read back to the same shape.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "imageio/container_bytes.h"
#include "imageio/containers.h"

using namespace omniremap;

namespace {

// The texels a header claims, zstd-packed levels included, kept within
// what a fuzzing process may allocate.
bool claims_little(const uint8_t* data, size_t size)
{
    if (size < 48) return true;
    const uint64_t width = get_u32(data + 20), height = get_u32(data + 24);
    const uint64_t w2 = get_u32(data + 16), h2 = get_u32(data + 12);  // DDS: width at 16, height at 12
    return width * height * 6 * 4 < uint64_t(fuzz_support::kMaxFuzzFloats) &&
           w2 * h2 * 6 * 4 < uint64_t(fuzz_support::kMaxFuzzFloats);
}

void one(const ContainerRow& row, const uint8_t* data, size_t size)
{
    const std::string path = fuzz_support::write_scratch(std::string("in") + row.extension, data, size);
    Texture texture;
    Status status;
    if (!row.read(path.c_str(), texture, status)) {
        if (status.message.empty() || status.message.back() != '\n' ||
            status.message.find('\n') != status.message.size() - 1)
            std::abort();  // a refusal is one line
        return;
    }
    std::string why;
    if (!texture_shape_ok(texture, why)) std::abort();
    const std::string back = fuzz_support::write_scratch(std::string("back") + row.extension, nullptr, 0);
    ContainerWrite how;
    if (!row.write(back.c_str(), texture, how, status)) std::abort();
    Texture again;
    if (!row.read(back.c_str(), again, status)) std::abort();
    if (again.levels.size() != texture.levels.size() || again.cube != texture.cube) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!claims_little(data, size)) return 0;
    one(*find_container("ktx2"), data, size);
    one(*find_container("dds"), data, size);
    return 0;
}
