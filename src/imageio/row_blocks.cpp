#include "row_blocks.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "../base/workers.h"
#include "sample_convert.h"
#include "rows_written.h"

namespace omniremap {

namespace {

// Rows converted by one thread at a time: about this many floats, so that
// a piece is worth handing out (a few locks a piece) and a picture held
// whole, as an interlaced PNG is, still has pieces for every thread.
constexpr size_t kPieceFloats = size_t{1} << 18;
// Below this many floats a picture is converted on the calling thread:
// starting threads would cost more than they save.
constexpr size_t kLeastSharedFloats = size_t{1} << 18;
// Blocks in flight: one in the library's hands, the others being converted;
// enough that a fast decoder (Radiance's) does not wait for the threads.
constexpr size_t kRing = 6;

// A block's bytes: large ones mapped as the planes are, none of
// them written here (the library or the converting threads write them).
class BlockMemory {
public:
    BlockMemory() = default;
    BlockMemory(const BlockMemory&) = delete;
    BlockMemory& operator=(const BlockMemory&) = delete;
    ~BlockMemory() { allocation_detail::deallocate_bytes(data_, bytes_); }

    bool make(size_t bytes)
    {
        if (bytes <= bytes_) return true;
        allocation_detail::deallocate_bytes(data_, bytes_);
        data_ = nullptr;
        bytes_ = 0;
        try {
            data_ = static_cast<unsigned char*>(allocation_detail::allocate_bytes(bytes));
        } catch (const std::bad_alloc&) {
            return false;
        }
        bytes_ = bytes;
        return true;
    }
    unsigned char* data() const { return data_; }

private:
    unsigned char* data_ = nullptr;
    size_t bytes_ = 0;
};

// Beside a library that reads or writes its rows one block after another,
// this many threads keep up with the fastest of them (Radiance's, at 4 GB/s
// of floats); more would only stand in the way of the library's own thread
// on a busy machine.
constexpr size_t kMostStreamHelpers = 4;

// Threads beside the caller's for a picture of `floats` values, when at
// most `in_flight` pieces can wait to be converted at a time: every
// processor for a picture held whole (the caller waits for all of it), a
// few beside a library that goes on with the next block.
int helper_count(size_t floats, size_t in_flight, bool whole)
{
    if (floats < kLeastSharedFloats) return 0;
    const size_t cpus = static_cast<size_t>(usable_cpu_count());
    const size_t most = whole ? cpus - 1 : std::min(cpus - 1, kMostStreamHelpers);
    return static_cast<int>(std::min(most, in_flight));
}

// What the plane readers and writers share: blocks in a ring of slots, cut
// into pieces of rows that the helpers and the waiting caller take in order.
class Pipeline {
protected:
    struct Slot {
        BlockMemory memory;
        size_t block = SIZE_MAX;  // the block it holds
        int first_y = 0;
        int y_step = 1;
        size_t rows = 0;
        size_t pieces = 0;
        size_t left = 0;  // pieces not yet done, taken or not
    };
    struct Task {
        size_t slot = 0;
        size_t piece = 0;
    };

    Pipeline(int width, int height, int channels)
        : height_(static_cast<size_t>(height)),
          row_floats_(static_cast<size_t>(width) * static_cast<size_t>(channels)),
          piece_rows_(std::max<size_t>(1, kPieceFloats / std::max<size_t>(1, row_floats_)))
    {
    }
    ~Pipeline() = default;

    // `block_rows` rows to a block, which may be fewer.
    void start(size_t ring, size_t block_rows)
    {
        slots_ = std::vector<Slot>(ring);
        const size_t pieces = (std::min(block_rows, height_) + piece_rows_ - 1) / piece_rows_;
        // The caller fills or empties one block; the others' pieces wait.
        const size_t waiting = ring > 1 ? (ring - 1) * pieces : pieces;
        const int helpers = helper_count(row_floats_ * height_, waiting, block_rows >= height_);
        for (int i = 0; i < helpers; ++i) {
            try {
                helpers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // the others, and the caller, do its share
            }
        }
    }

    // Stops the helpers once nothing more can be taken.
    void stop(std::unique_lock<std::mutex>& lock)
    {
        closing_ = true;
        work_.notify_all();
        lock.unlock();
        for (std::thread& t : helpers_) t.join();
        helpers_.clear();
        lock.lock();
    }

