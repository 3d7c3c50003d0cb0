// The filtered resampling's machinery: the sampling frames its aprons rely
// on, the nearest filter's promise, thread counts, agreement with the
// engine away from the seams, and the options' checks and words.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "cli/command_line.h"
#include "filter_fixtures.h"

using namespace omniremap;
using namespace filter_fixtures;

namespace {

const MapKind kFaceKinds[] = {MapKind::c, MapKind::cv, MapKind::u, MapKind::uv, MapKind::i,
                              MapKind::iv, MapKind::h, MapKind::rd, MapKind::p};

// A source of each kind at a small size: square faces of n, a 2n x n map,
// a 2n picture for the disc kinds.
Panorama small_source(MapKind kind, int n)
{
    if (kind == MapKind::p) return blank(kind, 0, 2 * n, n);
    if (!has_square_faces(kind)) return blank(kind, 0, 2 * n, 2 * n);
    return blank(kind, n);
}

// The forward projection in the sampling frame and the inverse agree: a
// texel's direction falls back on that texel, on every face of every kind
// with a forward projection. The aprons are built on this.
TEST(FilterFrames, SamplingDirectionsFallBackOnTheirTexels)
{
    for (MapKind kind : kFaceKinds) {
        const Panorama p = small_source(kind, 12);
        const FaceGeometry g = face_geometry(info_of(p));
        for (int f = 0; f < g.faces; ++f)
            for (double v = 0.3; v < g.height; v += 1.7)
                for (double u = 0.2; u < g.width; u += 1.3) {
                    const FacePos back = locate(g, sampling_direction(g, f, u, v));
                    ASSERT_EQ(back.face, f) << code_of(kind) << " at " << u << ", " << v;
                    ASSERT_NEAR(back.u, u, 1e-7) << code_of(kind) << " face " << f;
                    ASSERT_NEAR(back.v, v, 1e-7) << code_of(kind) << " face " << f;
                }
    }
}

// Past a face's edge the continued direction lies on the neighbouring face
// (or the other side of the wrap), about as far past the edge as asked:
// one texel out is a texel's angle from the edge point.
TEST(FilterFrames, ContinuedDirectionsStepOverTheEdge)
{
    for (MapKind kind : kFaceKinds) {
        const Panorama p = small_source(kind, 16);
        const FaceGeometry g = face_geometry(info_of(p));
        for (int f = 0; f < g.faces; ++f) {
            const double w = g.width, h = g.height;
            const double points[4][4] = {{-1.0, h / 2, 0.0, h / 2}, {w + 1.0, h / 2, w, h / 2},
                                         {w / 2, -1.0, w / 2, 0.0}, {w / 2, h + 1.0, w / 2, h}};
            for (const auto& pt : points) {
                const Vector3 out = continued_direction(g, f, pt[0], pt[1]);
                const Vector3 edge = sampling_direction(g, f, pt[2], pt[3]);
                const Vector3 in = sampling_direction(g, f, pt[2] - (pt[0] - pt[2]), pt[3] - (pt[1] - pt[3]));
                auto angle = [](const Vector3& a, const Vector3& b) {
                    return std::acos(std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0, 1.0));
                };
                const double step_in = angle(in, edge);
                if (step_in < 1e-9) continue;  // a pole of the map: its edge is one point
                EXPECT_NEAR(angle(out, edge) / step_in, 1.0, 0.15)
                    << code_of(kind) << " face " << f << " at " << pt[0] << ", " << pt[1];
                const FacePos there = locate(g, out);
                const bool same_place = there.face == f && there.u > 0 && there.u < w && there.v > 0 && there.v < h;
                EXPECT_FALSE(same_place && kind != MapKind::p)
                    << code_of(kind) << " face " << f << ": the step out fell back inside the face";
            }
        }
    }
}

