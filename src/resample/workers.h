// The thread pool lives with the other base parts every layer may use
// (src/base); the engine's files keep including it by this name.
#pragma once

#include "../base/workers.h"
