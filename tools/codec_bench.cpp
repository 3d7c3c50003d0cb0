// Times each format's codec row as a conversion uses it (read: the probe and
// the file into a freshly made plane; write: a plane to the file) against
// its library alone on the same file (read: the library's decode into
// memory it already has, as its own samples -- floats for OpenEXR, whose
// library makes them; write: its encode of its own samples, made before the
// clock starts), for a 4096 x 2048 RGB picture. For JPEG the library alone
// is libjpeg-turbo's whole-picture interface, TurboJPEG, where the row uses
// the same library's scanlines (the two make the same bytes). For Radiance
// HDR, written here, the format's own part stands for the library: the
// run-length scanlines to and from RGBE bytes. Medians of interleaved rounds; the
// picture is a smooth field with a fine texture, so the compressors have
// work of a usual photograph's kind.
//
//   codec_bench [ROUNDS] [DIR] [CODE...]   (default 7 rounds, files in /tmp, every format)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imageio/codec.h"
#include "imageio/hdr.h"
#include "imageio/row_blocks.h"
#include "imageio/sample_convert.h"
#include "panorama.h"

#ifdef OMNIREMAP_HAVE_JPEG
#include <turbojpeg.h>
#endif
#ifdef OMNIREMAP_HAVE_PNG
#include <spng.h>
#endif
#ifdef OMNIREMAP_HAVE_TIFF
#include <tiffio.h>
#endif
#ifdef OMNIREMAP_HAVE_EXR
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <half.h>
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

bool codec_write(const Codec& codec, const std::string& path, const Plane& plane)
{
    WriteSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    Status status;
    return write_codec_plane(codec, path.c_str(), settings, plane.data(), false, status);
}

// As a conversion reads its source: the probe, a plane made unwritten, the
// picture into it.
bool codec_read(const Codec& codec, const std::string& path)
{
    Status status;
    ImageHeader header;
    if (codec.probe(path.c_str(), header, status) != ProbeResult::ok) return false;
    Plane plane;
    if (!allocate_plane_unfilled(plane, size_t(header.width) * size_t(header.height) * size_t(header.channels)))
        return false;
    return read_codec_plane(codec, path.c_str(), header, plane.data(), status);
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

// The library alone. `samples` makes the library's own samples of the
// picture before the clock starts; `write` encodes them into the file;
// `read` decodes the file into `into`, memory the library had before (made
// and touched in the first round).
struct LibraryOps {
    std::vector<unsigned char> (*samples)(const std::vector<float>& plane, const std::string& dir);
    bool (*write)(const std::string& path, const std::vector<unsigned char>& samples);
    bool (*read)(const std::string& path, std::vector<unsigned char>& into);
};

std::vector<unsigned char> rgb8(const std::vector<float>& plane, const std::string&)
{
    std::vector<unsigned char> rgb(plane.size());
    for (size_t i = 0; i < plane.size(); ++i) rgb[i] = float_to_unorm8(plane[i]);
    return rgb;
}

#ifdef OMNIREMAP_HAVE_JPEG
bool jpeg_library_read(const std::string& path, std::vector<unsigned char>& rgb)
{
    const std::vector<unsigned char> bytes = file_bytes(path);
    rgb.resize(size_t(kWidth) * kHeight * 3);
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
    rgb.resize(size_t(kWidth) * kHeight * 3);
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

#ifdef OMNIREMAP_HAVE_TIFF
// 16-bit RGB, as the row writes TIFF by default.
std::vector<unsigned char> rgb16(const std::vector<float>& plane, const std::string&)
{
    std::vector<unsigned char> samples(plane.size() * 2);
    floats_to_unorm16(plane.data(), plane.size(), reinterpret_cast<uint16_t*>(samples.data()));
    return samples;
}

bool tiff_library_write(const std::string& path, const std::vector<unsigned char>& samples)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    const size_t row_bytes = size_t(kWidth) * 6;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_UINT));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(std::max<size_t>(1, (size_t(1) << 18) / row_bytes)));
    // The predictor works on the row in place: a copy keeps the samples.
    std::vector<unsigned char> row(row_bytes);
    bool ok = true;
    for (int y = 0; y < kHeight && ok; ++y) {
        std::memcpy(row.data(), samples.data() + size_t(y) * row_bytes, row_bytes);
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

bool tiff_library_read(const std::string& path, std::vector<unsigned char>& samples)
{
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return false;
    samples.resize(size_t(kWidth) * kHeight * 6);
    const size_t row_bytes = size_t(kWidth) * 6;
    bool ok = true;
    for (int y = 0; y < kHeight && ok; ++y)
        ok = TIFFReadScanline(t, samples.data() + size_t(y) * row_bytes, uint32_t(y), 0) >= 0;
    TIFFClose(t);
    return ok;
}
#endif

#ifdef OMNIREMAP_HAVE_EXR
// Half RGB, as the row writes OpenEXR by default.
std::vector<unsigned char> rgb_half(const std::vector<float>& plane, const std::string&)
{
    std::vector<unsigned char> samples(plane.size() * sizeof(half));
    half* to = reinterpret_cast<half*>(samples.data());
    for (size_t i = 0; i < plane.size(); ++i) to[i] = half(plane[i]);
    return samples;
}

Imf::FrameBuffer frame_of(Imf::PixelType type, char* base, size_t sample)
{
    Imf::FrameBuffer frame;
    const char* names[] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c)
        frame.insert(names[c], Imf::Slice(type, base + c * sample, 3 * sample, size_t(kWidth) * 3 * sample));
    return frame;
}

