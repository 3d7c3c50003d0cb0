// The records every part of the converter shares: map kinds, image formats,
// the size record of a panorama, a source of the command line, the faces of
// a panorama in memory and one filtered colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omniremap/omniremap.h"
#include "omniremap/samples.h"
#include "panorama_info.h"

namespace omniremap {

struct FaceSet;

// One source as the engine resamples it: the caller's pose and disc carried
// as given, with the weight, the target's look and where coverage is added.
struct SourceSetup {
    // The source's turns and camera angles in degrees and its flop, as the
    // caller gave them: source_rotation composes them.
    Pose pose;
    double weight = 1.0;
    // A disc kind's disc, when it does not touch the picture's edges.
    std::optional<Disc> disc;
    // The way the target looks (its /look): its camera angles, turned like
    // the pose's but applied before them; its other fields unused.
    Pose look;
    // Where the engine adds, for each output pixel, the weight of the
    // sub-samples that found a colour (one float a pixel, laid out as the
    // output's faces), when the blend is normalised over the sources that
    // cover a direction; null when every source covers everything.
    FaceSet* coverage = nullptr;
};

struct FaceSet {
    std::vector<Plane> faces;
};

// The faces of a panorama held in planes (a FaceSet of the file side, the
// images of a Panorama), as the writers take them: no copy is made.
struct FaceList {
    const Plane* faces[12] = {};
    int count = 0;
};

inline FaceList face_list(const FaceSet& set)
{
    FaceList list;
    for (const Plane& plane : set.faces) {
        if (list.count == 12) break;
        list.faces[list.count++] = &plane;
    }
    return list;
}

// How a face's samples are held: floats, or the samples of an 8- or 16-bit
// file as they are (each read as unorm8_floats() or unorm16_floats() gives
// it, the float a float plane of the file holds).
enum class Texel : std::uint8_t { f32, u8, u16 };

// One face a conversion reads where it lies, in a plane or in a caller's
// memory: `floats` floats readable from `data` on, rows `row_floats` apart
// (0 for rows packed one after the other). A null `data` is a face that is
// missing. A face of texel type u8 or u16 is held at `samples` instead
// (`data` null), and `floats` and `row_floats` count its samples.
struct FaceSpan {
    const float* data = nullptr;
    size_t floats = 0;
    ptrdiff_t row_floats = 0;
    Texel texel = Texel::f32;
    const void* samples = nullptr;

    const void* first() const { return texel == Texel::f32 ? static_cast<const void*>(data) : samples; }
};

// The source faces a conversion reads. Planes (a FaceList) read as spans of
// packed rows, so the engine takes either.
struct SourceFaces {
    FaceSpan faces[12] = {};
    int count = 0;

    SourceFaces() = default;
    SourceFaces(const FaceList& list) : count(list.count)  // NOLINT: planes are spans
    {
        for (int f = 0; f < count; ++f)
            if (list.faces[f] != nullptr) faces[f] = {list.faces[f]->data(), list.faces[f]->size(), 0};
    }
};

// One filtered colour; the first `channels` elements are meaningful.
struct Sample {
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// ".ppm", ".pfm" or ".tga"; "" for a value outside the table.
const char* format_extension(Format format);

// The extension a panorama's files are named with: info.extension, or the
// format's own when that is empty.
inline std::string file_extension(const PanoramaInfo& info)
{
    return info.extension.empty() ? std::string(format_extension(info.format)) : info.extension;
}

// True for the kinds whose faces are square buffers of `face_size` pixels.
inline bool is_face_kind(MapKind kind) { return has_square_faces(kind); }

// allocate_plane_unfilled(plane, count), declared with the public calls
// (omniremap/samples.h): the library calls it to make planes it fills next
// on the threads that will use them, so that each page is first touched
// where it is worked on.

// What the memory limit leaves after the planes held now: what a codec's own
// buffers (a progressive JPEG's coefficients) may take. A codec refused for
// the limit says so with note_memory_refused(), as a plane refused does.
std::uint64_t memory_left();
void note_memory_refused();

// Sets every float of the plane to 0 without touching the pages that were
// never written: a large buffer's pages are handed back to the system, which
// gives zeros for them again. A reader that refuses a file whose header
// claimed a huge picture so costs no memory for the rows it never decoded.
void clear_plane(Plane& plane);

// Sets every float of the planes to 0 on up to `threads` threads.
void zero_planes(std::vector<Plane>& planes, int threads);

}  // namespace omniremap
