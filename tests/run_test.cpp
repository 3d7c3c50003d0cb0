#include "cli/run.h"

#include <gtest/gtest.h>

using namespace omniremap;

namespace {

// A run whose one source is already in memory: a 8 x 4 longitude-latitude
// picture of `channels` channels, all 0.5.
RunState prepared_run(int out_kind, int out_format, int size, int channels)
{
    RunState s;
    s.input.kind = MapKind::p;
    s.input.format = Format::tga;
    s.input.face_count = 1;
    s.input.width = 8;
    s.input.height = 4;
    s.input.channels = channels;
    s.output.kind = out_kind;
    s.output.format = out_format;
    if (out_kind == MapKind::p) {
        s.output.width = 2 * size;
        s.output.height = size;
    } else {
        s.output.face_size = size;
    }
    s.sources.resize(1);
    s.source_faces.resize(1);
    s.source_faces[0].faces.assign(1, Plane(8 * 4 * static_cast<size_t>(channels), 0.5f));
    s.source_info.assign(1, s.input);
    return s;
}

}  // namespace

TEST(RunDriver, FaceCountsPerKind)
{
    const int expected[] = {6, 6, 6, 6, 6, 6, 12, 12, 1, 1, 1, 1};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(faces_for_kind(k), expected[k]) << k;
    EXPECT_EQ(faces_for_kind(-1), 1);
    EXPECT_EQ(faces_for_kind(12), 1);
}

TEST(RunDriver, OutputSizesFaceBuffersAndChannels)
{
    struct Case {
        int kind, format, size, in_channels;
        int faces, width, height, face_edge_w, face_edge_h, channels;
    };
    const Case cases[] = {
        {MapKind::c, Format::ppm, 256, 3, 6, 256, 256, 256, 256, 3},
        {MapKind::cv, Format::ppm, 256, 3, 6, 768, 1024, 256, 256, 3},
        {MapKind::h, Format::pfm, 128, 3, 12, 384, 512, 128, 128, 3},
        {MapKind::rd, Format::pfm, 128, 3, 12, 384, 512, 128, 128, 3},
        {MapKind::p, Format::pfm, 4, 3, 1, 8, 4, 8, 4, 3},
        {MapKind::p, Format::tga, 4, 4, 1, 8, 4, 8, 4, 4},   // alpha kept only for TGA output
        {MapKind::p, Format::ppm, 4, 4, 1, 8, 4, 8, 4, 3},
        {MapKind::i, Format::tga, 2, 3, 6, 2, 2, 2, 2, 3},
    };
    for (const Case& c : cases) {
        RunState s = prepared_run(c.kind, c.format, c.size, c.in_channels);
        ASSERT_TRUE(transform_all(s));
        EXPECT_EQ(s.output.face_count, c.faces);
        EXPECT_EQ(s.output.width, c.width);
        EXPECT_EQ(s.output.height, c.height);
        EXPECT_EQ(s.output.channels, c.channels);
        ASSERT_EQ(s.output_faces.faces.size(), static_cast<size_t>(c.faces));
        for (const Plane& f : s.output_faces.faces)
            EXPECT_EQ(f.size(), static_cast<size_t>(c.face_edge_w) * c.face_edge_h * c.channels);
        if (c.kind == MapKind::p) {
            EXPECT_EQ(s.output.face_size, 0);
        }
    }
}

TEST(RunDriver, AFourChannelSourceAddsAlphaOnlyIntoAFourChannelOutput)
{
    RunState tga = prepared_run(MapKind::p, Format::tga, 2, 4);
    ASSERT_TRUE(transform_all(tga));
    for (float v : tga.output_faces.faces[0]) EXPECT_EQ(v, 0.5f);
    RunState pfm = prepared_run(MapKind::p, Format::pfm, 2, 4);
    ASSERT_TRUE(transform_all(pfm));
    for (float v : pfm.output_faces.faces[0]) EXPECT_EQ(v, 0.5f);  // three channels, alpha dropped
}

TEST(RunDriver, ReleaseLeavesNothingBehind)
{
    RunState s = prepared_run(MapKind::c, Format::pfm, 4, 3);
    ASSERT_TRUE(transform_all(s));
    release_all(s);
    EXPECT_TRUE(s.sources.empty());
    EXPECT_TRUE(s.source_faces.empty());
    EXPECT_TRUE(s.output_faces.faces.empty());
    release_all(s);  // a second release is harmless
}
