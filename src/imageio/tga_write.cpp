#include "tga_write.h"

#include <cstdio>
#include <vector>

#include "output_file.h"
#include "read_report.h"
#include "../report.h"

namespace omniremap {

namespace {

// The checks and the header of both writers; the pixels come from
// fill_row, or, when `image` holds them, from there.
bool write_checked(const char* path, int width, int height, int components, const TgaImage* image,
                   const std::function<void(int row, unsigned char* bytes)>& fill_row)
{
    if (path == nullptr) return false;
    // The header holds each side in 16 bits.
    if (width < 0 || height < 0 || width > 65535 || height > 65535) {
        report_line(ErrorCode::unsupported, "Cannot write image %s as TGA: %dx%d does not fit, each side holds at most "
                    "65535 pixels\n",
                    path, width, height);
        return false;
    }
    const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(components);
    const size_t count = row_bytes * static_cast<size_t>(height);
    if ((components != 3 && components != 4) || (image != nullptr && image->pixels.size() != count)) {
        report_line(ErrorCode::invalid_argument, "Cannot write image %s as TGA: its pixels do not match its size\n", path);
        return false;
    }
    OutputFile out;
    if (!out.open(path)) {
        report_line(ErrorCode::io, "Cannot write image: %s\n", path);
        return false;
    }
    const unsigned char header[18] = {
        0,  // no ID field
        0,  // no colour map
        2,  // uncompressed true colour
        0, 0, 0, 0, 0,  // colour-map origin, length and entry size
        0, 0,           // x origin
        0, 0,           // y origin
        static_cast<unsigned char>(width & 0xFF),
        static_cast<unsigned char>(width >> 8),
        static_cast<unsigned char>(height & 0xFF),
        static_cast<unsigned char>(height >> 8),
        static_cast<unsigned char>(components * 8),
        0,  // bottom-to-top, left-to-right rows, no attribute bits declared
    };
    bool good = out.write(header, sizeof header);
    if (image != nullptr) {
        good = out.write(image->pixels.data(), image->pixels.size());
    } else {
        std::vector<unsigned char> row(row_bytes);
        for (int k = 0; k < height && good; ++k) {
            fill_row(k, row.data());
            good = out.write(row.data(), row_bytes);
        }
    }
    if (!out.commit()) {
        report_write_failed(path);
        return false;
    }
    return true;
}

}  // namespace

bool write_tga(const char* path, const TgaImage& image)
{
    return write_checked(path, image.width, image.height, image.components, &image, nullptr);
}

bool write_tga_rows(const char* path, int width, int height, int components,
                    const std::function<void(int row, unsigned char* bytes)>& fill_row)
{
    return write_checked(path, width, height, components, nullptr, fill_row);
}

}  // namespace omniremap
