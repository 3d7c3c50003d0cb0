#include "jpeg.h"

#include <cstdio>
#include <string>

namespace omniremap {

std::string photo_sphere_xmp(int width, int height)
{
    char text[1536];
    std::snprintf(text, sizeof text,
                  "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                  "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                  " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                  "  <rdf:Description rdf:about=\"\" xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\">\n"
                  "   <GPano:UsePanoramaViewer>True</GPano:UsePanoramaViewer>\n"
                  "   <GPano:ProjectionType>equirectangular</GPano:ProjectionType>\n"
                  "   <GPano:FullPanoWidthPixels>%d</GPano:FullPanoWidthPixels>\n"
                  "   <GPano:FullPanoHeightPixels>%d</GPano:FullPanoHeightPixels>\n"
                  "   <GPano:CroppedAreaImageWidthPixels>%d</GPano:CroppedAreaImageWidthPixels>\n"
                  "   <GPano:CroppedAreaImageHeightPixels>%d</GPano:CroppedAreaImageHeightPixels>\n"
                  "   <GPano:CroppedAreaLeftPixels>0</GPano:CroppedAreaLeftPixels>\n"
                  "   <GPano:CroppedAreaTopPixels>0</GPano:CroppedAreaTopPixels>\n"
                  "  </rdf:Description>\n"
                  " </rdf:RDF>\n"
                  "</x:xmpmeta>\n"
                  "<?xpacket end=\"w\"?>",
                  width, height, width, height);
    return text;
}

}  // namespace omniremap

#ifdef OMNIREMAP_HAVE_JPEG

#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../size_limits.h"
#include "codec_report.h"
#include "output_file.h"
#include "row_blocks.h"
#include "sample_convert.h"

