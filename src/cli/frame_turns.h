// Per-frame turns (/turns FILE.csv): lines of "frame,yaw,pitch,roll", the
// frame counted from 1 and the angles in degrees; a first line that does
// not start with a digit is a header.
#pragma once

#include <map>
#include <string>

namespace omniremap {

struct FrameTurn {
    double yaw = 0.0;
    double pitch = 0.0;
    double roll = 0.0;
};

// Reads the file into `turns`; false after one line on standard error
// naming the file's line.
bool read_frame_turns(const std::string& path, std::map<long, FrameTurn>& turns);

}  // namespace omniremap