    // The caller's wait: runs one piece when one can be taken, or waits for
    // a block to be done.
    void help_or_wait(std::unique_lock<std::mutex>& lock)
    {
        Task task;
        if (take(task)) {
            lock.unlock();
            run(task);
            lock.lock();
            --slots_[task.slot].left;
        } else {
            caller_.wait(lock);
        }
    }

    // New pieces can be taken: as many helpers are woken, each of which
    // goes on taking pieces until none is left.
    void announce(size_t pieces)
    {
        if (pieces >= helpers_.size())
            work_.notify_all();
        else
            for (size_t i = 0; i < pieces; ++i) work_.notify_one();
    }

    virtual bool take(Task& task) = 0;  // with the lock held
    virtual void run(const Task& task) = 0;

    size_t pieces_of(size_t rows) const { return (rows + piece_rows_ - 1) / piece_rows_; }

    void rows_of(const Task& task, size_t& from, size_t& to) const
    {
        from = task.piece * piece_rows_;
        to = std::min(from + piece_rows_, slots_[task.slot].rows);
    }

    const size_t height_;
    const size_t row_floats_;
    const size_t piece_rows_;
    size_t stride_ = 0;
    std::mutex mutex_;
    std::condition_variable work_;    // the helpers wait here for pieces
    std::condition_variable caller_;  // the caller waits here for a block done
    std::vector<Slot> slots_;
    size_t cursor_block_ = 0;
    size_t cursor_piece_ = 0;
    bool closing_ = false;

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            Task task;
            if (take(task)) {
                lock.unlock();
                run(task);
                lock.lock();
                if (--slots_[task.slot].left == 0) caller_.notify_one();
            } else if (closing_) {
                return;
            } else {
                work_.wait(lock);
            }
        }
    }

    std::vector<std::thread> helpers_;
};

// A reader filling a plane: the caller's thread runs the library, the
// helpers turn the blocks it filled into plane rows.
class PlaneIn final : public RowsIn, private Pipeline {
public:
    PlaneIn(float* plane, int width, int height, int channels) : Pipeline(width, height, channels), plane_(plane) {}
    ~PlaneIn() override { finish(); }

    void begin(size_t rows, size_t stride, RowDecode decode) override
    {
        block_rows_ = std::max<size_t>(1, rows);
        stride_ = stride;
        decode_ = std::move(decode);
        start(std::min(kRing, (height_ + block_rows_ - 1) / block_rows_), block_rows_);
    }

    unsigned char* next() override
    {
        if (slots_.empty()) return nullptr;
        std::unique_lock<std::mutex> lock(mutex_);
        Slot& slot = slots_[produced_ % slots_.size()];
        while (slot.left > 0) help_or_wait(lock);
        return slot.memory.make(block_rows_ * stride_) ? slot.memory.data() : nullptr;
    }

    void filled(int first_y, int y_step, size_t rows) override
    {
        if (slots_.empty()) return;
        const int64_t last = int64_t(first_y) + int64_t(y_step) * (int64_t(rows) - 1);
        const bool fits = rows <= block_rows_ && (y_step == 1 || y_step == -1) && first_y >= 0 &&
                          int64_t(first_y) < int64_t(height_) && last >= 0 && last < int64_t(height_);
        std::unique_lock<std::mutex> lock(mutex_);
        Slot& slot = slots_[produced_ % slots_.size()];
        slot.block = produced_++;
        slot.first_y = first_y;
        slot.y_step = y_step;
        slot.rows = fits ? rows : 0;  // rows outside the picture are a reader's fault, never written
        slot.pieces = (slot.rows + piece_rows_ - 1) / piece_rows_;
        slot.left = slot.pieces;
        announce(slot.pieces);
    }

    // Converts what is left and stops the helpers.
    void finish()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.left > 0; }))
            help_or_wait(lock);
        stop(lock);
    }

