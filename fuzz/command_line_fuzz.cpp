// The argument parser: the input is the argument list, arguments separated by
// NUL bytes (the program name is put in front). Only the parser runs; no
// argument list may crash it, and whatever it accepts must be a command the
// run can start on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "fuzz_support.h"
#include "size_limits.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args = fuzz_support::split(data, size, std::string(1, '\0'));
    args.insert(args.begin(), "omniremap");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);  // argv[argc] is null, as the C runtime gives it

    RunState state;
    const int argc = static_cast<int>(args.size());
    if (!parse_command_line(argc, argv.data(), state)) return 0;

    // An accepted command has a source, codes within the tables and an
    // output size within the limits.
    const PanoramaInfo& out = state.output;
    bool sane = !state.sources.empty() && out.format >= format_ppm && out.format <= format_tga &&
                state.input.format >= format_ppm && state.input.format <= format_tga &&
                state.input.kind >= map_c && state.input.kind <= map_r && out.kind >= map_c &&
                out.kind <= map_p;
    if (out.kind == map_p)
        sane = sane && image_size_ok(out.width, out.height);
    else
        sane = sane && out.face_size >= 1 && out.face_size <= kMaxImageSide;
    for (const SourceSpec& s : state.sources) sane = sane && s.name.size() <= 245;
    if (!sane) std::abort();
    return 0;
}
