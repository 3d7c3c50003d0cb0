#include "tiff.h"
namespace omniremap {
const Codec* tiff_codec() { return nullptr; }
}
