#include "tga_write.h"

#include <cstdio>

#include "output_file.h"
#include "read_report.h"

bool write_tga(const char* path, const TgaImage& image)
{
    if (path == nullptr) return false;
    // The header holds each side in 16 bits.
    if (image.width < 0 || image.height < 0 || image.width > 65535 || image.height > 65535) {
        std::printf("Cannot write image %s as TGA: %dx%d does not fit, each side holds at most "
                    "65535 pixels\n",
                    path, image.width, image.height);
        return false;
    }
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
                         static_cast<size_t>(image.components);
    if ((image.components != 3 && image.components != 4) || image.pixels.size() != count) {
        std::printf("Cannot write image %s as TGA: its pixels do not match its size\n", path);
        return false;
    }
    OutputFile out;
    if (!out.open(path)) {
        std::printf("Cannot write image: %s\n", path);
        return false;
    }
    const unsigned char header[18] = {
        0,  // no ID field
        0,  // no colour map
        2,  // uncompressed true colour
        0, 0, 0, 0, 0,  // colour-map origin, length and entry size
        0, 0,           // x origin
        0, 0,           // y origin
        static_cast<unsigned char>(image.width & 0xFF),
        static_cast<unsigned char>(image.width >> 8),
        static_cast<unsigned char>(image.height & 0xFF),
        static_cast<unsigned char>(image.height >> 8),
        static_cast<unsigned char>(image.components * 8),
        0,  // bottom-to-top, left-to-right rows, no attribute bits declared
    };
    out.write(header, sizeof header);
    out.write(image.pixels.data(), image.pixels.size());
    if (!out.commit()) {
        report_write_failed(path);
        return false;
    }
    return true;
}
