// DDS with the DX10 header: "DDS ", the 124-byte header (its pixel format
// only pointing at the DX10 header), the 20-byte DX10 header, then for each
// face its whole mip chain from the largest level down.
#include <cstring>
#include <string>
#include <vector>

#include "../report.h"
#include "../size_limits.h"
#include "container_bytes.h"
#include "containers.h"
#include "output_file.h"

namespace omniremap {

namespace {

constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000,
                   kMipMapCount = 0x20000;
constexpr uint32_t kFourCc = 0x4;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2Cubemap = 0x200, kCaps2AllFaces = 0xFC00;
constexpr uint32_t kDimensionTexture2d = 3, kMiscTextureCube = 0x4;
// 148 bytes: where the texels start, for the writer and the reader alike.
constexpr size_t kHeadBytes = 4 + 124 + 20;

// The first letter goes into the lowest byte, so put_u32 writes the letters in reading order: "DDS
// " is 0x20534444. The uint8_t casts stop a negative char from spreading its sign over the higher
// bytes.
uint32_t four_cc(const char* s)
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

}  // namespace

// Both refusals come before the file is opened, and the shape check must come first because
// levels[0][0] is read right after it.
bool write_dds(const char* path, const Texture& texture, const ContainerWrite& how, Status& status)
{
    std::string why;
    if (!texture_shape_ok(texture, why)) return fail(status, "Cannot write %s: %s\n", path, why.c_str());
    const TexelFormatRow& row = texel_format_row(how.texels);
    if (row.dxgi_format == 0) return fail(status, "DDS files hold no %s texels\n", row.word);
    const uint32_t width = static_cast<uint32_t>(texture.levels[0][0].width);
    const uint32_t height = static_cast<uint32_t>(texture.levels[0][0].height);
    const uint32_t levels = static_cast<uint32_t>(texture.levels.size());

    // read_dds finds these fields by fixed offset, so adding, dropping or reordering one put_u32
    // shifts all that follow. The magic, 31 header words and 5 DX10 words must add up to
    // kHeadBytes.
    std::vector<unsigned char> head;
    put_u32(head, four_cc("DDS "));
    put_u32(head, 124);
    put_u32(head, kCaps | kHeight | kWidth | kPitch | kPixelFormat | kMipMapCount);
    put_u32(head, height);
    put_u32(head, width);
    // At 8 bytes a texel, a picture 256 wide gives 2048.
    put_u32(head, width * static_cast<uint32_t>(row.bytes));  // pitch of the largest level
    put_u32(head, 0);                                          // depth
    put_u32(head, levels);
    for (int i = 0; i < 11; ++i) put_u32(head, 0);
    put_u32(head, 32);  // the pixel format: only "see the DX10 header"
    put_u32(head, kFourCc);
    put_u32(head, four_cc("DX10"));
    for (int i = 0; i < 5; ++i) put_u32(head, 0);
    // A single-level 2-D picture gets the texture flag alone; a cube or a mip chain also needs the
    // complex flag.
    put_u32(head, kCapsTexture | (levels > 1 ? kCapsComplex | kCapsMipMap : 0) | (texture.cube ? kCapsComplex : 0));
    put_u32(head, texture.cube ? kCaps2Cubemap | kCaps2AllFaces : 0);
    put_u32(head, 0);
    put_u32(head, 0);
    put_u32(head, 0);
    put_u32(head, row.dxgi_format);
    put_u32(head, kDimensionTexture2d);
    put_u32(head, texture.cube ? kMiscTextureCube : 0);
    put_u32(head, 1);  // one texture (one cube)
    put_u32(head, 0);  // alpha mode unknown

    OutputFile out;
    if (!out.open(path)) return fail(status, "Cannot create %s\n", path);
    out.write(head.data(), head.size());
    std::vector<unsigned char> data;
    // The file keeps one face's whole chain together while Texture is indexed level first, so
    // faces are the outer loop: face 0 level 0, face 0 level 1, then face 1 level 0.
    for (size_t f = 0; f < texture.levels[0].size(); ++f)
        for (uint32_t l = 0; l < levels; ++l) {
            const Image& face = texture.levels[l][f];
            // The cast on the first factor makes the whole product size_t, so a large face does
            // not overflow int.
            data.resize(static_cast<size_t>(face.width) * face.height * row.bytes);
            encode_face(face, how.texels, data.data());
            out.write(data.data(), data.size());
        }
    // The result of commit() decides whether the writes above count as a success.
    if (!out.commit()) return fail(status, "Cannot write %s\n", path);
    return true;
}

// Each check relies on those before it, and `texture` is not touched until all have passed, so a
// refused file leaves it as it was.
bool read_dds(const char* path, Texture& texture, Status& status)
{
    std::vector<unsigned char> bytes;
    // The limit is 64 GiB. A file that is too large or cannot be read in full gets the same
    // message as a missing one.
    if (!read_whole_file(path, bytes, uint64_t{1} << 36)) return fail(status, "No such image: %s\n", path);
    auto bad = [&](const char* why) { return fail(status, "Not a DDS file omniremap reads: %s: %s\n", path, why); };
    // The length test comes first, so neither get_u32 reads past a short file; 128 is the magic
    // plus the 124-byte header.
    if (bytes.size() < 128 || get_u32(bytes.data()) != four_cc("DDS ") || get_u32(bytes.data() + 4) != 124)
        return bad("no DDS header");
    // `h` points past the magic, so the offsets below count from the header's own size field.
    const unsigned char* h = bytes.data() + 4;
    const uint32_t height = get_u32(h + 8), width = get_u32(h + 12), depth = get_u32(h + 20);
    const uint32_t mips = get_u32(h + 24);
    const uint32_t pf_flags = get_u32(h + 76), pf_code = get_u32(h + 80);
    const uint32_t caps2 = get_u32(h + 108);
    if (!(pf_flags & kFourCc) || pf_code != four_cc("DX10")) return bad("no DX10 header");
    // The first test covered only 128 bytes; the 20 of the DX10 header must be there before `dx`
    // is read.
    if (bytes.size() < kHeadBytes) return bad("a DX10 header cut short");
    const unsigned char* dx = bytes.data() + 128;
    const uint32_t dxgi = get_u32(dx), dimension = get_u32(dx + 4), misc = get_u32(dx + 8), array = get_u32(dx + 12);
    TexelFormat format = TexelFormat::rgba16f;
    bool known = false;
    for (TexelFormat f : {TexelFormat::rgba16f, TexelFormat::rgba32f, TexelFormat::rgb9e5, TexelFormat::rg11b10f})
        if (texel_format_row(f).dxgi_format == dxgi) {
            format = f;
            known = true;
        }
    if (!known) return bad("a DXGI format other than R16G16B16A16_FLOAT, R32G32B32A32_FLOAT, R9G9B9E5 or R11G11B10");
    // A depth of 0 or 1 is accepted for a flat picture; write_dds puts 0.
    if (dimension != kDimensionTexture2d || depth > 1 || array != 1) return bad("not one 2-D texture or cube");
    const bool cube = (misc & kMiscTextureCube) != 0;
    // Both headers state whether this is a cube, and they must agree.
    if (cube != ((caps2 & kCaps2Cubemap) != 0)) return bad("cube flags that disagree");
    if (cube && (caps2 & kCaps2AllFaces) != kCaps2AllFaces) return bad("a cube without all six faces");
    // Comes before the casts to int and the shifts below, which need sides of bounded size.
    if (!image_size_ok(width, height)) return bad("a size outside 1 to 65535 a side");
    if (cube && width != height) return bad("cube faces that are not square");
    // Counts the levels until both sides would shift to zero: 8x2 gives 4 (widths 8, 4, 2, 1).
    uint32_t most = 1;
    while ((width >> most) > 0 || (height >> most) > 0) ++most;
    // A mip count of 0 is read as one level.
    const uint32_t count = mips == 0 ? 1 : mips;
    if (count > most) return bad("more levels than its size has");
    const int faces = cube ? 6 : 1;
    const int bytes_per = texel_format_row(format).bytes;
    uint64_t chain = 0;
    for (uint32_t l = 0; l < count; ++l)
        chain += uint64_t(level_size(int(width), int(l))) * uint64_t(level_size(int(height), int(l))) * bytes_per;
    // The match must be exact, so both missing and trailing bytes are refused. A 4x4 cube with 3
    // levels at 8 bytes a texel has 16 + 4 + 1 = 21 texels a face, 168 bytes, so 148 + 168 x 6 =
    // 1156.
    if (kHeadBytes + chain * faces != bytes.size()) return bad("a size that does not match its levels");
    texture.cube = cube;
    // Drops any levels `texture` held and makes one empty face list per level; the loop appends to
    // them in face order, so levels[l][f] is face f.
    texture.levels.assign(count, {});
    const unsigned char* at = bytes.data() + kHeadBytes;
    for (int f = 0; f < faces; ++f)
        for (uint32_t l = 0; l < count; ++l) {
            const int w = level_size(int(width), int(l)), hh = level_size(int(height), int(l));
            texture.levels[l].push_back(decode_face(at, w, hh, format));
            // Needs no bounds test here, because the size check above makes the last step end
            // exactly at the end of `bytes`.
            at += uint64_t(w) * uint64_t(hh) * bytes_per;
        }
    return true;
}

}  // namespace omniremap
