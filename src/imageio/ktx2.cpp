// KTX2: the identifier, the header, the level index, the data format
// descriptor (one basic block), the key/value data (orientation and writer),
// then the levels from the smallest to the largest, each level's faces one
// after the other, optionally each level compressed with Zstandard.
#include <cstring>
#include <string>
#include <vector>

#ifdef OMNIREMAP_HAVE_ZSTD
#include <zstd.h>
#endif

#include "../report.h"
#include "../size_limits.h"
#include "container_bytes.h"
#include "containers.h"
#include "output_file.h"

namespace omniremap {

namespace {

constexpr unsigned char kIdentifier[12] = {0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kZstd = 2;
// The identifier takes 12 bytes, the nine 32-bit header fields 36, and the index 32 (four 32-bit
// and two 64-bit values), 80 in all. The level index starts right behind it, so writing and
// reading both find level l's entry at 80 + 24 * l.
constexpr size_t kHeaderBytes = 80;  // identifier, header and index
// Three 64-bit values: offset in the file, stored length, unpacked length. The last two are equal
// when nothing is compressed.
constexpr size_t kLevelEntryBytes = 24;
// The Khronos data format descriptor's words.
constexpr uint32_t kModelRgbsda = 1, kPrimariesBt709 = 1, kTransferLinear = 1, kTransferSrgb = 2;
// Qualifiers fill the upper four bits of the byte whose lower four hold the channel number, so
// they can be or-ed onto any channel from 0 to 15.
constexpr uint32_t kFloat = 0x80, kSigned = 0x40, kExponent = 0x20, kLinear = 0x10;
// The bit patterns of 1.0f and -1.0f, since a floating-point sample's range is stored as 32-bit
// float bits.
constexpr uint32_t kOne = 0x3F800000u, kMinusOne = 0xBF800000u;

// One run of bits inside a texel. `bits` is the true width; descriptor() stores it less one.
// `lower` and `upper` are integers for integer samples and float bit patterns where kFloat is set.
struct Sample {
    uint32_t channel;  // 0 R, 1 G, 2 B, 15 A, with the qualifier bits
    uint32_t offset;
    uint32_t bits;
    uint32_t lower;
    uint32_t upper;
};

// The number of samples returned fixes the descriptor's size, so a new format needs a case here as
// well as a row in the format table; without one the descriptor has no samples.
std::vector<Sample> samples_of(TexelFormat format)
{
    switch (format) {
    case TexelFormat::rgba16f:
    case TexelFormat::rgba32f: {
        const uint32_t bits = format == TexelFormat::rgba16f ? 16 : 32;
        std::vector<Sample> s;
        const uint32_t ids[4] = {0, 1, 2, 15};
        // For rgba16f, alpha (i = 3) gets channel 15 | 0x80 | 0x40 = 0xCF at bit 48.
        for (uint32_t i = 0; i < 4; ++i) s.push_back({ids[i] | kFloat | kSigned, i * bits, bits, kMinusOne, kOne});
        return s;
    }
    case TexelFormat::rgb9e5:
        // Each mantissa, then the shared exponent (bias 15) that scales it.
        return {{0, 0, 9, 0, 256},  {0 | kExponent, 27, 5, 15, 31}, {1, 9, 9, 0, 256},
                {1 | kExponent, 27, 5, 15, 31}, {2, 18, 9, 0, 256}, {2 | kExponent, 27, 5, 15, 31}};
    case TexelFormat::rg11b10f:
        // These small floats have no sign bit, hence no kSigned and a lower bound of 0; 11 + 11 +
        // 10 bits fill the 32-bit texel.
        return {{0 | kFloat, 0, 11, 0, kOne}, {1 | kFloat, 11, 11, 0, kOne}, {2 | kFloat, 22, 10, 0, kOne}};
    case TexelFormat::rgba8srgb:
        // kLinear exempts alpha from the sRGB curve that the descriptor's transfer function
        // applies to the colour channels.
        return {{0, 0, 8, 0, 255}, {1, 8, 8, 0, 255}, {2, 16, 8, 0, 255}, {15 | kLinear, 24, 8, 0, 255}};
    }
    return {};
}

std::vector<unsigned char> descriptor(TexelFormat format)
{
    const std::vector<Sample> samples = samples_of(format);
    // Six fixed words and four words a sample: an RGBA format has 24 + 16 * 4 = 88 bytes. The
    // total size written first counts its own word too, giving 92.
    const uint32_t block = 24 + 16 * static_cast<uint32_t>(samples.size());
    std::vector<unsigned char> out;
    put_u32(out, 4 + block);                 // dfdTotalSize
    put_u32(out, 0);                         // vendor 0 (Khronos), descriptor type 0 (basic)
    put_u32(out, 2u | block << 16);          // version 1.3, block size
    const uint32_t transfer = format == TexelFormat::rgba8srgb ? kTransferSrgb : kTransferLinear;
    put_u32(out, kModelRgbsda | kPrimariesBt709 << 8 | transfer << 16);  // flags 0: straight alpha
    put_u32(out, 0);                                                     // 1 x 1 x 1 x 1 texel block
    put_u32(out, static_cast<uint32_t>(texel_format_row(format).bytes));  // bytesPlane0
    put_u32(out, 0);
    for (const Sample& s : samples) {
        // The width is stored less one. Alpha of rgba16f gives 48 | 15 << 16 | 0xCF << 24 =
        // 0xCF0F0030.
        put_u32(out, s.offset | (s.bits - 1) << 16 | s.channel << 24);
        put_u32(out, 0);
        put_u32(out, s.lower);
        put_u32(out, s.upper);
    }
    return out;
}

// The stored length counts key, value and both terminating zeros, but neither itself nor the
// padding: "KTXorientation" with "rd" gives 14 + 1 + 2 + 1 = 18, and 4 + 18 = 22 bytes are padded
// to 24. Padding is measured from the start of `out`, so `out` must begin at a file offset that is
// a multiple of 4.
void put_key(std::vector<unsigned char>& out, const std::string& key, const std::string& value)
{
    const uint32_t length = static_cast<uint32_t>(key.size() + 1 + value.size() + 1);
    put_u32(out, length);
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0);
    out.insert(out.end(), value.begin(), value.end());
    out.push_back(0);
    while (out.size() % 4 != 0) out.push_back(0);
}

// Rounds up to a multiple of any positive `to`, not just a power of two: align(93, 16) is 108 / 16
// * 16 = 96.
size_t align(size_t at, size_t to) { return (at + to - 1) / to * to; }

// Replaces `data` with one Zstandard frame; on failure `data` keeps its plain bytes. The one-call
// interface records the unpacked size in the frame, which read_ktx2() insists on.
bool compress(std::vector<unsigned char>& data, int level, Status& status, const char* path)
{
#ifdef OMNIREMAP_HAVE_ZSTD
    // The bound is the worst case for this input, so the output cannot run out of room; the vector
    // is cut to the real size afterwards.
    std::vector<unsigned char> packed(ZSTD_compressBound(data.size()));
    const size_t size = ZSTD_compress(packed.data(), packed.size(), data.data(), data.size(), level);
    if (ZSTD_isError(size)) return fail(status, "Cannot compress %s: %s\n", path, ZSTD_getErrorName(size));
    packed.resize(size);
    data = std::move(packed);
    return true;
#else
    (void)data;
    (void)level;
    (void)path;
    return fail(status, "This build of omniremap has no Zstandard compression\n");
#endif
}

}  // namespace

// Settled when the program is built. Where this is false, write_ktx2() fails for a zstd_level
// above 0 and read_ktx2() for a file with compressed levels.
bool has_zstd()
{
#ifdef OMNIREMAP_HAVE_ZSTD
    return true;
#else
    return false;
#endif
}

// Builds the header and all levels in memory before creating the output, so a bad shape or a
// failed compression leaves an existing file alone. The header goes first with zeros in its index,
// which are filled in once the offsets are known.
bool write_ktx2(const char* path, const Texture& texture, const ContainerWrite& how, Status& status)
{
    std::string why;
    if (!texture_shape_ok(texture, why)) return fail(status, "Cannot write %s: %s\n", path, why.c_str());
    const TexelFormatRow& row = texel_format_row(how.texels);
    const uint32_t levels = static_cast<uint32_t>(texture.levels.size());
    const bool zstd = how.zstd_level > 0;

    std::vector<unsigned char> head(kIdentifier, kIdentifier + 12);
    put_u32(head, row.vk_format);
    // The typeSize field, the unit a reader would byte-swap: 2 for half floats, 1 for bytes, 4 for
    // 32-bit floats and for formats packed in one 32-bit word.
    put_u32(head, how.texels == TexelFormat::rgba16f ? 2 : how.texels == TexelFormat::rgba8srgb ? 1 : 4);
    put_u32(head, static_cast<uint32_t>(texture.levels[0][0].width));
    put_u32(head, texture.cube ? static_cast<uint32_t>(texture.levels[0][0].height)
                               : static_cast<uint32_t>(texture.levels[0][0].height));
    put_u32(head, 0);  // pixelDepth
    put_u32(head, 0);  // layerCount: not an array
    put_u32(head, texture.cube ? 6 : 1);
    put_u32(head, levels);
    put_u32(head, zstd ? kZstd : 0);
    const size_t index_at = head.size();
    // Zeros the index and the level entries, to be set by position later; with three levels the
    // descriptor then starts at 80 + 72 = 152.
    head.resize(kHeaderBytes + kLevelEntryBytes * levels, 0);

    const std::vector<unsigned char> dfd = descriptor(how.texels);
    const size_t dfd_at = head.size();
    head.insert(head.end(), dfd.begin(), dfd.end());
    const size_t kvd_at = head.size();
    // KTX2 wants keys in sorted order, so a key added here must go in its place.
    put_key(head, "KTXorientation", texture.cube ? "rd" : "rd");
    put_key(head, "KTXwriter", std::string("omniremap ") + version());
    const size_t kvd_bytes = head.size() - kvd_at;
    set_u32(head, index_at, static_cast<uint32_t>(dfd_at));
    set_u32(head, index_at + 4, static_cast<uint32_t>(dfd.size()));
    set_u32(head, index_at + 8, static_cast<uint32_t>(kvd_at));
    set_u32(head, index_at + 12, static_cast<uint32_t>(kvd_bytes));
    // No supercompression global data: the sgd offset and length stay 0.

    // Levels from the smallest: each starts at a multiple of the texel size
    // and of 4 (any byte when compressed).
    const size_t alignment = zstd ? 1 : (row.bytes % 4 == 0 ? row.bytes : 4);
    std::vector<std::vector<unsigned char>> data(levels);
    std::vector<uint64_t> plain(levels);
    for (uint32_t l = 0; l < levels; ++l) {
        const Image& first = texture.levels[l][0];
        // The first face's size serves for the whole level. The cast comes first so that the
        // product is computed in size_t, not int.
        const size_t face_bytes = static_cast<size_t>(first.width) * first.height * row.bytes;
        data[l].resize(face_bytes * texture.levels[l].size());
        for (size_t f = 0; f < texture.levels[l].size(); ++f)
            encode_face(texture.levels[l][f], how.texels, data[l].data() + f * face_bytes);
        // Taken before compress() swaps the bytes, as the level index needs both sizes.
        plain[l] = data[l].size();
        if (zstd && !compress(data[l], how.zstd_level, status, path)) return false;
    }
    size_t at = head.size();
    std::vector<uint64_t> offsets(levels);
    // Testing before decrementing lets an unsigned counter reach 0: three levels are placed as 2,
    // 1, 0. The writing loop below must keep the same order.
    for (uint32_t l = levels; l-- > 0;) {
        at = align(at, alignment);
        offsets[l] = at;
        at += data[l].size();
    }
    // Entries stay in level order, the largest first, although the data lies the other way round.
    for (uint32_t l = 0; l < levels; ++l) {
        const size_t entry = kHeaderBytes + kLevelEntryBytes * l;
        set_u64(head, entry, offsets[l]);
        set_u64(head, entry + 8, data[l].size());
        set_u64(head, entry + 16, plain[l]);
    }

    OutputFile out;
    if (!out.open(path)) return fail(status, "Cannot create %s\n", path);
    // Results of the single writes are not looked at: OutputFile remembers a failed one, and
    // commit() then returns false and removes the temporary.
    out.write(head.data(), head.size());
    size_t written = head.size();
    const unsigned char zeros[16] = {};
    for (uint32_t l = levels; l-- > 0;) {
        // The gap is always smaller than the alignment, so at most 15 bytes for 16-byte texels,
        // and nothing when compressed.
        out.write(zeros, offsets[l] - written);
        out.write(data[l].data(), data[l].size());
        written = offsets[l] + data[l].size();
    }
    if (!out.commit()) return fail(status, "Cannot write %s\n", path);
    return true;
}

// Goes by the header and level index alone; the data format descriptor and key/value data are not
// read. `texture` is untouched until the header checks pass, but a bad level after that leaves it
// partly filled, so it means nothing when this returns false.
bool read_ktx2(const char* path, Texture& texture, Status& status)
{
    std::vector<unsigned char> bytes;
    // The largest file the size limits allow: six square faces of at most
    // 2^29 texels (23170 a side) of 16 bytes and their mip chains, 3.5 MB
    // under 2^36 bytes (one face alone is far less).
    if (!read_whole_file(path, bytes, uint64_t{1} << 36))
        return fail(status, "No such image: %s\n", path);
    const uint64_t size = bytes.size();
    auto bad = [&](const char* why) { return fail(status, "Not a KTX2 file omniremap reads: %s: %s\n", path, why); };
    // The size test must come first: it covers the comparison and the fixed fields read below.
    if (size < kHeaderBytes || std::memcmp(bytes.data(), kIdentifier, 12) != 0) return bad("no KTX2 identifier");
    const unsigned char* h = bytes.data() + 12;
    const uint32_t vk_format = get_u32(h), width = get_u32(h + 8), height = get_u32(h + 12);
    const uint32_t depth = get_u32(h + 16), layers = get_u32(h + 20), faces = get_u32(h + 24);
    const uint32_t levels = get_u32(h + 28), scheme = get_u32(h + 32);
    TexelFormat format = TexelFormat::rgba16f;
    bool known = false;
    for (TexelFormat f : {TexelFormat::rgba16f, TexelFormat::rgba32f, TexelFormat::rgb9e5, TexelFormat::rg11b10f,
                          TexelFormat::rgba8srgb})
        if (texel_format_row(f).vk_format == vk_format) {
            format = f;
            known = true;
        }
    if (!known) return bad("a vkFormat other than R16G16B16A16_SFLOAT, R32G32B32A32_SFLOAT, E5B9G9R9, B10G11R11 or R8G8B8A8_SRGB");
    if (depth != 0 || layers > 1) return bad("a 3-D texture or an array");
    if (faces != 1 && faces != 6) return bad("a face count other than 1 or 6");
    if (!image_size_ok(width, height)) return bad("a size outside 1 to 65535 a side");
    if (faces == 6 && width != height) return bad("cube faces that are not square");
    if (scheme != 0 && scheme != kZstd) return bad("a supercompression other than Zstandard");
    // Counts the levels down to 1 x 1: for 1024 x 512 the loop stops at 11, as 1024 >> 10 is 1 and
    // 1024 >> 11 is 0. The size check above keeps the shift well under 32.
    uint32_t most = 1;
    while ((width >> most) > 0 || (height >> most) > 0) ++most;
    // In KTX2 a level count of 0 asks the loader to make the smaller levels itself; the file
    // stores just the base level, and just that is read.
    const uint32_t count = levels == 0 ? 1 : levels;
    if (count > most) return bad("more levels than its size has");
    if (kHeaderBytes + uint64_t{kLevelEntryBytes} * count > size) return bad("a level index beyond its end");
    const TexelFormatRow& row = texel_format_row(format);
    texture.cube = faces == 6;
    texture.levels.assign(count, {});
    for (uint32_t l = 0; l < count; ++l) {
        const unsigned char* entry = bytes.data() + kHeaderBytes + kLevelEntryBytes * l;
        const uint64_t offset = get_u64(entry), length = get_u64(entry + 8), plain = get_u64(entry + 16);
        const int w = level_size(static_cast<int>(width), static_cast<int>(l));
        const int hh = level_size(static_cast<int>(height), static_cast<int>(l));
        const uint64_t face_bytes = uint64_t(w) * uint64_t(hh) * uint64_t(row.bytes);
        const uint64_t want = face_bytes * faces;
        // Compared by subtraction because offset + length could wrap around in 64 bits; the first
        // test keeps size - offset from doing so.
        if (offset > size || length > size - offset) return bad("a level beyond its end");
        if (plain != want) return bad("a level whose size does not match its width and height");
        // Declared outside the branch because `data` may point into it until the faces are
        // decoded.
        std::vector<unsigned char> unpacked;
        const unsigned char* data = bytes.data() + offset;
        if (scheme == kZstd) {
#ifdef OMNIREMAP_HAVE_ZSTD
            // The frame must say it unpacks to the level's size before that
            // much is set aside for it.
            if (ZSTD_getFrameContentSize(data, static_cast<size_t>(length)) != want)
                return bad("a Zstandard level that does not unpack to its size");
            unpacked.resize(static_cast<size_t>(want));
            const size_t got = ZSTD_decompress(unpacked.data(), unpacked.size(), data, static_cast<size_t>(length));
            if (ZSTD_isError(got) || got != want) return bad("a Zstandard level that does not unpack to its size");
            data = unpacked.data();
#else
            return fail(status, "This build of omniremap has no Zstandard compression\n");
#endif
        } else if (length != want) {
            return bad("a level whose size does not match its width and height");
        }
        for (uint32_t f = 0; f < faces; ++f)
            texture.levels[l].push_back(decode_face(data + f * face_bytes, w, hh, format));
    }
    return true;
}

}  // namespace omniremap
