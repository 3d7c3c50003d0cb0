/*
 * Reads a comma-separated table line by line into a map from frame number to three angles. Each
 * line is split at its commas, its four fields are checked and converted, and only then is it
 * stored, so a line that fails adds nothing. The first bad line ends the reading with a message
 * and false.
 */
#include "frame_turns.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace omniremap {

// Lines stored before a bad one stay in `turns`, so the map is complete only after true.
bool read_frame_turns(const std::string& path, std::map<long, FrameTurn>& turns)
{
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "omniremap: cannot read %s\n", path.c_str());
        return false;
    }
    std::string text;
    for (long number = 1; std::getline(file, text); ++number) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty()) continue;
        // The cast keeps isdigit defined for bytes above 127.
        if (number == 1 && !std::isdigit(static_cast<unsigned char>(text[0]))) continue;
        std::vector<std::string> fields(1);
        for (char ch : text) {
            if (ch == ',')
                fields.emplace_back();
            else if (ch != ' ' && ch != '\t')
                fields.back() += ch;
        }
        if (fields.size() != 4) {
            std::fprintf(stderr, "omniremap: %s line %ld: needs frame,yaw,pitch,roll, not %s\n", path.c_str(), number,
                         text.c_str());
            return false;
        }
        double values[4];
        for (int k = 0; k < 4; ++k) {
            const std::string& field = fields[static_cast<size_t>(k)];
            char* end = nullptr;
            values[k] = std::strtod(field.c_str(), &end);
            // `*end` catches text left after the number, as in 12x; isfinite refuses the inf and
            // nan that strtod accepts.
            if (field.empty() || *end != '\0' || !std::isfinite(values[k])) {
                std::fprintf(stderr, "omniremap: %s line %ld: %s is not a number\n", path.c_str(), number,
                             field.c_str());
                return false;
            }
        }
        // 1e15 is below 2^53, so a whole number up to it is exact in a double; 2.0 passes, 2.5
        // does not.
        if (values[0] < 1 || values[0] != std::floor(values[0]) || values[0] > 1e15) {
            std::fprintf(stderr, "omniremap: %s line %ld: the frame is a whole number from 1, not %s\n", path.c_str(),
                         number, fields[0].c_str());
            return false;
        }
        // A frame listed twice keeps its last line.
        turns[static_cast<long>(values[0])] = {values[1], values[2], values[3]};
    }
    return true;
}

}  // namespace omniremap