private:
    bool take(Task& task) override
    {
        while (cursor_block_ < produced_) {
            const size_t index = cursor_block_ % slots_.size();
            // A slot that holds a later block has had every piece of this
            // one done: the cursor may still be at a block whose last piece
            // the caller took, and the later block's pieces are its own.
            if (slots_[index].block == cursor_block_ && cursor_piece_ < slots_[index].pieces) {
                task = {index, cursor_piece_++};
                return true;
            }
            ++cursor_block_;
            cursor_piece_ = 0;
        }
        return false;
    }

    void run(const Task& task) override
    {
        const Slot& slot = slots_[task.slot];
        size_t from = 0, to = 0;
        rows_of(task, from, to);
        for (size_t i = from; i < to; ++i) {
            const size_t y = static_cast<size_t>(int64_t(slot.first_y) + int64_t(slot.y_step) * int64_t(i));
            decode_(slot.memory.data() + i * stride_, plane_ + y * row_floats_);
        }
    }

    float* const plane_;
    size_t block_rows_ = 1;
    RowDecode decode_;
    size_t produced_ = 0;
};

// The rows of a piece: the plane's, raised to kGamma in `scratch` when
// asked.
const float* source_row(const float* row, size_t count, bool gamma, std::vector<float>& scratch)
{
    if (!gamma) return row;
    scratch.resize(count);
    for (size_t i = 0; i < count; ++i) scratch[i] = gamma_step(row[i]);
    return scratch.data();
}

// A writer emptying a plane: the helpers make the next blocks while the
// caller's thread hands the made ones to the library.
class PlaneOut final : public RowsOut, private Pipeline {
public:
    PlaneOut(const float* plane, int width, int height, int channels, bool gamma)
        : Pipeline(width, height, channels), plane_(plane), gamma_(gamma)
    {
    }
    ~PlaneOut() override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stop(lock);
    }

    void begin(size_t rows, size_t stride, bool bottom_up, RowEncode encode) override
    {
        block_rows_ = std::max<size_t>(1, rows);
        stride_ = stride;
        bottom_up_ = bottom_up;
        encode_ = std::move(encode);
        blocks_ = (height_ + block_rows_ - 1) / block_rows_;
        start(std::min(kRing, blocks_), block_rows_);
        // Nothing is taken before the memory is made; without it next()
        // gives nothing and the writer fails.
        std::unique_lock<std::mutex> lock(mutex_);
        ready_ = std::all_of(slots_.begin(), slots_.end(),
                             [this](Slot& slot) { return slot.memory.make(block_rows_ * stride_); });
        if (ready_) announce(slots_.size() * pieces_of(block_rows_));
    }

    const unsigned char* next() override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ready_ || consumed_ >= blocks_) return nullptr;
        // The block handed over last is done with: its slot takes the next
        // block but one's rows.
        if (released_ < consumed_) {
            released_ = consumed_;
            announce(pieces_of(block_rows_));
        }
        const size_t k = consumed_;
        Slot& slot = slots_[k % slots_.size()];
        while (!(slot.block == k && slot.left == 0)) help_or_wait(lock);
        ++consumed_;
        rows_written().fetch_add(std::min(block_rows_, height_ - k * block_rows_), std::memory_order_relaxed);
        return slot.memory.data();
    }

private:
    bool take(Task& task) override
    {
        if (!ready_ || closing_ || cursor_block_ >= std::min(blocks_, released_ + slots_.size())) return false;
        const size_t index = cursor_block_ % slots_.size();
        Slot& slot = slots_[index];
        if (cursor_piece_ == 0) {
            slot.block = cursor_block_;
            slot.rows = std::min(block_rows_, height_ - cursor_block_ * block_rows_);
            slot.pieces = (slot.rows + piece_rows_ - 1) / piece_rows_;
            slot.left = slot.pieces;
        }
        task = {index, cursor_piece_++};
        if (cursor_piece_ == slot.pieces) {
            ++cursor_block_;
            cursor_piece_ = 0;
        }
        return true;
    }

    void run(const Task& task) override
    {
        const Slot& slot = slots_[task.slot];
        size_t from = 0, to = 0;
        rows_of(task, from, to);
        thread_local std::vector<float> scratch;
        for (size_t i = from; i < to; ++i) {
            const size_t file_row = slot.block * block_rows_ + i;
            const size_t y = bottom_up_ ? height_ - 1 - file_row : file_row;
            encode_(source_row(plane_ + y * row_floats_, row_floats_, gamma_, scratch),
                    slot.memory.data() + i * stride_);
        }
    }

    const float* const plane_;
    const bool gamma_;
    size_t block_rows_ = 1;
    bool bottom_up_ = false;
    RowEncode encode_;
    size_t blocks_ = 0;
    size_t consumed_ = 0;
    size_t released_ = 0;
    bool ready_ = false;
};

