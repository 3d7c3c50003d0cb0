// Blocks of rows between a format's library and the float rows of the
// program. A codec's reader asks for memory, lets its library fill a block
// of rows of the file's own samples and hands it over; a writer is given
// blocks of samples to hand to its library. Turning samples into floats and
// back (and the gamma step on the way out) is the caller's, by the row
// functions the codec names: a plane is filled or emptied by several
// threads at once while the library goes on with the next block, and a row
// consumer is served one row at a time on the calling thread. Which thread
// turns a row changes nothing in its values.
#pragma once

#include <cstddef>
#include <functional>

#include "codec.h"

namespace omniremap {

// One row of the file's samples to width x channels floats (the picture's
// channels), or width x channels floats to one row of samples. Called on
// any thread, for different rows at once.
using RowDecode = std::function<void(const unsigned char* samples, float* out)>;
using RowEncode = std::function<void(const float* in, unsigned char* samples)>;

// Rows of about this many bytes make a block of a codec whose library reads
// or writes rows one at a time; a few of them are in flight at once.
constexpr size_t kRowBlockBytes = size_t{1} << 20;

inline size_t rows_per_block(size_t stride) { return stride >= kRowBlockBytes ? 1 : kRowBlockBytes / (stride ? stride : 1); }

// What a reader is given.
class RowsIn {
public:
    virtual ~RowsIn() = default;
    // Before the first block: up to `rows` rows of `stride` bytes a block,
    // each row turned into floats by `decode`.
    virtual void begin(size_t rows, size_t stride, RowDecode decode) = 0;
    // Memory for the next block, aligned for floats; the rows of an earlier
    // block may be converted first.
    virtual unsigned char* next() = 0;
    // The block from next() holds `rows` rows: picture rows first_y,
    // first_y + y_step, ... (y_step 1, or -1 for rows stored bottom first).
    virtual void filled(int first_y, int y_step, size_t rows) = 0;
};

// What a writer is given.
class RowsOut {
public:
    virtual ~RowsOut() = default;
    // Before the first block: the picture's rows in the file's order (the
    // bottom row first when `bottom_up`), `rows` to a block (the last may
    // have fewer), each made by `encode` into `stride` bytes.
    virtual void begin(size_t rows, size_t stride, bool bottom_up, RowEncode encode) = 0;
    // The next block of rows, made; good until the next call.
    virtual const unsigned char* next() = 0;
};

// A codec's reader serving `take_row` (codec.h): rows in the file's order,
// one at a time, on the calling thread.
bool read_codec_rows(const Codec& codec, const char* path, const ImageHeader& header, const RowSink& take_row,
                     Status& status);

// A codec's writer served by `fill_row`, rows asked for in the file's order
// on the calling thread; with `gamma` each value is raised to kGamma on its
// way into the file, the caller's row left as it was filled.
bool write_codec_rows(const Codec& codec, const char* path, const WriteSettings& settings, const RowSource& fill_row,
                      Status& status, bool gamma = false);

// A codec's reader filling `plane` (header.width x header.height x
// header.channels floats) on the processors; rows a failed read never
// reached are left as they were.
bool read_codec_plane(const Codec& codec, const char* path, const ImageHeader& header, float* plane,
                      Status& status);

// A codec's writer emptying `plane` (settings.width x settings.height x
// settings.channels floats) on the processors, with the gamma step when
// `gamma`; the plane is not changed.
bool write_codec_plane(const Codec& codec, const char* path, const WriteSettings& settings, const float* plane,
                       bool gamma, Status& status);

}  // namespace omniremap
