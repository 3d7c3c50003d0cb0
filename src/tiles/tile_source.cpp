// Reading a longitude-latitude picture for a pyramid as its file holds it:
// an 8-bit file's samples as bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "../layouts/held_samples.h"
#include "../layouts/layout_common.h"
#include "../panorama.h"
#include "../report.h"
#include "omniremap/files.h"
#include "omniremap/samples.h"
#include "omniremap/tiles.h"

namespace omniremap {

// Scales the float plane's size by the bits the file holds per sample, 32 being a float's:
// 25165824 bytes with 8-bit samples give 25165824 / 32 * 8 = 6291456.
std::uint64_t tile_source_bytes(const std::string& base, Format format)
{
    const std::uint64_t floats = plane_bytes_of(base, MapKind::p, format);
    const std::vector<std::string> files = named_files(naming_for_read(base, MapKind::p, format), MapKind::p, format);
    if (floats == 0 || files.size() != 1) return floats;
    const int bits = held_sample_bits(files[0], format);
    // Zero bits keeps the float size; dividing before multiplying keeps the product within that
    // size for samples of up to 32 bits.
    return bits == 0 ? floats : floats / 32 * static_cast<std::uint64_t>(bits);
}

Result<TileSourcePicture> read_tile_source(const std::string& base, Format format)
{
    Result<TileSourcePicture> result;
    // Both names refer into `result`, so what the helpers below write is what each return hands
    // back.
    Status& status = result.status;
    TileSourcePicture& picture = result.value;
    const FileNaming naming = naming_for_read(base, MapKind::p, format);
    PanoramaInfo input;
    input.kind = MapKind::p;
    input.format = format;
    input.face_count = 1;
    input.extension = naming.extension;
    std::string path;
    if (!compose_name(path, naming.base.c_str(), file_extension(input), status)) {
        status.failed = true;
        return result;
    }
    // Three outcomes: true returns the picture, a failed status returns the error, and false
    // without a failure goes on to the float reading.
    if (read_held_samples(path, format, picture, status) || status.failed) return result;
    // Floats, as read() holds them.
    Result<Panorama> floats = read(base, MapKind::p, format);
    if (!floats.ok()) {
        result.status = floats.status;
        return result;
    }
    Image& image = floats.value.faces[0];
    picture.width = image.width;
    picture.height = image.height;
    picture.channels = image.channels;
    picture.linear = floats.value.linear;
    // `floats` is local and not used again, so its pixels are moved rather than copied.
    picture.samples = std::move(image.pixels);
    return result;
}

}  // namespace omniremap
