// A front end's header as the layer check must refuse it: the public
// header is fine, the path into the library's sources is not.
#pragma once

#include <string>

#include "omniremap/omniremap.h"
#include "../../src/panorama.h"
