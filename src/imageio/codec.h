// The row of the format table each image format fills: learning a file's
// size, reading its rows and writing them, all as floats. Every format is
// one such row plus its own unit (ppm.cpp, pfm.cpp, ...).
//
// Values: an integer format reads as value / maximum (255 or 65535) and
// writes each float v as the integer nearest-below v * maximum, clamped; a
// float format keeps the values as they are. The gamma step between a float
// source and an integer output is the caller's: a codec never changes a
// value beyond its own format's conversion.
#pragma once

#include <functional>

#include "omniremap/omniremap.h"

namespace omniremap {

struct ImageHeader {
    int width = 0;
    int height = 0;
    int channels = 3;  // what the picture reads as: 3, or 4 with alpha
    // The file holds floats (a float TIFF) though its format also holds
    // integers; formats that only hold floats say so in their row.
    bool is_float = false;
};

enum class ProbeResult {
    ok,       // the header is read and its size is within image_size_ok()
    missing,  // cannot be opened or is not of this format: the caller says "No such image"
    refused,  // of this format but not acceptable: one line in the status says why
};

// Takes row y (0 at the top) of width x channels floats; a reader hands the
// rows over in its file's order, each once.
using RowSink = std::function<void(int y, const float* row)>;
// Fills row y (0 at the top) of width x channels floats; a writer asks for
// the rows in its file's order, each once, none after a failure.
using RowSource = std::function<void(int y, float* row)>;

// Where a reader puts its blocks of rows and where a writer takes them
// (row_blocks.h).
class RowsIn;
class RowsOut;

// What a writer is asked to make.
struct WriteSettings {
    int width = 0;
    int height = 0;
    int channels = 3;  // of the rows handed over: 3 or 4 (OpenEXR also 2)
    int bits = 0;      // the format's own default when 0
    int quality = 95;  // lossy formats
    // The picture is a whole longitude-latitude panorama: formats that can
    // say so (JPEG, with the photo-sphere XMP fields) mark the file for
    // panorama viewers.
    bool equirectangular = false;
};

struct Codec {
    Format format;
    const char* code;       // "ppm"
    const char* extension;  // ".ppm"
    bool is_float;          // values kept as they are (no 1/255 step, no gamma)
    bool keeps_alpha;       // writes four channels when given four
    // Header only: nothing beyond it is read, nothing is allocated from it.
    ProbeResult (*probe)(const char* path, ImageHeader& header, Status& status);
    // Reads the whole picture the probe described into `rows`, in blocks of
    // the file's own samples with the function that turns a row of them
    // into floats. False, with one line in `status`, for a file that no
    // longer matches `header`, is cut short or corrupt; rows handed over
    // before a failure are not taken back. Callers use read_codec_rows or
    // read_codec_plane (row_blocks.h).
    bool (*read_blocks)(const char* path, const ImageHeader& header, RowsIn& rows, Status& status);
    // Writes a file through a temporary name (output_file.h), so a failure
    // leaves nothing new under `path`, taking blocks of samples from `rows`
    // made by the function it names. False, with one line, when it fails.
    bool (*write_blocks)(const char* path, const WriteSettings& settings, RowsOut& rows, Status& status);
    // The sample sizes a writer can be asked for (WriteSettings::bits), its
    // default first; 0 ends the list.
    int bit_choices[3];
    // For an integer format that writes floats at some size (TIFF at 32):
    // that size, at which the values go out as they are, without the gamma
    // step; 0 for the others.
    int float_bits;
};

// The row of a format; nullptr for a format this build does not have.
const Codec* find_codec(Format format);

}  // namespace omniremap
