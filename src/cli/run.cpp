#include "run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace omniremap {

namespace {

void print(const Status& status) { std::fputs(status.message.c_str(), stdout); }

// The directory part of an output base ("out/pano" gives "out"); empty for a
// base in the current directory.
std::string directory_of(const std::string& base)
{
    const size_t slash = base.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : base.substr(0, slash);
}

bool output_directory_ok(const std::string& base)
{
    const std::string dir = directory_of(base);
    struct stat info {};
    if (dir.empty() || (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) return true;
    std::fprintf(stderr, "omniremap: the output directory %s does not exist\n", dir.c_str());
    return false;
}

// Progress on standard error, only at a terminal and only once a run has
// taken more than a second, so scripts and short runs see nothing.
struct Progress {
    bool enabled = ::isatty(2) != 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool shown = false;
    double last = 0.0;

    void stage(const std::string& what)
    {
        if (!enabled) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A line a tenth of a second at most: the engine reports often.
        if (seconds < 1.0 || (shown && seconds - last < 0.1)) return;
        std::fprintf(stderr, "\romniremap: %.1f s, %s\x1b[K", seconds, what.c_str());
        shown = true;
        last = seconds;
    }
    ~Progress()
    {
        if (shown) std::fputc('\n', stderr);
    }
};

}  // namespace

bool run(const CommandLine& line)
{
    if (!output_directory_ok(line.output_base)) return false;
    Progress progress;
    std::vector<Panorama> panoramas;
    panoramas.reserve(line.sources.size());
    for (size_t i = 0; i < line.sources.size(); ++i) {
        const SourceArgument& source = line.sources[i];
        progress.stage("reading " + source.name);
        Result<Panorama> read_result = read(source.name, line.input_kind, line.input_format);
        if (!read_result.ok()) {
            print(read_result.status);
            return false;
        }
        const int channels = read_result.value.faces[0].channels;
        if (i > 0 && channels != panoramas[0].faces[0].channels) {
            std::printf("Source %s has %d channels, but %s has %d: all sources must agree!\n",
                        source.name.c_str(), channels, line.sources[0].name.c_str(),
                        panoramas[0].faces[0].channels);
            return false;
        }
        panoramas.push_back(std::move(read_result.value));
    }

    std::vector<Source> sources;
    for (size_t i = 0; i < line.sources.size(); ++i) {
        const SourceArgument& arg = line.sources[i];
        Source source{&panoramas[i], arg.x_degrees, arg.y_degrees, arg.z_degrees, arg.weight};
        source.yaw_degrees = arg.yaw_degrees;
        source.pitch_degrees = arg.pitch_degrees;
        source.roll_degrees = arg.roll_degrees;
        source.flop = arg.flop;
        if (arg.disc_placed) {
            source.disc_x = arg.disc_x;
            source.disc_y = arg.disc_y;
            source.disc_radius = arg.disc_radius;
        }
        source.camera = arg.camera;
        Status status;
        const Image& picture = panoramas[i].faces[0];
        if (!check_camera_settings(arg.camera, line.input_kind, picture.width, picture.height,
                                   ("Source " + arg.name).c_str(), status)) {
            std::fprintf(stderr, "omniremap: %s", status.message.c_str());
            return false;
        }
        sources.push_back(source);
    }
    Target target = line.target;
    // Alpha goes on into the formats that keep it.
    target.keep_alpha = format_keeps_alpha(line.output_format);
    ConvertOptions options = line.options;
    if (progress.enabled)
        options.progress = [&progress](double done) {
            progress.stage("resampling, " + std::to_string(static_cast<int>(done * 100.0)) + " %");
        };
    Result<Panorama> converted = convert(sources, target, options);
    panoramas.clear();
    if (!converted.ok()) {
        print(converted.status);
        return false;
    }

    progress.stage("writing");
    const WriteReport report = write(converted.value, line.output_base, line.output_format, line.write_options);
    print(report.status);
    // The name of the file written last; a picture of cells is named also
    // when writing it failed.
    const bool one_picture = file_names(line.output_base, line.target.kind, line.output_format).size() == 1 &&
                             has_square_faces(line.target.kind);
    if (!report.files.empty() && (report.status.ok() || one_picture))
        std::printf("%s\n", report.files.back().c_str());
    return report.status.ok();
}

}  // namespace omniremap
