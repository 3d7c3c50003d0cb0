/*
 * Converts pictures between sample arrays in memory and simple binary files, and drives two
 * external image programs through the shell. Every tool call ends in run, which collects standard
 * output and turns the exit status into a flag; magick and oiio build command lines for it. The
 * decoding functions have a tool turn a file into plain uncompressed data, parse that by hand and
 * return interleaved samples with the top row first. Nothing is kept in memory between calls, but
 * the scratch files have fixed names, so a later call with the same directory overwrites an
 * earlier one's file.
 */
#include "format_clients.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace format_clients {

namespace {

// Single quotes keep spaces and shell characters in a path literal; the text must hold no single
// quote of its own.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string header_of(const Samples& s)
{
    const int w = s.width, h = s.height;
    // P5 and P6 have no place for alpha, so 2 and 4 channels take the keyed P7 header, where DEPTH
    // and TUPLTYPE tell them apart.
    if (s.channels == 1 || s.channels == 3)
        return std::string(s.channels == 1 ? "P5" : "P6") + "\n" + std::to_string(w) + " " + std::to_string(h) +
               "\n" + std::to_string(s.maximum) + "\n";
    return "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) + "\nDEPTH " +
           std::to_string(s.channels) + "\nMAXVAL " + std::to_string(s.maximum) + "\nTUPLTYPE " +
           (s.channels == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") + "\nENDHDR\n";
}

}  // namespace

std::string run(const std::string& command, bool& ok, std::string* errors)
{
    std::string out;
    ok = false;
    testing_support::TempDir dir;
    const std::string error_file = dir.file("stderr");
    std::FILE* pipe = popen((command + " 2>" + quoted(error_file)).c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    // Output has been read to its end by now, so the tool is not cut off while writing. pclose
    // waits for the shell to finish, which is why the error file is read after it.
    ok = pclose(pipe) == 0;
    // Set on success as well, so a filled string is no sign of failure; `ok` is.
    if (errors != nullptr) *errors = command + ": " + testing_support::read_file(error_file);
    return out;
}

bool magick(const std::string& in, const std::string& options, const std::string& out, std::string& errors)
{
    bool ok = false;
    // `out` goes in unquoted because it may carry a format prefix such as "PNG24:"; magick_floats
    // quotes the path behind its prefix itself.
    run(std::string(kConvert) + " " + quoted(in) + " " + options + " " + out, ok, &errors);
    return ok;
}

bool oiio(const std::string& in, const std::string& options, const std::string& out, std::string& errors,
          const std::string& input_options)
{
    bool ok = false;
    run(std::string(kOiiotool) + " " + input_options + " " + quoted(in) + " " + options + " -o " + quoted(out), ok,
        &errors);
    return ok;
}

void write_pnm(const std::string& path, const Samples& s)
{
    std::string bytes = header_of(s);
    for (uint16_t v : s.values) {
        // High byte first: with a maximum of 65535 the value 0x1234 becomes the bytes 12 34, with
        // 255 one byte is written.
        if (s.maximum > 255) bytes.push_back(char(v >> 8));
        bytes.push_back(char(v & 0xff));
    }
    testing_support::write_file(path, bytes);
}

Samples read_pnm(const std::string& path)
{
    const std::string bytes = testing_support::read_file(path);
    Samples s;
    size_t at = 0;
    // Skips white space and # comments, then reads up to the next white space. `at` is left on
    // that delimiter, not past it, and an empty string means the data ran out.
    auto token = [&]() {
        while (at < bytes.size() && (isspace((unsigned char)bytes[at]) || bytes[at] == '#')) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            else
                ++at;
        }
        std::string t;
        while (at < bytes.size() && !isspace((unsigned char)bytes[at])) t.push_back(bytes[at++]);
        return t;
    };
    const std::string magic = token();
    if (magic == "P5" || magic == "P6") {
        s.channels = magic == "P5" ? 1 : 3;
        s.width = std::stoi(token());
        s.height = std::stoi(token());
        s.maximum = std::stoi(token());
        // Exactly one delimiter parts the header from the samples. Skipping white space in general
        // would eat samples, since a byte such as 0x0a or 0x20 is a valid value.
        ++at;
    } else if (magic == "P7") {
        // The keys may come in any order. The value of TUPLTYPE is read and dropped so that it is
        // not taken for the next key.
        for (std::string t = token(); !t.empty() && t != "ENDHDR"; t = token()) {
            if (t == "WIDTH") s.width = std::stoi(token());
            else if (t == "HEIGHT") s.height = std::stoi(token());
            else if (t == "DEPTH") s.channels = std::stoi(token());
            else if (t == "MAXVAL") s.maximum = std::stoi(token());
            else if (t == "TUPLTYPE") token();
        }
        ++at;
    } else {
        return s;
    }
    const size_t count = size_t(s.width) * s.height * s.channels;
    const size_t size = s.maximum > 255 ? 2 : 1;
    // Too little data leaves `values` empty while the sizes from the header stay set, so callers
    // must look at `values`. A 37x21 RGB picture of 16 bits needs 37 * 21 * 3 * 2 = 4662 bytes.
    if (bytes.size() < at + count * size) return s;
    s.values.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data() + at + i * size);
        s.values[i] = size == 2 ? uint16_t((p[0] << 8) | p[1]) : p[0];
    }
    return s;
}

