// The run for lighting outputs and texture containers: the sources read
// (KTX2 and DDS ones at their /level), resampled into a cube in the
// graphics APIs' face table (or a longitude-latitude picture), prefiltered
// and chained as asked, and written as one container or as one file set a
// level, with the spherical harmonics and the BRDF table beside them.
#include <sys/stat.h>

#include <cstdarg>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../imageio/containers.h"
#include "../lighting/brdf.h"
#include "../lighting/cube_texels.h"
#include "../lighting/environment.h"
#include "../lighting/prefilter.h"
#include "../lighting/sh.h"
#include "../map_kinds.h"
#include "../resample/workers.h"
#include "../imageio/output_file.h"
#include "run.h"
#include "source_files.h"

namespace omniremap {

namespace {

[[gnu::format(printf, 1, 2)]] bool refuse(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    return false;
}

bool refuse_status(const Status& status)
{
    std::fputs(status.message.c_str(), stderr);
    return false;
}

bool is_cube_kind(MapKind kind)
{
    const KindTraits& traits = kind_traits(kind);
    return traits.faces == 6 && traits.projection == Projection::cube;
}

Result<Panorama> read_container_source(const CommandLine& line, const SourceArgument& source)
{
    Result<Panorama> result;
    const ContainerRow* row = find_container(line.lighting.input_container);
    Texture texture;
    const std::string path = source.name + row->extension;
    if (!row->read(path.c_str(), texture, result.status)) return result;
    if (source.level >= static_cast<int>(texture.levels.size())) {
        result.status = Status::failure("omniremap: " + path + " has " + std::to_string(texture.levels.size()) +
                                        " levels, no level " + std::to_string(source.level) + "\n");
        return result;
    }
    const bool kind_is_cube = line.input_kind == MapKind::cg;
    const bool kind_is_picture = !has_square_faces(line.input_kind);
    if (texture.cube ? !kind_is_cube : !kind_is_picture) {
        result.status = Status::failure("omniremap: " + path + " holds " +
                                        (texture.cube ? "a cube map: read it as /if cg" : "a 2-D picture: read it as /if p, b, m or r") + "\n");
        return result;
    }
    result.value.kind = line.input_kind;
    result.value.linear = true;
    result.value.faces = std::move(texture.levels[static_cast<size_t>(source.level)]);
    return result;
}

bool directory_ok(const std::string& base)
{
    const size_t slash = base.find_last_of('/');
    if (slash == std::string::npos) return true;
    const std::string dir = slash == 0 ? std::string("/") : base.substr(0, slash);
    struct stat info {};
    if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    return refuse("omniremap: the output directory %s does not exist\n", dir.c_str());
}

// The texture's levels carry alpha 1; formats without alpha take three.
Panorama without_alpha(Panorama panorama)
{
    for (Image& face : panorama.faces) {
        if (face.channels != 4) continue;
        const size_t count = size_t(face.width) * face.height;
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c) face.pixels[3 * i + c] = face.pixels[4 * i + c];
        face.pixels.resize(3 * count);
        face.channels = 3;
    }
    return panorama;
}

}  // namespace

