// Running the independent image tools the format tests hold our codecs to
// (ImageMagick's convert and OpenImageIO's oiiotool), and the plain
// PNM, PAM and PFM files given to them and taken back from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace format_clients {

// Full paths: another program named "convert" may come first on PATH.
inline constexpr const char* kConvert = "/usr/bin/convert";
inline constexpr const char* kOiiotool = "/usr/bin/oiiotool";

// Runs a shell command; what it printed on standard output, with `ok`
// false when it did not exit with status 0. Its standard error goes to
// `errors` when given.
std::string run(const std::string& command, bool& ok, std::string* errors = nullptr);

// "convert IN OPTIONS OUT" and "oiiotool IN OPTIONS -o OUT"; false, with
// the tool's own words in `errors`, when the tool failed.
bool magick(const std::string& in, const std::string& options, const std::string& out, std::string& errors);
// `input_options` go before the input (--iconfig ...).
bool oiio(const std::string& in, const std::string& options, const std::string& out, std::string& errors,
          const std::string& input_options = "");

// Integer samples, interleaved, rows from the top.
struct Samples {
    int width = 0;
    int height = 0;
    int channels = 0;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int maximum = 255;  // 255 or 65535
    std::vector<uint16_t> values;
};

// PGM (1 channel), PPM (3) or PAM (2 or 4, GRAYSCALE_ALPHA, RGB_ALPHA),
// binary, 16-bit samples big-endian when the maximum is 65535.
void write_pnm(const std::string& path, const Samples& samples);
// Reads what write_pnm writes (P5, P6 and P7); empty values when it cannot.
Samples read_pnm(const std::string& path);

// Float samples, interleaved, rows from the top; 1 or 3 channels.
struct Floats {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<float> values;
};

// PFM ("PF", or "Pf" for one channel), little-endian, bottom row first.
void write_pfm(const std::string& path, const Floats& floats);
// A PFM of either byte order; empty values when it cannot be read.
Floats read_pfm(const std::string& path);

// What a tool decodes a file to, all channels of it as 16-bit samples or
// as floats: ImageMagick through raw rgb/rgba output or PFM (colour only),
// oiiotool through uncompressed SGI or OpenEXR files it writes. False, with the
// tool's words in `errors`, when the tool failed.
bool magick_samples16(const std::string& path, int width, int height, int channels, std::vector<uint16_t>& out,
                      std::string& errors);
bool oiio_samples16(const std::string& path, int channels, const std::string& scratch_dir,
                    std::vector<uint16_t>& out, std::string& errors);
bool magick_floats(const std::string& path, const std::string& scratch_dir, std::vector<float>& out,
                   std::string& errors);
bool oiio_floats(const std::string& path, int channels, const std::string& scratch_dir, std::vector<float>& out,
                 std::string& errors);

}  // namespace format_clients
