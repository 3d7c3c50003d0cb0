// Raw frames and per-frame turns: the input's first six bytes choose the
// pixel formats, the kinds, the frame's size, a stereo layout and the
// thread count; then comes the text of a /turns file up to the first NUL
// byte (none: no /turns), and the rest is the stream of frames.
//
// The stream goes through the command line's raw run (standard input read
// from a scratch file, frames to /dev/null), which must never crash,
// whatever the stream's length or the file's text. Each whole frame also
// goes through the library: raw_to_image and image_to_raw must give its
// bytes back (every sample format keeps every value it reads), and
// apply_plan_raw must accept a frame of the plan's shape.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/frame_turns.h"
#include "cli/raw_stream.h"
#include "fuzz_support.h"
#include "omniremap/raw_frames.h"

using namespace omniremap;

namespace {

const char* const kFormats[] = {"rgb24", "rgb48le", "gbrpf32le", "rgba", "rgbf32le", "rgbaf32le"};

struct KindPair {
    const char* from;
    const char* to;  // with its size options
    int columns, rows;  // the source picture in cells (1 x 1 for a plain picture of 2 x 1 cells)
};

const KindPair kPairs[] = {
    {"p", "/of eac /s 4", 2, 1},      {"p", "/of p /w 8 /h 4", 2, 1}, {"eac", "/of ch /s 3", 3, 2},
    {"ct", "/of cs /s 4", 1, 6},      {"p", "/of cv /s 3", 2, 1},     {"cs", "/of p /w 10 /h 6", 6, 1},
};

// Runs `run` with standard input read from `path` and standard error
// silenced, and restores both.
template <typename Run>
void with_stdin(const std::string& path, const Run& run)
{
    std::fflush(stderr);
    const int saved_in = dup(0);
    const int saved_err = dup(2);
    const int in = open(path.c_str(), O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    if (saved_in < 0 || saved_err < 0 || in < 0 || null < 0) std::abort();
    dup2(in, 0);
    dup2(null, 2);
    close(in);
    close(null);
    std::clearerr(stdin);
    run();
    std::fflush(stderr);
    dup2(saved_in, 0);
    dup2(saved_err, 2);
    close(saved_in);
    close(saved_err);
    std::clearerr(stdin);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6) return 0;
    fuzz_support::clear_scratch();
    const char* in_format = kFormats[data[0] % 6];
    const char* out_format = kFormats[data[1] % 6];
    const KindPair& pair = kPairs[data[2] % (sizeof kPairs / sizeof kPairs[0])];
    const int n = 1 + data[3] % 6;  // a cell's edge
    // Mostly the kind's own cells, now and then a picture that is not.
    const int width = pair.columns * n + (data[4] % 8 == 7 ? 1 : 0);
    const int height = pair.rows * n * ((data[5] & 3) == 1 ? 2 : 1);
    const char* stereo = (data[5] & 3) == 1 ? "tb" : (data[5] & 3) == 2 ? "sbs" : nullptr;
    const int threads = 1 + (data[5] >> 2) % 3;
    size_t at = 6;
    std::string csv;
    bool turns = false;
    for (size_t i = at; i < size; ++i)
        if (data[i] == 0) {
            csv.assign(reinterpret_cast<const char*>(data + at), i - at);
            turns = true;
            at = i + 1;
            break;
        }
    const uint8_t* stream = data + at;
    const size_t stream_size = size - at;

    // The CSV parser alone: whatever it accepts is whole frames from 1 and
    // finite angles.
    const std::string csv_path = fuzz_support::write_scratch("turns.csv", reinterpret_cast<const uint8_t*>(csv.data()),
                                                             csv.size());
    std::map<long, FrameTurn> parsed;
    bool accepted = false;
    with_stdin(csv_path, [&] { accepted = read_frame_turns(csv_path, parsed); });
    if (accepted)
        for (const auto& [frame, turn] : parsed)
            if (frame < 1 || !std::isfinite(turn.yaw) || !std::isfinite(turn.pitch) || !std::isfinite(turn.roll))
                std::abort();

    // The library's side of every whole frame.
    PixelFormat format = PixelFormat::rgb24;
    if (!pixel_format_from_code(in_format, format)) std::abort();
    const size_t frame_bytes = raw_frame_bytes(format, width, height);
    std::vector<unsigned char> back;
    Image picture;
    for (size_t f = 0; f + frame_bytes <= stream_size && f < 4 * frame_bytes; f += frame_bytes) {
        raw_to_image(format, width, height, stream + f, picture);
        image_to_raw(picture, is_float(format), format, back);
        if (back.size() != frame_bytes || !std::equal(back.begin(), back.end(), stream + f)) std::abort();
    }
    MapKind kind = MapKind::p;
    if (kind_from_code(pair.from, kind) && frame_bytes > 0 && stream_size >= frame_bytes) {
        Result<FrameShape> shape = raw_frame_shape(kind, width, height, format);
        Target target;
        target.kind = MapKind::eac;
        target.face_size = 3;
        if (shape.ok()) {
            const Result<Plan> plan = make_plan(shape.value, {}, target);
            if (!plan.ok()) std::abort();
            int ow = 0, oh = 0;
            if (!plan_picture_size(plan.value, ow, oh)) std::abort();
            std::vector<unsigned char> out(raw_frame_bytes(format, ow, oh));
            if (!apply_plan_raw(plan.value, {format, width, height}, stream, {format, ow, oh}, out.data(), threads).ok())
                std::abort();
        }
    }

    // The command line's raw run over the stream.
    std::vector<std::string> args = {"omniremap", "/it", "raw", "/if", pair.from, "/ot", "raw"};
    for (const std::string& word : fuzz_support::split(reinterpret_cast<const uint8_t*>(pair.to),
                                                       std::string(pair.to).size(), " "))
        args.push_back(word);
    if (stereo != nullptr) args.insert(args.end(), {"/stereo", stereo});
    args.insert(args.end(), {"/threads", std::to_string(threads), "/o", "-"});
    if (turns) args.insert(args.end(), {"/turns", csv_path});
    args.insert(args.end(), {"/i", "-"});
    if (stereo != nullptr) args.insert(args.end(), {"/stereo", stereo});
    args.insert(args.end(), {"/fw", std::to_string(width), "/fh", std::to_string(height), "/pix", in_format, "/opix",
                             out_format});
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    CommandLine line;
    bool exit_now = false;
    const std::string stream_path = fuzz_support::write_scratch("frames.raw", stream, stream_size);
    with_stdin(stream_path, [&] {
        if (parse_command_line(static_cast<int>(args.size()), argv.data(), line, exit_now) && !exit_now &&
            raw_line_ok(line))
            run_raw(line);
    });
    return 0;
}
