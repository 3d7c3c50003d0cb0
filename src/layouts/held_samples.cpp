// Reading one picture file as it holds its samples.
#include "held_samples.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../imageio/codec.h"
#include "../imageio/plane.h"
#include "../imageio/row_blocks.h"
#include "../imageio/sample_convert.h"
#include "../report.h"
#include "layout_common.h"
#include "omniremap/files.h"

namespace omniremap {

namespace {

// The bits of every sample of a file: 8 for the formats of 8-bit samples
// only, what the header says for PNG and TIFF; 0 for the others.
int integer_bits(const std::string& path, Format format)
{
    switch (format) {
    case Format::jpg:
    case Format::ppm:
    case Format::tga: return 8;
    case Format::png:
    case Format::tif: {
        const int bits = sample_bits_of(path, format);
        return bits == 8 || bits == 16 ? bits : 0;
    }
    default: return 0;
    }
}

// The sample a float of an integer file came from: the inverse of
// unorm8_floats() and unorm16_floats() for every value they hold.
inline void to_sample(float v, uint8_t& out) { out = float_to_unorm8(v); }
inline void to_sample(float v, uint16_t& out) { out = float_to_unorm16(v); }

// Where a codec's reader puts its blocks when the picture is kept as its
// 8-bit samples. When the file's samples are the picture's bytes (a row of
// width x channels bytes, each read as byte_to_float of itself, which the
// row function is tried on every byte value to show), the reader decodes
// straight into the picture, a block after the one before; otherwise each
// row goes through the row function and back to bytes, checked to give the
// same floats again.
template <typename T>
class SamplesIn final : public RowsIn {
public:
    SamplesIn(T* samples, int width, int height, int channels, const float* table)
        : samples_(samples), table_(table), height_(height), row_(static_cast<size_t>(width) * channels), floats_(row_)
    {
    }

    void begin(size_t rows, size_t stride, RowDecode decode) override
    {
        rows_ = rows < 1 ? 1 : rows;
        stride_ = stride;
        decode_ = std::move(decode);
        if (sizeof(T) == 1 && stride_ == row_) {
            std::vector<unsigned char> every(row_);
            for (size_t i = 0; i < row_; ++i) every[i] = static_cast<unsigned char>(i);
            decode_(every.data(), floats_.data());
            in_place_ = true;
            for (size_t i = 0; i < row_; ++i)
                if (floats_[i] != table_[every[i]]) in_place_ = false;
        }
    }

    unsigned char* next() override
    {
        given_ = nullptr;
        if (in_place_ && next_y_ + static_cast<int64_t>(rows_) <= height_) {
            given_ = reinterpret_cast<unsigned char*>(samples_ + static_cast<size_t>(next_y_) * row_);
            return given_;
        }
        if (scratch_.size() < rows_ * stride_) scratch_.resize(rows_ * stride_);
        return scratch_.data();
    }

    void filled(int first_y, int y_step, size_t rows) override
    {
        rows = rows < rows_ ? rows : rows_;
        if (given_ != nullptr && first_y == next_y_ && y_step == 1 && first_y + static_cast<int64_t>(rows) <= height_) {
            next_y_ += static_cast<int64_t>(rows);
            return;
        }
        const unsigned char* from = given_ != nullptr ? given_ : scratch_.data();
        if (given_ != nullptr) {
            // Not where it was expected: moved through the scratch to its rows.
            scratch_.assign(from, from + rows * stride_);
            from = scratch_.data();
        }
        for (size_t i = 0; i < rows; ++i) {
            const int64_t y = first_y + static_cast<int64_t>(y_step) * static_cast<int64_t>(i);
            if (y < 0 || y >= height_) continue;
            decode_(from + i * stride_, floats_.data());
            T* out = samples_ + static_cast<size_t>(y) * row_;
            for (size_t k = 0; k < row_; ++k) {
                const float v = floats_[k];
                T sample = 0;
                to_sample(v, sample);
                out[k] = sample;
                if (table_[sample] != v) exact_ = false;
            }
            if (y == next_y_) ++next_y_;
        }
    }

    // False when some value read is not a sample's float.
    bool exact() const { return exact_; }

private:
    T* samples_;
    const float* table_;
    const int64_t height_;
    const size_t row_;
    std::vector<float> floats_;
    std::vector<unsigned char> scratch_;
    size_t rows_ = 1;
    size_t stride_ = 0;
    RowDecode decode_;
    bool in_place_ = false;
    unsigned char* given_ = nullptr;
    int64_t next_y_ = 0;
    bool exact_ = true;
};

}  // namespace

int held_sample_bits(const std::string& path, Format format)
{
    if (find_codec(format) == nullptr) return 0;
    const ImageProbe probe = probe_image(path.c_str(), format);
    return probe.status == ProbeStatus::ok && !probe.is_float ? integer_bits(path, format) : 0;
}

bool read_held_samples(const std::string& path, Format format, HeldPicture& picture, Status& status)
{
    ImageProbe probe;
    int bits = 0;
    if (find_codec(format) != nullptr && probe_or_report(path.c_str(), format, probe, status) && !probe.is_float)
        bits = integer_bits(path, format);
    if (bits == 0) return false;
    const size_t count = static_cast<size_t>(probe.width) * probe.height * probe.channels;
    const size_t sample_bytes = static_cast<size_t>(bits / 8);
    if (!allocate_plane_unfilled(picture.samples, (count * sample_bytes + sizeof(float) - 1) / sizeof(float))) {
        fail(status, ErrorCode::out_of_memory, "Error in allocate memory in read_single_image()!\n");
        status.failed = true;
        return false;
    }
    const ImageHeader header{probe.width, probe.height, probe.channels};
    SamplesIn<uint8_t> bytes(reinterpret_cast<uint8_t*>(picture.samples.data()), probe.width, probe.height,
                             probe.channels, unorm8_floats());
    SamplesIn<uint16_t> words(reinterpret_cast<uint16_t*>(picture.samples.data()), probe.width, probe.height,
                              probe.channels, unorm16_floats());
    RowsIn& rows = bits == 8 ? static_cast<RowsIn&>(bytes) : static_cast<RowsIn&>(words);
    bool read_ok = false;
    {
        ReportScope scope(status);
        Status lines;
        read_ok = find_codec(format)->read_blocks(path.c_str(), header, rows, lines);
        if (!lines.message.empty()) report_line(lines.code, "%s", lines.message.c_str());
    }
    const bool exact = bits == 8 ? bytes.exact() : words.exact();
    if (!read_ok || !exact) {
        picture.samples = Pixels();
        if (!read_ok) status.failed = true;
        return false;
    }
    picture.width = probe.width;
    picture.height = probe.height;
    picture.channels = probe.channels;
    picture.linear = false;
    picture.bits = bits;
    return true;
}

}  // namespace omniremap
