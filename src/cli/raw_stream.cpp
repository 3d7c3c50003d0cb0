#include "raw_stream.h"

#include "frame_turns.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace omniremap {

namespace {

constexpr const char* kPixelFormatWords = "rgb24, rgb48le, gbrpf32le or rgba";

// Whether a kind's panorama is one picture (a frame of raw video holds one).
bool one_picture(MapKind kind) { return file_names("x", kind, Format::ppm).size() == 1; }

// Reads up to bytes.size() bytes; fewer only at the end of the stream or on
// an error.
std::size_t read_frame(std::vector<unsigned char>& bytes)
{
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
    if (line.sources.size() != 1 || line.sources[0].name != "-")
        return refuse("raw frames come from one source, /i -");
    if (line.output_base != "-") return refuse("raw frames go to standard output, /o -");
    const SourceArgument& source = line.sources[0];
    if (source.frame_width == 0 || source.frame_height == 0 || !source.pixel_format_given)
        return refuse("a raw source needs its frame's size and pixel format: /i - /fw W /fh H /pix FORMAT");
    if (!one_picture(line.input_kind) || !one_picture(line.target.kind))
        return refuse("a raw frame holds one picture: its kinds are those of one file");
    if (!line.turns_file.empty() && !line.raw_input) return refuse("/turns turns raw frames: it needs /it raw");
    if (line.lighting.any() || line.preview || line.gamma > 0.0 || line.write_options.bits != 0)
        return refuse("raw frames take no /gamma, /bits, /preview or lighting option");
    return true;
}

bool run_raw(const CommandLine& line)
{
    const SourceArgument& arg = line.sources[0];
    const PixelFormat in_format = arg.pixel_format;
    const PixelFormat out_format = line.output_pixel_format_given ? line.output_pixel_format : in_format;
    Source source = source_of(arg, nullptr);
    Target target = line.target;
    target.keep_alpha = channels_of(out_format) == 4;
    const MapKind kind = line.input_kind;

    std::vector<unsigned char> bytes(raw_frame_bytes(in_format, arg.frame_width, arg.frame_height));
    std::vector<unsigned char> out_bytes;
    Image picture;
    Panorama out;
    Plan plan;
    // The next frame is read while this one is converted and written: once
    // a frame's bytes are in its picture, the reader fills them again.
    std::map<long, FrameTurn> turns;
    if (!line.turns_file.empty() && !read_frame_turns(line.turns_file, turns)) return false;
    std::size_t got = read_frame(bytes);
    bool read_error = std::ferror(stdin) != 0;
    for (long frame = 1;; ++frame) {
        if (read_error) {
            std::fprintf(stderr, "omniremap: cannot read standard input in frame %ld\n", frame);
            return false;
        }
        if (got == 0) return true;
        if (got < bytes.size()) {
            std::fprintf(stderr, "omniremap: the stream ends inside frame %ld\n", frame);
            return false;
        }
        raw_to_image(in_format, arg.frame_width, arg.frame_height, bytes.data(), picture);
        std::thread reader([&bytes, &got, &read_error] {
            got = read_frame(bytes);
            read_error = std::ferror(stdin) != 0;
        });
        const Joined joined{reader};
        PanoramaView view;
        if (has_square_faces(kind)) {
            Result<PanoramaView> cells = cell_views(kind, view_of(picture), is_float(in_format));
            if (!cells.ok()) {
                std::fprintf(stderr, "omniremap: %s", cells.status.message.c_str());
                return false;
            }
            view = std::move(cells.value);
        } else {
            view.kind = kind;
            view.linear = is_float(in_format);
            view.faces = {view_of(picture)};
        }
        if (frame == 1) {
            Status status;
            if (!check_camera_settings(arg.camera, kind, picture.width, picture.height, "Source -", status)) {
                std::fprintf(stderr, "omniremap: %s", status.message.c_str());
                return false;
            }
            const FrameShape shape{kind, view.faces[0].width, view.faces[0].height, channels_of(in_format)};
            Result<Plan> made = make_plan(shape, source, target, line.options);
            if (!made.ok()) {
                std::fprintf(stderr, "omniremap: %s", made.status.message.c_str());
                return false;
            }
            plan = std::move(made.value);
        }
        Status applied;
        if (line.turns_file.empty()) {
            applied = apply_plan(plan, view, out, line.options.threads);
        } else {
            // Each frame its own turn: through convert, not the plan.
            const auto turn = turns.find(frame);
            if (turn == turns.end()) {
                std::fprintf(stderr, "omniremap: %s has no line for frame %ld\n", line.turns_file.c_str(), frame);
                return false;
            }
            Source turned = source;
            turned.view = &view;
            turned.yaw_degrees += turn->second.yaw;
            turned.pitch_degrees += turn->second.pitch;
            turned.roll_degrees += turn->second.roll;
            Result<Panorama> converted = convert({turned}, target, line.options);
            applied = converted.status;
            if (converted.ok()) out = std::move(converted.value);
        }
        if (!applied.ok()) {
            std::fprintf(stderr, "omniremap: frame %ld: %s", frame, applied.message.c_str());
            return false;
        }
        if (has_square_faces(target.kind)) {
            Result<Image> cells = assemble_picture(out);
            if (!cells.ok()) {
                std::fprintf(stderr, "omniremap: %s", cells.status.message.c_str());
                return false;
            }
            image_to_raw(cells.value, out.linear, out_format, out_bytes);
        } else {
            image_to_raw(out.faces[0], out.linear, out_format, out_bytes);
        }
        if (std::fwrite(out_bytes.data(), 1, out_bytes.size(), stdout) != out_bytes.size() ||
            std::fflush(stdout) != 0) {
            std::fprintf(stderr, "omniremap: cannot write frame %ld to standard output\n", frame);
            return false;
        }
        reader.join();
    }
}

}  // namespace omniremap
