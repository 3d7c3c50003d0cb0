#include "exr.h"

#ifdef OMNIREMAP_HAVE_EXR

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfPartType.h>
#include <ImfVersion.h>
#include <ImfStdIO.h>
#include <ImfTileDescription.h>
#include <half.h>
#include <openexr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../size_limits.h"
#include "codec_report.h"
#include "output_file.h"
#include "row_blocks.h"

namespace omniremap {

namespace {

constexpr const char* kName = "EXR";
// The library allocates a row of tiles for a tiled file; tiles larger than
// this are refused in the header.
constexpr int kMaxTileSide = 4096;
constexpr int64_t kMostBlockPixels = int64_t(1) << 22;

// The library's own checks, made before it allocates anything for a header.
void set_library_limits()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Imf::Header::setMaxImageSize(kMaxImageSide, kMaxImageSide);
        Imf::Header::setMaxTileSize(kMaxTileSide, kMaxTileSide);
    });
}

// A slice of a block of rows of the picture, `stride` bytes a row, whose
// first row is the picture's row `first_y` and whose pixel 0 of each row is
// column `min_x`. The library adds x * x_stride + y * y_stride to the base,
// so the base lies before the block: it is made as an address rather than a
// pointer.
Imf::Slice block_slice(Imf::PixelType type, const void* first, int min_x, int first_y, size_t x_stride,
                       size_t stride, double fill)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(first) - uintptr_t(intptr_t(min_x) * intptr_t(x_stride)) -
                           uintptr_t(intptr_t(first_y) * intptr_t(stride));
    return Imf::Slice(type, reinterpret_cast<char*>(base), x_stride, stride, 1, 1, fill);
}

bool has_exr_magic(const char* path, bool& opened)
{
    FileHandle file = open_for_reading(path);
    opened = static_cast<bool>(file);
    unsigned char magic[4];
    return file && std::fread(magic, 1, 4, file.get()) == 4 && magic[0] == 0x76 && magic[1] == 0x2f &&
           magic[2] == 0x31 && magic[3] == 0x01;
}

// Scanlines a chunk of a scanline file holds, by its compression.
int64_t lines_per_chunk(Imf::Compression compression)
{
    switch (compression) {
    case Imf::ZIP_COMPRESSION:
    case Imf::PXR24_COMPRESSION: return 16;
    case Imf::PIZ_COMPRESSION:
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION:
    case Imf::DWAA_COMPRESSION: return 32;
    case Imf::DWAB_COMPRESSION: return 256;
    default: return 1;
    }
}

// The bytes a value of a fixed-size attribute type takes; 0 for the types
// whose size is the value's own (strings, vectors, opaque types).
int64_t fixed_size(const std::string& type)
{
    static const std::pair<const char*, int64_t> kSizes[] = {
        {"box2i", 16}, {"box2f", 16}, {"compression", 1}, {"lineOrder", 1}, {"int", 4}, {"float", 4},
        {"double", 8}, {"v2i", 8}, {"v2f", 8}, {"v2d", 16}, {"v3i", 12}, {"v3f", 12}, {"v3d", 24},
        {"m33f", 36}, {"m33d", 72}, {"m44f", 64}, {"m44d", 128}, {"chromaticities", 32}, {"tiledesc", 9},
        {"envmap", 1}, {"keycode", 28}, {"timecode", 8}, {"rational", 8}, {"deepImageState", 1},
    };
    for (const auto& [name, bytes] : kSizes)
        if (type == name) return bytes;
    return 0;
}

