// Stereo pairs: declared with the public calls (omniremap/stereo.h).
#pragma once

#include "omniremap/stereo.h"
