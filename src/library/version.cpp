#include "omniremap/omniremap.h"

// The build sets the version from the project's; a build by other means
// still says which release its sources are.
#ifndef OMNIREMAP_VERSION
#define OMNIREMAP_VERSION "1.0.0"
#endif

namespace omniremap {

const char* version() { return OMNIREMAP_VERSION; }

}  // namespace omniremap