// The library reads some values by their type rather than by the size the
// file gives (a fixed-size type, a channel list up to its closing null, a
// preview by its width and height); where the two differ, it reads on into
// the next attribute and may take a few bytes there for a size of
// gigabytes. The value at the file's position must fill its size exactly.
bool value_fits(std::FILE* file, const std::string& type, int64_t value)
{
    const int64_t fixed = fixed_size(type);
    if (fixed != 0) return value == fixed;
    if (type != "chlist" && type != "preview") return true;
    const off_t start = ftello(file);
    std::vector<unsigned char> bytes(static_cast<size_t>(value));
    const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    fseeko(file, start, SEEK_SET);
    if (!read) return false;
    if (type == "preview") {
        if (value < 8) return false;
        auto u32 = [&](size_t at) {
            return uint64_t(bytes[at]) | uint64_t(bytes[at + 1]) << 8 | uint64_t(bytes[at + 2]) << 16 |
                   uint64_t(bytes[at + 3]) << 24;
        };
        return 8 + u32(0) * u32(4) * 4 == uint64_t(value);
    }
    // Channels: a name ending in a null byte and 16 bytes each, then a null.
    size_t at = 0;
    while (at < bytes.size() && bytes[at] != 0) {
        while (at < bytes.size() && bytes[at] != 0) ++at;
        at += 1 + 16;
    }
    return at + 1 == bytes.size();
}

// Walks the attributes of the first header without the library: each one's
// name and type end within 256 bytes and its value within the file. The
// library allocates an attribute's claimed size before reading it, so a
// few bytes claiming a 2 GiB attribute would cost that much.
bool attributes_fit(const char* path, Status& status)
{
    FileHandle file = open_for_reading(path);
    const int64_t size = file_bytes(file.get());
    auto bad = [&](const char* why) { return refuse_bad_header(status, kName, path, why); };
    if (!file || size < 8 || std::fseek(file.get(), 8, SEEK_SET) != 0) return bad("the file ends in the header");
    int64_t at = 8;
    auto read_name = [&](std::string& name) {
        name.clear();
        for (int c; (c = std::fgetc(file.get())) != 0;) {
            if (c == EOF || name.size() >= 256) return false;
            name.push_back(char(c));
        }
        at += int64_t(name.size()) + 1;
        return true;
    };
    std::string name, type;
    while (true) {
        if (!read_name(name)) return bad("an attribute name does not end within 256 bytes or the file");
        if (name.empty()) return true;
        unsigned char length[4];
        if (!read_name(type) || std::fread(length, 1, 4, file.get()) != 4)
            return bad("an attribute type does not end within 256 bytes or the file");
        at += 4;
        const int64_t value = int64_t(int32_t(uint32_t(length[0]) | uint32_t(length[1]) << 8 |
                                              uint32_t(length[2]) << 16 | uint32_t(length[3]) << 24));
        if (value < 0 || value > size - at) return bad("an attribute's value runs past the end of the file");
        if (!value_fits(file.get(), type, value)) return bad("an attribute's value does not have its type's size");
        at += value;
        if (fseeko(file.get(), off_t(at), SEEK_SET) != 0) return bad("the file ends in the header");
    }
}

