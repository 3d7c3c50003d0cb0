// What a renderer's image-based lighting takes from an environment, as the
// library makes it: the environment as a cube (or a longitude-latitude
// picture) with its mip chain, prefiltered as asked, written as a KTX2 or
// DDS container or as one file set a level, with the irradiance cube, the
// spherical harmonics and the BRDF table beside it. Also reading one level
// of a KTX2 or DDS file as a panorama.
#pragma once

#include <string>
#include <vector>

#include "omniremap.h"

namespace omniremap {

enum class PrefilterKind { none, ggx, lambert, phong };

// The prefilter and the mip chain of the environment itself.
struct LightingRequest {
    PrefilterKind prefilter = PrefilterKind::none;
    double phong_exponent = 1.0;
    bool mips = false;
};

// The texel encodings the KTX2 and DDS writers offer, named by the words
// texel_format_from_word takes.
enum class TexelFormat : int {
    rgba16f,   // R16G16B16A16_SFLOAT / DXGI R16G16B16A16_FLOAT
    rgba32f,   // R32G32B32A32_SFLOAT / DXGI R32G32B32A32_FLOAT
    rgb9e5,    // E5B9G9R9_UFLOAT_PACK32 / DXGI R9G9B9E5_SHAREDEXP
    rg11b10f,  // B10G11R11_UFLOAT_PACK32 / DXGI R11G11B10_FLOAT
    rgba8srgb, // R8G8B8A8_SRGB (KTX2 only)
};

// The highest band of spherical harmonics NAME_sh.json can hold.
constexpr int kMaxShBand = 8;

// Every output of one lighting run, and the container its sources are read
// from.
struct LightingOutputs {
    LightingRequest request;
    int sh_bands = -1;             // NAME_sh.json up to this band; -1 for none
    int brdf_size = 0;             // NAME_brdf (exr, else 16-bit png, else pfm) of N x N; 0 for none
    int irradiance_size = 0;       // NAME_irradiance, lambert, faces of N; 0 for none
    bool brdf_multiple = false;    // the BRDF table with multiple scattering
    std::string output_container;  // "ktx2" or "dds"; empty for image files
    std::string input_container;   // the sources' container; empty for image files
    TexelFormat texels = TexelFormat::rgba16f;
    int zstd_level = 0;            // KTX2 levels compressed, 1 to 22; 0 for none
    // The step of the levels and irradiance written into integer image
    // files: v^(1/gamma); 0 (or 2.2) the writers' own 1/2.2, 1 none. The
    // containers, the harmonics and the BRDF table take none.
    double gamma = 0.0;
};

// The canonical code ("ktx2", "dds") of a container named in any case;
// null for a word that names none.
OMNIREMAP_API const char* container_code(const std::string& word);
// The container a file name's extension names, in any case ("env.KTX2"
// gives "ktx2"); null for any other name.
OMNIREMAP_API const char* container_from_name(const std::string& name);
// The word of a texel format, and the format of a word ("rgba16f").
OMNIREMAP_API const char* texel_format_word(TexelFormat format);
OMNIREMAP_API bool texel_format_from_word(const std::string& word, TexelFormat& format);
// "rgba16f, rgba32f, ..." for the lines that list them.
OMNIREMAP_API std::string texel_format_words();
// Whether this build compresses KTX2 levels with Zstandard.
OMNIREMAP_API bool has_zstd();

// Level `level` (0, the largest) of the container file `base` plus the
// container's extension (none added when `base` ends in it, in any case), as a linear panorama of `kind`: cg for a cube map,
// p, b, m or r for a 2-D picture. One line in the status otherwise.
OMNIREMAP_API Result<Panorama> read_container_level(const std::string& base, const std::string& container,
                                                    MapKind kind, int level);

// Whether the outputs can be made for a target of `kind` into files named
// from `output_base` (whose directory must exist); the line of the first
// refusal otherwise. write_lighting makes the same checks first.
OMNIREMAP_API Status check_lighting_outputs(const LightingOutputs& outputs, MapKind kind,
                                            const std::string& output_base);

struct LightingReport {
    Status status;
    // Every file written, in the order written.
    std::vector<std::string> files;
};

// Converts the sources into the environment the target asks for (a cg cube
// for the cube kinds), makes every output asked for and writes them, named
// from `output_base`: the environment (or its levels, NAME_mL, or one
// container), then NAME_irradiance, NAME_sh.json and NAME_brdf; a base that
// ends in the output container's extension (any case) keeps it on the
// containers and loses it from the other names. Image files
// are written in `output_format` with `write_options`. The first failure
// stops the run and is the status; files written before it stay.
OMNIREMAP_API LightingReport write_lighting(const std::vector<Source>& sources, const Target& target,
                                            const ConvertOptions& options, const LightingOutputs& outputs,
                                            const std::string& output_base, Format output_format,
                                            const WriteOptions& write_options);

}  // namespace omniremap
