// Raw frames through standard input and output (/it raw, /ot raw): each
// frame the pipe writes is the same bytes as converting that frame as a
// file, for every pixel format; and the refusals of a bad stream or line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

using testing_support::FloatImage;
using testing_support::read_file;
using testing_support::read_pfm_file;
using testing_support::TempDir;
using testing_support::write_file;
using testing_support::write_pfm_file;

namespace {

const std::string kProgram = OMNIREMAP_EXE;

// Runs `command` with sh in `dir`; its exit status.
int shell(const std::string& dir, const std::string& command)
{
    const int status = std::system(("cd '" + dir + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "f3", "o3": a frame's file names.
std::string numbered(char letter, size_t frame)
{
    char text[32];
    std::snprintf(text, sizeof text, "%c%zu", letter, frame);
    return text;
}

bool have_ffmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

// The frame's planes of gbrpf32le as a picture of R, G, B floats.
FloatImage planar_to_image(const std::string& bytes, int width, int height)
{
    FloatImage image{width, height, std::vector<float>(static_cast<size_t>(width) * height * 3)};
    const size_t n = static_cast<size_t>(width) * height;
    const int plane_channel[3] = {1, 2, 0};
    for (int plane = 0; plane < 3; ++plane)
        for (size_t i = 0; i < n; ++i)
            std::memcpy(&image.pixels[i * 3 + plane_channel[plane]], bytes.data() + (plane * n + i) * 4, 4);
    return image;
}

std::string image_to_planar(const FloatImage& image)
{
    const size_t n = static_cast<size_t>(image.width) * image.height;
    std::string bytes(n * 12, '\0');
    const int plane_channel[3] = {1, 2, 0};
    for (int plane = 0; plane < 3; ++plane)
        for (size_t i = 0; i < n; ++i)
            std::memcpy(bytes.data() + (plane * n + i) * 4, &image.pixels[i * 3 + plane_channel[plane]], 4);
    return bytes;
}

struct PipeCase {
    const char* name;
    const char* pix;        // the source frames' pixel format
    int width, height;      // the source frame
    const char* out_pix;    // the output frames' (/opix)
    const char* head;       // "/if K /of K" and "/s N" or "/w W /h H"
    int out_width, out_height;
    const char* options;    // global options
    const char* suffix = "";  // the source file's name after the base ("_eac")
};

// The file format a pixel format's frames are kept in, and whether
// ffmpeg makes and reads those files (PPM and PFM are made and read here,
// byte for byte, PFM bottom row first as this program reads it).
const char* file_format(const std::string& pix)
{
    if (pix == "rgb24") return "ppm";
    if (pix == "gbrpf32le") return "pfm";
    return "png";
}

size_t frame_bytes(const std::string& pix, int width, int height)
{
    const size_t n = static_cast<size_t>(width) * height;
    if (pix == "rgb24") return n * 3;
    if (pix == "rgba") return n * 4;
    if (pix == "rgb48le") return n * 6;
    return n * 12;
}

class RawPipe : public testing::TestWithParam<PipeCase> {};

TEST_P(RawPipe, EachFrameEqualsItsFileConversion)
{
    ASSERT_TRUE(have_ffmpeg()) << "the pipe test needs ffmpeg on PATH";
    const PipeCase& c = GetParam();
    TempDir dir;
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    ASSERT_EQ(shell(dir.path, "ffmpeg -v error -f lavfi -i testsrc2=s=" + size +
                                  ":d=0.2 -f rawvideo -pix_fmt " + c.pix + " in.raw"),
              0);
    const std::string in = read_file(dir.file("in.raw"));
    const size_t in_bytes = frame_bytes(c.pix, c.width, c.height);
    ASSERT_GT(in.size(), 0u);
    ASSERT_EQ(in.size() % in_bytes, 0u);
    const size_t frames = in.size() / in_bytes;
    ASSERT_GE(frames, 3u);

    // "/if K" and "/of K SIZE" with the formats between them.
    const std::string kinds = c.head;
    const size_t of = kinds.find("/of");
    auto head_with = [&](const std::string& in_format, const std::string& out_format) {
        return "/it " + in_format + " " + kinds.substr(0, of) + "/ot " + out_format + " " + kinds.substr(of);
    };
    const std::string head = head_with("raw", "raw");
    const std::string pipe = kProgram + " " + head + " /o - " + c.options + " /opix " + c.out_pix +
                             " /i - /fw " + std::to_string(c.width) + " /fh " + std::to_string(c.height) +
                             " /pix " + c.pix;
    ASSERT_EQ(shell(dir.path, pipe + " < in.raw > out.raw 2> err.txt"), 0) << read_file(dir.file("err.txt"));
    EXPECT_EQ(read_file(dir.file("err.txt")), "");
    const std::string out = read_file(dir.file("out.raw"));
    const size_t out_bytes = frame_bytes(c.out_pix, c.out_width, c.out_height);
    ASSERT_EQ(out.size(), frames * out_bytes);

    // Each frame as a file, converted as files are.
    const std::string in_format = file_format(c.pix);
    const std::string out_format = file_format(c.out_pix);
    const std::string file_head = head_with(in_format, out_format);
    for (size_t f = 0; f < frames; ++f) {
        const std::string frame = in.substr(f * in_bytes, in_bytes);
        const std::string name = numbered('f', f);
        const std::string file = name + c.suffix;
        if (in_format == "ppm") {
            write_file(dir.file(file + ".ppm"),
                       "P6\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n255\n" + frame);
        } else if (in_format == "pfm") {
            write_pfm_file(dir.file(file + ".pfm"), planar_to_image(frame, c.width, c.height));
        } else {
            write_file(dir.file(name + ".raw"), frame);
            ASSERT_EQ(shell(dir.path, "ffmpeg -v error -f rawvideo -pix_fmt " + std::string(c.pix) + " -s " + size +
                                          " -i " + name + ".raw " + file + ".png"),
                      0);
        }
        const std::string out_name = numbered('o', f);
        ASSERT_EQ(shell(dir.path, kProgram + " " + file_head + " /o " + out_name + " " + c.options + " /i " + name +
                                      " > list.txt 2> err.txt"),
                  0)
            << read_file(dir.file("err.txt"));
        // The one file written, named on standard output.
        std::string written = read_file(dir.file("list.txt"));
        written = written.substr(0, written.find('\n'));
        std::string expected;
        if (out_format == "ppm") {
            const std::string bytes = read_file(dir.file(written));
            expected = bytes.substr(bytes.size() - out_bytes);
        } else if (out_format == "pfm") {
            expected = image_to_planar(read_pfm_file(dir.file(written)));
        } else {
            ASSERT_EQ(shell(dir.path, "ffmpeg -v error -i " + written + " -f rawvideo -pix_fmt " + c.out_pix +
                                          " " + out_name + ".raw"),
                      0);
            expected = read_file(dir.file(out_name + ".raw"));
        }
        ASSERT_EQ(expected.size(), out_bytes);
        EXPECT_TRUE(out.compare(f * out_bytes, out_bytes, expected) == 0) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RawPipe,
    testing::Values(
        PipeCase{"Rgb24ToEac", "rgb24", 256, 128, "rgb24", "/if p /of eac /s 64", 192, 128, ""},
        PipeCase{"Rgb24ToFloats", "rgb24", 256, 128, "gbrpf32le", "/if p /of p /w 128 /h 64", 128, 64,
                 "/threads 3"},
        PipeCase{"FloatsToRgb24", "gbrpf32le", 256, 128, "rgb24", "/if p /of eac /s 48", 144, 96, ""},
        PipeCase{"EacFloatsToLatLong", "gbrpf32le", 192, 128, "gbrpf32le", "/if eac /of p /w 160 /h 80",
                 160, 80, "", "_eac"},
        PipeCase{"RgbaToCross", "rgba", 256, 128, "rgba", "/if p /of cv /s 32", 96, 128, ""},
        PipeCase{"Rgb48ToEac", "rgb48le", 256, 128, "rgb48le", "/if p /of eac /s 64", 192, 128,
                 "/filter bicubic"}),
    [](const testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

// /turns: each frame turned by its line, the same bytes as converting that
// frame as a file with those angles; a missing frame or a non-number is one
// line naming it, the frames before it written.
TEST(RawPipe, PerFrameTurnsEqualEachFrameTurnedAsAFile)
{
    ASSERT_TRUE(have_ffmpeg()) << "the pipe test needs ffmpeg on PATH";
    TempDir dir;
    ASSERT_EQ(shell(dir.path, "ffmpeg -v error -f lavfi -i testsrc2=s=128x64:d=0.12 -f rawvideo -pix_fmt rgb24 in.raw"),
              0);
    const std::string in = read_file(dir.file("in.raw"));
    const size_t in_bytes = 128 * 64 * 3;
    const size_t out_bytes = 96 * 64 * 3;
    const size_t frames = in.size() / in_bytes;
    ASSERT_EQ(frames, 3u);
    const char* angles[3] = {"10 0 0", "-25.5 7 3", "0 -40 90"};
    write_file(dir.file("turns.csv"), "frame,yaw,pitch,roll\n1,10,0,0\n2, -25.5, 7, 3\r\n3,0,-40,90\n");
    const std::string pipe = kProgram + " /it raw /if p /ot raw /of eac /s 32 /o - /turns turns.csv /i - /fw 128 /fh 64 /pix rgb24";
    ASSERT_EQ(shell(dir.path, pipe + " < in.raw > out.raw 2> err.txt"), 0) << read_file(dir.file("err.txt"));
    const std::string out = read_file(dir.file("out.raw"));
    ASSERT_EQ(out.size(), frames * out_bytes);
    for (size_t f = 0; f < frames; ++f) {
        const std::string name = numbered('f', f);
        write_file(dir.file(name + ".ppm"), "P6\n128 64\n255\n" + in.substr(f * in_bytes, in_bytes));
        std::string a = angles[f];
        const std::string yaw = a.substr(0, a.find(' '));
        a = a.substr(a.find(' ') + 1);
        const std::string pitch = a.substr(0, a.find(' '));
        const std::string roll = a.substr(a.find(' ') + 1);
        ASSERT_EQ(shell(dir.path, kProgram + " /it ppm /if p /ot ppm /of eac /s 32 /o " + numbered('o', f) + " /i " +
                                      name + " /yaw " + yaw + " /pitch " + pitch + " /roll " + roll +
                                      " > /dev/null 2> err.txt"),
                  0)
            << read_file(dir.file("err.txt"));
        const std::string file = read_file(dir.file(numbered('o', f) + "_eac.ppm"));
        ASSERT_GE(file.size(), out_bytes);
        EXPECT_TRUE(out.compare(f * out_bytes, out_bytes, file.substr(file.size() - out_bytes)) == 0) << "frame " << f;
    }
    // Frame 1 is not turned alike by every line: the turns change the bits.
    EXPECT_NE(out.substr(0, out_bytes), out.substr(out_bytes, out_bytes));

    struct Refusal {
        const char* csv;
        const char* line;
        size_t frames_out;
    };
    const Refusal refusals[] = {
        {"1,0,0,0\n3,0,0,0\n", "omniremap: turns.csv has no line for frame 2\n", 1},
        {"1,0,0,0\n2,zero,0,0\n", "omniremap: turns.csv line 2: zero is not a number\n", 0},
        {"1,0,0\n", "omniremap: turns.csv line 1: needs frame,yaw,pitch,roll, not 1,0,0\n", 0},
    };
    for (const Refusal& r : refusals) {
        write_file(dir.file("turns.csv"), r.csv);
        EXPECT_EQ(shell(dir.path, pipe + " < in.raw > out.raw 2> err.txt"), 1) << r.csv;
        EXPECT_EQ(read_file(dir.file("err.txt")), r.line) << r.csv;
        EXPECT_EQ(read_file(dir.file("out.raw")).size(), r.frames_out * out_bytes) << r.csv;
    }
}

// Stereo video: a top-bottom pair of eyes in every frame, each eye through
// the plan on its own into a stereo target (cells or one picture), every
// frame the bytes of that frame converted as a file with the same /stereo;
// a single picture feeds both eyes; an odd pair is one line.
TEST(RawPipe, StereoFramesEqualEachFrameConvertedAsAFile)
{
    ASSERT_TRUE(have_ffmpeg()) << "the pipe test needs ffmpeg on PATH";
    TempDir dir;
    ASSERT_EQ(shell(dir.path, "ffmpeg -v error -f lavfi -i testsrc2=s=128x128:d=0.08 -f rawvideo -pix_fmt rgb24 in.raw"),
              0);
    const std::string in = read_file(dir.file("in.raw"));
    const size_t in_bytes = 128 * 128 * 3;
    const size_t frames = in.size() / in_bytes;
    ASSERT_EQ(frames, 2u);
    struct Stereo {
        const char* head;    // target and its /stereo
        const char* source;  // the source's /stereo, or ""
        const char* file;    // the file conversion's output name
        size_t out_bytes;
    };
    const Stereo cases[] = {
        {"/of eac /s 32 /stereo tb", "/stereo tb", "o_eac.ppm", 96 * 128 * 3},
        {"/of p /w 128 /h 64 /stereo sbs", "/stereo tb", "o.ppm", 128 * 64 * 3},
        {"/of eac /s 16 /stereo tb", "", "o_eac.ppm", 48 * 64 * 3},
    };
    for (const Stereo& c : cases) {
        SCOPED_TRACE(c.head);
        ASSERT_EQ(shell(dir.path, kProgram + " /it raw /if p /ot raw " + c.head + " /o - /i - " + c.source +
                                      " /fw 128 /fh 128 /pix rgb24 < in.raw > out.raw 2> err.txt"),
                  0)
            << read_file(dir.file("err.txt"));
        const std::string out = read_file(dir.file("out.raw"));
        ASSERT_EQ(out.size(), frames * c.out_bytes);
        for (size_t f = 0; f < frames; ++f) {
            write_file(dir.file("f.ppm"), "P6\n128 128\n255\n" + in.substr(f * in_bytes, in_bytes));
            ASSERT_EQ(shell(dir.path, kProgram + " /it ppm /if p /ot ppm " + c.head + " /o o /i f " + c.source +
                                          " > /dev/null 2> err.txt"),
                      0)
                << read_file(dir.file("err.txt"));
            const std::string file = read_file(dir.file(c.file));
            ASSERT_GE(file.size(), c.out_bytes);
            EXPECT_TRUE(out.compare(f * c.out_bytes, c.out_bytes, file.substr(file.size() - c.out_bytes)) == 0)
                << "frame " << f;
        }
        if (*c.source == '\0') {  // one picture for both eyes: the halves agree
            EXPECT_EQ(out.substr(0, c.out_bytes / 2), out.substr(c.out_bytes / 2, c.out_bytes / 2));
        }
    }
    EXPECT_EQ(shell(dir.path, kProgram + " /it raw /if p /ot raw /of eac /s 16 /stereo tb /o - /i - /stereo tb"
                                         " /fw 128 /fh 127 /pix rgb24 < in.raw > out.raw 2> err.txt"),
              1);
    EXPECT_EQ(read_file(dir.file("err.txt")),
              "omniremap: Source -: a top-bottom stereo picture needs an even height, not 127\n");
    EXPECT_EQ(shell(dir.path, kProgram + " /it raw /if p /ot raw /of eac /s 16 /o - /i - /stereo tb"
                                         " /fw 128 /fh 128 /pix rgb24 < in.raw > out.raw 2> err.txt"),
              1);
    EXPECT_EQ(read_file(dir.file("err.txt")),
              "omniremap: Source - is a stereo pair: the target needs /stereo tb or sbs too\n");
}

// The 8-bit gather runs four lanes wide where the processor has AVX2 and
// one sample at a time on the baseline unit: the pipe's bytes must not
// tell which, nor how many threads there were. Frames of noise (every
// byte value, no two neighbours alike) through kinds whose faces are
// walked turned, with alpha, and with the samples' edges clamped; float
// outputs, so that no difference hides in the rounding to bytes.
TEST(RawPipe, SameBytesOnEveryVectorUnitAndThreadCount)
{
    TempDir dir;
    std::string noise(96 * 48 * 4 * 2, '\0');
    std::uint32_t state = 12345u;
    for (char& b : noise) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
    }
    write_file(dir.file("rgba.raw"), noise);
    write_file(dir.file("rgb.raw"), noise.substr(0, 96 * 48 * 3 * 2));
    const char* const lines[] = {
        "/it raw /if p /ot raw /of eac /s 20 /o - /i - /fw 96 /fh 48 /pix rgb24 /y 30 < rgb.raw",
        "/it raw /if p /ot raw /of eac /s 20 /o - /opix gbrpf32le /i - /fw 96 /fh 48 /pix rgb24 /y 30 < rgb.raw",
        "/it raw /if p /ot raw /of cv /s 17 /o - /opix rgbaf32le /i - /fw 96 /fh 48 /pix rgba < rgba.raw",
        "/it raw /if p /ot raw /of p /w 40 /h 20 /o - /i - /fw 96 /fh 48 /pix rgb24 /x 80 < rgb.raw",
    };
    const char* const settings[] = {"OMNIREMAP_ISA=baseline ", "", "OMNIREMAP_ISA=sse4 "};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        std::string want;
        for (const char* env : settings)
            for (const char* threads : {"", " /threads 1"}) {
                std::string command = std::string(line);
                command.insert(command.find(" /i -"), threads);
                ASSERT_EQ(shell(dir.path, std::string(env) + kProgram + " " + command + " > out.raw 2> err.txt"), 0)
                    << read_file(dir.file("err.txt"));
                const std::string out = read_file(dir.file("out.raw"));
                ASSERT_FALSE(out.empty());
                if (want.empty()) want = out;
                else EXPECT_TRUE(out == want) << env << threads;
            }
    }
}

// A bad stream or line: one line on standard error, status 1, and the
// frames before a cut stream written.
TEST(RawPipe, RefusalsAreOneLine)
{
    TempDir dir;
    // Three frames of 8 x 4 rgb24 and part of a fourth.
    std::string frames(8 * 4 * 3 * 3 + 10, '\0');
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<char>(i * 7);
    write_file(dir.file("cut.raw"), frames);
    write_file(dir.file("empty.raw"), "");
    struct Refusal {
        const char* tail;     // after "/it raw /if p /ot raw /of p /w 8 /h 4"
        const char* input;
        const char* line;     // the line on standard error
        size_t frames_out;    // frames written before it
    };
    const Refusal refusals[] = {
        {"/o - /i - /fw 8 /fh 4 /pix rgb24", "cut.raw", "omniremap: the stream ends inside frame 4\n", 3},
        {"/o - /i - /fw 8 /fh 4 /pix rgb23", "empty.raw",
         "omniremap: /pix needs rgb24, rgb48le, gbrpf32le, rgba, rgbf32le or rgbaf32le, not rgb23\n", 0},
        {"/o - /opix yuv420p /i - /fw 8 /fh 4 /pix rgb24", "empty.raw",
         "omniremap: /opix needs rgb24, rgb48le, gbrpf32le, rgba, rgbf32le or rgbaf32le, not yuv420p\n", 0},
        {"/o - /i - /fh 4 /pix rgb24", "empty.raw",
         "omniremap: a raw source needs its frame's size and pixel format: /i - /fw W /fh H /pix FORMAT\n", 0},
        {"/o - /i - /fw 8 /fh 4", "empty.raw",
         "omniremap: a raw source needs its frame's size and pixel format: /i - /fw W /fh H /pix FORMAT\n", 0},
        {"/o - /i - /fw 0 /fh 4 /pix rgb24", "empty.raw",
         "omniremap: /fw needs a whole number of pixels from 1 to 65535, not 0\n", 0},
        {"/o out /i - /fw 8 /fh 4 /pix rgb24", "empty.raw", "omniremap: raw frames go to standard output, /o -\n", 0},
        {"/o - /i x /fw 8 /fh 4 /pix rgb24", "empty.raw", "omniremap: raw frames come from one source, /i -\n", 0},
    };
    for (const Refusal& r : refusals) {
        const std::string command = kProgram + " /it raw /if p /ot raw /of p /w 8 /h 4 " + r.tail + " < " + r.input +
                                    " > out.raw 2> err.txt";
        EXPECT_EQ(shell(dir.path, command), 1) << r.tail;
        EXPECT_EQ(read_file(dir.file("err.txt")), r.line) << r.tail;
        EXPECT_EQ(read_file(dir.file("out.raw")).size(), r.frames_out * 8 * 4 * 3) << r.tail;
    }
    // The stream may end between frames, and an empty one is no frames.
    EXPECT_EQ(shell(dir.path, kProgram + " /it raw /if p /ot raw /of p /w 8 /h 4 /o - /i - /fw 8 /fh 4 /pix rgb24"
                                         " < empty.raw > out.raw 2> err.txt"),
              0);
    EXPECT_EQ(read_file(dir.file("err.txt")), "");
    EXPECT_EQ(read_file(dir.file("out.raw")), "");
}

}  // namespace
