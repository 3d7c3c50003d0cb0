// The plane paths of the codec rows, which convert blocks of rows on
// several threads while the library reads or writes the next block, give
// the bytes and floats of the one-row-at-a-time paths: for every format,
// sample size and channel count, with and without the gamma step, on
// pictures of enough blocks that the ring of blocks comes round more than
// once and the threads share them.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imageio/codec.h"
#include "imageio/row_blocks.h"
#include "test_support.h"

using omniremap::Codec;
using testing_support::TempDir;

namespace {

struct Case {
    Format format;
    int bits;  // WriteSettings::bits; 0 for the default
    int channels;
    bool gamma;
};

std::string name_of(const Case& c)
{
    return std::string(code_of(c.format)) + "_" + std::to_string(c.bits) + "_" + std::to_string(c.channels) +
           (c.gamma ? "_gamma" : "");
}

// Bytes a sample of the file takes, near enough to size the picture.
double sample_bytes(const Case& c)
{
    switch (c.format) {
    case Format::ppm:
    case Format::tga:
    case Format::jpg: return 1;
    case Format::png: return c.bits == 16 ? 2 : 1;
    case Format::exr: return c.bits == 32 ? 4 : 2;
    case Format::tif: return c.bits == 32 ? 4 : 2;
    default: return 4;  // pfm, and hdr's four bytes for three samples
    }
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (Format format : all_formats()) {
        const Codec* codec = omniremap::find_codec(format);
        if (codec == nullptr) continue;
        const bool three_only = format == Format::ppm || format == Format::pfm;
        for (int bits : codec->bit_choices) {
            if (bits == 0) continue;
            // Each sample size once without and once with the gamma step,
            // four channels with it where the writer takes them.
            all.push_back({format, bits, 3, false});
            all.push_back({format, bits, three_only ? 3 : 4, true});
        }
    }
    return all;
}

class RowBlocks : public testing::TestWithParam<Case> {};

// About 7 MiB of samples: more than the six blocks of a MiB in flight.
struct Picture {
    int width = 1024;
    int height = 0;
    int channels = 3;
    std::vector<float> values;
};

Picture picture_for(const Case& c)
{
    Picture p;
    p.channels = c.channels;
    p.height = int(7.0 * (1 << 20) / (p.width * c.channels * sample_bytes(c)));
    p.values.resize(size_t(p.width) * size_t(p.height) * size_t(p.channels));
    uint32_t state = 12345;
    for (size_t i = 0; i < p.values.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // Mostly 0 to 1.2, now and then far above 1, below 0 or not a number.
        float v = float(state >> 8) / float(1 << 24) * 1.2f;
        if ((state & 0xFF) == 7) v = 40.0f * v;
        if ((state & 0xFF) == 9) v = -v;
        if ((state & 0xFFF) == 11) v = std::numeric_limits<float>::quiet_NaN();
        p.values[i] = v;
    }
    return p;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST_P(RowBlocks, PlanePathsGiveTheBytesAndFloatsOfTheRowPaths)
{
    const Case c = GetParam();
    const Codec& codec = *omniremap::find_codec(c.format);
    const Picture p = picture_for(c);
    TempDir dir;
    const std::string by_rows = dir.file(std::string("rows") + codec.extension);
    const std::string by_plane = dir.file(std::string("plane") + codec.extension);
    omniremap::WriteSettings settings;
    settings.width = p.width;
    settings.height = p.height;
    settings.channels = p.channels;
    settings.bits = c.bits;
    const size_t row_floats = size_t(p.width) * size_t(p.channels);

    omniremap::Status wrote_rows;
    ASSERT_TRUE(omniremap::write_codec_rows(
        codec, by_rows.c_str(), settings,
        [&](int y, float* row) { std::memcpy(row, p.values.data() + size_t(y) * row_floats, row_floats * 4); },
        wrote_rows, c.gamma))
        << wrote_rows.message;
    omniremap::Status wrote_plane;
    ASSERT_TRUE(omniremap::write_codec_plane(codec, by_plane.c_str(), settings, p.values.data(), c.gamma, wrote_plane))
        << wrote_plane.message;
    const std::string bytes = testing_support::read_file(by_rows);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_TRUE(bytes == testing_support::read_file(by_plane)) << "the two writes differ";

    omniremap::ImageHeader header;
    omniremap::Status probed;
    ASSERT_EQ(codec.probe(by_rows.c_str(), header, probed), omniremap::ProbeResult::ok) << probed.message;
    const size_t floats = size_t(header.width) * size_t(header.height) * size_t(header.channels);
    std::vector<float> rows(floats, -3.0f), plane(floats, -5.0f);
    std::vector<int> given(size_t(header.height), 0);
    const size_t read_row = size_t(header.width) * size_t(header.channels);
    omniremap::Status read_rows;
    ASSERT_TRUE(omniremap::read_codec_rows(
        codec, by_rows.c_str(), header,
        [&](int y, const float* row) {
            ++given[size_t(y)];
            std::memcpy(rows.data() + size_t(y) * read_row, row, read_row * 4);
        },
        read_rows))
        << read_rows.message;
    for (int g : given) ASSERT_EQ(g, 1);
    omniremap::Status read_plane;
    ASSERT_TRUE(omniremap::read_codec_plane(codec, by_rows.c_str(), header, plane.data(), read_plane))
        << read_plane.message;
    EXPECT_TRUE(same_bits(rows, plane)) << "the two reads differ";
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, RowBlocks, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return name_of(info.param); });

// Radiance files may store their scanlines bottom first or right to left:
// the plane path puts each where the row path does, over many blocks.
TEST(RowBlocksHdr, EveryRowOrderReadsTheSameThroughThePlane)
{
    const Codec* codec = omniremap::find_codec(Format::hdr);
    ASSERT_NE(codec, nullptr);
    const Case c{Format::hdr, 32, 3, false};
    const Picture p = picture_for(c);
    TempDir dir;
    const std::string written = dir.file("written.hdr");
    omniremap::WriteSettings settings;
    settings.width = p.width;
    settings.height = p.height;
    omniremap::Status status;
    ASSERT_TRUE(omniremap::write_codec_plane(*codec, written.c_str(), settings, p.values.data(), false, status));
    const std::string bytes = testing_support::read_file(written);
    const std::string line = "-Y " + std::to_string(p.height) + " +X " + std::to_string(p.width) + "\n";
    const size_t at = bytes.find(line);
    ASSERT_NE(at, std::string::npos);
    const size_t floats = p.values.size();
    std::vector<float> first_rows;
    for (const char* order : {"-Y %d +X %d\n", "+Y %d +X %d\n", "-Y %d -X %d\n", "+Y %d -X %d\n"}) {
        char resolution[64];
        std::snprintf(resolution, sizeof resolution, order, p.height, p.width);
        const std::string path = dir.file("order.hdr");
        testing_support::write_file(path, bytes.substr(0, at) + resolution + bytes.substr(at + line.size()));
        omniremap::ImageHeader header;
        ASSERT_EQ(codec->probe(path.c_str(), header, status), omniremap::ProbeResult::ok) << order;
        std::vector<float> rows(floats), plane(floats);
        ASSERT_TRUE(omniremap::read_codec_rows(
            *codec, path.c_str(), header,
            [&](int y, const float* row) { std::memcpy(&rows[size_t(y) * p.width * 3], row, size_t(p.width) * 12); },
            status));
        ASSERT_TRUE(omniremap::read_codec_plane(*codec, path.c_str(), header, plane.data(), status));
        EXPECT_TRUE(same_bits(rows, plane)) << order;
        // The orders do move the rows and columns.
        if (first_rows.empty())
            first_rows = rows;
        else
            EXPECT_FALSE(same_bits(rows, first_rows)) << order;
    }
}

// A reader may hand over blocks of fewer rows than it asked for anywhere,
// not only last (rows gathered from a file with a gap between them). A
// short block followed, once the ring of blocks has come round, by a full
// one in the same slot must have its rows converted once each: on one
// processor the caller converts every piece itself, in order, and a piece
// counted twice would leave it waiting for ever. The reader runs in a
// child that an alarm ends.
constexpr int kGappedWidth = 256;
constexpr size_t kGappedBlock = 4096;
constexpr size_t kGappedHeight = 1024 + 7 * kGappedBlock;

bool read_gapped(const char*, const omniremap::ImageHeader&, omniremap::RowsIn& rows, omniremap::Status&)
{
    rows.begin(kGappedBlock, kGappedWidth, [](const unsigned char* in, float* out) {
        for (int x = 0; x < kGappedWidth; ++x) out[x] = in[x];
    });
    for (size_t y = 0; y < kGappedHeight;) {
        const size_t count = y == 0 ? 1024 : std::min(kGappedBlock, kGappedHeight - y);
        unsigned char* block = rows.next();
        if (block == nullptr) return false;
        for (size_t i = 0; i < count; ++i) std::memset(block + i * kGappedWidth, int((y + i) % 251), kGappedWidth);
        rows.filled(int(y), 1, count);
        y += count;
    }
    return true;
}

TEST(RowBlocksPlane, BlocksShorterThanAskedForAreConvertedOnce)
{
    const Codec gapped = {Format::pfm, "gapped", ".gapped", true, false, nullptr, read_gapped, nullptr, {0, 0}, 0};
    std::fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(30);
        cpu_set_t all, one;
        CPU_ZERO(&all);
        CPU_ZERO(&one);
        sched_getaffinity(0, sizeof all, &all);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
        std::vector<float> plane(size_t(kGappedWidth) * kGappedHeight, -1.0f);
        omniremap::Status status;
        bool ok = omniremap::read_codec_plane(gapped, "", omniremap::ImageHeader{kGappedWidth, int(kGappedHeight), 1},
                                              plane.data(), status);
        for (size_t y = 0; y < kGappedHeight && ok; ++y)
            ok = plane[y * kGappedWidth] == float(y % 251) && plane[y * kGappedWidth + kGappedWidth - 1] == float(y % 251);
        _exit(ok ? 0 : 1);
    }
    int child = 0;
    ASSERT_EQ(waitpid(pid, &child, 0), pid);
    EXPECT_TRUE(WIFEXITED(child) && WEXITSTATUS(child) == 0)
        << (WIFSIGNALED(child) ? "the read never ended" : "rows were left unconverted or put in the wrong place");
}

}  // namespace
