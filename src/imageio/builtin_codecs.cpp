// The rows of the format table for the formats written here: PPM, PFM and
// TGA. Each wraps its format's unit (ppm.cpp, pfm.cpp, tga_*.cpp), whose
// refusals reach the caller's Status through a ReportScope.
#include "builtin_codecs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../report.h"
#include "output_file.h"
#include "pfm.h"
#include "plane.h"
#include "ppm.h"
#include "row_blocks.h"
#include "tga_read.h"
#include "tga_write.h"

namespace omniremap {

namespace {

// True when the file is at least `data_bytes` long. The size limits still
// let a header claim gigabytes; measured against its own file, a header
// whose pixels cannot be there is refused before the caller allocates the
// plane, not after.
bool file_can_hold(const char* path, uint64_t data_bytes)
{
    FileHandle file = open_for_reading(path);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file.get());
    return size >= 0 && static_cast<uint64_t>(size) >= data_bytes;
}

// The fewest bytes that can hold a picture's pixels: every pixel stored, or,
// run-length encoded, one run packet (a header byte and one pixel) for each
// 128 pixels.
uint64_t least_data_bytes(int width, int height, int bytes_per_pixel, bool run_length)
{
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t bpp = static_cast<uint64_t>(bytes_per_pixel);
    return run_length ? (pixels + 127) / 128 * (1 + bpp) : pixels * bpp;
}

ProbeResult checked(const char* path, HeaderResult result, int width, int height, int channels,
                    uint64_t data_bytes, ImageHeader& header)
{
    if (result == HeaderResult::ok && !file_can_hold(path, data_bytes)) {
        report_truncated(path);
        result = HeaderResult::refused;
    }
    switch (result) {
    case HeaderResult::ok:
        header.width = width;
        header.height = height;
        header.channels = channels;
        return ProbeResult::ok;
    case HeaderResult::refused:
        return ProbeResult::refused;
    case HeaderResult::missing:
        break;
    }
    return ProbeResult::missing;
}

// A PFM or PPM file holds three channels; rows of any other count cannot be
// its picture.
bool three_channels(const char* path, const ImageHeader& size)
{
    if (size.channels == 3) return true;
    report_size_mismatch(path, size.width, size.height, 3, size.width, size.height, size.channels);
    return false;
}

// For a reader that has its file's rows one at a time: runs of neighbouring
// picture rows gathered into blocks.
class RowGatherer {
public:
    RowGatherer(RowsIn& rows, size_t stride) : rows_(rows), per_block_(rows_per_block(stride)), stride_(stride) {}

    void begin(RowDecode decode) { rows_.begin(per_block_, stride_, std::move(decode)); }

    // Copies row y; false when there is no memory for it.
    bool add(int y, const void* bytes)
    {
        if (count_ == 1 && (y == first_y_ + 1 || y == first_y_ - 1))
            step_ = y - first_y_;
        else if (count_ > 0 && y != first_y_ + step_ * static_cast<int>(count_))
            flush();
        if (count_ == per_block_) flush();
        if (count_ == 0) {
            block_ = rows_.next();
            if (block_ == nullptr) return false;
            first_y_ = y;
            step_ = 1;
        }
        std::memcpy(block_ + count_ * stride_, bytes, stride_);
        ++count_;
        return true;
    }

    void flush()
    {
        if (count_ > 0) rows_.filled(first_y_, step_, count_);
        count_ = 0;
    }

private:
    RowsIn& rows_;
    const size_t per_block_;
    const size_t stride_;
    unsigned char* block_ = nullptr;
    size_t count_ = 0;
    int first_y_ = 0;
    int step_ = 1;
};

// For a writer that asks for its file's rows one at a time: the next row of
// the blocks, or nullptr when there is no memory for them.
class RowCursor {
public:
    RowCursor(RowsOut& rows, size_t stride, bool bottom_up, RowEncode encode)
        : rows_(rows), per_block_(rows_per_block(stride)), stride_(stride)
    {
        rows_.begin(per_block_, stride_, bottom_up, std::move(encode));
    }

