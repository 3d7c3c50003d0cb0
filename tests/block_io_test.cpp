// PPM and PFM pictures are read and written in blocks of rows shared over
// the threads (read_plane, write_plane); the row-by-row paths
// (read_plane_rows, write_plane_rows) are what they are held to: the same
// floats, the same file bytes and the same lines, for pictures of several
// blocks with a last short block, in both PFM byte orders, with the gamma
// step, and for files cut short in their middle or last block.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "imageio/plane.h"
#include "test_support.h"

using namespace testing_support;
using namespace image_test;

namespace {

// 1100 x 700 pixels: 2.3 MB as PPM, 9.2 MB as PFM, so several blocks of
// 1 MiB, the last one short.
constexpr int kWidth = 1100;
constexpr int kHeight = 700;

// Values that differ from pixel to pixel and from row to row, negative and
// above 1 among them, so that a row put in the wrong place, a missed byte
// swap or a skipped gamma step shows.
Plane varied_plane(int width, int height)
{
    Plane plane(static_cast<size_t>(width) * height * 3);
    uint32_t state = 12345;
    for (float& v : plane) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 16777216.0f * 1.4f - 0.2f;
    }
    return plane;
}

std::vector<float> rows_read(const std::string& path, const PanoramaInfo& info, bool& ok, std::string& lines)
{
    std::vector<float> got(static_cast<size_t>(info.width) * info.height * 3, -7.0f);
    const size_t row = static_cast<size_t>(info.width) * 3;
    lines = printed_by([&] {
        ok = read_plane_rows(path.c_str(), info, info.width, info.height, 3, [&](int y, const float* values) {
            std::memcpy(got.data() + static_cast<size_t>(y) * row, values, row * sizeof(float));
        });
    });
    return got;
}

bool same_bits(const Plane& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The file the row path writes for `plane`.
std::string rows_written(const Plane& plane, const PanoramaInfo& input, const PanoramaInfo& output,
                         const std::string& path)
{
    const size_t row = static_cast<size_t>(output.width) * 3;
    EXPECT_TRUE(write_plane_rows(input, output, path.c_str(), [&](int y, float* values) {
        std::memcpy(values, plane.data() + static_cast<size_t>(y) * row, row * sizeof(float));
    }));
    return read_file(path);
}

struct FormatCase {
    const char* name;
    Format input;   // the format the values come from (float: gamma applies to a PPM output)
    Format output;
};

const FormatCase kFormats[] = {
    {"ppm", Format::ppm, Format::ppm},
    {"ppm_with_gamma", Format::pfm, Format::ppm},
    {"pfm", Format::pfm, Format::pfm},
};

TEST(BlockFiles, WriteAndReadGiveTheRowPathsBytesAndFloats)
{
    TempDir dir;
    const Plane plane = varied_plane(kWidth, kHeight);
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        const PanoramaInfo input = single_info(c.input, kWidth, kHeight);
        const PanoramaInfo output = single_info(c.output, kWidth, kHeight);
        const std::string ext = c.output == Format::ppm ? ".ppm" : ".pfm";
        const std::string blocks = dir.file(std::string(c.name) + "_blocks" + ext);
        const std::string rows = dir.file(std::string(c.name) + "_rows" + ext);
        ASSERT_TRUE(write_plane(plane, input, output, blocks.c_str()));
        const std::string expected = rows_written(plane, input, output, rows);
        ASSERT_GT(expected.size(), size_t{2} << 20);
        EXPECT_TRUE(read_file(blocks) == expected) << "the written files differ";

        Plane got(plane.size(), -7.0f);
        ASSERT_TRUE(read_plane(got, blocks.c_str(), output));
        bool ok = false;
        std::string lines;
        const std::vector<float> want = rows_read(rows, output, ok, lines);
        ASSERT_TRUE(ok) << lines;
        EXPECT_TRUE(same_bits(got, want)) << "the floats read differ";
    }
}

TEST(BlockFiles, BigEndianPfmReadsAsTheRowPathReadsIt)
{
    TempDir dir;
    const Plane plane = varied_plane(kWidth, kHeight);
    // A big-endian file, bottom row first, written by hand.
    std::string bytes = "PF\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n1.0\n";
    const size_t row = static_cast<size_t>(kWidth) * 3;
    for (int y = kHeight - 1; y >= 0; --y)
        for (size_t i = 0; i < row; ++i) bytes += float_bytes_be(plane[static_cast<size_t>(y) * row + i]);
    const std::string path = dir.file("big.pfm");
    std::ofstream(path, std::ios::binary) << bytes;
    const PanoramaInfo info = single_info(Format::pfm, kWidth, kHeight);
    Plane got(plane.size(), -7.0f);
    ASSERT_TRUE(read_plane(got, path.c_str(), info));
    EXPECT_EQ(std::memcmp(got.data(), plane.data(), plane.size() * sizeof(float)), 0);
}

TEST(BlockFiles, AFileCutShortGivesTheRowPathsLineAndAZeroPlane)
{
    TempDir dir;
    const Plane plane = varied_plane(kWidth, kHeight);
    for (const FormatCase& c : kFormats) {
        if (c.input != c.output) continue;
        const PanoramaInfo info = single_info(c.output, kWidth, kHeight);
        const std::string whole = dir.file(std::string(c.name) + (c.output == Format::ppm ? ".ppm" : ".pfm"));
        ASSERT_TRUE(write_plane(plane, info, info, whole.c_str()));
        const std::string bytes = read_file(whole);
        // Cut in a middle block, and by one byte in the last one.
        for (const size_t keep : {bytes.size() / 2, bytes.size() - 1}) {
            SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(keep));
            const std::string path = dir.file("cut");
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, keep);
            Plane got(plane.size(), -7.0f);
            bool read = true;
            const std::string lines = printed_by([&] { read = read_plane(got, path.c_str(), info); });
            EXPECT_FALSE(read);
            bool rows_ok = true;
            std::string row_lines;
            rows_read(path, info, rows_ok, row_lines);
            EXPECT_FALSE(rows_ok);
            EXPECT_EQ(lines, row_lines);
            EXPECT_EQ(lines, "Image " + path + " ends before its pixel data does\n");
            EXPECT_TRUE(same_bits(got, std::vector<float>(plane.size(), 0.0f))) << "a stale or partial picture";
        }
    }
}

}  // namespace
