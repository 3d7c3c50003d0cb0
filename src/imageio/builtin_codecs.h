// The format rows of the formats written here.
#pragma once

#include "codec.h"

namespace omniremap {

const Codec* ppm_codec();
const Codec* pfm_codec();
const Codec* tga_codec();

}  // namespace omniremap
