// A header of the lower layer that includes one of the higher: refused.
#pragma once

#include "../high/above.h"
