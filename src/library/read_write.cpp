// Reading and writing whole panoramas through the layout of their kind.
#include <cmath>
#include <string>
#include <utility>

#include "../imageio/codec.h"
#include "../imageio/file_diagnosis.h"
#include "../imageio/plane.h"
#include "../imageio/sample_convert.h"
#include "../layouts/cell_grid.h"
#include "../layouts/layout_table.h"
#include "../layouts/six_faces.h"
#include "../map_kinds.h"
#include "../report.h"
#include "file_naming.h"
#include "omniremap/files.h"
#include "panorama_records.h"
#include "read_write.h"

namespace omniremap {

// A six-file layout gives one name per face, in face order 0 to 5. A layout of cells puts its
// grid's suffix between base and extension, and a single image is just base plus extension.
std::vector<std::string> file_names(const std::string& base, MapKind kind, Format format)
{
    const std::string extension = format_extension(format);
    switch (kind_traits(kind).layout) {
    case Layout::six_files:
    case Layout::gpu_six_files: {
        std::vector<std::string> names;
        for (int f = 0; f < 6; ++f) names.push_back(base + face_file_tail(kind, f) + extension);
        return names;
    }
    case Layout::cross:
    case Layout::twelve_faces:
    // The grid is used without a null test, so a kind given one of these three layouts must also
    // have an entry that cell_grid finds.
    case Layout::face_cells: return {base + cell_grid(kind)->suffix + extension};
    case Layout::single_image: break;
    }
    return {base + extension};
}

// Adds up the bytes that the planes of a read would take as floats, by probing each named file. A
// missing codec or one failed probe makes the whole answer 0, even after other files were counted.
// Six files of 512 x 512 with 3 channels give 6 * 512 * 512 * 3 * 4 = 18874368.
std::uint64_t plane_bytes_of(const std::string& name, MapKind kind, Format format)
{
    if (find_codec(format) == nullptr) return 0;
    const KindTraits& traits = kind_traits(kind);
    // This status is dropped on return, so the caller learns of a failure only through the 0.
    Status quiet;
    ReportScope scope(quiet);
    std::uint64_t bytes = 0;
    for (const std::string& path : named_files(naming_for_read(name, kind, format), kind, format)) {
        const ImageProbe probe = probe_image(path.c_str(), format);
        if (probe.status != ProbeStatus::ok) return 0;
        // Both sides are widened before the product, since 65536 * 65536 no longer fits in 32
        // bits.
        std::uint64_t pixels = static_cast<std::uint64_t>(probe.width) * static_cast<std::uint64_t>(probe.height);
        // A picture of cells is read into its faces, the cells only.
        if (const CellGrid* grid = cell_grid(kind)) {
            // The count from the file's full size is replaced, because empty cells take no plane.
            // With a cell size of 512 and 6 cells, a 2048 x 1536 picture counts 1572864 pixels
            // instead of 3145728.
            const int n = cell_face_size(probe.width, probe.height, traits.grid_columns, traits.grid_rows);
            pixels = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(grid->count);
        }
        bytes += pixels * static_cast<std::uint64_t>(probe.channels) * sizeof(float);
    }
    return bytes;
}

Result<Panorama> read(const std::string& base, MapKind kind, Format format)
{
    return read(base, kind, format, ReadOptions{});
}

Result<Panorama> read(const std::string& base, MapKind kind, Format format, const ReadOptions& options)
{
    return read_named(naming_for_read(base, kind, format), false, kind, format, options);
}

// Both read calls end here. The options and the codec are checked before the layout's reader runs,
// and each refusal returns an empty panorama with the reason in the status.
Result<Panorama> read_named(const FileNaming& naming, bool exact, MapKind kind, Format format,
                            const ReadOptions& options)
{
    Result<Panorama> result;
    // 0 means that no gamma was asked for. A NaN fails every comparison here and is refused too.
    auto gamma_ok = [](double g) { return g == 0.0 || (g >= 0.1 && g <= 10.0); };
    if (!gamma_ok(options.integer_gamma) || !gamma_ok(options.float_gamma) ||
        (options.integer_gamma > 0.0 && options.float_gamma > 0.0)) {
        fail(result.status, ErrorCode::invalid_argument,
             "A read's integer_gamma and float_gamma must be 0 or from 0.1 to 10, and not both above 0\n");
        return result;
    }
    const KindTraits& traits = kind_traits(kind);
    const Codec* codec = find_codec(format);
    if (codec == nullptr) {
        fail(result.status, ErrorCode::unsupported, "This build of omniremap reads and writes no %s files\n", capital_code(format).c_str());
        return result;
    }
    PanoramaInfo input;
    input.kind = kind;
    input.format = format;
    input.face_count = traits.faces;
    input.extension = naming.extension;
    input.exact_name = exact;
    FaceSet faces;
    // The reader is handed one empty plane per face. It fills these and records in `input` the
    // sizes, channels and float faces that the code below relies on.
    faces.faces.resize(static_cast<size_t>(traits.faces));
    if (!layout_ops(traits.layout).read(faces, input, naming.base.c_str(), result.status)) {
        // Set here as well, so that a reader that returns false gives a failed result whatever it
        // put in the status.
        result.status.failed = true;
        return result;
    }
    Panorama& panorama = result.value;
    panorama.kind = kind;
    // A float format counts as linear whatever the reader noted; for other formats the reader's
    // own flag decides.
    panorama.linear = codec->is_float || input.linear;
    // Faces of both kinds: each by its own rule, for the output the caller
    // names (ReadOptions).
    const uint32_t all = (1u << traits.faces) - 1u;
    // Mixed means that some but not all faces came as floats. With 6 faces, 0x05 is mixed, while 0
    // and 0x3F are not and leave the samples as read.
    const bool mixed = !codec->is_float && input.float_faces != 0 && (input.float_faces & all) != all;
    if (mixed && (options.integer_gamma > 0.0 || options.float_gamma > 0.0)) {
        const bool to_integers = options.integer_gamma > 0.0;
        const double exponent = to_integers ? gamma_exponent(options.integer_gamma) : options.float_gamma;
        // Only the faces on the wrong side are changed: the float ones when going to integers, the
        // others when going to floats. With float_faces 0x01 and a float_gamma of 2.2, faces 1 to
        // 5 are raised to 2.2, so 0.5 becomes about 0.218, and face 0 stays.
        for (int f = 0; f < traits.faces; ++f)
            if ((((input.float_faces >> f) & 1u) != 0) == to_integers)
                for (float& v : faces.faces[static_cast<size_t>(f)])
                    v = static_cast<float>(std::pow(static_cast<double>(v), exponent));
        panorama.linear = !to_integers;
    }
    // Under every size rule but width_height the faces are square, and face_size serves as both
    // sides.
    const bool square = traits.size != SizeRule::width_height;
    for (Plane& plane : faces.faces) {
        Image image;
        image.width = square ? input.face_size : input.width;
        image.height = square ? input.face_size : input.height;
        image.channels = input.channels;
        image.pixels = std::move(plane);
        panorama.faces.push_back(std::move(image));
    }
    return result;
}

WriteReport write(const Panorama& panorama, const std::string& base, Format format,
                  const WriteOptions& options)
{
    return write_named(panorama, naming_for_write(base, format), false, format, options);
}

// Everything is checked before the layout's writer is called, so a refusal here comes before that
// writer has run.
WriteReport write_named(const Panorama& panorama, const FileNaming& naming, bool exact, Format format,
                        const WriteOptions& options)
{
    WriteReport report;
    const KindTraits& traits = kind_traits(panorama.kind);
    if (!traits.target) {
        fail(report.status, ErrorCode::invalid_argument, "A panorama of kind %s cannot be written\n", traits.code);
        return report;
    }
    if (find_codec(format) == nullptr) {
        fail(report.status, ErrorCode::unsupported, "This build of omniremap reads and writes no %s files\n", capital_code(format).c_str());
        return report;
    }
    // This comes before info_of and face_list, which take the panorama's description and faces as
    // given.
    if (!check_panorama(panorama, report.status)) return report;
    const PanoramaInfo input = info_of(panorama);
    PanoramaInfo output = input;
    output.format = format;
    const Codec* codec = find_codec(format);
    output.bits = options.bits;
    // Bits of 0 leave the choice to the format, except that linear samples go out as floats where
    // the codec has a float depth. The check below looks at the caller's bits only, not at this
    // choice.
    if (output.bits == 0 && codec->float_bits != 0 && panorama.linear) output.bits = codec->float_bits;
    output.quality = options.quality;
    if (options.bits != 0 && !format_writes_bits(format, options.bits)) {
        fail(report.status, ErrorCode::unsupported, "%s files are not written with %d bits\n", code_of(format), options.bits);
        return report;
    }
    // The range holds for every format, including those written without loss.
    if (options.quality < 1 || options.quality > 100) {
        fail(report.status, ErrorCode::invalid_argument, "The quality must be from 1 to 100, not %d\n", options.quality);
        return report;
    }
    output.extension = naming.extension;
    output.exact_name = exact;
    layout_ops(traits.layout).write(face_list(panorama), input, output, naming.base.c_str(), report);
    return report;
}

}  // namespace omniremap
