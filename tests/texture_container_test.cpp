// KTX2 and DDS: every texel format through both containers and back, files
// that lie about their sizes and levels refused with one line, and the
// command line's refusals of what has no meaning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

#include "imageio/container_bytes.h"
#include "imageio/containers.h"
#include "test_support.h"

namespace {

using namespace omniremap;
using testing_support::TempDir;

// A texture whose texels are all different and span a few stops of light.
Texture sample_texture(bool cube, int size)
{
    Texture texture;
    texture.cube = cube;
    // Level l has side level_size(size, l). The chain runs down to side 1, where the break ends
    // it: size 8 gives 8, 4, 2 and 1.
    for (int l = 0; level_size(size, l) >= 1; ++l) {
        const int n = level_size(size, l);
        std::vector<Image> faces;
        for (int f = 0; f < (cube ? 6 : 1); ++f) {
            // A cube face is square and a 2-D picture half as high as wide, but at least 1: for
            // size 8 the 2-D levels start as 8x4, 4x2, 2x1 and 1x1.
            Image face{n, cube ? n : std::max(1, n / 2), 4, {}};
            face.pixels.resize(size_t(face.width) * face.height * 4);
            // Each fourth value is alpha, fixed at 1. The colours are 2 to the power of 3 times a
            // sine, so they lie between 1/8 and 8 and are never zero; f and l shift the sine, so a
            // swapped face or level shows.
            for (size_t i = 0; i < face.pixels.size(); ++i)
                face.pixels[i] = i % 4 == 3 ? 1.0f : static_cast<float>(std::exp2(std::sin(0.7 * i + f + 3 * l) * 3.0));
            faces.push_back(std::move(face));
        }
        texture.levels.push_back(std::move(faces));
        if (n == 1) break;
    }
    // The last level is dropped while its height is not what level_size gives for the top height
    // at that index. The size check keeps at least the top level.
    if (!cube) {
        // A 2-D chain halves both sides: keep the levels the height allows.
        while (texture.levels.size() > 1 && texture.levels.back()[0].height != level_size(texture.levels[0][0].height, int(texture.levels.size()) - 1))
            texture.levels.pop_back();
    }
    return texture;
}

// How near a read-back texel must be: relative to the largest of its
// colour channels for the shared-exponent format, to itself otherwise.
double tolerance(TexelFormat format)
{
    // Fractions follow the mantissa widths: 10 bits for a half float, 9 for the shared exponent,
    // and 5 for the blue of rg11b10f, the coarsest of its three. Full floats must come back
    // exactly. The zero for rgba8srgb is not used, as expect_same has its own limit for that
    // format.
    switch (format) {
    case TexelFormat::rgba16f: return 1.0 / 1024;
    case TexelFormat::rgba32f: return 0.0;
    case TexelFormat::rgb9e5: return 1.0 / 256;
    case TexelFormat::rg11b10f: return 1.0 / 32;
    case TexelFormat::rgba8srgb: return 0.0;
    }
    return 0.0;
}

// `a` is what was written and `b` what came back. Shapes are asserted before pixels are indexed.
// An ASSERT in here leaves only this helper, so the calling test goes on with its next
// combination.
void expect_same(const Texture& a, const Texture& b, TexelFormat format, const std::string& what)
{
    ASSERT_EQ(a.cube, b.cube) << what;
    ASSERT_EQ(a.levels.size(), b.levels.size()) << what;
    for (size_t l = 0; l < a.levels.size(); ++l) {
        ASSERT_EQ(a.levels[l].size(), b.levels[l].size()) << what;
        for (size_t f = 0; f < a.levels[l].size(); ++f) {
            const Image& x = a.levels[l][f];
            const Image& y = b.levels[l][f];
            ASSERT_EQ(x.width, y.width) << what;
            ASSERT_EQ(x.height, y.height) << what;
            for (size_t i = 0; i < x.pixels.size(); i += 4) {
                // The shared exponent is set by the brightest channel, so that channel decides how
                // coarse the other two become.
                const double largest = std::max({x.pixels[i], x.pixels[i + 1], x.pixels[i + 2]});
                for (int c = 0; c < 4; ++c) {
                    double want = x.pixels[i + c];
                    // Bytes stop at 1.0, so a colour written as 8 is expected back as 1.
                    if (format == TexelFormat::rgba8srgb && c < 3) want = std::min(want, 1.0);
                    const bool no_alpha = format == TexelFormat::rgb9e5 || format == TexelFormat::rg11b10f;
                    // The two formats without an alpha channel must read back as opaque, whatever
                    // alpha was written.
                    if (c == 3) want = no_alpha ? 1.0 : x.pixels[i + 3];
                    // For a shared-exponent texel of 8, 0.125 and 1 each channel may be off by 8 /
                    // 256 = 0.03125; judged against itself, the 0.125 would be allowed far too
                    // little.
                    const double scale = format == TexelFormat::rgb9e5 ? largest : std::fabs(want);
                    // The sRGB limit is absolute: near 1.0 one byte step is about 0.009 in linear
                    // light, so rounding to the nearest byte stays within 0.01.
                    const double allowed = format == TexelFormat::rgba8srgb ? 0.01 : tolerance(format) * scale;
                    ASSERT_NEAR(y.pixels[i + c], want, allowed) << what << " level " << l << " face " << f << " at " << i + c;
                }
            }
        }
    }
}

// Writes and reads through the same container row, for cubes and 2-D chains, so the writer and
// reader are checked against each other and not against a fixed file.
TEST(TextureContainers, EveryTexelFormatReadsBackAsWritten)
{
    TempDir dir;
    for (const char* code : {"ktx2", "dds"}) {
        // The lookup result is dereferenced unchecked, so both codes have to be known to
        // find_container.
        const ContainerRow& row = *find_container(code);
        for (TexelFormat format : {TexelFormat::rgba16f, TexelFormat::rgba32f, TexelFormat::rgb9e5,
                                   TexelFormat::rg11b10f, TexelFormat::rgba8srgb}) {
            // Formats the container cannot hold are skipped here; the test after this one pins
            // down which container lacks rgba8srgb.
            if (!row.holds(format)) continue;
            for (bool cube : {true, false})
                for (int zstd : {0, 9}) {
                    // Compression is tried only for KTX2, and only where has_zstd() says it is
                    // available; level 0 means none.
                    if (zstd > 0 && (std::string(code) != "ktx2" || !has_zstd())) continue;
                    const Texture texture = sample_texture(cube, 8);
                    const std::string what = std::string(code) + " " + texel_format_row(format).word +
                                             (cube ? " cube" : " 2-D") + (zstd ? " zstd" : "");
                    // One name per container: each round overwrites the file of the round before.
                    const std::string path = dir.file(std::string("t") + row.extension);
                    Status status;
                    ContainerWrite how;
                    how.texels = format;
                    how.zstd_level = zstd;
                    ASSERT_TRUE(row.write(path.c_str(), texture, how, status)) << what << status.message;
                    Texture back;
                    ASSERT_TRUE(row.read(path.c_str(), back, status)) << what << status.message;
                    expect_same(texture, back, format, what);
                }
        }
    }
}

// Guards the skip in the round trip above: if KTX2 stopped holding sRGB bytes, that test would
// pass without trying them. The upper-case code also checks that the lookup ignores case.
TEST(TextureContainers, DdsHoldsNoSrgbBytes)
{
    EXPECT_FALSE(find_container("dds")->holds(TexelFormat::rgba8srgb));
    EXPECT_TRUE(find_container("KTX2")->holds(TexelFormat::rgba8srgb));
}

// Binary mode and the stream-buffer iterator keep each byte, including line ends and white space
// that formatted reading would change or skip.
std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the low byte first, as both containers store their words, whatever the host's order: 37
// becomes 25 00 00 00 in hex. The caller must leave four bytes from `at`, since indexing is not
// checked.
void put32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

// One way to falsify a good file: a name for the failure message and the change to make.
struct Lie {
    const char* what;
    // Gets its own copy of the good file's bytes and may change its length as well as its
    // contents.
    std::function<void(std::string&)> edit;
};

// Files that lie about their sizes or levels: each refused with one line.
void expect_lies_refused(const char* code, int zstd, const std::vector<Lie>& lies)
{
    // The good file is a cube of side 4 with levels 4, 2 and 1. The edits of both callers count on
    // that size and on 8 bytes a texel, so changing the sample here means working out their
    // numbers again.
    TempDir dir;
    const ContainerRow& row = *find_container(code);
    const std::string good = dir.file(std::string("good") + row.extension);
    Status status;
    ContainerWrite how;
    how.zstd_level = zstd;
    // Asserted because the edits index into these bytes; a failed write could leave too few of
    // them.
    ASSERT_TRUE(row.write(good.c_str(), sample_texture(true, 4), how, status));
    const std::string bytes = file_bytes(good);
    for (const Lie& lie : lies) {
        // A fresh copy for each lie, so a refusal can be put down to that one change.
        std::string edited = bytes;
        lie.edit(edited);
        const std::string path = dir.file(std::string("lie") + row.extension);
        testing_support::write_file(path, edited);
        Texture texture;
        Status refused;
        EXPECT_FALSE(row.read(path.c_str(), texture, refused)) << code << ": " << lie.what;
        // Exactly one newline: the message is a single finished line, neither empty nor a list of
        // follow-up errors.
        EXPECT_EQ(std::count(refused.message.begin(), refused.message.end(), '\n'), 1) << lie.what << refused.message;
    }
}

// Level 0 is 6 faces of 16 texels of 8 bytes, 768 in all, so the overlong length is 769. Side 4
// allows three levels, so a count of 4 is one too many. A level's index entry starts with its
// offset at 80, then its length at 88 and its unpacked length at 96; put32 changes the low half of
// these 64-bit values.
TEST(TextureContainers, Ktx2FilesThatLieAreRefused)
{
    // Header words after the 12-byte identifier: vkFormat 12, typeSize 16,
    // width 20, height 24, depth 28, layers 32, faces 36, levels 40,
    // supercompression 44; the level index from 80, 24 bytes a level.
    expect_lies_refused("ktx2", 0,
                        {{"more levels than the size has", [](std::string& b) { put32(b, 40, 4); }},
                         {"a width the levels do not hold", [](std::string& b) { put32(b, 20, 8); put32(b, 24, 8); }},
                         {"five faces", [](std::string& b) { put32(b, 36, 5); }},
                         {"a level longer than its texels", [](std::string& b) { put32(b, 88, 1 + 6 * 16 * 8); }},
                         {"a level beyond the end", [](std::string& b) { put32(b, 80, 1u << 30); }},
                         {"cut short", [](std::string& b) { b.resize(b.size() - 9); }},
                         {"an unknown vkFormat", [](std::string& b) { put32(b, 12, 37); }},
                         {"a 3-D texture", [](std::string& b) { put32(b, 28, 2); }},
                         {"no identifier", [](std::string& b) { b[1] = 'X'; }},
                         {"an unknown supercompression", [](std::string& b) { put32(b, 44, 1); }}});
    // These lies need a file that was really compressed, so they run only with zstd present. The
    // first claims 776 unpacked bytes where the data yields 768.
    if (has_zstd())
        expect_lies_refused("ktx2", 5,
                            {{"a zstd level that unpacks to less", [](std::string& b) { put32(b, 96, 6 * 16 * 8 + 8); }},
                             {"a zstd level of noise", [](std::string& b) {
                                  // The start of level 0 is read from the index rather than
                                  // assumed, so the edit hits the compressed data wherever the
                                  // writer placed it.
                                  const size_t at = get_u32(reinterpret_cast<const unsigned char*>(b.data()) + 80);
                                  // Eight bytes cover the four-byte mark that opens a zstd frame,
                                  // so the data no longer begins as one.
                                  for (size_t i = at; i < at + 8; ++i) b[i] = static_cast<char>(0x55);
                              }}});
}

// DDS has no level index, so sizes follow from the header alone: 6 * (16 + 4 + 1) * 8 = 1008 bytes
// for the three levels. Two levels would leave the 48 bytes of the last one over, and one byte cut
// off leaves too few. In the caps2 edit 0x200 marks a cube and 0x7C00 sets five of the six face
// bits.
TEST(TextureContainers, DdsFilesThatLieAreRefused)
{
    // After "DDS ": height 12, width 16, mip count 28, pixel-format flags 80,
    // fourCC 84, caps2 112; the DX10 header from 128: format, dimension,
    // misc flags, array size.
    expect_lies_refused("dds", 0,
                        {{"more levels than the size has", [](std::string& b) { put32(b, 28, 4); }},
                         {"a level fewer than the file holds", [](std::string& b) { put32(b, 28, 2); }},
                         {"a larger width", [](std::string& b) { put32(b, 16, 8); put32(b, 12, 8); }},
                         {"cut short", [](std::string& b) { b.resize(b.size() - 1); }},
                         {"cube flag without the misc flag", [](std::string& b) { put32(b, 136, 0); }},
                         {"a cube of five faces", [](std::string& b) { put32(b, 112, 0x200 | 0x7C00); }},
                         {"an unknown DXGI format", [](std::string& b) { put32(b, 128, 28); }},
                         {"an array of two", [](std::string& b) { put32(b, 140, 2); }},
                         {"no DX10 header", [](std::string& b) { put32(b, 84, 0x31545844); }}});
}

struct Refusal {
    const char* what;
    // Appended to a common head that ends in /ot, so the first entry has to be the output
    // container.
    std::vector<std::string> args;
};

// One line on standard error, status 1, no file.
TEST(TextureContainers, CommandLinesWithoutMeaningAreRefused)
{
    // These two inputs are the whole directory. The listing after each run must show just them,
    // which catches partly written output as well as finished files.
    TempDir dir;
    testing_support::FloatImage picture{64, 32, std::vector<float>(64 * 32 * 3, 0.5f)};
    testing_support::write_pfm_file(dir.file("env.pfm"), picture);
    // The explicit length 12 gives the identifier without the string's closing zero. The 100 bytes
    // after it are all 1, so the file passes for KTX2 at first while its header words read
    // 0x01010101, over 16 million.
    testing_support::write_file(dir.file("liar.ktx2"), std::string("\xABKTX 20\xBB\r\n\x1A\n", 12) + std::string(100, '\x01'));
    const std::vector<std::string> head = {"/it", "pfm", "/if", "p", "/ot"};
    const std::vector<Refusal> refusals = {
        {"a prefilter of a p picture", {"ktx2", "/of", "p", "/w", "64", "/h", "32", "/prefilter", "lambert", "/i", "env"}},
        {"a chain of a face size not a power of two", {"ktx2", "/of", "cg", "/s", "48", "/mips", "/i", "env"}},
        {"a p chain of a width not a power of two", {"dds", "/of", "p", "/w", "96", "/h", "32", "/mips", "/i", "env"}},
        {"ggx without levels", {"ktx2", "/of", "cg", "/s", "16", "/prefilter", "ggx", "/i", "env"}},
        {"a cross in a KTX2 file", {"ktx2", "/of", "cv", "/s", "16", "/i", "env"}},
        {"sRGB bytes in a DDS file", {"dds", "/of", "cg", "/s", "16", "/vk", "rgba8srgb", "/i", "env"}},
        {"zstd for DDS", {"dds", "/of", "cg", "/s", "16", "/zstd", "3", "/i", "env"}},
        {"a prefilter of healpix", {"pfm", "/of", "h", "/s", "16", "/prefilter", "lambert", "/i", "env"}},
        {"an unknown prefilter", {"ktx2", "/of", "cg", "/s", "16", "/prefilter", "blinn", "/i", "env"}},
    };
    // Arguments are joined onto a copy of the head, so nothing carries over from one refusal to
    // the next.
    for (const Refusal& r : refusals) {
        std::vector<std::string> args = head;
        args.insert(args.end(), r.args.begin(), r.args.end());
        const testing_support::ProgramResult result = testing_support::run_program(args, dir.path);
        EXPECT_EQ(result.status, 1) << r.what;
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << r.what << ": " << result.errors;
        // Compared as an ordered list, so it relies on list_dir returning sorted names.
        EXPECT_EQ(testing_support::list_dir(dir.path), (std::vector<std::string>{"env.pfm", "liar.ktx2"})) << r.what;
    }
    // Run apart from the table because the shared head fixes a pfm source in the p layout, while
    // this one reads the KTX2 file as a cube.
    const testing_support::ProgramResult liar = testing_support::run_program(
        {"/it", "ktx2", "/if", "cg", "/ot", "pfm", "/of", "cg", "/s", "8", "/i", "liar"}, dir.path);
    EXPECT_EQ(liar.status, 1);
    EXPECT_EQ(std::count(liar.errors.begin(), liar.errors.end(), '\n'), 1) << liar.errors;
    EXPECT_EQ(testing_support::list_dir(dir.path), (std::vector<std::string>{"env.pfm", "liar.ktx2"}));
}

// A chain written by the program reads back as a source at any of its
// levels, each the size of its level.
TEST(TextureContainers, SourcesReadAtTheirLevel)
{
    // Side 16 gives the levels 16, 8, 4, 2 and 1, numbered 0 to 4, so 4 is the last that may be
    // read and 5 must be refused.
    TempDir dir;
    // A flat picture keeps its value through averaging and resampling, so 0.25 is expected from
    // any level; it is also exact in binary.
    testing_support::FloatImage picture{64, 32, std::vector<float>(64 * 32 * 3, 0.25f)};
    testing_support::write_pfm_file(dir.file("env.pfm"), picture);
    for (const char* code : {"ktx2", "dds"}) {
        const testing_support::ProgramResult made = testing_support::run_program(
            {"/it", "pfm", "/if", "p", "/ot", code, "/of", "cg", "/s", "16", "/mips", "/vk", "rgba32f", "/o", "chain",
             "/i", "env"},
            dir.path);
        // Asserted, as the reads below need the chain file.
        ASSERT_EQ(made.status, 0) << made.errors;
        // First, middle and last level, with sides 16, 4 and 1. The single texel of level 4 still
        // has to fill the 8x4 picture.
        for (int level : {0, 2, 4}) {
            const testing_support::ProgramResult r = testing_support::run_program(
                {"/it", code, "/if", "cg", "/ot", "pfm", "/of", "p", "/w", "8", "/h", "4", "/o", "back", "/i", "chain",
                 "/level", std::to_string(level)},
                dir.path);
            ASSERT_EQ(r.status, 0) << r.errors;
            const testing_support::FloatImage back = testing_support::read_pfm_file(dir.file("back.pfm"));
            ASSERT_EQ(back.width, 8);
            for (float v : back.pixels) ASSERT_NEAR(v, 0.25f, 1e-5) << code << " level " << level;
        }
        // Writes to a name of its own: back.pfm exists from the good reads, so only a fresh name
        // can show that the refused run left no file.
        const testing_support::ProgramResult beyond = testing_support::run_program(
            {"/it", code, "/if", "cg", "/ot", "pfm", "/of", "p", "/w", "8", "/h", "4", "/o", "x", "/i", "chain", "/level", "5"},
            dir.path);
        EXPECT_EQ(beyond.status, 1);
        EXPECT_FALSE(testing_support::file_exists(dir.file("x.pfm")));
    }
}

// Without /ot the output's extension names the container, and without /it a
// source's does; a base with the extension (in any case, /ot given or not)
// keeps it on the container files and loses it from the others' names.
TEST(TextureContainers, ExtensionsNameTheContainer)
{
    struct Case {
        std::vector<std::string> head;  // up to /of
        // The value given to /o, with or without an extension.
        const char* output;
        // In the order the program prints them, main file first; the first entry is also used
        // below as the source to read back.
        std::vector<std::string> written;
    };
    // ENV.DDS shows that the case of the extension is kept, in the irradiance file's name too,
    // while the JSON name is built from the base without it. The last row gives no extension, so
    // /ot alone decides it.
    const Case cases[] = {
        {{"/it", "pfm", "/if", "p"}, "env.ktx2", {"env.ktx2", "env_irradiance.ktx2", "env_sh.json"}},
        {{"/it", "pfm", "/if", "p"}, "ENV.DDS", {"ENV.DDS", "ENV_irradiance.DDS", "ENV_sh.json"}},
        {{"/it", "pfm", "/if", "p", "/ot", "ktx2"}, "env.ktx2", {"env.ktx2", "env_irradiance.ktx2", "env_sh.json"}},
        {{"/it", "pfm", "/if", "p", "/ot", "ktx2"}, "env", {"env.ktx2", "env_irradiance.ktx2", "env_sh.json"}},
    };
    for (const Case& c : cases) {
        // A directory for each case, so the listing can be compared in full.
        TempDir dir;
        testing_support::FloatImage picture{64, 32, std::vector<float>(64 * 32 * 3, 0.25f)};
        testing_support::write_pfm_file(dir.file("src.pfm"), picture);
        std::vector<std::string> args = c.head;
        args.insert(args.end(), {"/of", "cg", "/s", "8", "/mips", "/irradiance", "4", "/sh", "1", "/o", c.output,
                                 "/i", "src"});
        const testing_support::ProgramResult made = testing_support::run_program(args, dir.path);
        ASSERT_EQ(made.status, 0) << c.output << ": " << made.errors;
        // Standard output must be these names, one a line and nothing else, so that other programs
        // can read it as a list.
        std::string printed;
        for (const std::string& name : c.written) printed += name + "\n";
        EXPECT_EQ(made.output, printed) << c.output;
        // The print order is not the listing order, and the source picture is in the directory
        // too, so it is added and the names sorted before comparing.
        std::vector<std::string> listed = c.written;
        listed.push_back("src.pfm");
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(testing_support::list_dir(dir.path), listed) << c.output;

        // Read back without /it, by the name as written.
        const testing_support::ProgramResult back = testing_support::run_program(
            {"/if", "cg", "/ot", "pfm", "/of", "p", "/w", "8", "/h", "4", "/o", "back", "/i", c.written[0], "/level",
             "1"},
            dir.path);
        ASSERT_EQ(back.status, 0) << c.output << ": " << back.errors;
        // No /vk was given, so the texels are in the program's default format; the limit is wider
        // than the 1e-5 used for rgba32f chains.
        for (float v : testing_support::read_pfm_file(dir.file("back.pfm")).pixels) ASSERT_NEAR(v, 0.25f, 1e-3);
    }
    // Image files the same way: /o env.pfm gives env_m0_px.pfm, not
    // env.pfm_m0_px.pfm.
    TempDir dir;
    testing_support::FloatImage picture{64, 32, std::vector<float>(64 * 32 * 3, 0.25f)};
    testing_support::write_pfm_file(dir.file("src.pfm"), picture);
    // Face size 4 makes the levels m0, m1 and m2. There is no /ot, so only the extension of
    // env.pfm can name the format.
    const testing_support::ProgramResult made = testing_support::run_program(
        {"/it", "pfm", "/if", "p", "/of", "cg", "/s", "4", "/mips", "/irradiance", "2", "/sh", "1", "/o", "env.pfm",
         "/i", "src"},
        dir.path);
    ASSERT_EQ(made.status, 0) << made.errors;
    // rfind with position 0 matches only at the very start, so the output has to begin with this
    // name.
    EXPECT_EQ(made.output.rfind("env_m0_px.pfm\n", 0), 0u) << made.output;
    // Finding the two names next to each other proves that the chain ends with the last face of
    // level 2 and that the irradiance faces come straight after it.
    EXPECT_NE(made.output.find("env_m2_nz.pfm\nenv_irradiance_px.pfm\n"), std::string::npos) << made.output;
    EXPECT_NE(made.output.find("\nenv_sh.json\n"), std::string::npos) << made.output;
    EXPECT_EQ(made.output.find("env.pfm_"), std::string::npos) << made.output;
}

// An 8-bit source in a lighting run: its values as they are, and with
// /gamma G raised to G before the sums; chain levels written into an 8-bit
// file give the plain run's bytes either way (the source's step undone by
// the writer's), where they once came out a step of 1/2.2 brighter.
TEST(TextureContainers, GammaStepsIntegerSourcesOfALightingRun)
{
    TempDir dir;
    std::string ppm = "P6\n64 32\n255\n";
    // Appended as a C string, which works because none of the three bytes is zero; a zero would
    // cut the pixel short and shift all that follow.
    for (int i = 0; i < 64 * 32; ++i) ppm += "\x80\x40\xc0";
    testing_support::write_file(dir.file("src.ppm"), ppm);
    // Without /mips or another lighting option, this run gives the bytes that the chain runs are
    // held against.
    const testing_support::ProgramResult plain = testing_support::run_program(
        {"/it", "ppm", "/if", "p", "/ot", "ppm", "/of", "cg", "/s", "4", "/o", "plain", "/i", "src"}, dir.path);
    ASSERT_EQ(plain.status, 0) << plain.errors;
    const std::vector<unsigned char> want = testing_support::read_ppm(dir.file("plain_px.ppm")).pixels;
    // Checks the yardstick itself: the red byte has to come through as it went in, or the
    // comparisons below could agree on a wrong value.
    ASSERT_EQ(want[0], 0x80);
    struct Case {
        // Empty when the option is left out; otherwise the option and its value, spliced into both
        // command lines.
        std::vector<std::string> gamma;
        double power;  // what the KTX2 texels are of the source's v / 255
    };
    const Case cases[] = {{{}, 1.0}, {{"/gamma", "2.2"}, 2.2}, {{"/gamma", "1"}, 1.0}, {{"/gamma", "1.8"}, 1.8}};
    for (const Case& c : cases) {
        const std::string what = c.gamma.empty() ? "no /gamma" : "/gamma " + c.gamma[1];
        std::vector<std::string> args = {"/it", "ppm", "/if", "p", "/ot", "ppm", "/of", "cg", "/s", "4", "/mips"};
        args.insert(args.end(), c.gamma.begin(), c.gamma.end());
        args.insert(args.end(), {"/o", "chain", "/i", "src"});
        testing_support::ProgramResult made = testing_support::run_program(args, dir.path);
        ASSERT_EQ(made.status, 0) << what << ": " << made.errors;
        const std::vector<unsigned char> got = testing_support::read_ppm(dir.file("chain_m0_px.ppm")).pixels;
        ASSERT_EQ(got.size(), want.size()) << what;
        // One step either way allows for rounding. A lost step back would stand out: brightened by
        // 1/2.2, a byte of 128 would come out near 186.
        for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1) << what << " at " << i;

        // The same chain into 32-bit floats, which shows the values the sums worked on, without a
        // step back to bytes hiding the power.
        args = {"/it", "ppm", "/if", "p", "/ot", "ktx2", "/of", "cg", "/s", "4", "/mips", "/vk", "rgba32f"};
        args.insert(args.end(), c.gamma.begin(), c.gamma.end());
        args.insert(args.end(), {"/o", "env", "/i", "src"});
        made = testing_support::run_program(args, dir.path);
        ASSERT_EQ(made.status, 0) << what << ": " << made.errors;
        Texture texture;
        Status status;
        ASSERT_TRUE(read_ktx2(dir.file("env.ktx2").c_str(), texture, status)) << status.message;
        // The first texel of the first face at level 0 is enough, as the source is a single
        // colour. Texels are four floats; the loop leaves alpha out.
        const float* texel = texture.levels[0][0].pixels.data();
        const double source[3] = {128 / 255.0, 64 / 255.0, 192 / 255.0};
        // For red, 128 / 255 is about 0.502; with /gamma 2.2 the texel must be about 0.2195, and
        // without the option, or with 1, the 0.502 itself.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(texel[k], std::pow(source[k], c.power), 1e-5) << what << " channel " << k;
    }
}

}  // namespace
