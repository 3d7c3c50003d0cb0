// A count of the picture rows the writers have encoded, over the whole
// process and every thread: a front end reads it to show how far a write
// is. Nothing in the library depends on its value.
#pragma once

// Declared with the other calls a front end makes about files; defined once
// in the library, so that a shared library and its program count alike.
#include "omniremap/files.h"
