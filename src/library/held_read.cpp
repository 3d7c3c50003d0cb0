// Reading a panorama as its files hold their samples, for a conversion that
// needs no float plane of an 8- or 16-bit source.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../imageio/codec.h"
#include "../layouts/held_samples.h"
#include "../imageio/plane.h"
#include "../layouts/cell_grid.h"
#include "../map_kinds.h"
#include "../size_limits.h"
#include "omniremap/files.h"
#include "omniremap/samples.h"
#include "panorama_records.h"

namespace omniremap {

namespace {

// The files a held read takes and the bytes it holds; false when the
// panorama is read as floats instead. Every file is an integer file of the
// same sample size and channels; one picture of a one-face kind or of a
// kind of cells (which its size must fit), or six square face files of one
// size.
bool held_files(const std::string& base, MapKind kind, Format format, std::vector<std::string>& files,
                std::uint64_t& bytes)
{
    const KindTraits& traits = kind_traits(kind);
    if (find_codec(format) == nullptr) return false;
    files = named_files(naming_for_read(base, kind, format), kind, format);
    const bool cells = cell_grid(kind) != nullptr;
    const bool one_picture = files.size() == 1 && (traits.faces == 1 || cells);
    const bool six_files = files.size() == 6 && traits.faces == 6 && !cells;
    if (!one_picture && !six_files) return false;
    bytes = 0;
    int bits = 0;
    int channels = 0;
    int side = 0;
    for (const std::string& path : files) {
        const ImageProbe probe = probe_image(path.c_str(), format);
        const int file_bits = held_sample_bits(path, format);
        if (probe.status != ProbeStatus::ok || file_bits == 0 || !image_size_ok(probe.width, probe.height))
            return false;
        if (bits == 0) {
            bits = file_bits;
            channels = probe.channels;
            side = probe.width;
        }
        if (file_bits != bits || probe.channels != channels || (channels != 3 && channels != 4)) return false;
        if (six_files && (probe.width != side || probe.height != side)) return false;
        if (one_picture && cells) {
            Status why;
            if (cells_face_size(kind, probe.width, probe.height, probe.channels, why) == 0) return false;
        }
        bytes += static_cast<std::uint64_t>(probe.width) * static_cast<std::uint64_t>(probe.height) *
                 static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(bits / 8);
    }
    return true;
}

}  // namespace

ImageView view_of(const HeldPicture& picture)
{
    ImageView view{picture.width, picture.height, picture.channels, nullptr, 0, picture.bits, nullptr};
    if (picture.bits == 32) view.pixels = picture.samples.data();
    else view.samples = picture.samples.data();
    return view;
}

std::uint64_t held_bytes(const std::string& base, MapKind kind, Format format)
{
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
    return held_files(base, kind, format, files, bytes) ? bytes : 0;
}

Result<HeldPanorama> read_held(const std::string& base, MapKind kind, Format format)
{
    Result<HeldPanorama> result;
    HeldPanorama& held = result.value;
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
    bool as_samples = held_files(base, kind, format, files, bytes);
    if (as_samples) {
        held.pictures.resize(files.size());
        for (size_t i = 0; i < files.size() && as_samples; ++i) {
            as_samples = read_held_samples(files[i], format, held.pictures[i], result.status);
            if (result.status.failed) return result;
        }
    }
    if (!as_samples) {
        // Floats, as read() holds them: every face its own picture.
        held.pictures.clear();
        Result<Panorama> floats = read(base, kind, format);
        if (!floats.ok()) {
            result.status = floats.status;
            return result;
        }
        held.view.kind = kind;
        held.view.linear = floats.value.linear;
        for (Image& face : floats.value.faces) {
            HeldPicture picture;
            picture.width = face.width;
            picture.height = face.height;
            picture.channels = face.channels;
            picture.linear = floats.value.linear;
            picture.samples = std::move(face.pixels);
            held.pictures.push_back(std::move(picture));
        }
        for (const HeldPicture& picture : held.pictures) held.view.faces.push_back(view_of(picture));
        return result;
    }
    held.view.kind = kind;
    held.view.linear = false;
    if (held.pictures.size() == 1 && cell_grid(kind) != nullptr) {
        // The faces where they lie in their cells, as read() would cut them.
        Result<PanoramaView> cells = cell_views(kind, view_of(held.pictures[0]), false);
        if (!cells.ok()) {
            result.status = cells.status;
            return result;
        }
        held.view = std::move(cells.value);
        return result;
    }
    for (const HeldPicture& picture : held.pictures) held.view.faces.push_back(view_of(picture));
    return result;
}

}  // namespace omniremap