namespace omniremap {

namespace {

constexpr const char* kName = "JPEG";
// TurboJPEG takes the file's size as an unsigned long; files beyond 1 GiB
// are not JPEG pictures of a size we read.
constexpr int64_t kMostFileBytes = int64_t(1) << 30;

struct HandleFree {
    void operator()(void* handle) const { tjDestroy(static_cast<tjhandle>(handle)); }
};
using Handle = std::unique_ptr<void, HandleFree>;

struct JpegFile {
    std::vector<unsigned char> bytes;
    Handle handle;
    int width = 0;
    int height = 0;
    bool grey = false;
};

std::string library_error(void* handle) { return one_line(tjGetErrorStr2(static_cast<tjhandle>(handle))); }

// Reads the whole file and its header. Missing for a file that cannot be
// opened or does not begin with a JPEG marker; refused (one line) for a bad
// header, a size outside the limits, a colour space not read, or a file too
// short for the picture it claims: each block of the coarsest component
// takes at least one bit, and no component is coarser than 1 in 4 of the
// pixels each way.
ProbeResult open_jpeg(const char* path, JpegFile& jpeg, Status& status, bool& opened)
{
    FileHandle file = open_for_reading(path);
    opened = static_cast<bool>(file);
    if (!file) return ProbeResult::missing;
    unsigned char magic[3];
    if (std::fread(magic, 1, 3, file.get()) != 3 || magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF)
        return ProbeResult::missing;
    const int64_t size = file_bytes(file.get());
    if (size < 0 || size > kMostFileBytes) {
        refuse_unsupported(status, kName, path, "the file is larger than 1 GiB");
        return ProbeResult::refused;
    }
    jpeg.bytes.resize(size_t(size));
    std::rewind(file.get());
    if (std::fread(jpeg.bytes.data(), 1, jpeg.bytes.size(), file.get()) != jpeg.bytes.size()) {
        refuse_cannot_read(status, path);
        return ProbeResult::refused;
    }
    jpeg.handle.reset(tjInitDecompress());
    if (!jpeg.handle) {
        refuse_corrupt(status, kName, path, "the decoder cannot be made");
        return ProbeResult::refused;
    }
    int width = 0, height = 0, subsampling = 0, colour = 0;
    if (tjDecompressHeader3(jpeg.handle.get(), jpeg.bytes.data(), static_cast<unsigned long>(jpeg.bytes.size()),
                            &width, &height, &subsampling, &colour) != 0) {
        refuse_corrupt(status, kName, path, library_error(jpeg.handle.get()).c_str());
        return ProbeResult::refused;
    }
    if (!image_size_ok(width, height)) {
        refuse_size(status, path, width, height);
        return ProbeResult::refused;
    }
    if (colour == TJCS_CMYK || colour == TJCS_YCCK) {
        refuse_unsupported(status, kName, path, "CMYK pictures are not read");
        return ProbeResult::refused;
    }
    const int64_t least_bits = ((int64_t(width) + 31) / 32) * ((int64_t(height) + 31) / 32);
    if (size * 8 < least_bits) {
        refuse_truncated(status, path);
        return ProbeResult::refused;
    }
    jpeg.width = width;
    jpeg.height = height;
    jpeg.grey = colour == TJCS_GRAY;
    return ProbeResult::ok;
}

ProbeResult jpeg_probe(const char* path, ImageHeader& header, Status& status)
{
    JpegFile jpeg;
    bool opened = false;
    const ProbeResult result = open_jpeg(path, jpeg, status, opened);
    if (result != ProbeResult::ok) return result;
    header.width = jpeg.width;
    header.height = jpeg.height;
    header.channels = 3;
    return result;
}

bool jpeg_read_blocks(const char* path, const ImageHeader& header, RowsIn& rows, Status& status)
{
    JpegFile jpeg;
    bool opened = false;
    const ProbeResult result = open_jpeg(path, jpeg, status, opened);
    if (result == ProbeResult::missing)
        return opened ? refuse_not_format(status, kName, path) : refuse_cannot_read(status, path);
    if (result != ProbeResult::ok) return false;
    const ImageHeader found{jpeg.width, jpeg.height, 3};
    if (!same_picture(found, header)) return refuse_changed(status, path, found, header);

    // The library has no row interface: the whole picture's samples are
    // one block, converted once the library is done with it.
    const int samples = jpeg.grey ? 1 : 3;
    const size_t width = size_t(jpeg.width);
    const size_t row_bytes = width * size_t(samples);
    rows.begin(size_t(jpeg.height), row_bytes, [samples, width](const unsigned char* in, float* out) {
        samples_to_floats(in, samples, width, unorm8_floats(), out, 3);
    });
    unsigned char* pixels = rows.next();
    if (pixels == nullptr) return refuse_memory(status, path);
    // A warning (data cut short, a bad marker) is an error here: the
    // library would otherwise fill what it could not decode with grey.
    if (tjDecompress2(jpeg.handle.get(), jpeg.bytes.data(), static_cast<unsigned long>(jpeg.bytes.size()),
                      pixels, jpeg.width, int(row_bytes), jpeg.height, jpeg.grey ? TJPF_GRAY : TJPF_RGB,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        const std::string why = library_error(jpeg.handle.get());
        if (why.find("Premature end") != std::string::npos) return refuse_truncated(status, path);
        return refuse_corrupt(status, kName, path, why.c_str());
    }
    jpeg.bytes = {};
    rows.filled(0, 1, size_t(jpeg.height));
    return true;
}

struct TjFree {
    void operator()(unsigned char* data) const { tjFree(data); }
};

// Where the XMP segment goes: after the JFIF segment the encoder starts
// with (which must come first), or straight after the start marker.
size_t after_first_segment(const unsigned char* data, size_t size)
{
    if (size >= 6 && data[2] == 0xFF && data[3] == 0xE0) {
        const size_t length = (size_t(data[4]) << 8) | data[5];
        if (4 + length <= size) return 4 + length;
    }
    return 2;
}

bool jpeg_write_blocks(const char* path, const WriteSpec& spec, RowsOut& rows, Status& status)
{
    if (!image_size_ok(spec.width, spec.height) || (spec.channels != 3 && spec.channels != 4))
        return refuse_write(status, path, "the picture's size or channels cannot be written");
    if (spec.bits != 0 && spec.bits != 8) return refuse_write(status, path, "JPEG files are written with 8 bits");
    if (spec.quality < 1 || spec.quality > 100) return refuse_write(status, path, "the quality is not 1 to 100");
    OutputFile out;
    if (!out.open(path)) return refuse_write(status, path);
    Handle handle(tjInitCompress());
    if (!handle) return refuse_write(status, path, "the encoder cannot be made");

    const size_t width = size_t(spec.width);
    const size_t channels = size_t(spec.channels);
    // The library takes the whole picture at once; alpha is dropped.
    rows.begin(size_t(spec.height), width * 3, false, [width, channels](const float* in, unsigned char* to) {
        if (channels == 3) {
            floats_to_unorm8(in, width * 3, to);
        } else {
            for (size_t x = 0; x < width; ++x)
                for (size_t c = 0; c < 3; ++c) to[x * 3 + c] = float_to_unorm8(in[x * 4 + c]);
        }
    });
    const unsigned char* pixels = rows.next();
    if (pixels == nullptr) return refuse_write(status, path, "not enough memory");
    unsigned char* encoded = nullptr;
    unsigned long encoded_size = 0;
    const int subsampling = spec.quality >= 90 ? TJSAMP_444 : TJSAMP_420;
    const int error = tjCompress2(handle.get(), pixels, spec.width, 0, spec.height, TJPF_RGB, &encoded,
                                  &encoded_size, subsampling, spec.quality, 0);
    std::unique_ptr<unsigned char, TjFree> owned(encoded);
    if (error != 0) return refuse_write(status, path, library_error(handle.get()).c_str());

    bool good = true;
    if (spec.equirectangular) {
        static const char kNamespace[] = "http://ns.adobe.com/xap/1.0/";  // with its terminating 0
        const std::string xmp = photo_sphere_xmp(spec.width, spec.height);
        const size_t length = 2 + sizeof kNamespace + xmp.size();
        const unsigned char marker[4] = {0xFF, 0xE1, static_cast<unsigned char>(length >> 8),
                                         static_cast<unsigned char>(length & 0xFF)};
        const size_t split = after_first_segment(encoded, encoded_size);
        good = out.write(encoded, split) && out.write(marker, 4) && out.write(kNamespace, sizeof kNamespace) &&
               out.write(xmp.data(), xmp.size()) && out.write(encoded + split, encoded_size - split);
    } else {
        good = out.write(encoded, encoded_size);
    }
    if (!good || !out.commit()) return refuse_write(status, path);
    return true;
}

const Codec kJpeg = {Format::jpg, "jpg", ".jpg", false, false, jpeg_probe, jpeg_read_blocks, jpeg_write_blocks, {8, 0}, 0};

}  // namespace

const Codec* jpeg_codec() { return &kJpeg; }

}  // namespace omniremap

#else

namespace omniremap {

const Codec* jpeg_codec() { return nullptr; }

}  // namespace omniremap

#endif
