// A header of the higher layer including a header its layer keeps out:
// refused.
#pragma once

#include "../low/kinds.h"