// A label map of two values through the nearest filter: every value of the
// result is one of the source's, for every kind in and out.
TEST(FilterNearest, KeepsOnlyTheSourceValuesForEveryKind)
{
    const float low = 10.0f / 255.0f;
    const float high = 200.0f / 255.0f;
    const MapKind sources[] = {MapKind::c, MapKind::cv, MapKind::u, MapKind::uv, MapKind::i, MapKind::iv,
                               MapKind::h, MapKind::rd, MapKind::p, MapKind::b, MapKind::m, MapKind::r};
    for (MapKind in : sources) {
        Panorama label = small_source(in, 10);
        for_each_texel(label, [&](int f, int i, int j, float* px) {
            px[0] = px[1] = px[2] = ((i / 3 + j / 2 + f) & 1) ? high : low;
        });
        ConvertOptions nearest;
        nearest.filter = Filter::nearest;
        for (MapKind out : kFaceKinds) {
            const Panorama r = convert_one(label, out, 7, 24, 12, nearest);
            ASSERT_FALSE(r.faces.empty()) << code_of(in) << " -> " << code_of(out);
            std::set<float> seen;
            for (const Image& face : r.faces)
                for (float v : face.pixels) seen.insert(v);
            // The close-up shows only the front of the sphere: the rest
            // is black, as the engine gives it.
            if (in == MapKind::m) seen.erase(0.0f);
            for (float v : seen)
                EXPECT_TRUE(v == low || v == high)
                    << code_of(in) << " -> " << code_of(out) << " gives " << v * 255.0f << " / 255";
            EXPECT_EQ(seen.size(), 2u) << code_of(in) << " -> " << code_of(out);
        }
    }
}

// Four channels: alpha is filtered with the colour, every filter keeps a
// constant (the weights of each axis add up to 1), and the channels do not
// bleed into each other.
TEST(FilterChannels, AlphaGoesThroughEveryFilter)
{
    Panorama source = blank(MapKind::cv, 9);
    for (Image& face : source.faces) {
        face.channels = 4;
        face.pixels.assign(static_cast<size_t>(face.width) * face.height * 4, 0.0f);
        for (size_t i = 0; i < face.pixels.size(); i += 4) {
            face.pixels[i] = 0.125f;
            face.pixels[i + 1] = 0.5f;
            face.pixels[i + 2] = 0.75f;
            face.pixels[i + 3] = 0.25f;
        }
    }
    for (Filter filter : {Filter::nearest, Filter::bilinear, Filter::bicubic, Filter::lanczos}) {
        ConvertOptions options;
        options.filter = filter;
        options.antialias = true;
        const Panorama r = convert_one(source, MapKind::p, 0, 40, 20, options);
        ASSERT_EQ(r.faces.size(), 1u);
        ASSERT_EQ(r.faces[0].channels, 4);
        const float expected[4] = {0.125f, 0.5f, 0.75f, 0.25f};
        for (size_t i = 0; i < r.faces[0].pixels.size(); ++i)
            ASSERT_NEAR(r.faces[0].pixels[i], expected[i % 4], 1e-6) << code_of(filter) << " at " << i;
    }
}

// The filtered path shares rows over threads and builds its levels face by
// face: the count must not show in the bits.
TEST(FilterThreads, SameBitsOnAnyThreadCount)
{
    const SmoothField field(20, 4.0, 60.0);
    struct Case {
        MapKind in, out;
        Filter filter;
        int samples;
        bool aa;
    };
    const Case cases[] = {
        {MapKind::p, MapKind::c, Filter::lanczos, 3, true},
        {MapKind::c, MapKind::h, Filter::bicubic, 2, false},
        {MapKind::rd, MapKind::p, Filter::bilinear, 1, true},
    };
    for (const Case& c : cases) {
        const Panorama source = from_function(c.in, 40, 160, 80, field);
        ConvertOptions options;
        options.filter = c.filter;
        options.samples = c.samples;
        options.antialias = c.aa;
        options.threads = 1;
        const Panorama one = convert_one(source, c.out, 48, 200, 100, options);
        for (int threads : {2, 5, 13}) {
            options.threads = threads;
            const Panorama many = convert_one(source, c.out, 48, 200, 100, options);
            ASSERT_EQ(one.faces.size(), many.faces.size());
            for (size_t f = 0; f < one.faces.size(); ++f)
                EXPECT_TRUE(one.faces[f].pixels == many.faces[f].pixels)
                    << code_of(c.in) << " -> " << code_of(c.out) << " on " << threads << " threads, face " << f;
        }
    }
}

