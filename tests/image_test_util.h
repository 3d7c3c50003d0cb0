// Small helpers of the image file tests: byte strings of floats, the lines a
// call reports, and PanoramaInfo records for one plain image.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "panorama.h"
#include "report.h"

using namespace omniremap;

namespace image_test {

inline std::string float_bytes_le(float v)
{
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    return std::string(reinterpret_cast<char*>(b), 4);
}

inline std::string float_bytes_be(float v)
{
    std::string s = float_bytes_le(v);
    return std::string(s.rbegin(), s.rend());
}

inline uint32_t bits(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

// A longitude-latitude record for a width x height picture of one format.
inline PanoramaInfo single_info(Format format, int width, int height, int channels = 3)
{
    PanoramaInfo info;
    info.face_count = 1;
    info.width = width;
    info.height = height;
    info.channels = channels;
    info.format = format;
    info.kind = MapKind::p;
    return info;
}

// Runs `f` inside a ReportScope, giving the lines the image units reported
// during it: the text the program prints for them.
template <typename F>
std::string printed_by(F&& f)
{
    Status status;
    {
        ReportScope scope(status);
        f();
    }
    return status.message;
}

}  // namespace image_test
