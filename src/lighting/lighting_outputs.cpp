// The lighting outputs of omniremap/lighting.h: the sources resampled into a
// cube in the graphics APIs' face table (or a longitude-latitude picture),
// prefiltered and chained as asked, and written as one container or as one
// file set a level, with the spherical harmonics and the BRDF table beside
// them. Also one level of a KTX2 or DDS file read as a panorama.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../base/workers.h"
#include "../imageio/containers.h"
#include "../imageio/output_file.h"
#include "../imageio/row_blocks.h"
#include "../map_kinds.h"
#include "brdf.h"
#include "cube_texels.h"
#include "environment.h"
#include "omniremap/files.h"
#include "omniremap/lighting.h"
#include "prefilter.h"
#include "sh.h"

namespace omniremap {

namespace {

bool is_cube_kind(MapKind kind)
{
    const KindTraits& traits = kind_traits(kind);
    return traits.faces == 6 && traits.projection == Projection::cube;
}

Status refused(std::string text) { return Status::failure(ErrorCode::invalid_argument, std::move(text)); }

Status directory_status(const std::string& base)
{
    const size_t slash = base.find_last_of('/');
    if (slash == std::string::npos) return {};
    const std::string dir = slash == 0 ? std::string("/") : base.substr(0, slash);
    struct stat info {};
    if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return Status::failure(ErrorCode::io, "omniremap: the output directory " + dir + " does not exist\n");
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

// Appends the files of a write to the report; false (and the status kept)
// when it failed.
bool took(const WriteReport& write_report, LightingReport& report)
{
    if (!write_report.status.ok()) {
        report.status = write_report.status;
        return false;
    }
    report.files.insert(report.files.end(), write_report.files.begin(), write_report.files.end());
    return true;
}

bool took(Status status, LightingReport& report)
{
    if (status.ok()) return true;
    report.status = std::move(status);
    return false;
}


// Whether `name` ends in `extension` in any case ("env.KTX2").
bool ends_in(const std::string& name, const std::string& extension)
{
    if (name.size() <= extension.size()) return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        char ch = name[name.size() - extension.size() + i];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != extension[i]) return false;
    }
    return true;
}

// A container's file names from a base that may end in its extension, as
// an image output's may: the files keep the extension as typed.
struct ContainerNames {
    std::string stem;       // the base without the extension
    std::string extension;  // as typed, or the container's own
};

ContainerNames container_names(const std::string& base, const ContainerRow& row)
{
    if (!ends_in(base, row.extension)) return {base, row.extension};
    const size_t cut = base.size() - std::string(row.extension).size();
    return {base.substr(0, cut), base.substr(cut)};
}

// A linear level as it goes into an image file: with a gamma other than the
// writers' own 2.2, raised to 1/gamma and marked as not linear, so an
// integer writer takes no step of its own.
Panorama stepped(Panorama level, Format format, const WriteOptions& write_options, double gamma)
{
    if (gamma <= 0.0 || gamma == 2.2 || !level.linear || !format_writes_integers(format, write_options.bits, true))
        return level;
    if (gamma != 1.0)
        for (Image& face : level.faces)
            for (float& v : face.pixels) v = static_cast<float>(std::pow(static_cast<double>(v), 1.0 / gamma));
    level.linear = false;
    return level;
}

}  // namespace

const char* container_from_name(const std::string& name)
{
    for (const char* code : {"ktx2", "dds"}) {
        const ContainerRow* row = find_container(code);
        if (row != nullptr && ends_in(name, row->extension)) return row->code;
    }
    return nullptr;
}

const char* container_code(const std::string& word)
{
    const ContainerRow* row = find_container(word);
    return row != nullptr ? row->code : nullptr;
}

const char* texel_format_word(TexelFormat format) { return texel_format_row(format).word; }

Result<Panorama> read_container_level(const std::string& base, const std::string& container, MapKind kind,
                                      int level)
{
    Result<Panorama> result;
    const ContainerRow* row = find_container(container);
    if (row == nullptr) {
        result.status = refused("omniremap: no texture container " + container + "\n");
        return result;
    }
    Texture texture;
    const ContainerNames names = container_names(base, *row);
    const std::string path = names.stem + names.extension;
    if (!row->read(path.c_str(), texture, result.status)) return result;
    if (level < 0 || level >= static_cast<int>(texture.levels.size())) {
        result.status = Status::failure(ErrorCode::invalid_argument,
                                        "omniremap: " + path + " has " + std::to_string(texture.levels.size()) +
                                            " levels, no level " + std::to_string(level) + "\n");
        return result;
    }
    const bool kind_is_cube = kind == MapKind::cg;
    const bool kind_is_picture = !has_square_faces(kind);
    if (texture.cube ? !kind_is_cube : !kind_is_picture) {
        result.status = Status::failure(ErrorCode::invalid_argument,
                                        "omniremap: " + path + " holds " +
                                            (texture.cube ? "a cube map: read it as /if cg"
                                                          : "a 2-D picture: read it as /if p, b, m or r") +
                                            "\n");
        return result;
    }
    result.value.kind = kind;
    result.value.linear = true;
    result.value.faces = std::move(texture.levels[static_cast<size_t>(level)]);
    return result;
}