// Reads the first header alone, before the library reads the chunk offset
// table it describes: a picture outside the size limits, tiles above
// kMaxTileSide, or more chunks than the file has bytes for their 8-byte
// offsets are refused before the library allocates anything for them.
bool check_claims(const char* path, Status& status)
{
    if (!attributes_fit(path, status)) return false;
    Imf::StdIFStream in(path);
    char start[8];
    in.read(start, 8);
    int version = int(uint32_t(uint8_t(start[4])) | uint32_t(uint8_t(start[5])) << 8 |
                            uint32_t(uint8_t(start[6])) << 16 | uint32_t(uint8_t(start[7])) << 24);
    Imf::Header header;
    header.readFrom(in, version);
    // The library's deep readers leak what they hold when they throw on a
    // damaged file; this reader takes no deep pictures, so none is opened.
    if (Imf::isNonImage(version) ||
        (header.hasType() && (header.type() == Imf::DEEPSCANLINE || header.type() == Imf::DEEPTILE)))
        return refuse_unsupported(status, kName, path, "deep pictures are not read");
    const Imath::Box2i window = header.dataWindow();
    const int64_t width = int64_t(window.max.x) - window.min.x + 1;
    const int64_t height = int64_t(window.max.y) - window.min.y + 1;
    if (!image_size_ok(width, height)) return refuse_size(status, path, width, height);
    int64_t chunks = 0;
    int64_t block_rows = 0;  // of the picture's width, decoded at once
    if (header.hasTileDescription()) {
        const Imf::TileDescription& tiles = header.tileDescription();
        if (tiles.xSize < 1 || tiles.ySize < 1 || tiles.xSize > unsigned(kMaxTileSide) ||
            tiles.ySize > unsigned(kMaxTileSide))
            return refuse_unsupported(status, kName, path, "its tiles are not 1 to 4096 pixels a side");
        chunks = ((width + tiles.xSize - 1) / tiles.xSize) * ((height + tiles.ySize - 1) / tiles.ySize);
        block_rows = tiles.ySize;
    } else {
        const int64_t lines = lines_per_chunk(header.compression());
        chunks = (height + lines - 1) / lines;
        block_rows = lines;
    }
    // The library decodes a row of tiles (or a chunk of scanlines) at a
    // time, the whole width of it; beyond the floor that may not be more
    // than the picture itself, so a file of a few rows cannot make it take
    // gigabytes.
    if (width * block_rows > std::max(kMostBlockPixels, width * height))
        return refuse_unsupported(status, kName, path, "its tiles or chunks are taller than the picture allows");
    FileHandle file = open_for_reading(path);
    const int64_t size = file_bytes(file.get());
    if (size >= 0 && size < chunks * 8) return refuse_truncated(status, path);
    // The offset table follows the header: every chunk it lists lies after
    // the table and starts within the file, or the file cannot hold the
    // picture (a header and no chunks claims gigabytes for a few bytes).
    const int64_t table = int64_t(in.tellg());
    if (size >= 0 && !Imf::isMultiPart(version) && fseeko(file.get(), off_t(table), SEEK_SET) == 0) {
        const int64_t first_chunk = table + chunks * 8;
        unsigned char entry[8];
        for (int64_t i = 0; i < chunks; ++i) {
            if (std::fread(entry, 1, 8, file.get()) != 8) return refuse_truncated(status, path);
            uint64_t offset = 0;
            for (int b = 7; b >= 0; --b) offset = offset << 8 | entry[b];
            if (offset < uint64_t(first_chunk) || offset >= uint64_t(size)) return refuse_truncated(status, path);
        }
    }
    // The picture read is the data window; one reaching outside the display
    // window is what an edited header looks like, and which of the two
    // windows a writer meant cannot be told.
    const Imath::Box2i display = header.displayWindow();
    if (window.min.x < display.min.x || window.min.y < display.min.y || window.max.x > display.max.x ||
        window.max.y > display.max.y)
        return refuse_unsupported(status, kName, path, "its data window reaches outside its display window");
    return true;
}

// The library's chunk reader does not check that a chunk decompresses to
// the bytes its header implies: a header edited to a wider data window or a
// larger channel type reads as the rest of the library's buffer, memory the
// file never wrote. The pixels are decoded by the library's core instead,
// which does check: each chunk of the first part (its level 0 for a tiled
// part) decoded once, straight into a block of rows as floats, and a chunk
// that is missing, lies outside the file or decompresses to another size
// refuses the file.
struct CoreContext {
    exr_context_t ctxt = nullptr;
    exr_decode_pipeline_t decode{};  // all zero, as the library's initializer makes it
    bool started = false;
    ~CoreContext()
    {
        if (started) exr_decoding_destroy(ctxt, &decode);
        if (ctxt != nullptr) exr_finish(&ctxt);
    }
};

void quiet(exr_const_context_t, exr_result_t, const char*) {}

// Where a channel goes within a pixel of `channels` floats; -1 for a
// channel the picture does not use.
int float_slot(const char* name, bool grey, bool alpha)
{
    const std::string n = name != nullptr ? name : "";
    if (grey) return n == "Y" ? 0 : n == "A" && alpha ? 3 : -1;
    if (n == "R") return 0;
    if (n == "G") return 1;
    if (n == "B") return 2;
    if (n == "A" && alpha) return 3;
    return -1;
}

class CoreReader {
public:
    CoreReader(const char* path, Status& status) : path_(path), status_(status) {}

