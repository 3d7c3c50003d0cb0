// Our DDS files read by a program of its own: ffmpeg (Debian's 5.1). Of the
// four texel formats it reads only R16G16B16A16_FLOAT, and only the largest
// level of the first face, naming the channels B, G, R, A and the halves
// 16-bit integers (bgra64le); ImageMagick 6.9, oiiotool 2.4, Pillow 9.4 and
// three.js's DDSLoader read none of the four, DX10 or legacy header alike.
// What ffmpeg reads must be the file's level bit for bit: its sizes, where
// the pixels start and how long a row is, as the DX10 header says them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "format_clients.h"
#include "imageio/container_bytes.h"
#include "imageio/containers.h"
#include "imageio/texture.h"
#include "test_support.h"

namespace {

using namespace omniremap;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::TempDir;
using testing_support::write_file;

// A small picture with a different value in every texel and channel.
void write_source(const std::string& path)
{
    std::string bytes = "P6\n64 32\n255\n";
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            bytes += {static_cast<char>(x * 4), static_cast<char>(y * 8), static_cast<char>((x + 3 * y) * 5)};
    write_file(path, bytes);
}

TEST(DdsClient, FfmpegReadsTheLargestLevelOfHalfFloatFilesBitForBit)
{
    TempDir dir;
    write_source(dir.file("src.ppm"));
    struct Case {
        const char* kind;
        std::vector<std::string> size;
        int width, height;
    };
    const Case cases[] = {{"p", {"/w", "16", "/h", "8"}, 16, 8}, {"cg", {"/s", "8"}, 8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<std::string> args = {"/it", "ppm", "/if", "p", "/ot", "dds", "/of", c.kind};
        args.insert(args.end(), c.size.begin(), c.size.end());
        args.insert(args.end(), {"/mips", "/vk", "rgba16f", "/o", dir.file("env"), "/i", dir.file("src")});
        const testing_support::ProgramResult made = run_program(args, dir.path);
        ASSERT_EQ(made.status, 0) << made.output << made.errors;

        bool ok = false;
        std::string errors;
        format_clients::run("ffmpeg -nostdin -loglevel error -y -i '" + dir.file("env.dds") +
                                "' -f rawvideo -pix_fmt bgra64le '" + dir.file("env.raw") + "'",
                            ok, &errors);
        ASSERT_TRUE(ok) << "ffmpeg is needed for this test and must read the file: " << errors;
        const std::string raw = read_file(dir.file("env.raw"));
        ASSERT_EQ(raw.size(), size_t(c.width) * c.height * 8) << "ffmpeg read another size";

        Texture texture;
        Status status;
        ASSERT_TRUE(read_dds(dir.file("env.dds").c_str(), texture, status)) << status.message;
        const Image& first = texture.levels[0][0];
        ASSERT_EQ(first.width, c.width);
        ASSERT_EQ(first.height, c.height);
        std::vector<unsigned char> ours(raw.size());
        encode_face(first, TexelFormat::rgba16f, ours.data());
        size_t differ = 0;
        for (size_t i = 0; i < raw.size(); ++i) differ += static_cast<unsigned char>(raw[i]) != ours[i];
        EXPECT_EQ(differ, 0u) << "bytes of level 0 that ffmpeg reads otherwise";
        // A level that is not all one value, so the comparison can tell
        // rows and texels apart.
        EXPECT_NE(first.pixels[0], first.pixels[4 * (c.width * c.height - 1)]);
    }
}

}  // namespace
