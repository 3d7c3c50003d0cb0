// The resampling options of the library: the filter codes and the test for
// the engine's own default.
#include <string>

#include "omniremap/omniremap.h"

namespace omniremap {

namespace {

constexpr const char* kFilterCodes[] = {"standard", "nearest", "bilinear", "bicubic", "lanczos"};
constexpr int kFilterCount = sizeof kFilterCodes / sizeof kFilterCodes[0];

}  // namespace

bool is_default_resampling(const ConvertOptions& options)
{
    return options.filter == Filter::standard && (options.samples == 0 || options.samples == 2) &&
           !options.antialias;
}

const char* code_of(Filter filter)
{
    const int i = static_cast<int>(filter);
    return i >= 0 && i < kFilterCount ? kFilterCodes[i] : "";
}

bool filter_from_code(std::string_view code, Filter& filter)
{
    std::string lower(code);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    for (int i = 0; i < kFilterCount; ++i)
        if (lower == kFilterCodes[i]) {
            filter = static_cast<Filter>(i);
            return true;
        }
    return false;
}

}  // namespace omniremap
