#pragma once
#include "codec.h"
namespace omniremap {
const Codec* exr_codec();
}
