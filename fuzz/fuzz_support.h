// What the fuzz targets share. The readers take paths, so each target writes
// its input into a scratch directory of its own process (under /tmp, never the
// source tree) and hands the reader the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imageio/codec.h"
#include "panorama.h"

using namespace omniremap;

namespace fuzz_support {

// This process's scratch directory, made on first use and removed at exit.
const std::string& scratch_dir();

// Writes the bytes to scratch_dir()/name and gives the full path.
std::string write_scratch(const std::string& name, const uint8_t* data, size_t size);

// Removes every file of the scratch directory, so one input's files cannot
// stand in for the next input's missing ones.
void clear_scratch();

// Sends the program's standard output to /dev/null: the readers print their
// refusals, and a terminal full of them would slow the fuzzer to a crawl.
void silence_stdout();

// Cuts the input at every occurrence of `separator` (a piece may be empty).
std::vector<std::string> split(const uint8_t* data, size_t size, const std::string& separator);

// The most floats a target lets a reader allocate: a header may claim any
// size within the program's limits, and a few GiB per input would only
// measure the machine's memory.
constexpr int64_t kMaxFuzzFloats = int64_t(1) << 22;

// One image file of `format` through everything the program does with it:
// probe_image, and when that accepts it and the picture is small enough,
// read_plane into a plane of the probed size; a picture that reads is
// written back in its own format and read again, and must come back the
// same. Aborts (a finding) when any of that goes wrong.
void image_round_trip(const uint8_t* data, size_t size, Format format);

// One file of a codec row's format (any bytes under the row's extension)
// through its probe and, when the picture is small enough, its read: an
// accepted probe describes a picture, a read hands each row over at most
// once (every row once when it succeeds), a failure comes with exactly one
// line and a success with none, and with `unit_range` (formats of integer
// samples only) every value is in [0, 1]. A picture that reads is written back by the same row and read
// again: the same size and channels, and for `exact` rows (whose writer
// keeps every value its reader gives) the same values. Aborts when any of
// that goes wrong; does nothing for a null row.
void codec_round_trip(const uint8_t* data, size_t size, const omniremap::Codec* codec, bool exact,
                      bool unit_range);

// A layout reader's signature (readcube, read_cell_grid, read_single_image).
using LayoutReader = bool (*)(FaceSet& faces, PanoramaInfo& input, const char* name, Status& status);

// Separates the files of one input for the readers of several files.
inline constexpr const char* kFileSeparator = "FILE|";

// One source through a layout reader. The input is a format byte (ppm, pfm,
// tga, modulo 3), a byte choosing one of `kinds`, then the files: one for
// each name in `tails` (file i is "src" + tails[i] + extension), separated
// by kFileSeparator, the last one standing in for any that are not given.
// The reader's result and its status agree. A source that loads must have
// the face buffers its record describes, is resampled into a small
// longitude-latitude output by the engine and by the plain loop with the
// same bits, and reads through the library's read() as the same faces.
// Aborts when anything of that goes wrong.
void layout_read(const uint8_t* data, size_t size, const std::vector<MapKind>& kinds,
                 const std::vector<std::string>& tails, LayoutReader reader);

}  // namespace fuzz_support