bool exr_library_write(const std::string& path, const std::vector<unsigned char>& samples)
{
    try {
        Imf::Header header(kWidth, kHeight);
        header.compression() = Imf::ZIP_COMPRESSION;
        for (const char* name : {"R", "G", "B"}) header.channels().insert(name, Imf::Channel(Imf::HALF));
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame_of(Imf::HALF, const_cast<char*>(reinterpret_cast<const char*>(samples.data())),
                                     sizeof(half)));
        file.writePixels(kHeight);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Into floats, which the library makes from the file's halves.
bool exr_library_read(const std::string& path, std::vector<unsigned char>& floats)
{
    try {
        floats.resize(size_t(kWidth) * kHeight * 3 * sizeof(float));
        Imf::InputFile file(path.c_str());
        file.setFrameBuffer(frame_of(Imf::FLOAT, reinterpret_cast<char*>(floats.data()), sizeof(float)));
        file.readPixels(0, kHeight - 1);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
#endif

// The RGBE bytes the row writes, read back from a file it wrote.
std::vector<unsigned char> rgbe(const std::vector<float>& plane, const std::string& dir)
{
    const std::string path = dir + "/codec_bench_made.hdr";
    Pixels pixels(plane.begin(), plane.end());
    codec_write(*find_codec(Format::hdr), path, pixels);
    std::vector<unsigned char> bytes;
    int width = 0, height = 0;
    Status status;
    read_hdr_rgbe(path.c_str(), bytes, width, height, status);
    std::remove(path.c_str());
    return bytes;
}

bool hdr_alone_write(const std::string& path, const std::vector<unsigned char>& bytes)
{
    Status status;
    return write_hdr_rgbe(path.c_str(), bytes.data(), kWidth, kHeight, status);
}

bool hdr_alone_read(const std::string& path, std::vector<unsigned char>& bytes)
{
    int width = 0, height = 0;
    Status status;
    return read_hdr_rgbe(path.c_str(), bytes, width, height, status);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string dir = argc > 2 ? argv[2] : "/tmp";
    const std::vector<float> values = field();
    const Pixels plane(values.begin(), values.end());

    struct Row {
        Format format;
        LibraryOps library;
    };
    std::vector<Row> rows;
#ifdef OMNIREMAP_HAVE_JPEG
    rows.push_back({Format::jpg, {rgb8, jpeg_library_write, jpeg_library_read}});
#endif
#ifdef OMNIREMAP_HAVE_PNG
    rows.push_back({Format::png, {rgb8, png_library_write, png_library_read}});
#endif
#ifdef OMNIREMAP_HAVE_EXR
    rows.push_back({Format::exr, {rgb_half, exr_library_write, exr_library_read}});
#endif
#ifdef OMNIREMAP_HAVE_TIFF
    rows.push_back({Format::tif, {rgb16, tiff_library_write, tiff_library_read}});
#endif
    rows.push_back({Format::hdr, {rgbe, hdr_alone_write, hdr_alone_read}});
    std::printf("%d x %d RGB, medians of %d interleaved rounds, milliseconds\n", kWidth, kHeight, rounds);
    std::printf("%-6s %10s %10s %7s   %10s %10s %7s\n", "format", "lib read", "row read", "ratio", "lib write",
                "row write", "ratio");
    for (const Row& row : rows) {
        const Codec* codec = find_codec(row.format);
        bool wanted = argc <= 3;
        for (int i = 3; i < argc; ++i) wanted |= std::strcmp(argv[i], codec->code) == 0;
        if (!wanted) continue;
        const std::string ours = dir + "/codec_bench_row" + codec->extension;
        const std::string theirs = dir + "/codec_bench_lib" + codec->extension;
        const std::vector<unsigned char> samples = row.library.samples(values, dir);
        std::vector<unsigned char> back;
        std::vector<double> lr, rr, lw, rw;
        bool ok = !samples.empty();
        for (int r = 0; r < rounds && ok; ++r) {
            double t = now_ms();
            ok &= row.library.write(theirs, samples);
            lw.push_back(now_ms() - t);
            t = now_ms();
            ok &= codec_write(*codec, ours, plane);
            rw.push_back(now_ms() - t);
            t = now_ms();
            ok &= row.library.read(ours, back);
            lr.push_back(now_ms() - t);
            t = now_ms();
            ok &= codec_read(*codec, ours);
            rr.push_back(now_ms() - t);
        }
        if (!ok) {
            std::printf("%-6s failed\n", codec->code);
            continue;
        }
        std::printf("%-6s %10.1f %10.1f %6.2fx   %10.1f %10.1f %6.2fx\n", codec->code, median(lr), median(rr),
                    median(rr) / median(lr), median(lw), median(rw), median(rw) / median(lw));
        std::fflush(stdout);
        std::remove(ours.c_str());
        std::remove(theirs.c_str());
    }
    return 0;
}