// A reader serving a row consumer, one row at a time on this thread.
class StreamIn final : public RowsIn {
public:
    StreamIn(const ImageHeader& header, const RowSink& take_row)
        : height_(header.height), row_(size_t(header.width) * size_t(header.channels)), take_row_(take_row)
    {
    }

    void begin(size_t rows, size_t stride, RowDecode decode) override
    {
        rows_ = std::max<size_t>(1, rows);
        stride_ = stride;
        decode_ = std::move(decode);
    }
    unsigned char* next() override { return memory_.make(rows_ * stride_) ? memory_.data() : nullptr; }
    void filled(int first_y, int y_step, size_t rows) override
    {
        for (size_t i = 0; i < std::min(rows, rows_); ++i) {
            const int64_t y = int64_t(first_y) + int64_t(y_step) * int64_t(i);
            if (y < 0 || y >= height_) continue;
            decode_(memory_.data() + i * stride_, row_.data());
            take_row_(int(y), row_.data());
        }
    }

private:
    const int height_;
    std::vector<float> row_;
    const RowSink& take_row_;
    size_t rows_ = 1;
    size_t stride_ = 0;
    RowDecode decode_;
    BlockMemory memory_;
};

// A writer served by a row source, one row at a time on this thread.
class StreamOut final : public RowsOut {
public:
    StreamOut(const WriteSettings& settings, const RowSource& fill_row, bool gamma)
        : height_(size_t(settings.height)), row_(size_t(settings.width) * size_t(settings.channels)), fill_row_(fill_row),
          gamma_(gamma)
    {
    }

    void begin(size_t rows, size_t stride, bool bottom_up, RowEncode encode) override
    {
        rows_ = std::max<size_t>(1, rows);
        stride_ = stride;
        bottom_up_ = bottom_up;
        encode_ = std::move(encode);
    }
    const unsigned char* next() override
    {
        if (done_ >= height_ || !memory_.make(rows_ * stride_)) return nullptr;
        const size_t count = std::min(rows_, height_ - done_);
        for (size_t i = 0; i < count; ++i, ++done_) {
            const size_t y = bottom_up_ ? height_ - 1 - done_ : done_;
            fill_row_(int(y), row_.data());
            if (gamma_)
                for (float& v : row_) v = gamma_step(v);
            encode_(row_.data(), memory_.data() + i * stride_);
        }
        rows_written().fetch_add(count, std::memory_order_relaxed);
        return memory_.data();
    }

private:
    const size_t height_;
    std::vector<float> row_;
    const RowSource& fill_row_;
    const bool gamma_;
    size_t rows_ = 1;
    size_t stride_ = 0;
    bool bottom_up_ = false;
    RowEncode encode_;
    size_t done_ = 0;
    BlockMemory memory_;
};

}  // namespace

bool read_codec_rows(const Codec& codec, const char* path, const ImageHeader& header, const RowSink& take_row,
                     Status& status)
{
    StreamIn rows(header, take_row);
    return codec.read_blocks(path, header, rows, status);
}

bool write_codec_rows(const Codec& codec, const char* path, const WriteSettings& settings, const RowSource& fill_row,
                      Status& status, bool gamma)
{
    StreamOut rows(settings, fill_row, gamma);
    return codec.write_blocks(path, settings, rows, status);
}

bool read_codec_plane(const Codec& codec, const char* path, const ImageHeader& header, float* plane,
                      Status& status)
{
    PlaneIn rows(plane, header.width, header.height, header.channels);
    const bool ok = codec.read_blocks(path, header, rows, status);
    rows.finish();
    return ok;
}

bool write_codec_plane(const Codec& codec, const char* path, const WriteSettings& settings, const float* plane,
                       bool gamma, Status& status)
{
    PlaneOut rows(plane, settings.width, settings.height, settings.channels, gamma);
    return codec.write_blocks(path, settings, rows, status);
}

}  // namespace omniremap