Status check_lighting_outputs(const LightingOutputs& outputs, MapKind kind, const std::string& output_base)
{
    const ContainerRow* container =
        outputs.output_container.empty() ? nullptr : find_container(outputs.output_container);
    if (!outputs.output_container.empty() && container == nullptr)
        return refused("omniremap: no texture container " + outputs.output_container + "\n");
    if (container != nullptr && kind != MapKind::cg && kind != MapKind::p)
        return refused(std::string("omniremap: ") + container->code +
                       " files hold a cube map (/of cg) or a 2-D picture (/of p), not " + code_of(kind) + "\n");
    if (outputs.request.prefilter != PrefilterKind::none && !is_cube_kind(kind))
        return refused(std::string("omniremap: /prefilter filters cube maps (c, cv, cg, cs, ct, ch), not ") +
                       code_of(kind) + "\n");
    if (outputs.request.mips && !is_cube_kind(kind) && kind != MapKind::p)
        return refused(std::string("omniremap: /mips makes chains of cube maps and p pictures, not of ") +
                       code_of(kind) + "\n");
    if (container != nullptr && !container->holds(outputs.texels))
        return refused(std::string("omniremap: ") + container->code + " files hold no " +
                       texel_format_row(outputs.texels).word + " texels\n");
    if (outputs.irradiance_size > 0 && !is_cube_kind(kind))
        return refused(
            std::string("omniremap: /irradiance makes a cube map beside a cube kind's output, not beside ") +
            code_of(kind) + "\n");
    if (outputs.zstd_level > 0 && (container == nullptr || std::string(container->code) != "ktx2"))
        return refused("omniremap: /zstd compresses KTX2 files only\n");
    if (outputs.zstd_level > 0 && !has_zstd())
        return Status::failure(ErrorCode::unsupported, "This build of omniremap has no Zstandard compression\n");
    return directory_status(output_base);
}

