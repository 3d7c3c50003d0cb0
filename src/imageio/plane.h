// Image planes and format dispatch: one image file of any format to a plane
// of 32-bit floats and back.
//
// Scaling: a byte b reads as b * k, k the float nearest 1/255 (0x3B808081);
// 0 gives 0.0 and 255 exactly 1.0. PFM values are taken as stored.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>

#include "../panorama_info.h"
#include "omniremap/omniremap.h"

namespace omniremap {

enum class ProbeStatus {
    ok,       // width, height and channels are set
    missing,  // cannot be opened or is not this format; the caller reports "No such image"
    refused,  // readable but not acceptable; one line saying why has been printed
};

struct ImageProbe {
    ProbeStatus status = ProbeStatus::missing;
    int width = 0;
    int height = 0;
    int channels = 3;  // 3 or 4; one-component TGA pictures are widened to 3
    bool is_float = false;  // the values are a float file's (linear)
};

// Learns a file's size and channel count from its header, before any plane is
// allocated. Sizes outside image_size_ok() are refused here.
ImageProbe probe_image(const char* path, Format format);

// Fills `plane`, which the caller sized from the same file's probe, with the
// picture, top row first. The plane's size comes from `info`: width and
// height, those of the one file (for a face file, the face size), and
// channels. Gives false,
// after printing one line, when the file no longer matches the plane or ends
// before its pixel data does; the plane is then zero-filled.
// PPM and PFM pictures are read in blocks of rows on up to `threads`
// threads (0: one per processor the process may run on).
bool read_plane(Plane& plane, const char* path, const PanoramaInfo& info, int threads = 0);

// Takes plane row y (0 at the top) of width x channels floats. The readers
// hand rows over in their file's order, which may be bottom row first.
using PlaneRowSink = std::function<void(int y, const float* row)>;

// read_plane without a plane: the picture of `width` x `height` pixels of
// `channels` floats is handed to take_row row by row, each row once, and no
// more than a few rows of the file are held at once. Same checks, lines and
// result as read_plane; when it gives false, the rows handed over before the
// failure hold what was read and the others were never given, so the caller
// drops or clears what it filled.
bool read_plane_rows(const char* path, const PanoramaInfo& info, int width, int height, int channels,
                     const PlaneRowSink& take_row);

// read_plane_rows for a take_row that may be called on several threads at
// once, for different rows, in any order (each row once): PPM and PFM
// pictures of three channels are read in blocks on up to `threads` threads
// (0: one per processor), the others row by row on the calling thread.
// Same floats, lines and result; when it gives false, any of the rows may
// have been handed over.
bool read_plane_rows_concurrent(const char* path, const PanoramaInfo& info, int width, int height, int channels,
                                const PlaneRowSink& take_row, int threads = 0);

// Fills plane row y (0 at the top) of output.width x output.channels floats.
// The writers ask for rows in their file's order: top row first for PPM,
// bottom row first for PFM and TGA; each row once, and none once writing
// has failed.
using PlaneRowSource = std::function<void(int y, float* row)>;

// write_plane without a plane: the same file, checks, lines and result, the
// picture of output.width x output.height pixels taken row by row from
// fill_row. The gamma step is applied to each row as it is converted; the
// caller's data is never changed.
bool write_plane_rows(const PanoramaInfo& input, const PanoramaInfo& output, const char* path,
                      const PlaneRowSource& fill_row);

// write_plane_rows for a fill_row that may be called on several threads at
// once, for different rows, in any order: PPM and PFM pictures of three
// channels are converted and written in blocks on up to `threads` threads
// (0: one per processor), the others row by row in file order. The same
// file, lines and result.
bool write_plane_rows_concurrent(const PanoramaInfo& input, const PanoramaInfo& output, const char* path,
                                 const PlaneRowSource& fill_row, int threads = 0);

// Writes a plane of output.width x output.height x output.channels floats as
// a file of output.format. From a float source to an integer format each
// value is first raised to the power 0.45454545454545453 on its way out; the
// plane itself is left as it is. Gives false when nothing good was written
// (a failed write, flush or close included).
// PPM and PFM files are written in blocks of rows on up to `threads`
// threads (0: one per processor).
bool write_plane(const Plane& plane, const PanoramaInfo& input, const PanoramaInfo& output,
                 const char* path, int threads = 0);

// True when values of input.format are raised to 1/2.2 on their way into
// output.format: from a float format to an integer one.
bool gamma_applies(const PanoramaInfo& input, const PanoramaInfo& output);

// Float to byte: v * 255 truncated toward zero, 0 below, 255 above, 0 for NaN.
unsigned char to_byte(float v);

// Byte to float: b * k with k the float nearest 1/255. Inline, so that the
// readers' loops over a row are vectorised.
inline float byte_to_float(unsigned char b)
{
    // The float nearest 1/255; the product is rounded once.
    constexpr float k = std::bit_cast<float>(uint32_t{0x3B808081u});
    return static_cast<float>(b) * k;
}

}  // namespace omniremap