    // Opens the file with the core: its first part's storage, window and
    // chunk sizes. False after one line.
    bool open()
    {
        exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
        init.error_handler_fn = quiet;
        init.max_image_width = kMaxImageSide;
        init.max_image_height = kMaxImageSide;
        init.max_tile_width = kMaxTileSide;
        init.max_tile_height = kMaxTileSide;
        exr_result_t result = exr_start_read(&core_.ctxt, path_, &init);
        if (result != EXR_ERR_SUCCESS) return bad(result);
        if ((result = exr_get_storage(core_.ctxt, 0, &storage_)) != EXR_ERR_SUCCESS ||
            (result = exr_get_data_window(core_.ctxt, 0, &window_)) != EXR_ERR_SUCCESS)
            return bad(result);
        if (storage_ != EXR_STORAGE_SCANLINE && storage_ != EXR_STORAGE_TILED)
            return refuse_unsupported(status_, kName, path_, "deep pictures are not read");
        if (storage_ == EXR_STORAGE_SCANLINE) {
            if ((result = exr_get_scanlines_per_chunk(core_.ctxt, 0, &lines_)) != EXR_ERR_SUCCESS || lines_ < 1)
                return bad(result == EXR_ERR_SUCCESS ? EXR_ERR_INVALID_ATTR : result);
        } else {
            if ((result = exr_get_tile_sizes(core_.ctxt, 0, 0, 0, &tile_w_, &lines_)) != EXR_ERR_SUCCESS ||
                tile_w_ < 1 || lines_ < 1)
                return bad(result == EXR_ERR_SUCCESS ? EXR_ERR_INVALID_ATTR : result);
        }
        return true;
    }

    // The rows a chunk (or a row of tiles) holds: blocks are whole chunks.
    int chunk_rows() const { return lines_; }

    // Decodes rows [y0, y0 + count) of the picture (y0 a multiple of
    // chunk_rows()) into `block`, pixels of `channels` floats, rows `stride`
    // bytes apart. False after one line.
    bool decode(size_t y0, size_t count, unsigned char* block, size_t stride, int channels, bool grey, bool alpha)
    {
        const int64_t first_y = int64_t(window_.min.y) + int64_t(y0);
        const int64_t end_y = first_y + int64_t(count);
        end_y_ = end_y;
        exr_chunk_info_t chunk{};
        exr_result_t result = EXR_ERR_SUCCESS;
        if (storage_ == EXR_STORAGE_SCANLINE) {
            for (int64_t y = first_y; y < end_y && result == EXR_ERR_SUCCESS; y += lines_) {
                result = exr_read_scanline_chunk_info(core_.ctxt, 0, int(y), &chunk);
                if (result == EXR_ERR_SUCCESS)
                    result = run(chunk, window_.min.x, chunk.start_y, first_y, block, stride, channels, grey, alpha);
            }
        } else {
            const int64_t across = (int64_t(window_.max.x) - window_.min.x + tile_w_) / tile_w_;
            // Every row of tiles the block holds.
            for (int64_t ty = int64_t(y0) / lines_; ty * lines_ < int64_t(y0 + count) && result == EXR_ERR_SUCCESS;
                 ++ty)
                for (int64_t tx = 0; tx < across && result == EXR_ERR_SUCCESS; ++tx) {
                    result = exr_read_tile_chunk_info(core_.ctxt, 0, int(tx), int(ty), 0, 0, &chunk);
                    // A tile's chunk names its tile, not its pixels.
                    if (result == EXR_ERR_SUCCESS)
                        result = run(chunk, int64_t(window_.min.x) + tx * tile_w_, int64_t(window_.min.y) + ty * lines_,
                                     first_y, block, stride, channels, grey, alpha);
                }
        }
        return result == EXR_ERR_SUCCESS || bad(result);
    }

private:
    bool bad(exr_result_t result)
    {
        return refuse_corrupt(status_, kName, path_, one_line(exr_get_default_error_message(result)).c_str());
    }

