/*
 * Converts a stream of fixed-size frames from standard input to standard output, overlapping three
 * steps: while one frame is converted, the next is read and the one before is written. Two input
 * and two output buffers alternate between the steps, and joining the threads at fixed points
 * hands each buffer over. The first frame sets up the plan and the output size, which later frames
 * reuse unless each has its own turn. The command-line checks must have passed before the run,
 * which takes the single source and its frame size as given.
 */
#include "raw_stream.h"

#include "frame_turns.h"

#include "omniremap/raw_frames.h"
#include "omniremap/stereo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace omniremap {

namespace {

constexpr const char* kPixelFormatWords = "rgb24, rgb48le, gbrpf32le, rgba, rgbf32le or rgbaf32le";

// Whether a kind's panorama is one picture (a frame of raw video holds one).
bool one_picture(MapKind kind) { return file_names("x", kind, Format::ppm).size() == 1; }

// Reads up to bytes.size() bytes; fewer only at the end of the stream or on
// an error.
std::size_t read_frame(std::vector<unsigned char>& bytes)
{
    // A short count alone does not tell the end of the stream from a failure; the caller asks
    // ferror for that.
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, stdin);
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Joins the reader of the next frame on every way out of a frame's step.
struct Joined {
    // A std::thread destroyed while joinable ends the program, so this guard must be declared
    // after the thread it refers to and thus be destroyed first.
    std::thread& thread;
    ~Joined()
    {
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

bool is_raw_source_option(const char* word)
{
    return !std::strcmp(word, "/fw") || !std::strcmp(word, "/fh") || !std::strcmp(word, "/pix");
}

// The caller passes only words that is_raw_source_option accepts: whatever is not /pix is read as
// a size, and the word's third character picks width or height.
bool read_raw_source_option(const char* word, const char* value, SourceArgument& source)
{
    if (!std::strcmp(word, "/pix")) {
        if (!pixel_format_from_code(value, source.pixel_format)) {
            std::fprintf(stderr, "omniremap: /pix needs %s, not %s\n", kPixelFormatWords, value);
            return false;
        }
        source.pixel_format_given = true;
        return true;
    }
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    // Refuses a value without digits, one with text after them and one out of range; a number too
    // large for strtol comes back as LONG_MAX and fails the upper bound.
    if (end == value || *end != '\0' || number < 1 || number > 65535) {
        std::fprintf(stderr, "omniremap: %s needs a whole number of pixels from 1 to 65535, not %s\n", word, value);
        return false;
    }
    (word[2] == 'w' ? source.frame_width : source.frame_height) = static_cast<int>(number);
    return true;
}

bool raw_line_ok(const CommandLine& line)
{
    auto refuse = [](const char* text) {
        std::fprintf(stderr, "omniremap: %s\n", text);
        return false;
    };
    if (!line.raw_input || !line.raw_output) return refuse("raw frames go from /it raw to /ot raw");
    // The count is tested first, so `sources[0]` exists here and in the checks below.
    if (line.sources.size() != 1 || line.sources[0].name != "-")
        return refuse("raw frames come from one source, /i -");
    if (line.output_base != "-") return refuse("raw frames go to standard output, /o -");
    const SourceArgument& source = line.sources[0];
    // The frame size has to be known beforehand, since the stream has no header and frames are
    // told apart by their byte count alone.
    if (source.frame_width == 0 || source.frame_height == 0 || !source.pixel_format_given)
        return refuse("a raw source needs its frame's size and pixel format: /i - /fw W /fh H /pix FORMAT");
    if (!one_picture(line.input_kind) || !one_picture(line.target.kind))
        return refuse("a raw frame holds one picture: its kinds are those of one file");
    if (!line.turns_file.empty() && !line.raw_input) return refuse("/turns turns raw frames: it needs /it raw");
    if (line.lighting.any() || line.preview || line.gamma > 0.0 || line.write_options.bits != 0)
        return refuse("raw frames take no /gamma, /bits, /preview or lighting option");
    return true;
}

namespace {

// Where one eye of a stereo pair (or the whole frame, eye 0 of none) lies
// in a frame of width x height pixels: its picture and its first byte.
struct EyePlace {
    RawPicture picture;
    std::size_t offset = 0;
};

// Both eyes share the frame's memory: an eye has its own width and height but steps from row to
// row, and from plane to plane, by the size of the whole frame.
EyePlace eye_place(PixelFormat format, int width, int height, StereoLayout layout, int eye)
{
    EyePlace place;
    place.picture.format = format;
    place.picture.width = layout == StereoLayout::side_by_side ? width / 2 : width;
    place.picture.height = layout == StereoLayout::top_bottom ? height / 2 : height;
    place.picture.row_pixels = width;
    // Widened before multiplying, as 65535 x 65535 pixels do not fit in a 32-bit int.
    place.picture.plane_pixels = static_cast<std::ptrdiff_t>(width) * height;
    std::size_t pixel = 0;
    if (eye == 1)
        pixel = layout == StereoLayout::top_bottom ? static_cast<std::size_t>(place.picture.height) * width
                                                   : static_cast<std::size_t>(place.picture.width);
    // In a planar format neighbouring pixels of a plane are one 4-byte float apart, while a packed
    // pixel takes all its channels. For a 200 x 100 side-by-side frame the second eye starts at
    // pixel 100: byte 300 in rgb24, byte 400 in gbrpf32le.
    const std::size_t sample_bytes = format == PixelFormat::gbrpf32le ? 4 : raw_frame_bytes(format, 1, 1);
    place.offset = pixel * sample_bytes;
    return place;
}

// Returns false every time, so a caller can print and refuse in one statement.
bool refuse_odd(const char* who, StereoLayout layout, int size)
{
    const bool tb = layout == StereoLayout::top_bottom;
    std::fprintf(stderr, "omniremap: %s: a %s stereo picture needs an even %s, not %d\n", who,
                 tb ? "top-bottom" : "side-by-side", tb ? "height" : "width", size);
    return false;
}

// Writes one frame's bytes in the background; `failed` is read after join.
struct Writer {
    // Call finish() before each start(): assigning to a thread that is still joinable ends the
    // program. The buffer given to start() is held by reference and must stay unchanged until the
    // join.
    std::thread thread;
    long frame = 0;
    bool failed = false;
    void start(const std::vector<unsigned char>& bytes, long number)
    {
        frame = number;
        thread = std::thread([this, &bytes] {
            // Flushing here makes an error that buffering would hide show up with the frame it
            // belongs to.
            failed = std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0;
        });
    }
    // True when the frame before (if any) was written.
    bool finish()
    {
        if (thread.joinable()) thread.join();
        if (!failed) return true;
        std::fprintf(stderr, "omniremap: cannot write frame %ld to standard output\n", frame);
        // Cleared so that a later finish() does not report the same frame again.
        failed = false;
        return false;
    }
    ~Writer()
    {
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

// Returns true only when the input ends on a frame boundary and the last write succeeded.
bool run_raw(const CommandLine& line)
{
    const SourceArgument& arg = line.sources[0];
    const PixelFormat in_format = arg.pixel_format;
    const PixelFormat out_format = line.output_pixel_format_given ? line.output_pixel_format : in_format;
    // The eyes of a pair are placed here, each through a plan of one eye.
    Source source = source_of(arg, {});
    source.stereo = StereoLayout::none;
    Target target = line.target;
    target.stereo = StereoLayout::none;
    // Alpha is carried through only when the output format has a fourth channel to hold it.
    target.keep_alpha = channels_of(out_format) == 4;
    const MapKind kind = line.input_kind;
    const int width = arg.frame_width;
    const int height = arg.frame_height;

    // A stereo pair: each eye through the plan on its own, a single
    // picture serving both eyes of a stereo target.
    const StereoLayout in_stereo = arg.stereo;
    const StereoLayout out_stereo = line.target.stereo;
    // The reverse is allowed: a single picture can fill both eyes of a stereo target.
    if (in_stereo != StereoLayout::none && out_stereo == StereoLayout::none) {
        std::fprintf(stderr, "omniremap: Source - is a stereo pair: the target needs /stereo tb or sbs too\n");
        return false;
    }
    if (in_stereo != StereoLayout::none) {
        const int along = in_stereo == StereoLayout::top_bottom ? height : width;
        if (along % 2 != 0) return refuse_odd("Source -", in_stereo, along);
    }
    if (out_stereo != StereoLayout::none && !stereo_cells(target.kind)) {
        // The size is the whole picture's, but a face size is each eye's.
        int& along = out_stereo == StereoLayout::top_bottom ? target.height : target.width;
        if (along % 2 != 0) return refuse_odd("The target", out_stereo, along);
        along /= 2;
    }
    const int eyes = out_stereo == StereoLayout::none ? 1 : 2;
    EyePlace in_eye[2];
    // Without a stereo source both entries describe the whole frame, which is how one picture
    // comes to serve two eyes.
    for (int e = 0; e < 2; ++e) in_eye[e] = eye_place(in_format, width, height, in_stereo, in_stereo == StereoLayout::none ? 0 : e);

    std::map<long, FrameTurn> turns;
    // Read before any frame, so a bad file is refused before output begins.
    if (!line.turns_file.empty() && !read_frame_turns(line.turns_file, turns)) return false;

    // Two buffers each way: the next frame is read into one while this one
    // is converted from the other, and the frame before is written from one
    // output buffer while this one fills the other.
    std::vector<unsigned char> in_bytes[2];
    for (auto& bytes : in_bytes) bytes.resize(raw_frame_bytes(in_format, width, height));
    std::vector<unsigned char> out_bytes[2];
    EyePlace out_eye[2];
    FrameShape shape;
    Plan plan;
    Writer writer;
    // Each pass of the loop expects its frame already in `in_bytes[cur]`, with `got` and
    // `read_error` describing that read; this fills them for frame 1.
    std::size_t got = read_frame(in_bytes[0]);
    bool read_error = std::ferror(stdin) != 0;
    for (long frame = 1;; ++frame) {
        // Odd frames use buffer 0 and even ones buffer 1, for input and output alike.
        const int cur = static_cast<int>((frame - 1) & 1);
        std::vector<unsigned char>& bytes = in_bytes[cur];
        if (read_error) {
            // The frame before may still be on its way out; waiting for it first lets it finish
            // before the message.
            writer.finish();
            std::fprintf(stderr, "omniremap: cannot read standard input in frame %ld\n", frame);
            return false;
        }
        // Nothing read at a frame boundary is the normal end, and the last write decides the
        // result. Empty input succeeds without output.
        if (got == 0) return writer.finish();
        if (got < bytes.size()) {
            if (!writer.finish()) return false;
            std::fprintf(stderr, "omniremap: the stream ends inside frame %ld\n", frame);
            return false;
        }
        // The next frame is read while the plan is made, too.
        std::thread reader([&in_bytes, cur, &got, &read_error] {
            // From here to the join, `got` and `read_error` belong to the reader, which is why
            // they are tested above, before it starts.
            got = read_frame(in_bytes[1 - cur]);
            read_error = std::ferror(stdin) != 0;
        });
        // An early return below waits here for the read in progress to end.
        const Joined joined{reader};
        if (frame == 1) {
            const RawPicture& eye = in_eye[0].picture;
            // Shape and camera settings are checked against one eye's size, not the frame's.
            Result<FrameShape> made_shape = raw_frame_shape(kind, eye.width, eye.height, in_format);
            if (!made_shape.ok()) {
                std::fprintf(stderr, "omniremap: %s", made_shape.status.message.c_str());
                return false;
            }
            shape = made_shape.value;
            Status status;
            if (!check_camera_settings(arg.camera, kind, eye.width, eye.height, "Source -", status)) {
                std::fprintf(stderr, "omniremap: %s", status.message.c_str());
                return false;
            }
            // With a turns file this plan only supplies the output size; it is replaced below
            // before it converts anything.
            Result<Plan> made = line.turns_file.empty() ? make_plan(shape, source, target, line.options)
                                                        : make_unrecorded_plan(shape, source, target, line.options);
            if (!made.ok()) {
                std::fprintf(stderr, "omniremap: %s", made.status.message.c_str());
                return false;
            }
            plan = std::move(made.value);
            int out_width = 0, out_height = 0;
            if (!plan_picture_size(plan, out_width, out_height)) {
                std::fprintf(stderr, "omniremap: a raw frame holds one picture: its kinds are those of one file\n");
                return false;
            }
            // Puts the two eyes back into one frame: a plan giving 4000 x 1000 makes a 4000 x 2000
            // top-bottom frame.
            const int frame_width = out_stereo == StereoLayout::side_by_side ? 2 * out_width : out_width;
            const int frame_height = out_stereo == StereoLayout::top_bottom ? 2 * out_height : out_height;
            for (int e = 0; e < 2; ++e) out_eye[e] = eye_place(out_format, frame_width, frame_height, out_stereo, e);
            // Sized once, before the first write starts, so the writer's reference to a buffer's
            // bytes stays valid.
            for (auto& out : out_bytes) out.resize(raw_frame_bytes(out_format, frame_width, frame_height));
        }
        if (!line.turns_file.empty()) {
            // Each frame its own turn: a plan of its own, through convert.
            const auto turn = turns.find(frame);
            // A frame without a line stops the run rather than going out unturned; lines for
            // frames that never come are ignored.
            if (turn == turns.end()) {
                writer.finish();
                std::fprintf(stderr, "omniremap: %s has no line for frame %ld\n", line.turns_file.c_str(), frame);
                return false;
            }
            // Copied afresh from `source`, so turns add to the command line's pose but not to each
            // other: a yaw of 10 with lines of 5 and 7 gives 15, then 17.
            Source turned = source;
            turned.pose.yaw_degrees += turn->second.yaw;
            turned.pose.pitch_degrees += turn->second.pitch;
            turned.pose.roll_degrees += turn->second.roll;
            Result<Plan> made = make_unrecorded_plan(shape, turned, target, line.options);
            if (!made.ok()) {
                writer.finish();
                std::fprintf(stderr, "omniremap: frame %ld: %s", frame, made.status.message.c_str());
                return false;
            }
            plan = std::move(made.value);
        }
        std::vector<unsigned char>& out = out_bytes[cur];
        for (int e = 0; e < eyes; ++e) {
            // One plan does both eyes; only the pictures and the byte offsets differ.
            const Status applied = apply_plan_raw(plan, in_eye[e].picture, bytes.data() + in_eye[e].offset,
                                                  out_eye[e].picture, out.data() + out_eye[e].offset,
                                                  line.options.threads);
            if (!applied.ok()) {
                writer.finish();
                std::fprintf(stderr, "omniremap: frame %ld: %s", frame, applied.message.c_str());
                return false;
            }
        }
        // Waiting for the frame before keeps the output in order and frees the other output
        // buffer, which the next pass fills.
        if (!writer.finish()) return false;
        writer.start(out, frame);
        // The next pass needs the whole frame, its count and its error flag, so the read must be
        // over before the loop comes round.
        reader.join();
    }
}

}  // namespace omniremap
