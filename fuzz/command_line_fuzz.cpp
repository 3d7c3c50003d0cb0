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

using namespace omniremap;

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
    bool sane = !state.sources.empty() && out.format >= Format::ppm && out.format <= Format::tga &&
                state.input.format >= Format::ppm && state.input.format <= Format::tga &&
                state.input.kind >= MapKind::c && state.input.kind <= MapKind::r && out.kind >= MapKind::c &&
                out.kind <= MapKind::p;
    if (out.kind == MapKind::p)
        sane = sane && image_size_ok(out.width, out.height);
    else
        sane = sane && out.face_size >= 1 && out.face_size <= kMaxImageSide;
    for (const SourceSpec& s : state.sources) sane = sane && s.name.size() <= 245;
    if (!sane) std::abort();
    return 0;
}