    // One chunk, whose first pixel is (x, y) of the picture, into its place
    // in the block.
    exr_result_t run(const exr_chunk_info_t& chunk, int64_t x, int64_t y, int64_t first_y, unsigned char* block,
                     size_t stride, int channels, bool grey, bool alpha)
    {
        // The chunk must lie within the rows asked for and the window.
        if (y < first_y || y + chunk.height > end_y_ || x < window_.min.x ||
            x + chunk.width > int64_t(window_.max.x) + 1 || chunk.width < 0 || chunk.height < 0)
            return EXR_ERR_BAD_CHUNK_LEADER;
        exr_decode_pipeline_t& decode = core_.decode;
        exr_result_t r = core_.started ? exr_decoding_update(core_.ctxt, 0, &chunk, &decode)
                                       : exr_decoding_initialize(core_.ctxt, 0, &chunk, &decode);
        if (r != EXR_ERR_SUCCESS) return r;
        // Each channel into a plane of its own (the core's interleaving
        // shortcuts of this library version put the channels of some files
        // in the wrong places), then into its place in the pixels.
        const size_t pixels = size_t(chunk.width) * size_t(chunk.height);
        if (scratch_.size() < 4 * pixels) scratch_.resize(4 * pixels);
        int slots[64];
        const int count = std::min(decode.channel_count, int16_t(64));
        for (int c = 0; c < decode.channel_count; ++c) {
            exr_coding_channel_info_t& channel = decode.channels[c];
            const int slot = c < count ? float_slot(channel.channel_name, grey, alpha) : -1;
            if (c < count) slots[c] = slot;
            if (slot < 0 || channel.x_samples != 1 || channel.y_samples != 1) {
                channel.decode_to_ptr = nullptr;
                if (c < count) slots[c] = -1;
                continue;
            }
            channel.decode_to_ptr = reinterpret_cast<uint8_t*>(scratch_.data() + size_t(slot) * pixels);
            channel.user_pixel_stride = int32_t(sizeof(float));
            channel.user_line_stride = int32_t(size_t(chunk.width) * sizeof(float));
            channel.user_data_type = EXR_PIXEL_FLOAT;
            channel.user_bytes_per_element = int16_t(sizeof(float));
        }
        // Chosen again for each chunk: an edge tile's sizes may call for
        // other routines than the first chunk's.
        core_.started = true;
        r = exr_decoding_choose_default_routines(core_.ctxt, 0, &decode);
        if (r != EXR_ERR_SUCCESS) return r;
        r = exr_decoding_run(core_.ctxt, 0, &decode);
        if (r != EXR_ERR_SUCCESS) return r;
        unsigned char* origin =
            block + size_t(y - first_y) * stride + size_t(x - window_.min.x) * size_t(channels) * sizeof(float);
        for (int c = 0; c < count; ++c) {
            if (slots[c] < 0) continue;
            const float* plane = scratch_.data() + size_t(slots[c]) * pixels;
            for (int y = 0; y < chunk.height; ++y) {
                float* out = reinterpret_cast<float*>(origin + size_t(y) * stride) + slots[c];
                const float* in = plane + size_t(y) * size_t(chunk.width);
                for (int x = 0; x < chunk.width; ++x) out[size_t(x) * size_t(channels)] = in[x];
            }
        }
        return EXR_ERR_SUCCESS;
    }

    const char* path_;
    Status& status_;
    CoreContext core_;
    exr_storage_t storage_ = EXR_STORAGE_SCANLINE;
    exr_attr_box2i_t window_{};
    int32_t lines_ = 1;
    int32_t tile_w_ = 1;
    int64_t end_y_ = 0;  // the end of the rows being decoded
    std::vector<float> scratch_;  // a chunk's channels, one plane each
};

// Which channels of a file make the picture.
struct ExrChannels {
    bool grey = false;  // Y alone
    bool alpha = false;
    bool colour[3] = {false, false, false};  // R, G, B present
    bool all_colours = false;
};

