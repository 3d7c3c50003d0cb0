// Times one frame through convert and through a plan made once, for
// p 4096 x 2048 -> c 1024 (or the sizes given): the median of --reps frames
// each, on all threads, and the ratio. Usage:
//   plan_bench [--reps N] [--width W] [--face N] [--threads T] [--frames N] [--raw 1] [--eac 1] [--from-cube 1]
// --frames N times only the plan on N frames in a row and prints, besides
// the wall time, the processor time a frame (all threads' user and system
// time), which other work on the machine disturbs less.
// --raw 1 times 8-bit frames (rgb24) through apply_plan_raw instead (into
// cs, the six faces of c in one picture, as raw frames are one picture), and
// --eac 1 makes the target eac (the pipe's conversion) instead of c.
// --from-cube 1 turns the conversion round: a cube of six faces of --face
// to p of --width (a source of several faces), float frames only.
// --bandwidth 1 times, besides, a plain read of as many bytes as the plan
// holds (on all threads and on one): the floor a frame's gather cannot go
// below while it reads the whole plan from memory.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>

#include "base/workers.h"
#include "omniremap/omniremap.h"
#include "omniremap/raw_frames.h"

using namespace omniremap;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of the whole process so far (user and system), which
// the machine's other work disturbs less than the wall time.
double processor_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Reads `bytes` bytes of a buffer made here, in blocks of 1 MiB handed to
// `threads` threads, `reps` times; prints the median time and its rate.
void time_plain_read(std::size_t bytes, int threads, int reps)
{
    const std::size_t words = bytes / 8;
    std::vector<std::uint64_t> buffer(words);
    for (std::size_t i = 0; i < words; ++i) buffer[i] = i;
    constexpr std::size_t kBlock = (1u << 20) / 8;
    const int64_t blocks = static_cast<int64_t>((words + kBlock - 1) / kBlock);
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(blocks));
    std::vector<double> times;
    for (int r = 0; r < reps; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for_each_index(blocks, threads, [&](int64_t b) {
            const std::size_t first = static_cast<std::size_t>(b) * kBlock;
            const std::size_t last = std::min(words, first + kBlock);
            std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            std::size_t i = first;
            for (; i + 4 <= last; i += 4) {
                s0 += buffer[i];
                s1 += buffer[i + 1];
                s2 += buffer[i + 2];
                s3 += buffer[i + 3];
            }
            for (; i < last; ++i) s0 += buffer[i];
            sums[static_cast<std::size_t>(b)] = s0 + s1 + s2 + s3;
        });
        times.push_back(seconds_since(start));
    }
    std::uint64_t check = 0;
    for (std::uint64_t s : sums) check += s;
    const double t = median(times);
    std::printf("plain read of %.0f MB on %d threads: %.1f ms (%.1f GB/s)%s\n", bytes / 1e6, threads, 1e3 * t,
                bytes / t / 1e9, check == 0 ? " (empty)" : "");
}

}  // namespace

