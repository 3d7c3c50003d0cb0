// The argument parser: the input is the argument list, arguments separated by
// NUL bytes (the program name is put in front). Only the parser runs; no
// argument list may crash it, and whatever it accepts must be a command the
// run can start on.
#include <cmath>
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

    CommandLine line;
    bool exit_now = false;
    const int argc = static_cast<int>(args.size());
    if (!parse_command_line(argc, argv.data(), line, exit_now)) return 0;
    if (exit_now) return 0;  // --version
    // An accepted command has a source, codes within the tables and an
    // output size within the limits.
    const Target& out = line.target;
    bool sane = !line.sources.empty() && has_format(line.output_format) && has_format(line.input_format) &&
                static_cast<int>(line.input_kind) >= static_cast<int>(MapKind::c) &&
                static_cast<int>(line.input_kind) <= static_cast<int>(MapKind::r) && is_target_kind(out.kind);
    if (has_square_faces(out.kind))
        sane = sane && out.face_size >= 1 && out.face_size <= kMaxImageSide;
    else
        sane = sane && image_size_ok(out.width, out.height);
    sane = sane && line.options.threads >= 0 && line.options.threads <= 4096;
    for (const SourceArgument& s : line.sources)
        sane = sane && s.name.size() <= 245 && std::isfinite(s.pose.x_degrees) && std::isfinite(s.pose.y_degrees) &&
               std::isfinite(s.pose.z_degrees) && std::isfinite(s.weight);
    if (!sane) std::abort();
    return 0;
}