void write_pfm(const std::string& path, const Floats& f)
{
    // The sign of the scale gives the byte order, and -1 means little-endian. The floats are
    // copied from memory as they are, which fits that header on a little-endian host.
    std::string bytes = std::string(f.channels == 1 ? "Pf" : "PF") + "\n" + std::to_string(f.width) + " " +
                        std::to_string(f.height) + "\n-1\n";
    const size_t row = size_t(f.width) * f.channels;
    for (int y = f.height - 1; y >= 0; --y)
        bytes.append(reinterpret_cast<const char*>(f.values.data() + size_t(y) * row), row * 4);
    testing_support::write_file(path, bytes);
}

Floats read_pfm(const std::string& path)
{
    const std::string bytes = testing_support::read_file(path);
    Floats f;
    // ImageMagick carries a source's comment ("#?RADIANCE") into the header.
    size_t at = 0;
    auto token = [&]() {
        while (at < bytes.size() && (isspace((unsigned char)bytes[at]) || bytes[at] == '#')) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            else
                ++at;
        }
        std::string t;
        while (at < bytes.size() && !isspace((unsigned char)bytes[at])) t.push_back(bytes[at++]);
        return t;
    };
    const std::string magic = token();
    if (magic != "PF" && magic != "Pf") return f;
    f.channels = magic == "PF" ? 3 : 1;
    f.width = std::atoi(token().c_str());
    f.height = std::atoi(token().c_str());
    const double scale = std::atof(token().c_str());
    ++at;
    const size_t row = size_t(f.width) * f.channels;
    // atoi gives 0 for text that is no number, so a broken size ends here with empty values.
    if (f.width <= 0 || f.height <= 0 || bytes.size() < at + row * f.height * 4) return f;
    f.values.resize(row * f.height);
    for (int r = 0; r < f.height; ++r)
        for (size_t i = 0; i < row; ++i) {
            unsigned char b[4];
            std::memcpy(b, bytes.data() + at + (size_t(r) * row + i) * 4, 4);
            // A positive scale marks big-endian data; reversing the four bytes gives the
            // little-endian order the final memcpy expects.
            if (scale > 0) {
                std::swap(b[0], b[3]);
                std::swap(b[1], b[2]);
            }
            // File rows run from the bottom: with 21 rows, file row 0 lands in row 20.
            std::memcpy(&f.values[size_t(f.height - 1 - r) * row + i], b, 4);
        }
    return f;
}

