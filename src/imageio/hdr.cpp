#include "hdr.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../size_limits.h"
#include "codec_report.h"
#include "output_file.h"
#include "row_blocks.h"

namespace omniremap {

namespace {

constexpr const char* kName = "HDR";
// Header lines are short; a file that goes on longer is not a header.
constexpr size_t kMaxLine = 4096;
constexpr size_t kMaxHeaderBytes = 1 << 16;
// The run-length form holds the width in 15 bits and is not used below 8.
constexpr int kMinRunLengthWidth = 8;
constexpr int kMaxRunLengthWidth = 32767;

// Bytes from a file through a buffer of its own.
struct Bytes {
    std::FILE* file = nullptr;
    unsigned char buffer[1 << 16];
    size_t at = 0;
    size_t end = 0;
    int64_t consumed = 0;  // bytes taken from the file so far

    // The next byte, or -1 at the end of the file.
    int get()
    {
        if (at == end && !refill()) return -1;
        ++consumed;
        return buffer[at++];
    }

    // Copies `count` bytes; false when the file ends first.
    bool read(unsigned char* out, size_t count)
    {
        while (count > 0) {
            if (at == end && !refill()) return false;
            const size_t take = std::min(count, end - at);
            std::memcpy(out, buffer + at, take);
            at += take;
            out += take;
            count -= take;
            consumed += static_cast<int64_t>(take);
        }
        return true;
    }

