// Times each format's codec row (read: file to float rows handed to a plane;
// write: float rows from a plane to a file) against its library alone on the
// same file (read: the library's decode to 8-bit samples in memory; write:
// its encode of those samples), for a 4096 x 2048 RGB picture. Medians of
// interleaved rounds; the picture is a smooth field with a fine texture, so
// the compressors have work of a usual photograph's kind.
//
//   codec_bench [ROUNDS] [DIR]     (default 7 rounds, files in /tmp)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imageio/codec.h"
#include "imageio/sample_convert.h"

#ifdef OMNIREMAP_HAVE_JPEG
#include <turbojpeg.h>
#endif
#ifdef OMNIREMAP_HAVE_PNG
#include <spng.h>
#endif

using namespace omniremap;

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 2048;

double now_ms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<float> field()
{
    std::vector<float> plane(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double u = (x + 0.5) / kWidth, v = (y + 0.5) / kHeight;
            float* p = &plane[(size_t(y) * kWidth + x) * 3];
            p[0] = float(0.5 + 0.45 * std::sin(9 * u + 3 * v) + 0.03 * ((x * 7 + y * 3) % 5));
            p[1] = float(0.5 + 0.45 * std::cos(5 * u * v + 2 * u));
            p[2] = float(0.4 + 0.4 * v + 0.05 * ((x ^ y) & 3));
        }
    return plane;
}

bool codec_write(const Codec& codec, const std::string& path, const std::vector<float>& plane)
{
    WriteSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    Status status;
    const size_t row = size_t(kWidth) * 3;
    return codec.write_rows(path.c_str(), spec,
                            [&](int y, float* out) { std::copy_n(plane.data() + size_t(y) * row, row, out); },
                            status);
}

bool codec_read(const Codec& codec, const std::string& path, std::vector<float>& plane)
{
    Status status;
    ImageHeader header;
    if (codec.probe(path.c_str(), header, status) != ProbeResult::ok) return false;
    const size_t row = size_t(header.width) * header.channels;
    return codec.read_rows(path.c_str(), header,
                           [&](int y, const float* in) { std::copy_n(in, row, plane.data() + size_t(y) * row); },
                           status);
}

std::vector<unsigned char> file_bytes(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// The library alone: decode the file (read from disk, as the codec row does)
// to 8-bit RGB; encode 8-bit RGB and write the file.
struct LibraryOps {
    bool (*read)(const std::string& path, std::vector<unsigned char>& rgb);
    bool (*write)(const std::string& path, const std::vector<unsigned char>& rgb);
};

#ifdef OMNIREMAP_HAVE_JPEG
bool jpeg_library_read(const std::string& path, std::vector<unsigned char>& rgb)
{
    const std::vector<unsigned char> bytes = file_bytes(path);
    tjhandle h = tjInitDecompress();
    const int e = tjDecompress2(h, bytes.data(), bytes.size(), rgb.data(), kWidth, kWidth * 3, kHeight, TJPF_RGB, 0);
    tjDestroy(h);
    return e == 0;
}

bool jpeg_library_write(const std::string& path, const std::vector<unsigned char>& rgb)
{
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int e = tjCompress2(h, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0);
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = e == 0 && f && std::fwrite(out, 1, size, f) == size;
    if (f) std::fclose(f);
    tjFree(out);
    tjDestroy(h);
    return ok;
}
#endif

#ifdef OMNIREMAP_HAVE_PNG
bool png_library_read(const std::string& path, std::vector<unsigned char>& rgb)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_file(ctx, f);
    const int e = spng_decode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_RGB8, 0);
    spng_ctx_free(ctx);
    std::fclose(f);
    return e == 0;
}

bool png_library_write(const std::string& path, const std::vector<unsigned char>& rgb)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_file(ctx, f);
    spng_ihdr ihdr = {};
    ihdr.width = kWidth;
    ihdr.height = kHeight;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    const int e = spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(ctx);
    std::fclose(f);
    return e == 0;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string dir = argc > 2 ? argv[2] : "/tmp";
    const std::vector<float> plane = field();
    std::vector<unsigned char> rgb(plane.size());
    for (size_t i = 0; i < plane.size(); ++i) rgb[i] = float_to_unorm8(plane[i]);
    std::vector<float> back(plane.size());
    std::vector<unsigned char> rgb_back(rgb.size());

    struct Row {
        Format format;
        LibraryOps library;
    };
    std::vector<Row> rows;
#ifdef OMNIREMAP_HAVE_JPEG
    rows.push_back({Format::jpg, {jpeg_library_read, jpeg_library_write}});
#endif
#ifdef OMNIREMAP_HAVE_PNG
    rows.push_back({Format::png, {png_library_read, png_library_write}});
#endif
    std::printf("%d x %d RGB, medians of %d interleaved rounds, milliseconds\n", kWidth, kHeight, rounds);
    std::printf("%-6s %10s %10s %7s   %10s %10s %7s\n", "format", "lib read", "row read", "ratio", "lib write",
                "row write", "ratio");
    for (const Row& row : rows) {
        const Codec* codec = find_codec(row.format);
        const std::string ours = dir + "/codec_bench_row" + codec->extension;
        const std::string theirs = dir + "/codec_bench_lib" + codec->extension;
        std::vector<double> lr, rr, lw, rw;
        bool ok = true;
        for (int r = 0; r < rounds && ok; ++r) {
            double t = now_ms();
            ok &= row.library.write(theirs, rgb);
            lw.push_back(now_ms() - t);
            t = now_ms();
            ok &= codec_write(*codec, ours, plane);
            rw.push_back(now_ms() - t);
            t = now_ms();
            ok &= row.library.read(ours, rgb_back);
            lr.push_back(now_ms() - t);
            t = now_ms();
            ok &= codec_read(*codec, ours, back);
            rr.push_back(now_ms() - t);
        }
        if (!ok) {
            std::printf("%-6s failed\n", codec->code);
            continue;
        }
        std::printf("%-6s %10.1f %10.1f %6.2fx   %10.1f %10.1f %6.2fx\n", codec->code, median(lr), median(rr),
                    median(rr) / median(lr), median(lw), median(rw), median(rw) / median(lw));
        std::remove(ours.c_str());
        std::remove(theirs.c_str());
    }
    return 0;
}
