#include "run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "omniremap/files.h"
#include "omniremap/stereo.h"
#include "omniremap/tiles.h"
#include "progress.h"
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

// One note when values above 1 go into an integer file, which clips them.
void note_clipping(const Panorama& panorama, Format format, Progress& progress)
{
    // Each face counted on a thread of its own: a pass over a large result
    // on one thread is a few hundredths of a second spent before the
    // writing starts.
    std::vector<size_t> counts(panorama.faces.size(), 0);
    {
        std::vector<std::jthread> counters;
        for (size_t f = 0; f < panorama.faces.size(); ++f)
            counters.emplace_back([&pixels = panorama.faces[f].pixels, &count = counts[f]] {
                size_t n = 0;
                for (float v : pixels) n += v > 1.0f ? 1 : 0;
                count = n;
            });
    }
    size_t above = 0;
    size_t all = 0;
    for (size_t f = 0; f < panorama.faces.size(); ++f) {
        all += panorama.faces[f].pixels.size();
        above += counts[f];
    }
    if (above == 0 || all == 0) return;
    char text[160];
    std::snprintf(text, sizeof text,
                  "omniremap: %.1f %% of the values are above 1 and are written as 1, the largest a %s file holds\n",
                  100.0 * static_cast<double>(above) / static_cast<double>(all), code_of(format));
    progress.say(text);
}

// The name of the one file of a kind of cells under `naming`, for reading
// or writing it as one picture.
std::string with_cells_suffix(const FileNaming& naming, MapKind kind)
{
    return naming.base + cells_suffix(kind) + naming.extension;
}

// Whether the run is a pyramid made straight from its one source's file.
bool pyramid_from_file(const CommandLine& line)
{
    return line.tiles && line.sources.size() == 1 && line.input_kind == MapKind::p &&
           line.sources[0].stereo == StereoLayout::none && line.target.stereo == StereoLayout::none;
}

// Where a source's samples are read from: its own name and kind, or for a
// stereo picture of cells its one file, read as one picture (the library
// cuts it per eye, then into cells).
struct HeldRead {
    std::string name;
    MapKind kind = MapKind::p;
};

HeldRead held_read_of(const CommandLine& line, const SourceArgument& source, Format format)
{
    if (source.stereo != StereoLayout::none && stereo_cells(line.input_kind))
        return {with_cells_suffix(naming_for_read(source.name, line.input_kind, format), line.input_kind), MapKind::p};
    return {source.name, line.input_kind};
}

// Whether a conversion's source is read as its files hold them (an 8-bit
// file's bytes, a 16-bit file's words) and resampled from those samples,
// which read as the floats a float plane of the file holds: integer files
// that read_held takes (one picture, of cells or not, or six face files;
// a stereo pair's one picture, whose eyes the library cuts as views), whose
// values take no /gamma step before resampling (a float output's /gamma
// raises an integer source's values, in floats). The engine's own lookups
// and the filters (/filter, /samples, /aa) both read the samples in place.
// The bytes such a source is held in, from its headers; 0 when it is read
// as floats.
uint64_t held_source_bytes(const CommandLine& line, const SourceArgument& source, Format format)
{
    if (line.tiles) return 0;
    const bool integer_out =
        has_format(line.output_format) && format_writes_integers(line.output_format, line.write_options.bits, true);
    if (line.gamma > 0.0 && !integer_out) return 0;
    const HeldRead from = held_read_of(line, source, format);
    return held_bytes(from.name, from.kind, format);
}

