// The run for lighting outputs and texture containers: the sources read
// (KTX2 and DDS ones at their /level), handed to the library's
// write_lighting, and the names of the files it wrote printed.
#include <cstdio>
#include <string>
#include <vector>

#include "omniremap/lighting.h"
#include "omniremap/samples.h"
#include "run.h"
#include "source_files.h"

namespace omniremap {

namespace {

bool refuse_status(const Status& status)
{
    std::fputs(status.message.c_str(), stderr);
    return false;
}

}  // namespace

bool run_lighting(const CommandLine& line)
{
    const LightingLine& lighting = line.lighting;
    if (line.tiles) {
        std::fputs("omniremap: the lighting options and KTX2 or DDS files make no tile pyramid (/of tiles)\n",
                   stderr);
        return false;
    }
    // A pair's picture is no one environment to light with.
    bool pair = line.target.stereo != StereoLayout::none;
    for (const SourceArgument& source : line.sources) pair = pair || source.stereo != StereoLayout::none;
    if (pair) {
        std::fputs("omniremap: the lighting options take no stereo pair (/stereo)\n", stderr);
        return false;
    }
    const Status checked = check_lighting_outputs(lighting, line.target.kind, line.output_base);
    if (!checked.ok()) return refuse_status(checked);

    std::vector<Panorama> panoramas;
    // Integer sources held as their files' samples (the library's first step
    // resamples them into the floats of the environment, reading each sample
    // as the float read() gives); the Panorama beside such a one is empty.
    std::vector<HeldPanorama> held(line.sources.size());
    for (size_t i = 0; i < line.sources.size(); ++i) {
        SourceArgument source = line.sources[i];
        // Without /it each source's format follows its file, as in the plain
        // run; a name ending in .ktx2 or .dds is that container.
        std::string container = lighting.input_container;
        if (container.empty() && !line.input_format_given)
            if (const char* code = container_from_name(source.name)) container = code;
        if (container.empty()) {
            if (line.input_format_given)
                source.format = line.input_format;
            else if (!find_source_format(source, line.input_kind))
                return false;
        }
        // /gamma raises an integer source's values, a float step: such a
        // source is read as floats.
        if (container.empty() && !(line.gamma > 0.0) && held_bytes(source.name, line.input_kind, source.format) != 0) {
            Result<HeldPanorama> picture = read_held(source.name, line.input_kind, source.format);
            if (!picture.ok()) return refuse_status(picture.status);
            held[i] = std::move(picture.value);
            panoramas.emplace_back();
            continue;
        }
        Result<Panorama> read_result =
            container.empty() ? read(source.name, line.input_kind, source.format)
                              : read_container_level(source.name, container, line.input_kind, source.level);
        if (!read_result.ok()) return refuse_status(read_result.status);
        // /gamma G: an integer source is raised to G before the lighting's
        // sums, which are of light, as the plain run does for a float
        // output; without it its values are taken as they are.
        if (line.gamma > 0.0 && !read_result.value.linear) {
            if (line.gamma != 1.0) raise_all(read_result.value, line.gamma);
            read_result.value.linear = true;
        }
        panoramas.push_back(std::move(read_result.value));
    }
    std::vector<Source> sources;
    for (size_t i = 0; i < line.sources.size(); ++i) {
        const SourceArgument& arg = line.sources[i];
        Source source = source_of(arg, held[i].view.faces.empty() ? view_of(panoramas[i]) : held[i].view);
        sources.push_back(std::move(source));
    }
    LightingOutputs outputs = lighting;
    outputs.gamma = line.gamma;
    const LightingReport report = write_lighting(sources, line.target, line.options, outputs, line.output_base,
                                                 line.output_format, line.write_options);
    if (!report.status.ok()) return refuse_status(report.status);
    for (const std::string& name : report.files) std::printf("%s\n", name.c_str());
    return true;
}

}  // namespace omniremap
