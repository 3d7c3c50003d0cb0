// A header of the higher layer including one of the lower: allowed.
#pragma once

#include "../low/reaches_up.h"