// The bytes of the run's pictures as the headers tell them before anything
// is read: every source's planes, and the output's (three channels at
// least, and none for a pyramid, whose pictures are its own). A source
// whose format or header cannot be learnt counts 0; its read says why.
uint64_t planes_before_reading(const CommandLine& line)
{
    uint64_t bytes = 0;
    for (const SourceArgument& source : line.sources) {
        Format format = line.input_format;
        if (!line.input_format_given && !guess_source_format(source.name, line.input_kind, format)) continue;
        const bool cells_pair = source.stereo != StereoLayout::none && stereo_cells(line.input_kind);
        // A pyramid's one longitude-latitude source is held as its file
        // holds it (run_tiles): an 8-bit file's bytes, a 16-bit file's words.
        if (pyramid_from_file(line))
            bytes += tile_source_bytes(source.name, format);
        else if (const uint64_t held = held_source_bytes(line, source, format); held != 0)
            bytes += held;
        else
            bytes += cells_pair ? plane_bytes_of(with_cells_suffix(naming_for_read(source.name, line.input_kind, format),
                                                                   line.input_kind),
                                                 MapKind::p, format)
                                : plane_bytes_of(source.name, line.input_kind, format);
    }
    if (line.tiles) return bytes;
    long long width = 0, height = 0;
    target_file_size(line.target, width, height);
    const long long pixels = has_square_faces(line.target.kind)
                                 ? static_cast<long long>(face_count(line.target.kind)) * line.target.face_size *
                                       line.target.face_size
                                 : width * height;
    return bytes + static_cast<uint64_t>(pixels) * 3u * sizeof(float);
}

// Ends a pyramid's run: its failure on standard error, or the files it
// names (the description file, written last) on standard output.
bool finish_pyramid(const WriteReport& report, Progress& progress)
{
    progress.finish();
    if (!report.status.ok()) {
        std::fputs(report.status.message.c_str(), stderr);
        return false;
    }
    for (const std::string& file : report.files) std::printf("%s\n", file.c_str());
    return true;
}

// A pyramid of one longitude-latitude source: read as its file holds it and
// made into tiles straight from it. The lines and the status of a failed
// read are those of any other run.
bool run_tiles(const CommandLine& line, const SourceArgument& argument, Progress& progress)
{
    Result<TileSourcePicture> picture = read_tile_source(argument.name, argument.format);
    if (!picture.ok()) {
        progress.finish();
        print(picture.status);
        explain_read_failure(picture.status.message, argument.format);
        return false;
    }
    Status status;
    if (!check_camera_settings(argument.camera, line.input_kind, picture.value.width, picture.value.height,
                               ("Source " + argument.name).c_str(), status)) {
        progress.finish();
        std::fprintf(stderr, "omniremap: %s", status.message.c_str());
        return false;
    }
    ConvertOptions options = line.options;
    if (progress.enabled()) {
        progress.phase("tiles", nullptr);
        options.progress = [&progress](double done) { progress.set_share(done); };
    }
    return finish_pyramid(
        write_tiles(picture.value, source_of(argument, {}), line.tile_options, line.output_base, options), progress);
}

}  // namespace

void raise_all(Panorama& panorama, double power)
{
    for (Image& face : panorama.faces)
        for (float& v : face.pixels) v = static_cast<float>(std::pow(static_cast<double>(v), power));
}