LightingReport write_lighting(const std::vector<Source>& sources, const Target& target,
                              const ConvertOptions& options, const LightingOutputs& outputs,
                              const std::string& output_base, Format output_format,
                              const WriteOptions& write_options)
{
    LightingReport report;
    const MapKind kind = target.kind;
    if (!took(check_lighting_outputs(outputs, kind, output_base), report)) return report;
    const ContainerRow* container =
        outputs.output_container.empty() ? nullptr : find_container(outputs.output_container);
    // Every file is named from the stem; a container's keep the extension
    // /o gave.
    // Image files likewise keep an extension of their format that /o gave
    // (written after each level's suffix), as write() does.
    const FileNaming image_naming = naming_for_write(output_base, output_format);
    const ContainerNames names = container != nullptr ? container_names(output_base, *container)
                                                      : ContainerNames{image_naming.base, image_naming.extension};
    const std::string& stem = names.stem;

    const int threads = options.threads > 0 ? options.threads : usable_cpu_count();
    // The working environment: a cg cube for the cube kinds, else the target.
    Target work = target;
    work.keep_alpha = false;
    if (is_cube_kind(kind)) work.kind = MapKind::cg;
    Result<Panorama> environment = convert(sources, work, options);
    if (!took(environment.status, report)) return report;
    // The sums are of light whatever the sources hold; the levels written
    // into image files keep the sources' flag, so integer sources into an
    // integer file take no step of 1/2.2 that the plain run would not.
    const bool sources_linear = environment.value.linear;
    environment.value.linear = true;

    // The harmonics from the cube itself, or from a cube of 128 made for
    // them beside a p output.
    std::string sh_text;
    if (outputs.sh_bands >= 0) {
        Result<Panorama> made;
        if (!is_cube_kind(kind)) {
            Target cube_target;
            cube_target.kind = MapKind::cg;
            cube_target.face_size = 128;
            cube_target.keep_alpha = false;
            made = convert(sources, cube_target, options);
            if (!took(made.status, report)) return report;
        }
        // Every texel of the cube: a coarser level would smooth the
        // harmonics' values by a part in 10^4 at band 8.
        const std::vector<CubeLevel> chain = cube_chain(is_cube_kind(kind) ? environment.value : made.value, false);
        sh_text = sh_json(sh_project(chain[0], outputs.sh_bands, threads), outputs.sh_bands);
    }

    ContainerWrite how;
    how.texels = outputs.texels;
    how.zstd_level = outputs.zstd_level;
    const bool wants_texture = container != nullptr || outputs.request.prefilter != PrefilterKind::none ||
                               outputs.request.mips;
    if (wants_texture) {
        Result<Texture> texture = environment_texture(environment.value, outputs.request, threads);
        if (!took(texture.status, report)) return report;
        if (container != nullptr) {
            const std::string path = stem + names.extension;
            Status status;
            if (!container->write(path.c_str(), texture.value, how, status)) {
                report.status = status;
                return report;
            }
            report.files.push_back(path);
        } else {
            const size_t levels = texture.value.levels.size();
            for (size_t l = 0; l < levels; ++l) {
                Panorama level{texture.value.cube ? MapKind::cg : MapKind::p, true, texture.value.levels[l]};
                if (level.kind == MapKind::cg && kind != MapKind::cg) {
                    Target same = target;
                    same.face_size = level.faces[0].width;
                    same.keep_alpha = false;
                    Result<Panorama> turned = convert({Source{view_of(level)}}, same, options);
                    if (!took(turned.status, report)) return report;
                    level = std::move(turned.value);
                }
                level.linear = sources_linear;
                if (!format_keeps_alpha(output_format)) level = without_alpha(std::move(level));
                const std::string base =
                    levels > 1 ? stem + "_m" + std::to_string(l) + image_naming.extension : output_base;
                level = stepped(std::move(level), output_format, write_options, outputs.gamma);
                if (!took(write(level, base, output_format, write_options), report)) return report;
            }
        }
    } else {
        Panorama out = std::move(environment.value);
        if (kind != out.kind) {
            Result<Panorama> turned = convert({Source{view_of(out)}}, target, options);
            if (!took(turned.status, report)) return report;
            out = std::move(turned.value);
        }
        out.linear = sources_linear;
        out = stepped(std::move(out), output_format, write_options, outputs.gamma);
        if (!took(write(out, output_base, output_format, write_options), report)) return report;
    }

    if (outputs.irradiance_size > 0) {
        // From the cube already made when it is at least as large.
        Target small = work;
        small.face_size = std::max(outputs.irradiance_size, std::min(work.face_size, 128));
        Result<Panorama> cube = convert(sources, small, options);
        if (!took(cube.status, report)) return report;
        const std::vector<CubeLevel> chain = cube_chain(cube.value, true);
        Texture irradiance;
        irradiance.cube = true;
        irradiance.levels.push_back(
            prefilter_cube(chain, {LobeKind::lambert, 0.0, 1.0}, outputs.irradiance_size, threads));
        const std::string base = stem + "_irradiance";
        if (container != nullptr) {
            Status status;
            const std::string path = base + names.extension;
            if (!container->write(path.c_str(), irradiance, how, status)) {
                report.status = status;
                return report;
            }
            report.files.push_back(path);
        } else {
            Panorama level{MapKind::cg, sources_linear, irradiance.levels[0]};
            if (!format_keeps_alpha(output_format)) level = without_alpha(std::move(level));
            level = stepped(std::move(level), output_format, write_options, outputs.gamma);
            if (!took(write(level, base + image_naming.extension, output_format, write_options), report))
                return report;
        }
    }
    if (outputs.sh_bands >= 0) {
        const std::string path = stem + "_sh.json";
        OutputFile out;
        if (!out.open(path.c_str()) || !out.write(sh_text.data(), sh_text.size()) || !out.commit()) {
            report.status = Status::failure(ErrorCode::io, "omniremap: cannot write " + path + "\n");
            return report;
        }
        report.files.push_back(path);
    }
    if (outputs.brdf_size > 0) {
        Panorama table{MapKind::p, true, {brdf_table(outputs.brdf_size, outputs.brdf_multiple, threads)}};
        // 32-bit OpenEXR, else 16-bit PNG, else PFM: whichever this build has.
        const Format format = has_format(Format::exr)   ? Format::exr
                              : has_format(Format::png) ? Format::png
                                                        : Format::pfm;
        if (format == Format::exr && !outputs.brdf_multiple) {
            // The scale and the bias alone: R and G, as a renderer's
            // two-channel texture holds them.
            const Image& three = table.faces[0];
            std::vector<float> two(three.pixels.size() / 3 * 2);
            for (size_t i = 0; i < two.size() / 2; ++i) {
                two[2 * i] = three.pixels[3 * i];
                two[2 * i + 1] = three.pixels[3 * i + 1];
            }
            WriteSettings settings;
            settings.width = three.width;
            settings.height = three.height;
            settings.channels = 2;
            settings.bits = 32;
            const std::string path = stem + "_brdf.exr";
            Status status;
            if (!write_codec_plane(*find_codec(Format::exr), path.c_str(), settings, two.data(), false, status)) {
                report.status = status;
                return report;
            }
            report.files.push_back(path);
        } else {
            // The table's values go out as they are: no gamma step into PNG.
            table.linear = format != Format::png;
            WriteOptions table_options;
            table_options.bits = format == Format::png ? 16 : 32;
            if (!took(write(table, stem + "_brdf", format, table_options), report)) return report;
        }
    }
    return report;
}

}  // namespace omniremap