    const unsigned char* row()
    {
        if (at_ % per_block_ == 0) block_ = rows_.next();
        const unsigned char* row = block_ == nullptr ? nullptr : block_ + (at_ % per_block_) * stride_;
        ++at_;
        if (row == nullptr) failed_ = true;
        return row;
    }
    bool failed() const { return failed_; }

private:
    RowsOut& rows_;
    const size_t per_block_;
    const size_t stride_;
    const unsigned char* block_ = nullptr;
    size_t at_ = 0;
    bool failed_ = false;
};

// Floats as they are, one row of `count`.
RowDecode copy_floats(size_t count)
{
    return [count](const unsigned char* in, float* out) { std::memcpy(out, in, count * sizeof(float)); };
}

bool no_memory(const char* path)
{
    report_line(ErrorCode::out_of_memory, "Not enough memory for image %s\n", path);
    return false;
}

ProbeResult pfm_probe(const char* path, ImageHeader& header, Status& status)
{
    ReportScope scope(status);
    int width = 0, height = 0;
    const HeaderResult result = read_pfm_header(path, width, height);
    return checked(path, result, width, height, 3, least_data_bytes(width, height, 12, false), header);
}

bool pfm_read(const char* path, const ImageHeader& size, RowsIn& rows, Status& status)
{
    ReportScope scope(status);
    if (!three_channels(path, size)) return false;
    const size_t row_floats = static_cast<size_t>(size.width) * 3;
    RowGatherer gather(rows, row_floats * sizeof(float));
    gather.begin(copy_floats(row_floats));
    bool memory = true;
    const bool read = read_pfm_rows(path, size.width, size.height, [&](int y, const float* row) {
        if (memory) memory = gather.add(y, row);
    });
    gather.flush();
    return memory ? read : no_memory(path);
}

bool pfm_write(const char* path, const WriteSettings& settings, RowsOut& rows, Status& status)
{
    ReportScope scope(status);
    if (settings.channels == 4) return fail(status, ErrorCode::unsupported, "Only support 3 channels!\n");
    const size_t row_floats = static_cast<size_t>(settings.width) * 3;
    RowCursor cursor(rows, row_floats * sizeof(float), true, [row_floats](const float* in, unsigned char* out) {
        std::memcpy(out, in, row_floats * sizeof(float));
    });
    const bool wrote = write_pfm_rows(path, settings.height, settings.width, [&](int, float* scratch) {
        const unsigned char* row = cursor.row();
        if (row == nullptr) {
            std::fill(scratch, scratch + row_floats, 0.0f);
            return static_cast<const float*>(scratch);
        }
        return reinterpret_cast<const float*>(row);
    });
    // Three blocks of a quarter MiB that could not be had: the file holds
    // zeros for their rows and the write counts as failed.
    return cursor.failed() ? no_memory(path) : wrote;
}

ProbeResult ppm_probe(const char* path, ImageHeader& header, Status& status)
{
    ReportScope scope(status);
    int width = 0, height = 0;
    const HeaderResult result = read_ppm_header(path, width, height);
    return checked(path, result, width, height, 3, least_data_bytes(width, height, 3, false), header);
}

bool ppm_read(const char* path, const ImageHeader& size, RowsIn& rows, Status& status)
{
    ReportScope scope(status);
    if (!three_channels(path, size)) return false;
    const size_t row_bytes = static_cast<size_t>(size.width) * 3;
    RowGatherer gather(rows, row_bytes);
    gather.begin([row_bytes](const unsigned char* in, float* out) {
        for (size_t i = 0; i < row_bytes; ++i) out[i] = byte_to_float(in[i]);
    });
    bool memory = true;
    const bool read = read_ppm_rows(path, size.width, size.height, [&](int y, const unsigned char* bytes) {
        if (memory) memory = gather.add(y, bytes);
    });
    gather.flush();
    return memory ? read : no_memory(path);
}

bool ppm_write(const char* path, const WriteSettings& settings, RowsOut& rows, Status& status)
{
    ReportScope scope(status);
    if (settings.channels == 4) return fail(status, ErrorCode::unsupported, "Only support 3 channels!\n");
    const size_t row_bytes = static_cast<size_t>(settings.width) * 3;
    RowCursor cursor(rows, row_bytes, false, [row_bytes](const float* in, unsigned char* out) {
        for (size_t i = 0; i < row_bytes; ++i) out[i] = to_byte(in[i]);
    });
    const bool wrote = write_ppm_rows(path, settings.height, settings.width, [&](int, unsigned char* bytes) {
        const unsigned char* row = cursor.row();
        if (row == nullptr)
            std::memset(bytes, 0, row_bytes);
        else
            std::memcpy(bytes, row, row_bytes);
    });
    // Three blocks of a quarter MiB that could not be had: the file holds
    // zeros for their rows and the write counts as failed.
    return cursor.failed() ? no_memory(path) : wrote;
}

// One-component pictures are widened to red, green and blue, so a plane
// read from a TGA file has 3 channels, or 4 with alpha.
int plane_channels(const TgaImage& image) { return image.components == 4 ? 4 : 3; }

bool tga_read(const char* path, const ImageHeader& size, RowsIn& rows, Status& status)
{
    ReportScope scope(status);
    TgaImage image;
    TgaReadResult result;
    const size_t w = static_cast<size_t>(size.width);
    const size_t c = static_cast<size_t>(size.channels);
    std::vector<float> row(w * c);
    // The rows are made here, where a bad colour index is found, and handed
    // over as floats.
    RowGatherer gather(rows, row.size() * sizeof(float));
    gather.begin(copy_floats(row.size()));
    bool memory = true;
    // The whole file is read before a picture of the wrong size or a bad
    // colour index is reported, so that a file that is also cut short says
    // so first; of several bad indices the one nearest the top left counts.
    int bad_row = size.height;
    int bad_index = 0;
    auto fits = [&] {
        return image.width == size.width && image.height == size.height &&
               plane_channels(image) == size.channels;
    };
    const bool read = read_tga_rows(path, image, result, [&](int stored, const unsigned char* bytes) {
        if (!fits()) return;
        // Stored rows count from the bottom; the plane starts at the top.
        const int y = size.height - 1 - stored;
        const size_t stride = static_cast<size_t>(image.components);
        const size_t map_entries = image.colour_map.size() / 3;
        float* out = row.data();
        for (size_t x = 0; x < w; ++x, out += c) {
            const unsigned char* p = bytes + x * stride;
            if (stride >= 3) {
                out[0] = byte_to_float(p[2]);
                out[1] = byte_to_float(p[1]);
                out[2] = byte_to_float(p[0]);
                if (c == 4) out[3] = byte_to_float(p[3]);
            } else if (!image.colour_index) {
                out[0] = out[1] = out[2] = byte_to_float(p[0]);
            } else {
                const long entry = static_cast<long>(p[0]) - image.colour_map_first;
                if (entry < 0 || static_cast<size_t>(entry) >= map_entries) {
                    if (y < bad_row) {
                        bad_row = y;
                        bad_index = p[0];
                    }
                    return;
                }
                const unsigned char* bgr = image.colour_map.data() + static_cast<size_t>(entry) * 3;
                out[0] = byte_to_float(bgr[2]);
                out[1] = byte_to_float(bgr[1]);
                out[2] = byte_to_float(bgr[0]);
            }
        }
        if (memory) memory = gather.add(y, row.data());
    });
    gather.flush();
    if (!memory) return no_memory(path);
    if (!read) {
        if (result.status == HeaderResult::refused) {
            report_line(ErrorCode::format, "%s", result.message.c_str());
        } else if (!open_for_reading(path)) {
            report_cannot_read(path);
        } else {
            report_not_format("TGA", path);
        }
        return false;
    }
    if (!fits()) {
        report_size_mismatch(path, image.width, image.height, plane_channels(image), size.width,
                             size.height, size.channels);
        return false;
    }
    if (bad_row < size.height) {
        report_line(ErrorCode::format, "Colour index %d of %s is outside its colour map\n", bad_index, path);
        return false;
    }
    return true;
}

ProbeResult tga_probe(const char* path, ImageHeader& header, Status& status)
{
    ReportScope scope(status);
    TgaImage image;
    const TgaReadResult result = read_tga_header(path, image);
    if (result.status == HeaderResult::refused) report_line(ErrorCode::format, "%s", result.message.c_str());
    return checked(path, result.status, image.width, image.height, plane_channels(image),
                   least_data_bytes(image.width, image.height, image.components, image.run_length),
                   header);
}

bool tga_write(const char* path, const WriteSettings& settings, RowsOut& rows, Status& status)
{
    ReportScope scope(status);
    const int width = settings.width;
    const int height = settings.height;
    const size_t c = static_cast<size_t>(settings.channels);
    const size_t row_bytes = static_cast<size_t>(width) * c;
    // Stored bottom row first.
    RowCursor cursor(rows, row_bytes, true, [width, c](const float* in, unsigned char* out) {
        for (int x = 0; x < width; ++x, in += c, out += c) {
            out[0] = to_byte(in[2]);
            out[1] = to_byte(in[1]);
            out[2] = to_byte(in[0]);
            if (c == 4) out[3] = to_byte(in[3]);
        }
    });
    const bool wrote = write_tga_rows(path, width, height, settings.channels, [&](int, unsigned char* out) {
        const unsigned char* row = cursor.row();
        if (row == nullptr)
            std::memset(out, 0, row_bytes);
        else
            std::memcpy(out, row, row_bytes);
    });
    return cursor.failed() ? no_memory(path) : wrote;
}

constexpr Codec kPpm = {Format::ppm, "ppm", ".ppm", false, false, ppm_probe, ppm_read, ppm_write, {8, 0}, 0};
constexpr Codec kPfm = {Format::pfm, "pfm", ".pfm", true, false, pfm_probe, pfm_read, pfm_write, {32, 0}, 0};
constexpr Codec kTga = {Format::tga, "tga", ".tga", false, true, tga_probe, tga_read, tga_write, {8, 0}, 0};

}  // namespace

const Codec* ppm_codec() { return &kPpm; }
const Codec* pfm_codec() { return &kPfm; }
const Codec* tga_codec() { return &kTga; }

}  // namespace omniremap
