#include "jpeg.h"
namespace omniremap {
const Codec* jpeg_codec() { return nullptr; }
}
