#include "png.h"
namespace omniremap {
const Codec* png_codec() { return nullptr; }
}