bool magick_samples16(const std::string& path, int width, int height, int channels, std::vector<uint16_t>& out,
                      std::string& errors)
{
    bool ok = false;
    const std::string raw = run(std::string(kConvert) + " " + quoted(path) + " -depth 16 -endian MSB " +
                                    (channels == 4 ? "rgba:-" : "rgb:-"),
                                ok, &errors);
    const size_t count = size_t(width) * height * channels;
    // The raw stream has no header, so its exact length is the one check that the caller's size
    // and channel count fit the file.
    if (!ok || raw.size() != count * 2) return false;
    out.resize(count);
    // The casts to uint8_t matter where char is signed: 0xff would otherwise widen to -1 and spoil
    // the other byte.
    for (size_t i = 0; i < count; ++i)
        out[i] = uint16_t((uint8_t(raw[2 * i]) << 8) | uint8_t(raw[2 * i + 1]));
    return true;
}

// oiiotool's decoding goes through files it writes and we read here
// without any library: uncompressed SGI for 16-bit samples (its PNM writer
// puts stray bytes into 16-bit files) and uncompressed scanline OpenEXR for
// floats (it writes no PFM).
namespace {

uint32_t be(const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// The top byte is widened before its shift, since p[3] << 24 in int would overflow from 0x80
// upwards.
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Verbatim SGI: channel planes of rows from the bottom, big-endian.
bool read_sgi16(const std::string& path, int channels, std::vector<uint16_t>& out)
{
    const std::string bytes = testing_support::read_file(path);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The length test comes first so that the header reads stay in bounds. 474 is the SGI magic
    // number, byte 2 is 0 for uncompressed data and byte 3 holds the bytes per sample.
    if (bytes.size() < 512 || be(b, 2) != 474 || b[2] != 0 || b[3] != 2) return false;
    const size_t w = be(b + 6, 2), h = be(b + 8, 2), z = be(b + 10, 2);
    if (int(z) != channels || bytes.size() < 512 + w * h * z * 2) return false;
    out.assign(w * h * z, 0);
    // Turns planes into interleaved samples and flips the rows. For 37x21 RGB, channel 1, row 0, x
    // 0 is file sample 21 * 37 = 777, at byte 512 + 1554 = 2066, and goes to out[20 * 37 * 3 + 1]
    // = out[2221].
    for (size_t c = 0; c < z; ++c)
        for (size_t row = 0; row < h; ++row)
            for (size_t x = 0; x < w; ++x)
                out[((h - 1 - row) * w + x) * z + c] = uint16_t(be(b + 512 + ((c * h + row) * w + x) * 2, 2));
    return true;
}

// Uncompressed single-part scanline OpenEXR of FLOAT channels, R, G, B
// (and A) in that order in `out`.
bool read_plain_exr(const std::string& path, int channels, std::vector<float>& out)
{
    const std::string bytes = testing_support::read_file(path);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    // The bits of 0x1e in the second version byte stand for tiles, long names, deep data and
    // several parts, layouts the code below does not parse.
    if (size < 8 || le32(b) != 20000630 || (b[5] & 0x1e) != 0) return false;
    size_t at = 8;
    std::vector<std::string> names;
    // The window starts out empty and the compression as -1, so a header lacking either attribute
    // is refused after the loop.
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int compression = -1;
    auto cstring = [&](std::string& s) {
        s.clear();
        while (at < size && b[at] != 0) s.push_back(char(b[at++]));
        // Steps past the terminating zero, and gives false when the data ended before one was
        // found.
        return at++ < size;
    };
    // A header attribute is a name, a type, a length and that many bytes; an empty name ends the
    // list.
    while (at < size && b[at] != 0) {
        std::string name, type;
        if (!cstring(name) || !cstring(type) || at + 4 > size) return false;
        const size_t length = le32(b + at);
        at += 4;
        if (at + length > size) return false;
        const size_t end = at + length;
        if (name == "channels") {
            std::string channel;
            while (at < end && b[at] != 0) {
                cstring(channel);
                if (le32(b + at) != 2) return false;  // FLOAT
                names.push_back(channel);
                // Pixel type, linearity flag with padding, and two sampling factors, 16 bytes
                // together. The names keep file order, which is the order of the runs within a
                // line.
                at += 16;
            }
        } else if (name == "dataWindow") {
            x0 = int(le32(b + at));
            y0 = int(le32(b + at + 4));
            x1 = int(le32(b + at + 8));
            y1 = int(le32(b + at + 12));
        } else if (name == "compression") {
            compression = b[at];
        }
        // Jumping to the stated end skips unknown attributes and whatever a known one left unread.
        at = end;
    }
    ++at;
    if (compression != 0 || x1 < x0 || y1 < y0) return false;
    // Both corners belong to the window, so 0 to 36 is a width of 37.
    const size_t w = size_t(x1 - x0 + 1), h = size_t(y1 - y0 + 1);
    at += h * 8;  // the offset table; the lines follow in order
    const char* wanted[] = {"R", "G", "B", "A"};
    out.assign(w * h * channels, 0.0f);
    for (size_t line = 0; line < h; ++line) {
        if (at + 8 > size) return false;
        // A line number above the window wraps to a huge value here and fails the y >= h test.
        const size_t y = size_t(int(le32(b + at)) - y0);
        at += 8;
        for (const std::string& name : names) {
            if (at + w * 4 > size || y >= h) return false;
            // `wanted` has four names, so `channels` may be at most 4. A channel the file lacks
            // stays 0, and one that is not wanted is still stepped over.
            for (int c = 0; c < channels; ++c)
                if (name == wanted[c])
                    for (size_t x = 0; x < w; ++x) std::memcpy(&out[(y * w + x) * channels + c], b + at + x * 4, 4);
            at += w * 4;
        }
    }
    return true;
}

// oiiotool multiplies colour by an unassociated alpha as it reads, unless
// told to keep the values as stored.
const char* const kStraightAlpha = "--iconfig oiio:UnassociatedAlpha 1";

// Any count but 4 gives three names, so callers pass 3 or 4; read_sgi16 refuses a file whose depth
// differs from the count.
std::string channel_list(int channels) { return channels == 4 ? "R,G,B,A" : "R,G,B"; }

}  // namespace

// The options have to match what read_sgi16 accepts: 16-bit samples and no run-length coding. A
// parse failure adds to `errors`, which already holds the command.
bool oiio_samples16(const std::string& path, int channels, const std::string& scratch_dir,
                    std::vector<uint16_t>& out, std::string& errors)
{
    const std::string sgi = scratch_dir + "/oiio.sgi";
    if (!oiio(path, "--ch " + channel_list(channels) + " -d uint16 --compression none", sgi, errors, kStraightAlpha))
        return false;
    if (read_sgi16(sgi, channels, out)) return true;
    errors += "\nthe SGI file oiiotool wrote cannot be read";
    return false;
}

bool magick_floats(const std::string& path, const std::string& scratch_dir, std::vector<float>& out,
                   std::string& errors)
{
    const std::string pfm = scratch_dir + "/magick.pfm";
    if (!magick(path, "", "pfm:" + quoted(pfm), errors)) return false;
    out = read_pfm(pfm).values;
    // read_pfm reports failure through empty values, which become false here.
    return !out.empty();
}

// "-d float" is needed since read_plain_exr refuses half channels, and "--compression none" since
// it unpacks nothing.
bool oiio_floats(const std::string& path, int channels, const std::string& scratch_dir, std::vector<float>& out,
                 std::string& errors)
{
    const std::string exr = scratch_dir + "/oiio_plain.exr";
    if (!oiio(path, "--ch " + channel_list(channels) + " -d float --compression none", exr, errors, kStraightAlpha))
        return false;
    if (read_plain_exr(exr, channels, out)) return true;
    errors += "\nthe uncompressed OpenEXR file oiiotool wrote cannot be read";
    return false;
}

}  // namespace format_clients
