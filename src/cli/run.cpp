#include "run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "omniremap/files.h"
#include "omniremap/tiles.h"
#include "source_files.h"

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


// Whether the output's samples are integers: an integer format, but TIFF
// for a linear panorama unless /bits asks for integers.
bool integer_output(Format format, int bits, bool linear) { return format_writes_integers(format, bits, linear); }

// Every value raised to `power` (the /gamma step of this run).
void raise_all(Panorama& panorama, double power)
{
    for (Image& face : panorama.faces)
        for (float& v : face.pixels) v = static_cast<float>(std::pow(static_cast<double>(v), power));
}

// One note when values above 1 go into an integer file, which clips them.
void note_clipping(const Panorama& panorama, Format format)
{
    size_t above = 0;
    size_t all = 0;
    for (const Image& face : panorama.faces) {
        all += face.pixels.size();
        for (float v : face.pixels) above += v > 1.0f ? 1 : 0;
    }
    if (above == 0 || all == 0) return;
    std::fprintf(stderr, "omniremap: %.1f %% of the values are above 1 and are written as 1, the largest a %s file holds\n",
                 100.0 * static_cast<double>(above) / static_cast<double>(all), code_of(format));
}

}  // namespace

bool run(const CommandLine& line)
{
    if (!line.tiles && !output_directory_ok(line.output_base)) return false;
    Progress progress;
    std::vector<Panorama> panoramas;
    panoramas.reserve(line.sources.size());
    std::vector<SourceArgument> named = line.sources;
    // A 16-bit source keeps its 16 bits in a PNG output (as a TIFF output
    // always did) unless /bits says otherwise.
    bool all_16_bits = true;
    for (size_t i = 0; i < named.size(); ++i) {
        SourceArgument& source = named[i];
        if (line.input_format_given)
            source.format = line.input_format;
        else if (!find_source_format(source, line.input_kind))
            return false;
        if (!has_format(source.format)) {
            std::string name = code_of(source.format);
            for (char& ch : name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
            std::fprintf(stderr, "This build of omniremap reads and writes no %s files\n", name.c_str());
            return false;
        }
        progress.stage("reading " + source.name);
        Result<Panorama> read_result = read(source.name, line.input_kind, source.format);
        if (!read_result.ok()) {
            print(read_result.status);
            explain_read_failure(read_result.status.message, source.format);
            return false;
        }
        const std::vector<std::string> files =
            named_files(naming_for_read(source.name, line.input_kind, source.format), line.input_kind, source.format);
        if (read_result.value.linear || files.empty() ||
            sample_bits_of(files[0], source.format) != 16)
            all_16_bits = false;
        const int channels = read_result.value.faces[0].channels;
        if (i > 0 && channels != panoramas[0].faces[0].channels) {
            std::printf("Source %s has %d channels, but %s has %d: all sources must agree!\n",
                        source.name.c_str(), channels, line.sources[0].name.c_str(),
                        panoramas[0].faces[0].channels);
            return false;
        }
        // Each source's values follow its own format's rule; a panorama
        // of floats and one of integers have no common rule, and the first
        // would decide it for both.
        if (i > 0 && read_result.value.linear != panoramas[0].linear) {
            std::printf("Source %s holds %s, but %s holds %s: all sources must agree!\n", source.name.c_str(),
                        read_result.value.linear ? "floats" : "integers", line.sources[0].name.c_str(),
                        panoramas[0].linear ? "floats" : "integers");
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
        sources.push_back(source);
    }
    if (line.tiles) {
        ConvertOptions options = line.options;
        if (progress.enabled)
            options.progress = [&progress](double done) {
                progress.stage("tiles, " + std::to_string(static_cast<int>(done * 100.0)) + " %");
            };
        // Every refusal of a pyramid is one line on standard error; the
        // description file, written last, is named on standard output.
        const WriteReport report = write_tiles(sources, line.tile_options, line.output_base, options);
        if (!report.status.ok()) {
            std::fputs(report.status.message.c_str(), stderr);
            return false;
        }
        for (const std::string& file : report.files) std::printf("%s\n", file.c_str());
        return true;
    }
    Target target = line.target;
    // Alpha goes on into the formats that keep it.
    target.keep_alpha = format_keeps_alpha(line.output_format);
    // /gamma G: an integer source read for a float output is raised to G.
    const Format output_format = line.output_format;
    if (line.gamma > 0.0 && has_format(output_format))
        for (Panorama& panorama : panoramas)
            if (!panorama.linear && !integer_output(output_format, line.write_options.bits, true)) {
                if (line.gamma != 1.0) raise_all(panorama, line.gamma);
                panorama.linear = true;
            }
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

    WriteOptions write_options = line.write_options;
    if (write_options.bits == 0 && all_16_bits && output_format == Format::png) write_options.bits = 16;
    Panorama& result = converted.value;
    if (integer_output(output_format, write_options.bits, result.linear)) {
        // /gamma G: a float result goes out as v^(1/G); 2.2 is the step the
        // writers take by themselves, 1 none.
        if (line.gamma > 0.0 && result.linear && line.gamma != 2.2) {
            if (line.gamma != 1.0) raise_all(result, 1.0 / line.gamma);
            result.linear = false;
        }
        note_clipping(result, output_format);
    }

    progress.stage("writing");
    errno = 0;
    const WriteReport report = write(result, line.output_base, output_format, write_options);
    const int write_error = errno;
    print(report.status);
    if (!report.status.ok()) explain_write_failure(line.output_base, write_error);
    // The name of the file written last; a picture of cells is named also
    // when writing it failed.
    const bool one_picture = file_names(line.output_base, line.target.kind, output_format).size() == 1 &&
                             has_square_faces(line.target.kind);
    if (!report.files.empty() && (report.status.ok() || one_picture))
        std::printf("%s\n", report.files.back().c_str());
    if (!report.status.ok()) return false;
    if (line.preview) {
        progress.stage("writing the preview page");
        // Beside the output, named as it is without its extension.
        const std::string page = naming_for_write(line.output_base, output_format).base + ".html";
        const Status written = write_preview(converted.value, page, line.options);
        if (!written.ok()) {
            std::fputs(written.message.c_str(), stderr);
            return false;
        }
        std::printf("%s\n", page.c_str());
    }
    return true;
}

}  // namespace omniremap