bool run_lighting(const CommandLine& line)
{
    const LightingLine& lighting = line.lighting;
    const MapKind kind = line.target.kind;
    if (line.tiles)
        return refuse("omniremap: the lighting options and KTX2 or DDS files make no tile pyramid (/of tiles)\n");
    const ContainerRow* container =
        lighting.output_container.empty() ? nullptr : find_container(lighting.output_container);
    if (container != nullptr && kind != MapKind::cg && kind != MapKind::p)
        return refuse("omniremap: %s files hold a cube map (/of cg) or a 2-D picture (/of p), not %s\n",
                      container->code, code_of(kind));
    if (lighting.request.prefilter != PrefilterKind::none && !is_cube_kind(kind))
        return refuse("omniremap: /prefilter filters cube maps (c, cv, cg, cs, ct, ch), not %s\n", code_of(kind));
    if (lighting.request.mips && !is_cube_kind(kind) && kind != MapKind::p)
        return refuse("omniremap: /mips makes chains of cube maps and p pictures, not of %s\n", code_of(kind));
    if (container != nullptr && !container->holds(lighting.texels))
        return refuse("omniremap: %s files hold no %s texels\n", container->code,
                      texel_format_row(lighting.texels).word);
    if (lighting.irradiance_size > 0 && !is_cube_kind(kind))
        return refuse("omniremap: /irradiance makes a cube map beside a cube kind's output, not beside %s\n",
                      code_of(kind));
    if (lighting.zstd_level > 0 && (container == nullptr || std::string(container->code) != "ktx2"))
        return refuse("omniremap: /zstd compresses KTX2 files only\n");
    if (lighting.zstd_level > 0 && !has_zstd())
        return refuse("This build of omniremap has no Zstandard compression\n");
    if (!directory_ok(line.output_base)) return false;

    std::vector<Panorama> panoramas;
    for (SourceArgument source : line.sources) {
        // Without /it each source's format follows its file, as in the plain run.
        if (lighting.input_container.empty()) {
            if (line.input_format_given)
                source.format = line.input_format;
            else if (!find_source_format(source, line.input_kind))
                return false;
        }
        Result<Panorama> read_result = lighting.input_container.empty()
                                           ? read(source.name, line.input_kind, source.format)
                                           : read_container_source(line, source);
        if (!read_result.ok()) return refuse_status(read_result.status);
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
    const int threads = line.options.threads > 0 ? line.options.threads : usable_cpu_count();
    // The working environment: a cg cube for the cube kinds, else the target.
    Target work = line.target;
    work.keep_alpha = false;
    if (is_cube_kind(kind)) work.kind = MapKind::cg;
    Result<Panorama> environment = convert(sources, work, line.options);
    if (!environment.ok()) return refuse_status(environment.status);
    environment.value.linear = true;

    // The harmonics from the cube itself, or from a cube of 128 made for
    // them beside a p output.
    std::string sh_text;
    if (lighting.sh_bands >= 0) {
        Result<Panorama> made;
        if (!is_cube_kind(kind)) {
            Target cube_target;
            cube_target.kind = MapKind::cg;
            cube_target.face_size = 128;
            cube_target.keep_alpha = false;
            made = convert(sources, cube_target, line.options);
            if (!made.ok()) return refuse_status(made.status);
        }
        // Every texel of the cube: a coarser level would smooth the
        // harmonics' values by a part in 10^4 at band 8.
        const std::vector<CubeLevel> chain = cube_chain(is_cube_kind(kind) ? environment.value : made.value, false);
        sh_text = sh_json(sh_project(chain[0], lighting.sh_bands, threads), lighting.sh_bands);
    }

    std::vector<std::string> written;
    const bool wants_texture = container != nullptr || lighting.request.prefilter != PrefilterKind::none ||
                               lighting.request.mips;
    if (wants_texture) {
        Result<Texture> texture = environment_texture(environment.value, lighting.request, threads);
        if (!texture.ok()) return refuse_status(texture.status);
        if (container != nullptr) {
            const std::string path = line.output_base + container->extension;
            ContainerWrite how;
            how.texels = lighting.texels;
            how.zstd_level = lighting.zstd_level;
            Status status;
            if (!container->write(path.c_str(), texture.value, how, status)) return refuse_status(status);
            written.push_back(path);
        } else {
            const size_t levels = texture.value.levels.size();
            for (size_t l = 0; l < levels; ++l) {
                Panorama level{texture.value.cube ? MapKind::cg : MapKind::p, true, texture.value.levels[l]};
                if (level.kind == MapKind::cg && kind != MapKind::cg) {
                    Target same = line.target;
                    same.face_size = level.faces[0].width;
                    same.keep_alpha = false;
                    Result<Panorama> turned = convert({Source{&level}}, same, line.options);
                    if (!turned.ok()) return refuse_status(turned.status);
                    level = std::move(turned.value);
                }
                level.linear = true;
                if (!format_keeps_alpha(line.output_format)) level = without_alpha(std::move(level));
                const std::string base = levels > 1 ? line.output_base + "_m" + std::to_string(l) : line.output_base;
                const WriteReport report = write(level, base, line.output_format, line.write_options);
                if (!report.status.ok()) return refuse_status(report.status);
                written.insert(written.end(), report.files.begin(), report.files.end());
            }
        }
    } else {
        Panorama out = std::move(environment.value);
        if (kind != out.kind) {
            Result<Panorama> turned = convert({Source{&out}}, line.target, line.options);
            if (!turned.ok()) return refuse_status(turned.status);
            out = std::move(turned.value);
        }
        const WriteReport report = write(out, line.output_base, line.output_format, line.write_options);
        if (!report.status.ok()) return refuse_status(report.status);
        written.insert(written.end(), report.files.begin(), report.files.end());
    }

    if (lighting.irradiance_size > 0) {
        // From the cube already made when it is at least as large.
        Target small = work;
        small.face_size = std::max(lighting.irradiance_size, std::min(work.face_size, 128));
        Result<Panorama> cube = convert(sources, small, line.options);
        if (!cube.ok()) return refuse_status(cube.status);
        const std::vector<CubeLevel> chain = cube_chain(cube.value, true);
        Texture irradiance;
        irradiance.cube = true;
        irradiance.levels.push_back(prefilter_cube(chain, {LobeKind::lambert, 0.0, 1.0}, lighting.irradiance_size, threads));
        const std::string base = line.output_base + "_irradiance";
        if (container != nullptr) {
            ContainerWrite how;
            how.texels = lighting.texels;
            how.zstd_level = lighting.zstd_level;
            Status status;
            const std::string path = base + container->extension;
            if (!container->write(path.c_str(), irradiance, how, status)) return refuse_status(status);
            written.push_back(path);
        } else {
            Panorama level{MapKind::cg, true, irradiance.levels[0]};
            if (!format_keeps_alpha(line.output_format)) level = without_alpha(std::move(level));
            const WriteReport report = write(level, base, line.output_format, line.write_options);
            if (!report.status.ok()) return refuse_status(report.status);
            written.insert(written.end(), report.files.begin(), report.files.end());
        }
    }
    if (lighting.sh_bands >= 0) {
        const std::string path = line.output_base + "_sh.json";
        OutputFile out;
        if (!out.open(path.c_str()) || !out.write(sh_text.data(), sh_text.size()) || !out.commit())
            return refuse("omniremap: cannot write %s\n", path.c_str());
        written.push_back(path);
    }
    if (lighting.brdf_size > 0) {
        Panorama table{MapKind::p, true, {brdf_table(lighting.brdf_size, lighting.brdf_multiple, threads)}};
        // 32-bit OpenEXR, else 16-bit PNG, else PFM: whichever this build has.
        const Format format = has_format(Format::exr)   ? Format::exr
                              : has_format(Format::png) ? Format::png
                                                        : Format::pfm;
        // The table's values go out as they are: no gamma step into PNG.
        table.linear = format != Format::png;
        WriteOptions options;
        options.bits = format == Format::png ? 16 : 32;
        const WriteReport report = write(table, line.output_base + "_brdf", format, options);
        if (!report.status.ok()) return refuse_status(report.status);
        written.insert(written.end(), report.files.begin(), report.files.end());
    }
    for (const std::string& name : written) std::printf("%s\n", name.c_str());
    return true;
}

}  // namespace omniremap
