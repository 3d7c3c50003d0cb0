// The size limits are part of the public headers (a front end checks its
// options against them before it asks for anything); the library's own
// files keep including them by this name.
#pragma once

#include "omniremap/size_limits.h"
