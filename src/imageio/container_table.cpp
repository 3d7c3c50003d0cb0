/*
 * Looks up a container's write and read functions by its word, ignoring ASCII case: "DDS" is
 * lowered to "dds" before it is compared with each row.
 */
#include <cstring>

#include "containers.h"

namespace omniremap {

namespace {

bool ktx2_holds(TexelFormat) { return true; }
// A zero dxgi_format means DDS cannot hold the format; write_dds refuses on the same test.
bool dds_holds(TexelFormat format) { return texel_format_row(format).dxgi_format != 0; }

constexpr ContainerRow kContainers[] = {
    {"ktx2", ".ktx2", write_ktx2, read_ktx2, ktx2_holds},
    {"dds", ".dds", write_dds, read_dds, dds_holds},
};

}  // namespace

const ContainerRow* find_container(const std::string& code)
{
    std::string lower = code;
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    for (const ContainerRow& row : kContainers)
        if (lower == row.code) return &row;
    return nullptr;
}

}  // namespace omniremap
