// The C++ side of tools/bench_python.py: times omniremap::convert() alone on
// a panorama read from a file, the same job the benchmark times through the
// Python module, so the two differ only by what the module adds.
//
//     bench_convert BASE FORMAT FROM TO SIZE REPS [THREADS]
//
// Prints the seconds of each of REPS conversions, one line each, the first
// conversion of the process first (the command line makes one conversion
// a process).
#include <omniremap/omniremap.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: bench_convert BASE FORMAT FROM TO SIZE REPS [THREADS]\n");
        return 2;
    }
    omniremap::Format format;
    omniremap::MapKind from, to;
    if (!omniremap::format_from_code(argv[2], format) || !omniremap::kind_from_code(argv[3], from) ||
        !omniremap::kind_from_code(argv[4], to)) {
        std::fprintf(stderr, "bench_convert: unknown format or kind\n");
        return 2;
    }
    auto in = omniremap::read(argv[1], from, format);
    if (!in.ok()) {
        std::fputs(in.status.message.c_str(), stderr);
        return 1;
    }
    omniremap::Target target;
    target.kind = to;
    target.face_size = std::atoi(argv[5]);
    const int reps = std::atoi(argv[6]);
    omniremap::ConvertOptions options;
    options.threads = argc > 7 ? std::atoi(argv[7]) : 0;
    for (int i = 0; i < reps; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto out = omniremap::convert({{omniremap::view_of(in.value)}}, target, options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!out.ok()) {
            std::fputs(out.status.message.c_str(), stderr);
            return 1;
        }
        std::printf("%.6f\n", seconds);
    }
    return 0;
}
