#pragma once
#include "codec.h"
namespace omniremap {
const Codec* jpeg_codec();
}