int main(int argc, char** argv)
{
    int reps = 9, width = 4096, face = 1024, threads = 0, frames = 0, raw = 0, eac = 0, bandwidth = 0, from_cube = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--reps") == 0) reps = value;
        else if (std::strcmp(argv[i], "--width") == 0) width = value;
        else if (std::strcmp(argv[i], "--face") == 0) face = value;
        else if (std::strcmp(argv[i], "--threads") == 0) threads = value;
        else if (std::strcmp(argv[i], "--frames") == 0) frames = value;
        else if (std::strcmp(argv[i], "--raw") == 0) raw = value;
        else if (std::strcmp(argv[i], "--eac") == 0) eac = value;
        else if (std::strcmp(argv[i], "--bandwidth") == 0) bandwidth = value;
        else if (std::strcmp(argv[i], "--from-cube") == 0) from_cube = value;
    }
    if (from_cube && raw) {
        std::fprintf(stderr, "--from-cube takes float frames only\n");
        return 1;
    }
    Panorama frame;
    frame.kind = from_cube ? MapKind::c : MapKind::p;
    for (int f = 0; f < (from_cube ? 6 : 1); ++f) {
        Image image;
        image.width = from_cube ? face : width;
        image.height = from_cube ? face : width / 2;
        image.channels = 3;
        image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
        for (size_t i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = static_cast<float>((i + 7 * f) % 251) / 255.0f;
        frame.faces.push_back(std::move(image));
    }
    const PanoramaView view = view_of(frame);
    Target target;
    // Raw frames are one picture: c's six faces then as the strip cs.
    target.kind = from_cube ? MapKind::p : eac ? MapKind::eac : raw ? MapKind::cs : MapKind::c;
    target.face_size = face;
    if (from_cube) {
        target.width = width;
        target.height = width / 2;
    }
    ConvertOptions options;
    options.threads = threads;
    Source source;
    source.pixels = view;
    std::vector<double> convert_times, plan_times;
    auto start = std::chrono::steady_clock::now();
    const FrameShape shape = from_cube ? FrameShape{MapKind::c, face, face, 3} : FrameShape{MapKind::p, width, width / 2, 3};
    const Result<Plan> plan = make_plan(shape, source, target, options);
    const double make_time = seconds_since(start);
    if (!plan.ok()) {
        std::fprintf(stderr, "%s", plan.status.message.c_str());
        return 1;
    }
    if (bandwidth) {
        time_plain_read(plan.value.bytes, threads > 0 ? threads : usable_cpu_count(), reps);
        time_plain_read(plan.value.bytes, 1, reps);
    }
    Panorama out;
    if (raw) {
        // 8-bit frames, gathered where they lie, against convert of the
        // floats an 8-bit file of the same bytes reads as, in interleaved
        // rounds.
        std::vector<unsigned char> in_bytes(static_cast<size_t>(width) * (width / 2) * 3);
        for (size_t i = 0; i < in_bytes.size(); ++i) in_bytes[i] = static_cast<unsigned char>(i % 251);
        Image floats;
        raw_to_image(PixelFormat::rgb24, width, width / 2, in_bytes.data(), floats);
        Panorama byte_frame;
        byte_frame.kind = MapKind::p;
        byte_frame.linear = false;
        byte_frame.faces.push_back(std::move(floats));
        const PanoramaView byte_view = view_of(byte_frame);
        Source byte_source = source;
        byte_source.pixels = byte_view;
        int ow = 0, oh = 0;
        plan_picture_size(plan.value, ow, oh);
        std::vector<unsigned char> out_bytes(static_cast<size_t>(ow) * oh * 3);
        const RawPicture in_picture{PixelFormat::rgb24, width, width / 2};
        const RawPicture out_picture{PixelFormat::rgb24, ow, oh};
        std::vector<double> times;
        const double processor_start = processor_seconds();
        for (int r = 0; r < std::max(reps, frames); ++r) {
            if (frames == 0) {
                start = std::chrono::steady_clock::now();
                const Result<Panorama> converted = convert({byte_source}, target, options);
                convert_times.push_back(seconds_since(start));
                if (!converted.ok()) {
                    std::fprintf(stderr, "%s", converted.status.message.c_str());
                    return 1;
                }
            }
            start = std::chrono::steady_clock::now();
            const Status applied = apply_plan_raw(plan.value, in_picture, in_bytes.data(), out_picture, out_bytes.data(), threads);
            if (!applied.ok()) {
                std::fprintf(stderr, "%s", applied.message.c_str());
                return 1;
            }
            times.push_back(seconds_since(start));
        }
        if (frames > 0) {
            double sum = 0;
            for (double t : times) sum += t;
            std::printf("8-bit plan on %d frames: %.3f s (fastest frame %.1f ms, processor %.1f ms a frame)\n",
                        static_cast<int>(times.size()), sum, 1e3 * *std::min_element(times.begin(), times.end()),
                        1e3 * (processor_seconds() - processor_start) / static_cast<double>(times.size()));
            return 0;
        }
        const double c = median(convert_times), p = median(times);
        std::printf("8-bit frames p %d x %d -> %s %d: convert %.1f ms a frame, plan %.1f ms a frame (made in %.1f ms, %.0f MB): %.2fx\n",
                    width, width / 2, eac ? "eac" : "cs", face, 1e3 * c, 1e3 * p, 1e3 * make_time,
                    plan.value.bytes / 1e6, c / p);
        return 0;
    }
    if (frames > 0) {
        // Only the plan, on `frames` frames one after the other, as a video
        // loop (and tools/bench_plan.py's Python loop) runs it.
        start = std::chrono::steady_clock::now();
        const double processor_start = processor_seconds();
        double fastest = 1e30;
        for (int i = 0; i < frames; ++i) {
            const auto frame_start = std::chrono::steady_clock::now();
            if (!apply_plan(plan.value, view, out, threads).ok()) return 1;
            fastest = std::min(fastest, seconds_since(frame_start));
        }
        std::printf("plan on %d frames: %.3f s (fastest frame %.1f ms, processor %.1f ms a frame)\n", frames,
                    seconds_since(start), 1e3 * fastest, 1e3 * (processor_seconds() - processor_start) / frames);
        return 0;
    }
    for (int r = 0; r < reps; ++r) {
        start = std::chrono::steady_clock::now();
        const Result<Panorama> converted = convert({source}, target, options);
        convert_times.push_back(seconds_since(start));
        if (!converted.ok()) return 1;
        start = std::chrono::steady_clock::now();
        if (!apply_plan(plan.value, view, out, threads).ok()) return 1;
        plan_times.push_back(seconds_since(start));
    }
    const double c = median(convert_times), p = median(plan_times);
    if (from_cube)
        std::printf("c %d -> p %d x %d: convert %.1f ms a frame, plan %.1f ms a frame (made in %.1f ms, %.0f MB): %.2fx\n",
                    face, width, width / 2, 1e3 * c, 1e3 * p, 1e3 * make_time, plan.value.bytes / 1e6, c / p);
    else
        std::printf("p %d x %d -> c %d: convert %.1f ms a frame, plan %.1f ms a frame (made in %.1f ms, %.0f MB): %.2fx\n",
                    width, width / 2, face, 1e3 * c, 1e3 * p, 1e3 * make_time, plan.value.bytes / 1e6, c / p);
    return 0;
}
