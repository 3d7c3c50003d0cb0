#pragma once
#include "codec.h"
namespace omniremap {
const Codec* tiff_codec();
}
