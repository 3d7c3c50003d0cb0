// Helpers of the codec tests: whole pictures written and read through a
// Codec row, with each row checked to come exactly once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imageio/codec.h"
#include "imageio/row_blocks.h"

namespace codec_test {

// A picture of width x height pixels of `channels` floats, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<float> pixels;

    float* at(int x, int y) { return &pixels[(size_t(y) * width + x) * channels]; }
    const float* at(int x, int y) const { return &pixels[(size_t(y) * width + x) * channels]; }
};

inline Picture blank(int width, int height, int channels)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.pixels.assign(size_t(width) * height * channels, 0.0f);
    return p;
}

// Writes the picture through the codec; `settings` gives bits, quality and the
// rest, its size and channels are the picture's.
inline omniremap::Status write_picture(const omniremap::Codec& codec, const std::string& path,
                                       const Picture& picture, omniremap::WriteSettings settings = {})
{
    settings.width = picture.width;
    settings.height = picture.height;
    settings.channels = picture.channels;
    omniremap::Status status;
    std::vector<int> asked(size_t(picture.height), 0);
    const size_t row_floats = size_t(picture.width) * picture.channels;
    const bool ok = omniremap::write_codec_rows(
        codec,         path.c_str(), settings,
        [&](int y, float* row) {
            EXPECT_TRUE(y >= 0 && y < picture.height) << y;
            if (y < 0 || y >= picture.height) return;
            ++asked[size_t(y)];
            std::memcpy(row, picture.pixels.data() + size_t(y) * row_floats, row_floats * 4);
        },
        status);
    EXPECT_EQ(ok, status.ok()) << status.message;
    if (ok) {
        for (int y = 0; y < picture.height; ++y) EXPECT_EQ(asked[size_t(y)], 1) << "row " << y;
    }
    return status;
}

struct ReadResult {
    omniremap::ProbeResult probe = omniremap::ProbeResult::missing;
    bool read = false;
    omniremap::Status status;
    Picture picture;
};

// Probes and, when the probe accepts the file, reads it.
inline ReadResult read_picture(const omniremap::Codec& codec, const std::string& path)
{
    ReadResult r;
    omniremap::ImageHeader header;
    r.probe = codec.probe(path.c_str(), header, r.status);
    if (r.probe != omniremap::ProbeResult::ok) return r;
    EXPECT_TRUE(r.status.ok() && r.status.message.empty()) << r.status.message;
    r.picture = blank(header.width, header.height, header.channels);
    std::vector<int> given(size_t(header.height), 0);
    const size_t row_floats = size_t(header.width) * header.channels;
    r.read = omniremap::read_codec_rows(
        codec,         path.c_str(), header,
        [&](int y, const float* row) {
            EXPECT_TRUE(y >= 0 && y < header.height) << y;
            if (y < 0 || y >= header.height) return;
            ++given[size_t(y)];
            std::memcpy(r.picture.pixels.data() + size_t(y) * row_floats, row, row_floats * 4);
        },
        r.status);
    EXPECT_EQ(r.read, r.status.ok()) << r.status.message;
    if (r.read) {
        for (int y = 0; y < header.height; ++y) EXPECT_EQ(given[size_t(y)], 1) << "row " << y;
        EXPECT_TRUE(r.status.message.empty()) << r.status.message;
    }
    // The plane path, which conversions take, reads the same floats or
    // fails with the same line.
    std::vector<float> plane(r.picture.pixels.size(), 0.0f);
    omniremap::Status plane_status;
    const bool plane_read =
        omniremap::read_codec_plane(codec, path.c_str(), header, plane.data(), plane_status);
    EXPECT_EQ(plane_read, r.read) << plane_status.message;
    EXPECT_EQ(plane_status.message, r.status.message);
    if (r.read && plane_read) {
        EXPECT_EQ(std::memcmp(plane.data(), r.picture.pixels.data(), plane.size() * sizeof(float)), 0)
            << "the plane path read other values than the row path";
    }
    return r;
}

inline int line_count(const std::string& text)
{
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// The float 8-bit sample b reads as, and the 16-bit one.
inline float unorm8(int b) { return float(b) * (1.0f / 255.0f); }

// Every sample of `got` equal to `want`'s, bit for bit; the first few
// differences are reported with their places.
inline void expect_same_pixels(const Picture& got, const Picture& want, const std::string& what)
{
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    ASSERT_EQ(got.channels, want.channels) << what;
    int reported = 0;
    for (size_t i = 0; i < want.pixels.size() && reported < 5; ++i)
        if (std::memcmp(&got.pixels[i], &want.pixels[i], 4) != 0) {
            ADD_FAILURE() << what << ": sample " << i << " (pixel " << i / want.channels << ") is "
                          << got.pixels[i] << ", expected " << want.pixels[i];
            ++reported;
        }
}

// Every sample within `tolerance` of want's, relative to max(1, |want|).
inline void expect_near_pixels(const Picture& got, const Picture& want, double tolerance,
                               const std::string& what, bool relative = false)
{
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    ASSERT_EQ(got.channels, want.channels) << what;
    int reported = 0;
    for (size_t i = 0; i < want.pixels.size() && reported < 5; ++i) {
        const double scale = relative ? std::max(1e-30, double(std::fabs(want.pixels[i]))) : 1.0;
        if (!(std::fabs(double(got.pixels[i]) - want.pixels[i]) <= tolerance * scale)) {
            ADD_FAILURE() << what << ": sample " << i << " (pixel " << i / want.channels << ") is "
                          << got.pixels[i] << ", expected " << want.pixels[i];
            ++reported;
        }
    }
}

}  // namespace codec_test
