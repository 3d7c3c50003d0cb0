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

// jpeglib.h needs FILE and size_t declared before it.
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "../panorama.h"
#include "../size_limits.h"
#include "codec_report.h"
#include "output_file.h"
#include "row_blocks.h"
#include "sample_convert.h"

namespace omniremap {

namespace {

constexpr const char* kName = "JPEG";
// More scans than this in a progressive file is a file made to keep the
// decoder busy, not a picture.
constexpr int kMostScans = 500;

// The library reports errors by calling error_exit, which must not return:
// it jumps back to the setjmp of the call that went wrong, with the
// library's text for it kept. Between the setjmp and the jump only the
// library's own frames are left, none of ours with anything to destroy.
struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool stop_on_warning = false;
    char text[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void error_exit(j_common_ptr info)
{
    Errors* errors = reinterpret_cast<Errors*>(info->err);
    (*info->err->format_message)(info, errors->text);
    std::longjmp(errors->jump, 1);
}

// Nothing is printed; the last message is kept.
void output_message(j_common_ptr info)
{
    Errors* errors = reinterpret_cast<Errors*>(info->err);
    (*info->err->format_message)(info, errors->text);
}

// A warning (data cut short, a bad marker) ends a read: the library would
// otherwise fill what it could not decode with grey. Trace messages are
// dropped.
void emit_message(j_common_ptr info, int level)
{
    if (level >= 0) return;
    Errors* errors = reinterpret_cast<Errors*>(info->err);
    (*info->err->format_message)(info, errors->text);
    if (errors->stop_on_warning) std::longjmp(errors->jump, 1);
}

void scan_limit(j_common_ptr info)
{
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMostScans) return;
    Errors* errors = reinterpret_cast<Errors*>(info->err);
    std::snprintf(errors->text, sizeof errors->text, "Progressive JPEG image has more than %d scans", kMostScans);
    std::longjmp(errors->jump, 1);
}

void set_errors(Errors& errors)
{
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = error_exit;
    errors.manager.output_message = output_message;
    errors.manager.emit_message = emit_message;
}

// A decoder on an open file, destroyed with it.
struct Decoder {
    jpeg_decompress_struct info = {};
    Errors errors;
    jpeg_progress_mgr progress = {};
    FileHandle file;
    bool made = false;
    ~Decoder()
    {
        if (made) jpeg_destroy_decompress(&info);
    }
};

// The library's steps between a setjmp and the end of the call: false, with
// the library's text in decoder.errors.text, when the library gave up.
bool read_header(Decoder& decoder)
{
    if (setjmp(decoder.errors.jump)) return false;
    jpeg_create_decompress(&decoder.info);
    decoder.made = true;
    decoder.progress.progress_monitor = scan_limit;
    decoder.info.progress = &decoder.progress;
    jpeg_stdio_src(&decoder.info, decoder.file.get());
    jpeg_read_header(&decoder.info, TRUE);
    return true;
}

bool start_decoding(Decoder& decoder, bool grey)
{
    if (setjmp(decoder.errors.jump)) return false;
    decoder.info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_RGB;
    jpeg_start_decompress(&decoder.info);
    return true;
}

// Decodes `count` rows into `rows` (one pointer a row).
bool decode_rows(Decoder& decoder, JSAMPROW* rows, JDIMENSION count)
{
    if (setjmp(decoder.errors.jump)) return false;
    JDIMENSION done = 0;
    while (done < count) {
        const JDIMENSION got = jpeg_read_scanlines(&decoder.info, rows + done, count - done);
        if (got == 0) return false;
        done += got;
    }
    return true;
}

// Whether an end-of-image marker follows `from` (where the first scan's
// data begins) before the end of the file. Inside a scan's data a 0xFF byte
// is followed only by 0 or a restart marker, so FF D9 there is the marker
// itself. Searched from the end back, where it normally is; the file's
// position is left as it was.
bool ends_with_end_marker(std::FILE* file, int64_t from, int64_t size)
{
    const long kept = std::ftell(file);
    bool found = false;
    std::vector<unsigned char> chunk(65536 + 1);
    int64_t end = size;
    unsigned char after = 0;  // the byte after the chunk, for a pair split between chunks
    bool have_after = false;
    while (!found && end > from) {
        const int64_t begin = std::max(from, end - 65536);
        const size_t count = size_t(end - begin);
        if (std::fseek(file, long(begin), SEEK_SET) != 0 || std::fread(chunk.data(), 1, count, file) != count) {
            found = true;  // unreadable here: the decoder will say so
            break;
        }
        if (have_after && chunk[count - 1] == 0xFF && after == 0xD9) found = true;
        for (size_t i = 0; !found && i + 1 < count; ++i) found = chunk[i] == 0xFF && chunk[i + 1] == 0xD9;
        after = chunk[0];
        have_after = true;
        end = begin;
    }
    std::fseek(file, kept, SEEK_SET);
    return found;
}

// Opens the file and reads its header. Missing for a file that cannot be
// opened or does not begin with a JPEG marker; refused (one line) for a bad
// header, a size outside the limits, a colour space not read, or a file too
// short for the picture it claims: each block of the coarsest component
// takes at least one bit, and no component is coarser than 1 in 4 of the
// pixels each way.
ProbeResult open_jpeg(const char* path, Decoder& decoder, Status& status, bool& opened)
{
    decoder.file = open_for_reading(path);
    opened = static_cast<bool>(decoder.file);
    if (!decoder.file) return ProbeResult::missing;
    std::FILE* file = decoder.file.get();
    unsigned char magic[3];
    if (std::fread(magic, 1, 3, file) != 3 || magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF)
        return ProbeResult::missing;
    const int64_t size = file_bytes(file);
    if (size < 0) {
        refuse_cannot_read(status, path);
        return ProbeResult::refused;
    }
    std::rewind(file);
    set_errors(decoder.errors);
    decoder.info.err = &decoder.errors.manager;
    if (!read_header(decoder)) {
        refuse_corrupt(status, kName, path, one_line(decoder.errors.text).c_str());
        return ProbeResult::refused;
    }
    const jpeg_decompress_struct& info = decoder.info;
    const int64_t width = info.image_width, height = info.image_height;
    if (!image_size_ok(width, height)) {
        refuse_size(status, path, width, height);
        return ProbeResult::refused;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        refuse_unsupported(status, kName, path, "CMYK pictures are not read");
        return ProbeResult::refused;
    }
    const int64_t least_bits = ((width + 31) / 32) * ((height + 31) / 32);
    if (size * 8 < least_bits) {
        refuse_truncated(status, path);
        return ProbeResult::refused;
    }
    // Closer: the first scan the library takes without a warning codes the
    // DC of every block of its components, one Huffman code (a bit at
    // least) each, so the file holds at least a bit for each block of its
    // coarsest component. A progressive file is held whole as coefficients
    // before its first row comes out, so one cut short would otherwise cost
    // the whole picture's coefficients before it is refused.
    int64_t fewest_blocks = INT64_MAX;
    for (int c = 0; c < info.num_components; ++c)
        fewest_blocks = std::min(fewest_blocks, int64_t(info.comp_info[c].width_in_blocks) *
                                                    int64_t(info.comp_info[c].height_in_blocks));
    if (info.num_components > 0 && size * 8 < fewest_blocks) {
        refuse_truncated(status, path);
        return ProbeResult::refused;
    }
    // A progressive file is held whole as coefficients (2 bytes a sample)
    // before its first row comes out. One with no end marker after its
    // first scan is cut short, and its decode would end in the warning that
    // refuses it: it is refused before the coefficients are reserved.
    if (info.progressive_mode) {
        const int64_t scans_begin = int64_t(std::ftell(file)) - int64_t(info.src->bytes_in_buffer);
        if (!ends_with_end_marker(file, scans_begin, size)) {
            refuse_truncated(status, path);
            return ProbeResult::refused;
        }
    }
    return ProbeResult::ok;
}

bool is_grey(const Decoder& decoder) { return decoder.info.jpeg_color_space == JCS_GRAYSCALE; }

ProbeResult jpeg_probe(const char* path, ImageHeader& header, Status& status)
{
    Decoder decoder;
    bool opened = false;
    const ProbeResult result = open_jpeg(path, decoder, status, opened);
    if (result != ProbeResult::ok) return result;
    header.width = int(decoder.info.image_width);
    header.height = int(decoder.info.image_height);
    header.channels = 3;
    return result;
}

// A failed decode: a warning that the data ended early is a file cut short.
bool refuse_decoding(Status& status, const char* path, const Decoder& decoder)
{
    const std::string why = one_line(decoder.errors.text);
    if (why.find("Premature end") != std::string::npos) return refuse_truncated(status, path);
    return refuse_corrupt(status, kName, path, why.c_str());
}

bool jpeg_read_blocks(const char* path, const ImageHeader& header, RowsIn& rows, Status& status)
{
    Decoder decoder;
    bool opened = false;
    const ProbeResult result = open_jpeg(path, decoder, status, opened);
    if (result == ProbeResult::missing)
        return opened ? refuse_not_format(status, kName, path) : refuse_cannot_read(status, path);
    if (result != ProbeResult::ok) return false;
    const ImageHeader found{int(decoder.info.image_width), int(decoder.info.image_height), 3};
    if (!same_picture(found, header)) return refuse_changed(status, path, found, header);

    const bool grey = is_grey(decoder);
    decoder.errors.stop_on_warning = true;
    // The library's own buffers (a progressive file's coefficients) take
    // what the memory limit leaves after the planes; more is refused as a
    // plane past the limit is (this build of the library keeps no backing
    // store, so it gives up rather than spill).
    const std::uint64_t left = memory_left();
    decoder.info.mem->max_memory_to_use = long(std::min<std::uint64_t>(left == 0 ? 1 : left, uint64_t(LONG_MAX)));
    if (!start_decoding(decoder, grey)) {
        const int code = decoder.errors.manager.msg_code;
        if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY) {
            note_memory_refused();
            return refuse_memory(status, path);
        }
        return refuse_decoding(status, path, decoder);
    }
    // Blocks of rows: the library decodes the next while the caller's
    // threads turn the last into floats.
    const int samples = grey ? 1 : 3;
    const size_t width = size_t(found.width);
    const size_t height = size_t(found.height);
    const size_t row_bytes = width * size_t(samples);
    const size_t block_rows = rows_per_block(row_bytes);
    rows.begin(block_rows, row_bytes, [samples, width](const unsigned char* in, float* out) {
        samples_to_floats(in, samples, width, unorm8_floats(), out, 3);
    });
    std::vector<JSAMPROW> pointers(block_rows);
    for (size_t y = 0; y < height; y += block_rows) {
        unsigned char* block = rows.next();
        if (block == nullptr) return refuse_memory(status, path);
        const size_t count = std::min(block_rows, height - y);
        for (size_t i = 0; i < count; ++i) pointers[i] = block + i * row_bytes;
        if (!decode_rows(decoder, pointers.data(), JDIMENSION(count))) return refuse_decoding(status, path, decoder);
        rows.filled(int(y), 1, count);
    }
    return true;
}

// The library's bytes into the output file through a buffer of 1 MiB: the
// library's own file writer hands over 4 KiB at a time, one system call
// each.
struct Destination {
    jpeg_destination_mgr manager = {};
    OutputFile* out = nullptr;
    std::vector<JOCTET> buffer;
    bool failed = false;  // the file took no more bytes
};

void start_destination(j_compress_ptr info)
{
    Destination* d = reinterpret_cast<Destination*>(info->dest);
    d->manager.next_output_byte = d->buffer.data();
    d->manager.free_in_buffer = d->buffer.size();
}

boolean empty_destination(j_compress_ptr info)
{
    Destination* d = reinterpret_cast<Destination*>(info->dest);
    if (!d->out->write(d->buffer.data(), d->buffer.size())) {
        d->failed = true;
        info->err->msg_code = JERR_FILE_WRITE;
        (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    }
    start_destination(info);
    return TRUE;
}

void end_destination(j_compress_ptr info)
{
    Destination* d = reinterpret_cast<Destination*>(info->dest);
    const size_t used = d->buffer.size() - d->manager.free_in_buffer;
    if (!d->out->write(d->buffer.data(), used)) {
        d->failed = true;
        info->err->msg_code = JERR_FILE_WRITE;
        (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    }
}

// An encoder writing to an output file, destroyed with it.
struct Encoder {
    jpeg_compress_struct info = {};
    Errors errors;
    Destination destination;
    bool made = false;
    ~Encoder()
    {
        if (made) jpeg_destroy_compress(&info);
    }
};

// Quality 90 and up keeps the colours at full resolution, below halves
// them each way; from 96 the accurate transform, below it the fast one.
bool start_encoding(Encoder& encoder, const WriteSettings& asked, const unsigned char* marker, unsigned marker_bytes)
{
    if (setjmp(encoder.errors.jump)) return false;
    jpeg_create_compress(&encoder.info);
    encoder.made = true;
    jpeg_compress_struct& info = encoder.info;
    encoder.destination.manager.init_destination = start_destination;
    encoder.destination.manager.empty_output_buffer = empty_destination;
    encoder.destination.manager.term_destination = end_destination;
    info.dest = &encoder.destination.manager;
    info.image_width = JDIMENSION(asked.width);
    info.image_height = JDIMENSION(asked.height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, asked.quality, TRUE);
    info.dct_method = asked.quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
    jpeg_set_colorspace(&info, JCS_YCbCr);
    const int factor = asked.quality >= 90 ? 1 : 2;
    info.comp_info[0].h_samp_factor = factor;
    info.comp_info[0].v_samp_factor = factor;
    for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    // Straight after the JFIF segment the library starts with.
    if (marker_bytes > 0) jpeg_write_marker(&info, JPEG_APP0 + 1, marker, marker_bytes);
    return true;
}

bool encode_rows(Encoder& encoder, JSAMPROW* rows, JDIMENSION count)
{
    if (setjmp(encoder.errors.jump)) return false;
    JDIMENSION done = 0;
    while (done < count) {
        const JDIMENSION put = jpeg_write_scanlines(&encoder.info, rows + done, count - done);
        if (put == 0) return false;
        done += put;
    }
    return true;
}

bool finish_encoding(Encoder& encoder)
{
    if (setjmp(encoder.errors.jump)) return false;
    jpeg_finish_compress(&encoder.info);
    return true;
}

// A failed encode: the file that took no more bytes, or the library's
// reason.
bool refuse_encoding(Status& status, const char* path, const Encoder& encoder)
{
    if (encoder.destination.failed) return refuse_write(status, path);
    return refuse_write(status, path, one_line(encoder.errors.text).c_str());
}

bool jpeg_write_blocks(const char* path, const WriteSettings& settings, RowsOut& rows, Status& status)
{
    if (!image_size_ok(settings.width, settings.height) || (settings.channels != 3 && settings.channels != 4))
        return refuse_write(status, path, "the picture's size or channels cannot be written");
    if (settings.bits != 0 && settings.bits != 8) return refuse_write(status, path, "JPEG files are written with 8 bits");
    if (settings.quality < 1 || settings.quality > 100) return refuse_write(status, path, "the quality is not 1 to 100");
    OutputFile out;
    if (!out.open(path)) return refuse_write(status, path);

    std::vector<unsigned char> marker;
    if (settings.equirectangular) {
        static const char kNamespace[] = "http://ns.adobe.com/xap/1.0/";  // with its terminating 0
        const std::string xmp = photo_sphere_xmp(settings.width, settings.height);
        marker.assign(kNamespace, kNamespace + sizeof kNamespace);
        marker.insert(marker.end(), xmp.begin(), xmp.end());
    }
    Encoder encoder;
    set_errors(encoder.errors);
    encoder.info.err = &encoder.errors.manager;
    encoder.destination.out = &out;
    encoder.destination.buffer.resize(size_t{1} << 20);
    if (!start_encoding(encoder, settings, marker.data(), unsigned(marker.size())))
        return refuse_encoding(status, path, encoder);

    const size_t width = size_t(settings.width);
    const size_t height = size_t(settings.height);
    const size_t channels = size_t(settings.channels);
    const size_t row_bytes = width * 3;
    const size_t block_rows = rows_per_block(row_bytes);
    // Alpha is dropped.
    rows.begin(block_rows, row_bytes, false, [width, channels](const float* in, unsigned char* to) {
        if (channels == 3) {
            floats_to_unorm8(in, width * 3, to);
        } else {
            for (size_t x = 0; x < width; ++x)
                for (size_t c = 0; c < 3; ++c) to[x * 3 + c] = float_to_unorm8(in[x * 4 + c]);
        }
    });
    std::vector<JSAMPROW> pointers(block_rows);
    for (size_t y = 0; y < height; y += block_rows) {
        const unsigned char* block = rows.next();
        if (block == nullptr) return refuse_write(status, path, "not enough memory");
        const size_t count = std::min(block_rows, height - y);
        // The library only reads the rows it is given.
        for (size_t i = 0; i < count; ++i) pointers[i] = const_cast<unsigned char*>(block + i * row_bytes);
        if (!encode_rows(encoder, pointers.data(), JDIMENSION(count)))
            return refuse_encoding(status, path, encoder);
    }
    if (!finish_encoding(encoder)) return refuse_encoding(status, path, encoder);
    if (!out.commit()) return refuse_write(status, path);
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