bool run(const CommandLine& line)
{
    if (!line.tiles && !output_directory_ok(line.output_base)) return false;
    // The whole run against the memory limit before the first pixel is read
    // (each plane is still checked as it is reserved).
    if (planes_before_reading(line) > memory_limit()) {
        std::fprintf(stderr, "omniremap: the run's pictures would take more than the %llu MiB %s allows\n",
                     static_cast<unsigned long long>(memory_limit() >> 20),
                     line.max_memory != 0 ? "/maxmem" : "physical memory (/maxmem)");
        return false;
    }
    Progress progress;
    std::vector<Panorama> panoramas;
    panoramas.reserve(line.sources.size());
    // The sources held as their files' samples, and their views; such a
    // source's Panorama above holds its picture's size and no pixels.
    std::vector<HeldPanorama> held(line.sources.size());
    std::vector<SourceArgument> named = line.sources;
    // A 16-bit source keeps its 16 bits in a PNG output (as a TIFF output
    // always did) unless /bits says otherwise.
    bool all_16_bits = true;
    // Float and integer sources (and faces) each keep their own rule: into
    // an integer output the floats take their step before they are added
    // to the integers (tiles are integer files). /gamma G sets the step.
    const double step_gamma = line.gamma > 0.0 && !line.tiles ? line.gamma : 2.2;
    const bool integer_out =
        line.tiles ||
        (has_format(line.output_format) && format_writes_integers(line.output_format, line.write_options.bits, true));
    ReadOptions read_options;
    if (integer_out)
        read_options.integer_gamma = step_gamma;
    else if (line.gamma > 0.0 && line.gamma != 1.0)
        read_options.float_gamma = line.gamma;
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
        uint64_t bytes = 0;
        for (const std::string& file :
             named_files(naming_for_read(source.name, line.input_kind, source.format), line.input_kind, source.format)) {
            struct stat info {};
            if (::stat(file.c_str(), &info) == 0) bytes += static_cast<uint64_t>(info.st_size);
        }
        progress.reading("reading " + source.name, bytes);
        // A stereo picture of cells is read as one picture, cut per eye.
        const bool cells_pair = source.stereo != StereoLayout::none && stereo_cells(line.input_kind);
        // One longitude-latitude source of a pyramid is read as its file
        // holds it (an 8-bit file as bytes), the tiles made from it.
        if (pyramid_from_file(line)) return run_tiles(line, source, progress);
        if (held_source_bytes(line, source, source.format) != 0) {
            const HeldRead from = held_read_of(line, source, source.format);
            Result<HeldPanorama> picture = read_held(from.name, from.kind, source.format);
            if (!picture.ok()) {
                progress.finish();
                print(picture.status);
                explain_read_failure(picture.status.message, source.format);
                return false;
            }
            held[i] = std::move(picture.value);
            // The pair's one picture, of the kind each eye is.
            held[i].view.kind = line.input_kind;
            const PanoramaView& view = held[i].view;
            const ImageView& p = view.faces[0];
            if (view.linear || p.bits != 16) all_16_bits = false;
            if (i > 0 && p.channels != panoramas[0].faces[0].channels) {
                progress.finish();
                std::printf("Source %s has %d channels, but %s has %d: all sources must agree!\n",
                            source.name.c_str(), p.channels, line.sources[0].name.c_str(),
                            panoramas[0].faces[0].channels);
                return false;
            }
            // The first picture's size: what the camera kinds' checks below take.
            const HeldPicture& first = held[i].pictures[0];
            Panorama sized;
            sized.kind = line.input_kind;
            sized.linear = view.linear;
            sized.faces.push_back(Image{first.width, first.height, first.channels, {}});
            panoramas.push_back(std::move(sized));
            continue;
        }
        Result<Panorama> read_result =
            cells_pair ? read(with_cells_suffix(naming_for_read(source.name, line.input_kind, source.format), line.input_kind),
                              MapKind::p, source.format, read_options)
                       : read(source.name, line.input_kind, source.format, read_options);
        if (!read_result.ok()) {
            progress.finish();
            print(read_result.status);
            explain_read_failure(read_result.status.message, source.format);
            return false;
        }
        // The pair's one picture, of the kind each eye is.
        if (cells_pair) read_result.value.kind = line.input_kind;
        const std::vector<std::string> files =
            named_files(naming_for_read(source.name, line.input_kind, source.format), line.input_kind, source.format);
        if (read_result.value.linear || files.empty() ||
            sample_bits_of(files[0], source.format) != 16)
            all_16_bits = false;
        const int channels = read_result.value.faces[0].channels;
        if (i > 0 && channels != panoramas[0].faces[0].channels) {
            progress.finish();
            std::printf("Source %s has %d channels, but %s has %d: all sources must agree!\n",
                        source.name.c_str(), channels, line.sources[0].name.c_str(),
                        panoramas[0].faces[0].channels);
            return false;
        }
        panoramas.push_back(std::move(read_result.value));
    }

    // The library refuses it too; here it is refused before anything is
    // converted, on standard error.
    if (!is_default_resampling(line.options) && line.input_kind == MapKind::dfish && !line.tiles) {
        std::fputs("omniremap: A dual fisheye source takes the engine's own resampling only, not a filter, samples or "
                   "/aa\n",
                   stderr);
        return false;
    }
    // A stereo pair is the library's to convert; its refusals are checked
    // first, to go to standard error with the sources' names.
    Status status;
    if (!check_stereo_target(line.target, status)) {
        std::fprintf(stderr, "omniremap: %s", status.message.c_str());
        return false;
    }
    std::vector<Source> sources;
    for (size_t i = 0; i < line.sources.size(); ++i) {
        const SourceArgument& arg = line.sources[i];
        // A source held as its samples is lent as their view.
        Source source = source_of(arg, held[i].view.faces.empty() ? view_of(panoramas[i]) : held[i].view);
        const std::string who = "Source " + arg.name;
        if (arg.stereo != StereoLayout::none && line.target.stereo == StereoLayout::none) {
            std::fprintf(stderr, "omniremap: %s is a stereo pair: the target needs /stereo tb or sbs too\n",
                         who.c_str());
            return false;
        }
        if (!check_stereo_source(source, who.c_str(), status)) {
            std::fprintf(stderr, "omniremap: %s", status.message.c_str());
            return false;
        }
        // A pair's settings are those of each eye.
        const Image& picture = panoramas[i].faces[0];
        const bool tb = arg.stereo == StereoLayout::top_bottom;
        const bool sbs = arg.stereo == StereoLayout::side_by_side;
        if (!check_camera_settings(arg.camera, line.input_kind, sbs ? picture.width / 2 : picture.width,
                                   tb ? picture.height / 2 : picture.height, who.c_str(), status)) {
            std::fprintf(stderr, "omniremap: %s", status.message.c_str());
            return false;
        }
        sources.push_back(std::move(source));
    }
    if (line.tiles) {
        ConvertOptions options = line.options;
        if (progress.enabled()) {
            progress.phase("tiles", nullptr);
            options.progress = [&progress](double done) { progress.set_share(done); };
        }
        // Every refusal of a pyramid is one line on standard error; the
        // description file, written last, is named on standard output.
        return finish_pyramid(write_tiles(sources, line.tile_options, line.output_base, options), progress);
    }
    Target target = line.target;
    if (integer_out) target.mixed_gamma = step_gamma;
    // Alpha goes on into the formats that keep it.
    target.keep_alpha = format_keeps_alpha(line.output_format);
    // /gamma G: an integer source read for a float output is raised to G.
    const Format output_format = line.output_format;
    if (line.gamma > 0.0 && has_format(output_format))
        for (Panorama& panorama : panoramas)
            if (!panorama.linear && !format_writes_integers(output_format, line.write_options.bits, true)) {
                if (line.gamma != 1.0) raise_all(panorama, line.gamma);
                panorama.linear = true;
            }
    ConvertOptions options = line.options;
    if (progress.enabled()) {
        progress.phase("resampling", nullptr);
        options.progress = [&progress](double done) { progress.set_share(done); };
    }
    Result<Panorama> converted = convert(sources, target, options);
    // The sources are done with. Their planes are given back to the system
    // on a thread of their own while the result is written: unmapping a
    // camera picture's plane takes some hundredths of a second that the
    // writing need not wait for. (`sources` points into them and is not
    // used again.)
    std::jthread release_sources([dropped = std::move(panoramas), samples = std::move(held)]() mutable {
        dropped.clear();
        samples.clear();
    });
    if (!converted.ok()) {
        progress.finish();
        print(converted.status);
        return false;
    }

    WriteOptions write_options = line.write_options;
    if (write_options.bits == 0 && all_16_bits && output_format == Format::png) write_options.bits = 16;
    Panorama& result = converted.value;
    if (format_writes_integers(output_format, write_options.bits, result.linear)) {
        // /gamma G: a float result goes out as v^(1/G); 2.2 is the step the
        // writers take by themselves, 1 none.
        if (line.gamma > 0.0 && result.linear && line.gamma != 2.2) {
            if (line.gamma != 1.0) raise_all(result, 1.0 / line.gamma);
            result.linear = false;
        }
        note_clipping(result, output_format, progress);
    }

    // The rows of every file the write makes, as the writers count them.
    const size_t file_count = file_names(line.output_base, line.target.kind, output_format).size();
    long long file_width = 0, file_height = 0;
    target_file_size(line.target, file_width, file_height);
    progress.writing(file_count == 1 ? "writing" : "writing " + std::to_string(file_count) + " files",
                     static_cast<uint64_t>(file_height) * file_count);
    errno = 0;
    const bool cells_pair = line.target.stereo != StereoLayout::none && stereo_cells(line.target.kind);
    const WriteReport report =
        write(result,
              cells_pair ? with_cells_suffix(naming_for_write(line.output_base, output_format), line.target.kind)
                         : line.output_base,
              output_format, write_options);
    const int write_error = errno;
    progress.finish();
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
        // The result's line is out and the progress line ended with it.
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
