// Integer samples and the floats of a picture, by the rules the library's
// files are read and written with, for a front end that takes pictures of
// other sample types (numpy's uint8 and uint16 arrays, say) and hands them
// back: the same values as a file of those samples would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export.h"
#include "omniremap.h"

namespace omniremap {

// 256 and 65536 entries: the float each 8-bit and each 16-bit sample reads
// as (b times the float nearest 1/255; the smallest float not below
// v / 65535).
OMNIREMAP_API const float* unorm8_floats();
OMNIREMAP_API const float* unorm16_floats();

// `count` floats, each `step` floats after the one before, into as many
// integer samples as an integer file is written: raised to the power 1/2.2
// first when `gamma` (the values of a linear panorama), then v times the
// largest sample truncated toward zero, 0 below (and for NaN), the largest
// above.
OMNIREMAP_API void encode_unorm8(const float* in, std::size_t count, std::size_t step, bool gamma,
                                 std::uint8_t* out);
OMNIREMAP_API void encode_unorm16(const float* in, std::size_t count, std::size_t step, bool gamma,
                                  std::uint16_t* out);

// Makes `pixels` hold `count` floats and leaves them unwritten, for a caller
// that writes every one of them next; false (and `pixels` empty) when memory
// runs out or the memory limit (set_memory_limit) refuses them.
OMNIREMAP_API bool allocate_plane_unfilled(Pixels& pixels, std::size_t count);

// A picture read as its file holds it: the samples of an 8-bit file (JPEG,
// PPM, TGA, 8-bit PNG and TIFF) as bytes and those of a 16-bit PNG or TIFF
// as 16-bit words, a quarter or a half of the memory read() takes for its
// floats, each sample standing for the same float read() gives
// (unorm8_floats(), unorm16_floats()); a float file's values as read() gives
// them. The samples are packed, rows from the top, in `samples` (whose
// floats' memory holds the bytes or words), so the reservation is counted
// against set_memory_limit() as any plane is.
struct HeldPicture {
    int width = 0;
    int height = 0;
    int channels = 0;
    bool linear = false;  // read from a float file
    int bits = 32;        // of each sample in `samples`: 8, 16 or 32 (floats)
    Pixels samples;
};

// The picture as a view: its samples (bits 8 or 16) or its floats.
OMNIREMAP_API ImageView view_of(const HeldPicture& picture);

// A panorama read as its files hold their samples: the pictures of its
// files (one, or six face files) and the view of its faces, in the order
// and the way up of a Panorama's, which a Source's `view` hands to convert.
// The view points into the pictures: keep the HeldPanorama where it is (or
// moved, which keeps the pictures' memory) while it is converted.
struct HeldPanorama {
    std::vector<HeldPicture> pictures;
    PanoramaView view;
};

// The bytes read_held() would hold for the panorama of `kind` under `base`,
// from the headers; 0 when it would not hold it (a float file, files of
// different sample types or sizes, a picture the kind does not cut into
// faces, a kind of twelve face files): read() must read it then.
OMNIREMAP_API std::uint64_t held_bytes(const std::string& base, MapKind kind, Format format);

// Reads the panorama of `kind` under `base` held as its files' samples,
// with the lines and the status of read(); the caller asks held_bytes()
// first. A file whose values turn out not to be all the floats of samples
// (a PPM of another largest value) is held as floats.
OMNIREMAP_API Result<HeldPanorama> read_held(const std::string& base, MapKind kind, Format format);

}  // namespace omniremap