// /filter bilinear with 2 x 2 sub-samples takes the engine's positions: away
// from every seam it gives the engine's values (to rounding), whatever the
// kinds and turns, so the two paths agree on frames, mirrors and sub-sample
// positions.
TEST(FilterPositions, BilinearTwoByTwoMatchesTheEngineAwayFromSeams)
{
    const SmoothField field(10, 1.0, 6.0);
    const MapKind pairs[][2] = {{MapKind::p, MapKind::c},  {MapKind::c, MapKind::p},   {MapKind::cv, MapKind::h},
                                {MapKind::h, MapKind::rd}, {MapKind::rd, MapKind::iv}, {MapKind::i, MapKind::u},
                                {MapKind::uv, MapKind::p}, {MapKind::iv, MapKind::cv}};
    for (const auto& pair : pairs) {
        const Panorama source = from_function(pair[0], 32, 128, 64, field);
        std::vector<Source> sources = {Source{view_of(source), {20.0, -35.0, 50.0}, {}, 0.75}};
        Target target;
        target.kind = pair[1];
        target.face_size = 24;
        target.width = 96;
        target.height = 48;
        const Result<Panorama> engine = convert(sources, target);
        ConvertOptions bilinear;
        bilinear.filter = Filter::bilinear;
        bilinear.samples = 2;
        const Result<Panorama> filtered = convert(sources, target, bilinear);
        ASSERT_TRUE(engine.ok() && filtered.ok());
        // On a smooth source the seams' differences are small too; most
        // values agree to rounding, and none is far off.
        size_t close = 0, total = 0;
        double worst = 0.0;
        for (size_t f = 0; f < engine.value.faces.size(); ++f)
            for (size_t i = 0; i < engine.value.faces[f].pixels.size(); ++i) {
                const double d = std::fabs(engine.value.faces[f].pixels[i] - filtered.value.faces[f].pixels[i]);
                close += d < 2e-6;
                ++total;
                worst = std::max(worst, d);
            }
        EXPECT_GT(static_cast<double>(close) / total, 0.8) << code_of(pair[0]) << " -> " << code_of(pair[1]);
        EXPECT_LT(worst, 0.01) << code_of(pair[0]) << " -> " << code_of(pair[1]);
    }
}

TEST(FilterOptions, DefaultsAndRanges)
{
    ConvertOptions options;
    EXPECT_TRUE(is_default_resampling(options));
    options.samples = 2;
    EXPECT_TRUE(is_default_resampling(options));
    options.samples = 3;
    EXPECT_FALSE(is_default_resampling(options));
    options = {};
    options.antialias = true;
    EXPECT_FALSE(is_default_resampling(options));

    const Panorama source = from_function(MapKind::p, 0, 32, 16, SmoothField(3, 1.0, 2.0));
    Target target;
    target.kind = MapKind::c;
    target.face_size = 8;
    for (int samples : {-1, 17}) {
        ConvertOptions bad;
        bad.samples = samples;
        const Result<Panorama> r = convert({Source{view_of(source)}}, target, bad);
        EXPECT_FALSE(r.ok()) << samples;
        EXPECT_NE(r.status.message.find("from 1 to 16"), std::string::npos) << r.status.message;
    }
    ConvertOptions bad;
    bad.filter = static_cast<Filter>(9);
    EXPECT_FALSE(convert({Source{view_of(source)}}, target, bad).ok());

    for (Filter f : {Filter::standard, Filter::nearest, Filter::bilinear, Filter::bicubic, Filter::lanczos}) {
        Filter back = Filter::standard;
        EXPECT_TRUE(filter_from_code(code_of(f), back));
        EXPECT_EQ(back, f);
    }
    Filter any;
    EXPECT_TRUE(filter_from_code("Lanczos", any));
    EXPECT_FALSE(filter_from_code("gauss", any));
}

CommandLine parsed(std::vector<std::string> extra, bool& ok)
{
    std::vector<std::string> words = {"omniremap", "/it", "ppm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "8"};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    CommandLine line;
    bool exit_now = false;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ok = parse_command_line(static_cast<int>(argv.size()), argv.data(), line, exit_now);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return line;
}

TEST(FilterCommandLine, OptionsBeforeTheFirstSource)
{
    bool ok = false;
    CommandLine line = parsed({"/filter", "bicubic", "/samples", "4", "/aa", "/o", "x", "/i", "src"}, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(line.options.filter, Filter::bicubic);
    EXPECT_EQ(line.options.samples, 4);
    EXPECT_TRUE(line.options.antialias);
    EXPECT_EQ(line.output_base, "x");
    ASSERT_EQ(line.sources.size(), 1u);

    line = parsed({"/i", "src"}, ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(is_default_resampling(line.options));

    // /aa takes no value: what follows it is the next option.
    line = parsed({"/aa", "/i", "src", "/y", "90"}, ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(line.options.antialias);
    ASSERT_EQ(line.sources.size(), 1u);
    EXPECT_EQ(line.sources[0].pose.y_degrees, 90.0);

    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"/filter", "gauss", "/i", "src"}, {"/filter", "standard", "/i", "src"},
          {"/samples", "0", "/i", "src"}, {"/samples", "17", "/i", "src"}, {"/i", "src", "/filter", "nearest"}}) {
        parsed(refused, ok);
        std::string text;
        for (const std::string& w : refused) text += w + " ";
        // After the first /i a global option is refused too, with where it
        // belongs.
        EXPECT_FALSE(ok) << text;
    }
}

}  // namespace
