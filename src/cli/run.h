// One run of the program: read every source, convert, write, printing what
// the program prints on the way.
#pragma once

#include "command_line.h"

namespace omniremap {

// True when the whole run succeeded. Refusals and the name of the file
// written are printed on standard output; progress, when standard error is
// a terminal and the run takes long, on standard error.
bool run(const CommandLine& line);
// The run when lighting outputs or a texture container are asked for
// (lighting_run.cpp); its refusals go to standard error.
bool run_lighting(const CommandLine& line);

// Every value raised to `power` (the /gamma step of a run).
void raise_all(Panorama& panorama, double power);

}  // namespace omniremap