// Checks the header the library has read: its size within the limits and
// its channels ones this reader takes. One line and false otherwise.
bool check_header(const Imf::Header& header, const char* path, ExrChannels& channels, ImageHeader& found,
                  Status& status)
{
    const Imath::Box2i window = header.dataWindow();
    const int64_t width = int64_t(window.max.x) - window.min.x + 1;
    const int64_t height = int64_t(window.max.y) - window.min.y + 1;
    if (!image_size_ok(width, height)) return refuse_size(status, path, width, height);
    const Imf::ChannelList& list = header.channels();
    auto has = [&](const char* name) { return list.findChannel(name) != nullptr; };
    if (has("RY") || has("BY"))
        return refuse_unsupported(status, kName, path, "luminance-chroma (RY, BY) pictures are not read");
    const bool rgb = has("R") || has("G") || has("B");
    if (!rgb && !has("Y")) return refuse_unsupported(status, kName, path, "it has no R, G, B or Y channel");
    channels.grey = !rgb;
    channels.alpha = has("A");
    channels.colour[0] = has("R");
    channels.colour[1] = has("G");
    channels.colour[2] = has("B");
    channels.all_colours = channels.colour[0] && channels.colour[1] && channels.colour[2];
    for (const char* name : {"R", "G", "B", "Y", "A"}) {
        const Imf::Channel* c = list.findChannel(name);
        if (c != nullptr && (c->xSampling != 1 || c->ySampling != 1))
            return refuse_unsupported(status, kName, path, "subsampled channels are not read");
    }
    found.width = static_cast<int>(width);
    found.height = static_cast<int>(height);
    found.channels = channels.alpha ? 4 : 3;
    return true;
}

ProbeResult exr_probe(const char* path, ImageHeader& header, Status& status)
{
    bool opened = false;
    if (!has_exr_magic(path, opened)) return ProbeResult::missing;
    set_library_limits();
    try {
        if (!check_claims(path, status)) return ProbeResult::refused;
        Imf::InputFile file(path);
        ExrChannels channels;
        ImageHeader found;
        if (!check_header(file.header(), path, channels, found, status)) return ProbeResult::refused;
        header = found;
        return ProbeResult::ok;
    } catch (const std::exception& e) {
        refuse_corrupt(status, kName, path, one_line(e.what()).c_str());
        return ProbeResult::refused;
    }
}

bool exr_read_blocks(const char* path, const ImageHeader& header, RowsIn& rows, Status& status)
{
    bool opened = false;
    if (!has_exr_magic(path, opened))
        return opened ? refuse_not_format(status, kName, path) : refuse_cannot_read(status, path);
    set_library_limits();
    try {
        if (!check_claims(path, status)) return false;
        ExrChannels channels;
        ImageHeader found;
        {
            Imf::InputFile file(path);
            if (!check_header(file.header(), path, channels, found, status)) return false;
        }
        if (!same_picture(found, header)) return refuse_changed(status, path, found, header);
        CoreReader core(path, status);
        if (!core.open()) return false;
        const size_t width = size_t(header.width);
        const size_t height = size_t(header.height);
        const size_t ch = size_t(header.channels);
        const size_t stride = width * ch * sizeof(float);
        // Blocks of whole chunks (or rows of tiles), each chunk decoded once.
        const size_t chunk = size_t(core.chunk_rows());
        const size_t block_rows = std::max(chunk, rows_per_block(stride) / chunk * chunk);
        const bool grey = channels.grey;
        rows.begin(block_rows, stride, [width, ch, grey](const unsigned char* in, float* out) {
            std::memcpy(out, in, width * ch * sizeof(float));
            if (grey)
                for (size_t x = 0; x < width; ++x) out[x * ch + 1] = out[x * ch + 2] = out[x * ch];
        });
        for (size_t y0 = 0; y0 < height; y0 += block_rows) {
            unsigned char* block = rows.next();
            if (block == nullptr) return refuse_memory(status, path);
            const size_t count = std::min(block_rows, height - y0);
            // A colour channel the file lacks is 0.
            if (!grey && !channels.all_colours)
                for (size_t i = 0; i < count * width; ++i)
                    for (size_t c = 0; c < 3; ++c)
                        if (!channels.colour[c]) std::memset(block + (i * ch + c) * sizeof(float), 0, sizeof(float));
            if (!core.decode(y0, count, block, stride, int(ch), grey, channels.alpha)) return false;
            rows.filled(int(y0), 1, count);
        }
        return true;
    } catch (const std::exception& e) {
        return refuse_corrupt(status, kName, path, one_line(e.what()).c_str());
    }
}

