#include "exr.h"
namespace omniremap {
const Codec* exr_codec() { return nullptr; }
}
