#include "omniremap/omniremap.h"

namespace omniremap {

// The macro of the headers the library was built with: the version of the
// library itself, whatever headers a program was compiled against.
const char* version() { return OMNIREMAP_VERSION_STRING; }

}  // namespace omniremap
