/*
 * Runs image readers and writers over arbitrary bytes and turns a broken promise into an abort,
 * which the fuzzer records as a finding. Three drivers share one pattern: empty the scratch
 * directory, write the input there, probe it, read it, then compare the result with a second route
 * to the same picture. Input that is refused or too large just returns. The directory's path is
 * the only state kept between calls, and each driver clears the files when it starts rather than
 * when it ends, so a caller may add its own files after a driver returns.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "constants.h"
#include "imageio/plane.h"
#include "imageio/row_blocks.h"
#include "resample/transform.h"

using namespace omniremap;

namespace fuzz_support {

namespace {

// Empty until scratch_dir() has made the directory; that emptiness is the test for whether there
// is anything to create or remove.
std::string g_dir;

// Exit handler. The files go first because rmdir only removes an empty directory.
void remove_scratch()
{
    if (g_dir.empty()) return;
    clear_scratch();
    rmdir(g_dir.c_str());
}

}  // namespace

const std::string& scratch_dir()
{
    if (g_dir.empty()) {
        // A writable array and not a pointer to a literal, because mkdtemp replaces the X
        // characters in place.
        char pattern[] = "/tmp/omniremap-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::abort();
        }
        g_dir = pattern;
        // Registered once per process, since g_dir is set from here on. abort() does not run exit
        // handlers, so after a finding the directory and its files stay on disk.
        std::atexit(remove_scratch);
    }
    return g_dir;
}

std::string write_scratch(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = scratch_dir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // An empty input skips fwrite and still leaves an empty file for the reader to open. The
    // result of fclose counts too, because buffered bytes may only reach the disk, and fail, at
    // that point.
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();  // a harness that cannot write its input tests nothing
    }
    return path;
}

void clear_scratch()
{
    DIR* dir = opendir(scratch_dir().c_str());
    if (!dir) return;
    // The names are collected before anything is unlinked, because POSIX leaves open what readdir
    // returns for entries removed during the scan.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) unlink((g_dir + "/" + name).c_str());
}

void silence_stdout()
{
    // Text already buffered goes to the old output before descriptor 1 is replaced. If /dev/null
    // cannot be opened, the output stays as it was.
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
}

// The result has one piece more than there are separators: "a", NUL, NUL, "b" cut at NUL gives
// "a", "" and "b", and an empty input gives one empty piece. layout_read relies on there being at
// least one. The separator must not be empty, or start would never advance.
std::vector<std::string> split(const uint8_t* data, size_t size, const std::string& separator)
{
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t at = all.find(separator, start);
        if (at == std::string::npos) break;
        pieces.push_back(all.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(all.substr(start));
    return pieces;
}

namespace {

PanoramaInfo single_image_info(Format format, const ImageProbe& probe)
{
    PanoramaInfo info;
    info.face_count = 1;
    info.kind = MapKind::p;
    info.format = format;
    info.width = probe.width;
    info.height = probe.height;
    info.channels = probe.channels;
    return info;
}

}  // namespace

void image_round_trip(const uint8_t* data, size_t size, Format format)
{
    clear_scratch();
    const std::string ext = format_extension(format);
    const std::string path = write_scratch("in" + ext, data, size);
    const ImageProbe probe = probe_image(path.c_str(), format);
    if (probe.status != ProbeStatus::ok) return;
    if (probe.width < 1 || probe.height < 1 || (probe.channels != 3 && probe.channels != 4))
        std::abort();  // an accepted probe always describes a plane
    // Widening the first factor makes the whole product 64-bit. The limit is 4194304 floats, so
    // 1024 x 1024 with 4 channels still runs and one more column is skipped.
    const int64_t floats = int64_t(probe.width) * probe.height * probe.channels;
    if (floats > kMaxFuzzFloats) return;

    const PanoramaInfo info = single_image_info(format, probe);
    // The fill of -7 is neither zero nor within [0, 1], so a float the reader never touched trips
    // the check for a failed read or the range check for a successful one.
    Plane plane(static_cast<size_t>(floats), -7.0f);
    if (!read_plane(plane, path.c_str(), info)) {
        for (float v : plane)
            if (v != 0.0f) std::abort();  // a failed read leaves no partial picture
        return;
    }
    // PFM stores floats of any value, so no range holds for it. The negated comparison also
    // catches NaN, which v < 0 || v > 1 would let through.
    if (format != Format::pfm)
        for (float v : plane)
            if (!(v >= 0.0f && v <= 1.0f)) std::abort();  // bytes scale into [0, 1]

    // Written in the same format from a source of the same format (so no
    // gamma step), the picture must read back exactly.
    PanoramaInfo output = info;
    // The writer gets the copy, so plane stays untouched as the reference for the last comparison.
    Plane copy = plane;
    const std::string out_path = scratch_dir() + "/out" + ext;
    if (!write_plane(copy, info, output, out_path.c_str())) std::abort();
    // A TGA file of fewer than 26 bytes is refused on reading, and the
    // writer adds no footer, so a picture of under 8 bytes of pixels (a 1 x 2
    // picture, say) is written but cannot be read back.
    if (format == Format::tga && 18 + floats < 26) return;
    const ImageProbe again = probe_image(out_path.c_str(), format);
    if (again.status != ProbeStatus::ok || again.width != probe.width ||
        again.height != probe.height || again.channels != probe.channels)
        std::abort();
    Plane back(plane.size(), -7.0f);
    if (!read_plane(back, out_path.c_str(), info)) std::abort();
    // Compares bits and not values: a NaN matches itself, while 0 and -0 differ.
    if (std::memcmp(back.data(), plane.data(), plane.size() * sizeof(float)) != 0) std::abort();
}

namespace {

// Counts newlines, so an unterminated last line is not counted: "a\nb" gives 1. That is why
// read_through also looks at the last character.
int line_count(const std::string& text)
{
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Reads a probed file into a plane; false when the read failed, after the
// checks of codec_round_trip on what it handed over.
bool read_through(const omniremap::Codec& codec, const std::string& path, const omniremap::ImageHeader& header,
                  bool unit_range, std::vector<float>& plane)
{
    const size_t row_floats = size_t(header.width) * size_t(header.channels);
    plane.assign(row_floats * size_t(header.height), -7.0f);
    std::vector<char> given(size_t(header.height), 0);
    omniremap::Status status;
    const bool read = omniremap::read_codec_rows(
        codec,         path.c_str(), header,
        [&](int y, const float* row) {
            // Rows may arrive in any order, but each index must be in range and new. The range
            // test comes first because it guards the lookup in given.
            if (y < 0 || y >= header.height || given[size_t(y)]) std::abort();
            given[size_t(y)] = 1;
            std::memcpy(plane.data() + size_t(y) * row_floats, row, row_floats * sizeof(float));
        },
        status);
    if (read != status.ok()) std::abort();
    if (!read) {
        // One newline, and it is the last character: exactly one finished line. The count is
        // tested first, so back() is never called on an empty message.
        if (line_count(status.message) != 1 || status.message.back() != '\n') std::abort();
        return false;
    }
    if (!status.message.empty()) std::abort();
    for (char g : given)
        if (!g) std::abort();
    if (unit_range)
        for (float v : plane)
            if (!(v >= 0.0f && v <= 1.0f)) std::abort();
    return true;
}

}  // namespace

void codec_round_trip(const uint8_t* data, size_t size, const omniremap::Codec* codec, bool exact, bool unit_range)
{
    if (codec == nullptr) return;
    clear_scratch();
    const std::string path = write_scratch(std::string("in") + codec->extension, data, size);
    omniremap::ImageHeader header;
    omniremap::Status status;
    const omniremap::ProbeResult probe = codec->probe(path.c_str(), header, status);
    // A refusal must explain itself in one line, while a missing file must stay silent so that the
    // caller can decide what it means.
    if (probe == omniremap::ProbeResult::refused) {
        if (!status.failed || line_count(status.message) != 1) std::abort();
        return;
    }
    if (probe == omniremap::ProbeResult::missing) {
        if (!status.message.empty()) std::abort();
        return;
    }
    if (!status.ok() || !status.message.empty()) std::abort();
    if (header.width < 1 || header.height < 1 || (header.channels != 3 && header.channels != 4)) std::abort();
    if (int64_t(header.width) * header.height * header.channels > kMaxFuzzFloats) return;

    std::vector<float> plane;
    // An accepted probe does not promise a readable file, since the pixels may be damaged after a
    // good header. read_through has already checked how the failure was reported.
    if (!read_through(*codec, path, header, unit_range, plane)) return;

    const std::string out = scratch_dir() + "/out" + codec->extension;
    omniremap::WriteSettings settings;
    settings.width = header.width;
    settings.height = header.height;
    settings.channels = header.channels;
    // Float formats are written at 32 bits so that the samples are not narrowed before the
    // comparison.
    if (codec->is_float) settings.bits = 32;
    const size_t row_floats = size_t(header.width) * size_t(header.channels);
    omniremap::Status wrote;
    if (!omniremap::write_codec_rows(
            *codec,             out.c_str(), settings,
            [&](int y, float* row) { std::memcpy(row, plane.data() + size_t(y) * row_floats, row_floats * 4); },
            wrote))
        std::abort();
    omniremap::ImageHeader again;
    omniremap::Status probed;
    if (codec->probe(out.c_str(), again, probed) != omniremap::ProbeResult::ok) std::abort();
    if (again.width != header.width || again.height != header.height) std::abort();
    // A row that does not keep alpha may return a different channel count, so only the size is
    // compared for it.
    if (codec->keeps_alpha && again.channels != header.channels) std::abort();
    std::vector<float> back;
    // Unlike the first read, this one may not fail: the file came from the codec's own writer.
    if (!read_through(*codec, out, again, unit_range, back)) std::abort();
    if (exact && std::memcmp(back.data(), plane.data(), plane.size() * sizeof(float)) != 0) std::abort();
}

void layout_read(const uint8_t* data, size_t size, const std::vector<MapKind>& kinds,
                 const std::vector<std::string>& tails, LayoutReader reader)
{
    // Two bytes are needed for the selectors, and an empty kinds would make the modulo below
    // divide by zero.
    if (size < 2 || kinds.empty() || tails.empty()) return;
    clear_scratch();
    PanoramaInfo input;
    input.format = static_cast<Format>(data[0] % 3);
    input.kind = kinds[data[1] % kinds.size()];
    input.face_count = face_count(input.kind);
    const std::vector<std::string> files = split(data + 2, size - 2, kFileSeparator);
    const std::string ext = format_extension(input.format);
    for (size_t i = 0; i < tails.size(); ++i) {
        // With six tails and two files given, the files used are 0, 1, 1, 1, 1, 1.
        const std::string& bytes = files[std::min(i, files.size() - 1)];
        const std::string path = write_scratch("src" + tails[i] + ext,
                                               reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size());
        const ImageProbe probe = probe_image(path.c_str(), input.format);
        // The probe only enforces the size limit before the reader can allocate. A file it rejects
        // is still passed on, so that the reader's own refusal is exercised.
        if (probe.status == ProbeStatus::ok &&
            int64_t(probe.width) * probe.height * probe.channels > kMaxFuzzFloats)
            return;
    }

    FaceSet faces;
    faces.faces.resize(static_cast<size_t>(input.face_count));
    Status status;
    PanoramaInfo output;
    output.kind = MapKind::p;
    output.format = Format::pfm;
    output.face_count = 1;
    output.width = 8;
    output.height = 4;
    const std::string base = scratch_dir() + "/src";
    const bool read_ok = reader(faces, input, base.c_str(), status);
    if (read_ok != status.ok()) std::abort();
    // A success has no line; every line ends in a newline.
    if (read_ok && !status.message.empty()) std::abort();
    // A layout reader may report several lines, so only the final newline is checked here.
    if (!status.message.empty() && status.message.back() != '\n') std::abort();
    if (!read_ok) return;

    // The record describes what was loaded, and every buffer is that size.
    if (input.channels != 3 && input.channels != 4) std::abort();
    if (faces.faces.size() < static_cast<size_t>(input.face_count)) std::abort();
    const size_t ch = static_cast<size_t>(input.channels);
    for (int f = 0; f < input.face_count; ++f) {
        const Plane& face = faces.faces[static_cast<size_t>(f)];
        // Face kinds are square and sized by face_size, others by width and height: a face of 4
        // with 3 channels needs 48 floats, an 8 x 4 picture 96.
        const size_t expected =
            is_face_kind(input.kind)
                ? static_cast<size_t>(input.face_size) * static_cast<size_t>(input.face_size) * ch
                : static_cast<size_t>(input.width) * static_cast<size_t>(input.height) * ch;
        if (input.width < 1 || input.height < 1 || face.size() != expected) std::abort();
        if (is_face_kind(input.kind) && input.face_size < 1) std::abort();
    }

    // Sampled as a conversion samples it, and by the plain loop: the same bits.
    output.channels = input.channels;
    FaceSet out;
    out.faces.assign(1, Plane(static_cast<size_t>(8 * 4) * ch, 0.0f));
    // Copied before sampling, so both paths start from the same zeros.
    FaceSet reference = out;
    SourceSetup source_setup;
    // The turn is nonzero so that the rotation takes part in the comparison of the two paths.
    source_setup.pose.y_degrees = 0.3 / kDegToRad;
    if (!transform_source_threads(faces, input, source_setup, output, out, 2)) std::abort();
    if (!transform_source_reference(faces, input, source_setup, output, reference)) std::abort();
    if (std::memcmp(out.faces[0].data(), reference.faces[0].data(), out.faces[0].size() * sizeof(float)) != 0)
        std::abort();

    // The library reads the same files into the same faces.
    const Result<Panorama> library = read(base, input.kind, input.format);
    // The files are still in the scratch directory, so read() starts from the same bytes as the
    // layout reader. The face count is checked before the loop indexes the faces.
    if (!library.ok() || library.value.faces.size() != static_cast<size_t>(input.face_count)) std::abort();
    for (int f = 0; f < input.face_count; ++f) {
        const Image& image = library.value.faces[static_cast<size_t>(f)];
        const Plane& face = faces.faces[static_cast<size_t>(f)];
        // Compared as bits: a PFM may hold NaNs.
        if (image.channels != input.channels || image.pixels.size() != face.size() ||
            std::memcmp(image.pixels.data(), face.data(), face.size() * sizeof(float)) != 0)
            std::abort();
    }
}

}  // namespace fuzz_support