// The library's output stream over an OutputFile (its temporary file, or
// the bytes of a write into memory).
class TemporaryStream : public Imf::OStream {
public:
    TemporaryStream(OutputFile& out, const char* name) : Imf::OStream(name), out_(out) {}
    void write(const char c[], int n) override
    {
        if (n > 0 && !out_.write(c, size_t(n))) throw std::runtime_error("the disk refused a write");
    }
    uint64_t tellp() override { return uint64_t(out_.tell()); }
    void seekp(uint64_t pos) override
    {
        if (!out_.seek(int64_t(pos), SEEK_SET)) throw std::runtime_error("the file cannot be sought");
    }

private:
    OutputFile& out_;
};

bool exr_write_blocks(const char* path, const WriteSettings& settings, RowsOut& rows, Status& status)
{
    // Two channels (R and G) for tables such as the BRDF's, which the row
    // model's pictures never are.
    if (!image_size_ok(settings.width, settings.height) || settings.channels < 2 || settings.channels > 4)
        return refuse_write(status, path, "the picture's size or channels cannot be written");
    if (settings.bits != 0 && settings.bits != 16 && settings.bits != 32)
        return refuse_write(status, path, "OpenEXR files are written with 16-bit or 32-bit floats");
    OutputFile out;
    if (!out.open(path)) return refuse_write(status, path);
    const bool halves = settings.bits != 32;
    const size_t ch = size_t(settings.channels);
    const size_t count = size_t(settings.width) * ch;
    const size_t sample = halves ? sizeof(half) : sizeof(float);
    const size_t stride = count * sample;
    const size_t height = size_t(settings.height);
    // Whole chunks of the ZIP compression at a time.
    constexpr size_t kChunk = 16;
    const size_t block_rows = std::max(kChunk, rows_per_block(stride) / kChunk * kChunk);
    // The library takes each channel in its own type: halves are made here,
    // rounded to the nearest.
    rows.begin(block_rows, stride, false, [count, halves](const float* in, unsigned char* samples) {
        if (halves) {
            half* to = reinterpret_cast<half*>(samples);
            for (size_t i = 0; i < count; ++i) to[i] = half(in[i]);
        } else {
            std::memcpy(samples, in, count * sizeof(float));
        }
    });
    try {
        Imf::Header header(settings.width, settings.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        const char* names[] = {"R", "G", "B", "A"};
        const Imf::PixelType type = halves ? Imf::HALF : Imf::FLOAT;
        for (size_t c = 0; c < ch; ++c) header.channels().insert(names[c], Imf::Channel(type));
        TemporaryStream stream(out, path);
        Imf::OutputFile file(stream, header);
        for (size_t y0 = 0; y0 < height; y0 += block_rows) {
            const unsigned char* block = rows.next();
            if (block == nullptr) return refuse_write(status, path, "not enough memory");
            Imf::FrameBuffer frame;
            for (size_t c = 0; c < ch; ++c)
                frame.insert(names[c], block_slice(type, block + c * sample, 0, int(y0), ch * sample, stride, 0.0));
            file.setFrameBuffer(frame);
            file.writePixels(int(std::min(block_rows, height - y0)));
        }
    } catch (const std::exception& e) {
        return refuse_write(status, path, one_line(e.what()).c_str());
    }
    if (!out.commit()) return refuse_write(status, path);
    return true;
}

const Codec kExr = {Format::exr, "exr", ".exr", true, true, exr_probe, exr_read_blocks, exr_write_blocks, {16, 32}, 0};

}  // namespace

const Codec* exr_codec() { return &kExr; }

}  // namespace omniremap

#else

namespace omniremap {

const Codec* exr_codec() { return nullptr; }

}  // namespace omniremap

#endif