    bool refill()
    {
        at = 0;
        end = std::fread(buffer, 1, sizeof buffer, file);
        return end > 0;
    }
};

struct HdrLayout {
    int width = 0;
    int height = 0;
    bool bottom_up = false;     // "+Y": the first scanline is the bottom row
    bool right_to_left = false; // "-X": each scanline runs from the right
    int64_t data_offset = 0;    // of the first scanline
};

enum class LineEnd { ok, end, too_long };

LineEnd read_line(Bytes& in, std::string& line)
{
    line.clear();
    while (true) {
        const int c = in.get();
        if (c < 0) return line.empty() ? LineEnd::end : LineEnd::ok;
        if (c == '\n') return LineEnd::ok;
        if (line.size() >= kMaxLine) return LineEnd::too_long;
        line.push_back(static_cast<char>(c));
    }
}

// An axis ("-Y", "+X") and its length, from `text` at `at`.
bool parse_axis(const std::string& text, size_t& at, char& sign, char& axis, int64_t& length)
{
    while (at < text.size() && text[at] == ' ') ++at;
    if (at + 2 > text.size()) return false;
    sign = text[at];
    axis = text[at + 1];
    if ((sign != '-' && sign != '+') || (axis != 'X' && axis != 'Y')) return false;
    at += 2;
    if (at >= text.size() || text[at] != ' ') return false;
    while (at < text.size() && text[at] == ' ') ++at;
    length = 0;
    size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Eleven digits already exceed every size the limits accept.
        if (++digits > 11) return false;
        length = length * 10 + (text[at] - '0');
        ++at;
    }
    return digits > 0;
}

// The fewest bytes `height` scanlines of `width` pixels can take: runs of
// 127 equal bytes in two bytes each, or four bytes a pixel when the
// run-length form cannot be used.
int64_t least_data_bytes(int64_t width, int64_t height)
{
    if (width < kMinRunLengthWidth || width > kMaxRunLengthWidth) return 4 * width * height;
    return (4 + 4 * 2 * ((width + 126) / 127)) * height;
}

// Reads the header and the resolution line, leaving `in` at the first
// scanline. Missing for a file without the "#?" mark, refused (one line)
// for anything else that is wrong.
ProbeResult parse_header(Bytes& in, const char* path, HdrLayout& layout, Status& status)
{
    std::string line;
    if (read_line(in, line) != LineEnd::ok || line.size() < 2 || line[0] != '#' || line[1] != '?')
        return ProbeResult::missing;
    while (true) {
        const LineEnd end = read_line(in, line);
        if (end == LineEnd::end) {
            refuse_bad_header(status, kName, path, "the header does not end before the file does");
            return ProbeResult::refused;
        }
        if (end == LineEnd::too_long || in.consumed > static_cast<int64_t>(kMaxHeaderBytes)) {
            refuse_bad_header(status, kName, path, "the header is longer than 64 KiB");
            return ProbeResult::refused;
        }
        if (line.empty()) break;
        if (line.rfind("FORMAT=", 0) == 0) {
            std::string value = line.substr(7);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
            if (value != "32-bit_rle_rgbe") {
                const std::string why = "the pixel format " + value + " is not read (only 32-bit_rle_rgbe)";
                refuse_unsupported(status, kName, path, why.c_str());
                return ProbeResult::refused;
            }
        }
    }
    if (read_line(in, line) != LineEnd::ok) {
        refuse_bad_header(status, kName, path, "the resolution line is missing");
        return ProbeResult::refused;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    size_t at = 0;
    char sign1 = 0, axis1 = 0, sign2 = 0, axis2 = 0;
    int64_t length1 = 0, length2 = 0;
    if (!parse_axis(line, at, sign1, axis1, length1) || !parse_axis(line, at, sign2, axis2, length2) ||
        at != line.size() || axis1 == axis2) {
        refuse_bad_header(status, kName, path, "the resolution line is not of the form -Y H +X W");
        return ProbeResult::refused;
    }
    if (axis1 == 'X') {
        refuse_unsupported(status, kName, path,
                           "its scanlines are columns (the resolution line begins with X)");
        return ProbeResult::refused;
    }
    if (!image_size_ok(length2, length1)) {
        refuse_size(status, path, length2, length1);
        return ProbeResult::refused;
    }
    layout.width = static_cast<int>(length2);
    layout.height = static_cast<int>(length1);
    layout.bottom_up = sign1 == '+';
    layout.right_to_left = sign2 == '-';
    layout.data_offset = in.consumed;
    const int64_t size = file_bytes(in.file);
    if (size >= 0 && size - layout.data_offset < least_data_bytes(layout.width, layout.height)) {
        refuse_truncated(status, path);
        return ProbeResult::refused;
    }
    return ProbeResult::ok;
}

// 2^(e - 136) for each exponent byte, 0 for exponent 0.
struct ExponentTable {
    float scale[256];
    ExponentTable()
    {
        scale[0] = 0.0f;
        for (int e = 1; e < 256; ++e) scale[e] = std::ldexp(1.0f, e - 136);
    }
};

const ExponentTable& exponents()
{
    static const ExponentTable table;
    return table;
}

bool is_run_length(const unsigned char* first, int width)
{
    return width >= kMinRunLengthWidth && width <= kMaxRunLengthWidth && first[0] == 2 && first[1] == 2 &&
           (first[2] & 0x80) == 0;
}

// One run-length component of a scanline into `out` (width bytes, every
// fourth byte from out[0]). False with a line when a count is 0 or a run
// goes past the scanline's end, or the file ends.
bool read_component(Bytes& in, const char* path, int width, unsigned char* out, Status& status)
{
    int x = 0;
    while (x < width) {
        const int count = in.get();
        if (count < 0) return refuse_truncated(status, path);
        if (count > 128) {
            const int run = count - 128;
            if (run > width - x)
                return refuse_corrupt(status, kName, path, "a run goes past the end of its scanline");
            const int value = in.get();
            if (value < 0) return refuse_truncated(status, path);
            for (int i = 0; i < run; ++i, ++x) out[4 * x] = static_cast<unsigned char>(value);
        } else {
            if (count == 0) return refuse_corrupt(status, kName, path, "a run of length 0");
            if (count > width - x)
                return refuse_corrupt(status, kName, path,
                                      "a run of literal bytes goes past the end of its scanline");
            unsigned char literal[128];
            if (!in.read(literal, static_cast<size_t>(count))) return refuse_truncated(status, path);
            for (int i = 0; i < count; ++i, ++x) out[4 * x] = literal[i];
        }
    }
    return true;
}

// How a scanline starts: its first four bytes into `to`, and for a flat
// one the rest of its pixels after them. The same lines for both readers.
enum class ScanlineStart { flat, run_length, refused };

ScanlineStart start_scanline(Bytes& in, const char* path, int width, unsigned char* to, Status& status)
{
    if (!in.read(to, 4)) {
        refuse_truncated(status, path);
        return ScanlineStart::refused;
    }
    if (!is_run_length(to, width)) {
        if (!in.read(to + 4, static_cast<size_t>(width - 1) * 4)) {
            refuse_truncated(status, path);
            return ScanlineStart::refused;
        }
        return ScanlineStart::flat;
    }
    if (((to[2] << 8) | to[3]) != width) {
        refuse_corrupt(status, kName, path, "a run-length scanline of another width");
        return ScanlineStart::refused;
    }
    return ScanlineStart::run_length;
}

// One scanline as width RGBE quadruples in `rgbe`.
bool read_scanline(Bytes& in, const char* path, int width, unsigned char* rgbe, Status& status)
{
    const ScanlineStart start = start_scanline(in, path, width, rgbe, status);
    if (start != ScanlineStart::run_length) return start == ScanlineStart::flat;
    for (int c = 0; c < 4; ++c)
        if (!read_component(in, path, width, rgbe + c, status)) return false;
    return true;
}

// The most bytes a scanline takes as stored: its four first bytes, and for
// each component a count before every byte (runs of one).
size_t stored_scanline_bytes(int width) { return 4 + 8 * static_cast<size_t>(width); }

// One scanline as stored into `to` (stored_scanline_bytes), checked as
// read_scanline checks it, with the same lines.
bool copy_scanline(Bytes& in, const char* path, int width, unsigned char* to, Status& status)
{
    const ScanlineStart start = start_scanline(in, path, width, to, status);
    if (start != ScanlineStart::run_length) return start == ScanlineStart::flat;
    size_t n = 4;
    for (int c = 0; c < 4; ++c) {
        int x = 0;
        while (x < width) {
            const int count = in.get();
            if (count < 0) return refuse_truncated(status, path);
            to[n++] = static_cast<unsigned char>(count);
            if (count > 128) {
                const int run = count - 128;
                if (run > width - x)
                    return refuse_corrupt(status, kName, path, "a run goes past the end of its scanline");
                const int value = in.get();
                if (value < 0) return refuse_truncated(status, path);
                to[n++] = static_cast<unsigned char>(value);
                x += run;
            } else {
                if (count == 0) return refuse_corrupt(status, kName, path, "a run of length 0");
                if (count > width - x)
                    return refuse_corrupt(status, kName, path,
                                          "a run of literal bytes goes past the end of its scanline");
                if (!in.read(to + n, static_cast<size_t>(count))) return refuse_truncated(status, path);
                n += static_cast<size_t>(count);
                x += count;
            }
        }
    }
    return true;
}

// A scanline copy_scanline took, as width RGBE quadruples: the stored
// bytes themselves when not run-length, else unpacked into `line`.
const unsigned char* unpack_scanline(const unsigned char* stored, int width, unsigned char* line)
{
    if (!is_run_length(stored, width)) return stored;
    const unsigned char* in = stored + 4;
    for (int c = 0; c < 4; ++c) {
        unsigned char* out = line + c;
        int x = 0;
        while (x < width) {
            const int count = *in++;
            if (count > 128) {
                const unsigned char value = *in++;
                for (int i = 0; i < count - 128; ++i, ++x) out[4 * x] = value;
            } else {
                for (int i = 0; i < count; ++i, ++x) out[4 * x] = in[i];
                in += count;
            }
        }
    }
    return line;
}

ProbeResult hdr_probe(const char* path, ImageHeader& header, Status& status)
{
    FileHandle file = open_for_reading(path);
    if (!file) return ProbeResult::missing;
    auto in = std::make_unique<Bytes>();
    in->file = file.get();
    HdrLayout layout;
    const ProbeResult result = parse_header(*in, path, layout, status);
    if (result != ProbeResult::ok) return result;
    header.width = layout.width;
    header.height = layout.height;
    header.channels = 3;
    return result;
}

// Opens a file and reads its header for its pixels; false with a line.
bool open_hdr(const char* path, FileHandle& file, Bytes& in, HdrLayout& layout, Status& status)
{
    file = open_for_reading(path);
    if (!file) return refuse_cannot_read(status, path);
    in.file = file.get();
    const ProbeResult result = parse_header(in, path, layout, status);
    if (result == ProbeResult::missing) return refuse_not_format(status, kName, path);
    return result == ProbeResult::ok;
}

bool hdr_read_blocks(const char* path, const ImageHeader& header, RowsIn& rows, Status& status)
{
    FileHandle file;
    auto in = std::make_unique<Bytes>();
    HdrLayout layout;
    if (!open_hdr(path, file, *in, layout, status)) return false;
    const ImageHeader found{layout.width, layout.height, 3};
    if (!same_picture(found, header)) return refuse_changed(status, path, found, header);

    // The caller's thread only checks each scanline and copies it as
    // stored; the threads that turn rows into floats undo the run-length
    // step, which takes most of the time.
    const int width = layout.width;
    const size_t height = static_cast<size_t>(layout.height);
    const size_t stride = stored_scanline_bytes(width);
    const bool mirrored = layout.right_to_left;
    rows.begin(rows_per_block(stride), stride, [width, mirrored](const unsigned char* stored, float* row) {
        thread_local std::vector<unsigned char> line;
        line.resize(static_cast<size_t>(width) * 4);
        const unsigned char* rgbe = unpack_scanline(stored, width, line.data());
        const float* scale = exponents().scale;
        const size_t w = static_cast<size_t>(width);
        for (size_t x = 0; x < w; ++x) {
            const unsigned char* p = rgbe + 4 * x;
            float* to = row + (mirrored ? w - 1 - x : x) * 3;
            const float f = scale[p[3]];
            to[0] = p[0] * f;
            to[1] = p[1] * f;
            to[2] = p[2] * f;
        }
    });
    const size_t block_rows = rows_per_block(stride);
    for (size_t line0 = 0; line0 < height; line0 += block_rows) {
        unsigned char* block = rows.next();
        if (block == nullptr) return refuse_memory(status, path);
        const size_t count = std::min(block_rows, height - line0);
        for (size_t i = 0; i < count; ++i)
            if (!copy_scanline(*in, path, width, block + i * stride, status)) return false;
        // Scanlines stored bottom first run up the picture.
        if (layout.bottom_up)
            rows.filled(int(height - 1 - line0), -1, count);
        else
            rows.filled(int(line0), 1, count);
    }
    return true;
}

// One pixel as RGBE: the largest component's binary exponent shared, each
// mantissa truncated. Exact for every value read from a RGBE file.
void to_rgbe(const float* rgb, unsigned char* out)
{
    // 255 * 2^119, the largest value RGBE holds; infinities become it.
    constexpr double kLargest = 0x1.fep126;
    double c[3];
    for (int i = 0; i < 3; ++i) {
        const double v = rgb[i];
        c[i] = v > 0.0 ? std::min(v, kLargest) : 0.0;  // NaN and negatives give 0
    }
    const double largest = std::max(c[0], std::max(c[1], c[2]));
    // frexp's exponent, read from the bits: 2^(e-1) <= largest < 2^e, and
    // e <= 127. `largest` is 0 or a normal double (a float's value), and
    // 0's field of 0 gives an e far below the floor.
    int e = int((std::bit_cast<uint64_t>(largest) >> 52) & 0x7ff) - 1022;
    // Below 2^-128 the exponent byte stays at its least, 1, and the
    // mantissas shrink: 2^-135 is the smallest value there is.
    if (e < -127) e = -127;
    // 2^(8 - e), mantissa * 256 / largest, exactly: 8 - e is -119 to 135.
    const double scale = std::bit_cast<double>(uint64_t(1023 + 8 - e) << 52);
    if (!(largest * scale >= 1.0)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    for (int i = 0; i < 3; ++i) out[i] = static_cast<unsigned char>(c[i] * scale);
    out[3] = static_cast<unsigned char>(e + 128);
}

// One component (every fourth byte of `in`) in the run-length form: runs of
// 4 to 127 equal bytes as a count above 128 and the byte, everything else
// as literal pieces of up to 128 bytes; the end of what it wrote.
unsigned char* encode_component(const unsigned char* in, int width, unsigned char* out)
{
    constexpr int kMinRun = 4;
    int x = 0;
    while (x < width) {
        // Find the next run of kMinRun or more.
        int run_start = x;
        int run_length = 0;
        while (run_start < width) {
            run_length = 1;
            while (run_start + run_length < width && run_length < 127 &&
                   in[4 * (run_start + run_length)] == in[4 * run_start])
                ++run_length;
            if (run_length >= kMinRun) break;
            run_start += run_length;
        }
        if (run_start >= width) run_length = 0;
        // Literals up to the run.
        while (x < run_start) {
            const int count = std::min(128, run_start - x);
            *out++ = static_cast<unsigned char>(count);
            for (int i = 0; i < count; ++i) *out++ = in[4 * (x + i)];
            x += count;
        }
        if (run_length >= kMinRun) {
            *out++ = static_cast<unsigned char>(128 + run_length);
            *out++ = in[4 * run_start];
            x += run_length;
        }
    }
    return out;
}

// The most bytes encode_scanline makes: per component its bytes, a count
// for each literal piece of up to 128 and one more piece (a run of 4 or
// more takes 2 bytes, never more than its own).
size_t most_encoded_bytes(int width)
{
    const size_t w = static_cast<size_t>(width);
    return 4 + 4 * (w + w / 128 + 2);
}

// One scanline of width RGBE quadruples in the run-length form; the end of
// what it wrote.
unsigned char* encode_scanline(const unsigned char* rgbe, int width, unsigned char* out)
{
    *out++ = 2;
    *out++ = 2;
    *out++ = static_cast<unsigned char>(width >> 8);
    *out++ = static_cast<unsigned char>(width & 0xff);
    for (int c = 0; c < 4; ++c) out = encode_component(rgbe + c, width, out);
    return out;
}

// Writes the header and then the scanlines of RGBE quadruples that `next`
// gives, `block_rows` at a time; each scanline run-length encoded where the
// form allows. False with a line when the file cannot be written.
bool write_header(OutputFile& out, int width, int height)
{
    char header[96];
    const int length = std::snprintf(header, sizeof header,
                                     "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n", height, width);
    return out.write(header, static_cast<size_t>(length));
}

bool write_rgbe(const char* path, int width, int height, size_t block_rows,
                const std::function<const unsigned char*()>& next, Status& status)
{
    OutputFile out;
    if (!out.open(path)) return refuse_write(status, path);
    bool good = write_header(out, width, height);
    const size_t stride = static_cast<size_t>(width) * 4;
    const bool run_length = width >= kMinRunLengthWidth && width <= kMaxRunLengthWidth;
    std::vector<unsigned char> encoded(most_encoded_bytes(width));
    for (size_t y0 = 0; y0 < static_cast<size_t>(height) && good; y0 += block_rows) {
        const unsigned char* block = next();
        if (block == nullptr) return refuse_write(status, path, "not enough memory");
        const size_t count = std::min(block_rows, static_cast<size_t>(height) - y0);
        for (size_t i = 0; i < count && good; ++i) {
            const unsigned char* rgbe = block + i * stride;
            if (!run_length) {
                good = out.write(rgbe, stride);
                continue;
            }
            const unsigned char* end = encode_scanline(rgbe, width, encoded.data());
            good = out.write(encoded.data(), static_cast<size_t>(end - encoded.data()));
        }
    }
    if (!out.commit()) return refuse_write(status, path);
    return true;
}

bool hdr_write_blocks(const char* path, const WriteSettings& settings, RowsOut& rows, Status& status)
{
    if (!image_size_ok(settings.width, settings.height) || (settings.channels != 3 && settings.channels != 4))
        return refuse_write(status, path, "the picture's size or channels cannot be written");
    // RGBE has one depth; 32 (float) stands for it as well as 0.
    if (settings.bits != 0 && settings.bits != 32)
        return refuse_write(status, path, "Radiance files are written as RGBE only");
    const size_t width = static_cast<size_t>(settings.width);
    const size_t channels = static_cast<size_t>(settings.channels);
    if (settings.width < kMinRunLengthWidth || settings.width > kMaxRunLengthWidth) {
        const size_t stride = width * 4;
        const size_t block_rows = rows_per_block(stride);
        rows.begin(block_rows, stride, false, [width, channels](const float* row, unsigned char* rgbe) {
            for (size_t x = 0; x < width; ++x) to_rgbe(row + x * channels, rgbe + 4 * x);
        });
        return write_rgbe(path, settings.width, settings.height, block_rows, [&rows] { return rows.next(); }, status);
    }
    // The threads that make the RGBE bytes also take the run-length step,
    // most of the time of a write: a row's slot holds its encoded length
    // and bytes, which the calling thread only writes out.
    const int w = settings.width;
    const size_t stride = (sizeof(uint32_t) + most_encoded_bytes(w) + 3) / 4 * 4;
    const size_t block_rows = rows_per_block(stride);
    rows.begin(block_rows, stride, false, [w, width, channels](const float* row, unsigned char* slot) {
        thread_local std::vector<unsigned char> rgbe;
        rgbe.resize(width * 4);
        for (size_t x = 0; x < width; ++x) to_rgbe(row + x * channels, rgbe.data() + 4 * x);
        unsigned char* bytes = slot + sizeof(uint32_t);
        const uint32_t length = static_cast<uint32_t>(encode_scanline(rgbe.data(), w, bytes) - bytes);
        std::memcpy(slot, &length, sizeof length);
    });
    OutputFile out;
    if (!out.open(path)) return refuse_write(status, path);
    bool good = write_header(out, settings.width, settings.height);
    for (size_t y0 = 0; y0 < static_cast<size_t>(settings.height) && good; y0 += block_rows) {
        const unsigned char* block = rows.next();
        if (block == nullptr) return refuse_write(status, path, "not enough memory");
        const size_t count = std::min(block_rows, static_cast<size_t>(settings.height) - y0);
        for (size_t i = 0; i < count && good; ++i) {
            const unsigned char* slot = block + i * stride;
            uint32_t length = 0;
            std::memcpy(&length, slot, sizeof length);
            good = out.write(slot + sizeof(uint32_t), length);
        }
    }
    if (!out.commit()) return refuse_write(status, path);
    return true;
}

}  // namespace

bool read_hdr_rgbe(const char* path, std::vector<unsigned char>& rgbe, int& width, int& height, Status& status)
{
    FileHandle file;
    auto in = std::make_unique<Bytes>();
    HdrLayout layout;
    if (!open_hdr(path, file, *in, layout, status)) return false;
    width = layout.width;
    height = layout.height;
    const size_t stride = static_cast<size_t>(width) * 4;
    rgbe.resize(stride * static_cast<size_t>(height));
    for (int line = 0; line < height; ++line)
        if (!read_scanline(*in, path, width, rgbe.data() + static_cast<size_t>(line) * stride, status)) return false;
    return true;
}

bool write_hdr_rgbe(const char* path, const unsigned char* rgbe, int width, int height, Status& status)
{
    bool given = false;
    return write_rgbe(path, width, height, static_cast<size_t>(height), [&] {
        const unsigned char* block = given ? nullptr : rgbe;
        given = true;
        return block;
    }, status);
}

namespace {

const Codec kHdr = {Format::hdr, "hdr", ".hdr", true, false, hdr_probe, hdr_read_blocks, hdr_write_blocks, {32, 0}, 0};

}  // namespace

const Codec* hdr_codec() { return &kHdr; }

}  // namespace omniremap
