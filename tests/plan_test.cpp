// The plan of frames against convert: every frame through a plan must be
// the bits convert gives that frame, whatever the kinds, turns, filter,
// channel count, values (float or 8-bit steps) and thread count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/vector_math.h"
#include "library/plan_gather.h"
#include "omniremap/omniremap.h"
#include "test_support.h"
#include "omniremap/samples.h"

namespace {

using testing_support::same_bits;

using namespace omniremap;

// A frame of `kind` with faces of w x h, values from a hash of the frame
// number and the sample: floats in [0, 1.25) or 8-bit steps k / 255.
Panorama frame_of(MapKind kind, int w, int h, int channels, int number, bool bytes)
{
    Panorama p;
    p.kind = kind;
    p.linear = !bytes;
    const int faces = has_square_faces(kind) ? face_count(kind) : 1;
    uint32_t state = 2654435761u * static_cast<uint32_t>(number + 1);
    for (int f = 0; f < faces; ++f) {
        Image image;
        image.width = w;
        image.height = h;
        image.channels = channels;
        image.pixels.resize(static_cast<size_t>(w) * h * channels);
        for (float& v : image.pixels) {
            state = state * 1664525u + 1013904223u;
            const uint32_t x = state >> 8;
            v = bytes ? static_cast<float>(x % 256) / 255.0f : static_cast<float>(x) / 13421772.8f;
        }
        p.faces.push_back(std::move(image));
    }
    return p;
}

struct Case {
    const char* name;
    MapKind from;
    int w, h;
    MapKind to;
    int size, width, height;  // face size, or width x height for p
    double x, y, z, yaw, pitch, roll;
    Filter filter;
    int samples;
    bool antialias;
    int channels;
    bool precomputed;  // the plan keeps the lookups
};

const Case kCases[] = {
    {"p_to_c", MapKind::p, 64, 32, MapKind::c, 16, 0, 0, 0, 0, 0, 0, 0, 0, Filter::standard, 0, false, 3, true},
    {"p_to_eac_turned", MapKind::p, 64, 32, MapKind::eac, 12, 0, 0, 10, -20, 35, 5, 12, -7, Filter::standard, 0, false, 3, true},
    {"c_to_p_alpha", MapKind::c, 16, 16, MapKind::p, 0, 50, 24, 0, 90, 0, 0, 0, 0, Filter::standard, 0, false, 4, true},
    {"eac_to_rd", MapKind::eac, 12, 12, MapKind::rd, 9, 0, 0, 0, 0, 45, 0, 0, 0, Filter::standard, 0, false, 3, true},
    {"h_to_cv", MapKind::h, 8, 8, MapKind::cv, 10, 0, 0, 30, 0, 0, 0, 0, 0, Filter::standard, 0, false, 3, true},
    {"ball_to_p", MapKind::b, 40, 40, MapKind::p, 0, 32, 16, 0, 0, 0, 0, 0, 0, Filter::standard, 0, false, 3, true},
    {"p_to_cg", MapKind::p, 48, 24, MapKind::cg, 11, 0, 0, 0, 0, 0, 0, 0, 0, Filter::standard, 0, false, 3, true},
    {"nearest", MapKind::p, 64, 32, MapKind::cv, 12, 0, 0, 0, 15, 0, 0, 0, 0, Filter::nearest, 0, false, 3, false},
    {"bilinear", MapKind::p, 64, 32, MapKind::cv, 12, 0, 0, 0, 0, 0, 0, 0, 0, Filter::bilinear, 0, false, 3, false},
    {"bicubic", MapKind::c, 16, 16, MapKind::p, 0, 40, 20, 5, 0, 0, 0, 0, 0, Filter::bicubic, 0, false, 3, false},
    {"lanczos", MapKind::p, 64, 32, MapKind::eac, 10, 0, 0, 0, 0, 0, 0, 0, 0, Filter::lanczos, 0, false, 3, false},
    {"p_to_oct", MapKind::p, 64, 32, MapKind::oct, 0, 16, 16, 0, 0, 20, 0, 0, 0, Filter::standard, 0, false, 3, false},
    {"p_to_persp", MapKind::p, 64, 32, MapKind::persp, 0, 24, 16, 0, 30, 0, 0, 0, 0, Filter::standard, 0, false, 3, false},
    {"dfish_to_p", MapKind::dfish, 64, 32, MapKind::p, 0, 32, 16, 0, 0, 0, 0, 0, 0, Filter::standard, 0, false, 3, false},
    {"samples_3_antialias", MapKind::p, 64, 32, MapKind::c, 6, 0, 0, 0, 0, 0, 0, 0, 0, Filter::standard, 3, true, 3, false},
};

TEST(Plan, EveryFrameIsConvertOfThatFrame)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Source source;
        source.pose.x_degrees = c.x;
        source.pose.y_degrees = c.y;
        source.pose.z_degrees = c.z;
        source.pose.yaw_degrees = c.yaw;
        source.pose.pitch_degrees = c.pitch;
        source.pose.roll_degrees = c.roll;
        source.weight = 0.75;
        Target target;
        target.kind = c.to;
        target.face_size = c.size;
        target.width = c.width;
        target.height = c.height;
        ConvertOptions options;
        options.filter = c.filter;
        options.samples = c.samples;
        options.antialias = c.antialias;
        const Result<Plan> plan = make_plan({c.from, c.w, c.h, c.channels}, source, target, options);
        ASSERT_TRUE(plan.ok()) << plan.status.message;
        EXPECT_EQ(plan.value.precomputed, c.precomputed);
        Panorama out;  // reused from frame to frame, as a video loop does
        for (int number = 0; number < 4; ++number) {
            const bool bytes = number % 2 == 1;
            const Panorama frame = frame_of(c.from, c.w, c.h, c.channels, number, bytes);
            const PanoramaView view = view_of(frame);
            ASSERT_TRUE(apply_plan(plan.value, view, out, 1 + 2 * number).ok());
            Source with = source;
            with.pixels = view;
            const Result<Panorama> expected = convert({with}, target, options);
            ASSERT_TRUE(expected.ok()) << expected.status.message;
            EXPECT_TRUE(same_bits(out, expected.value)) << "frame " << number;
        }
    }
}

// A frame lent as its 8- or 16-bit samples (ImageView bits 8 or 16) goes
// through the plan with the bits of the float frame those samples read as,
// and of convert: the 8-bit one through the byte gather, four lanes wide
// where the processor has it. Kinds of one picture, of six faces, turns and
// alpha.
TEST(Plan, FramesLentAsTheirSamplesGiveTheBitsOfTheirFloats)
{
    struct Lent {
        const char* name;
        MapKind from;
        int w, h, channels;
        MapKind to;
        int size, width, height;
        double yaw;
    };
    const Lent cases[] = {
        {"p_to_eac", MapKind::p, 64, 32, 3, MapKind::eac, 12, 0, 0, 25.0},
        {"p_to_c_alpha", MapKind::p, 48, 24, 4, MapKind::c, 10, 0, 0, 0.0},
        {"c_to_p", MapKind::c, 16, 16, 3, MapKind::p, 0, 40, 20, -60.0},
    };
    for (const Lent& c : cases) {
        for (const int bits : {8, 16}) {
            SCOPED_TRACE(std::string(c.name) + (bits == 8 ? " 8-bit" : " 16-bit"));
            Source source;
            source.pose.yaw_degrees = c.yaw;
            Target target;
            target.kind = c.to;
            target.face_size = c.size;
            target.width = c.width;
            target.height = c.height;
            const Result<Plan> plan = make_plan({c.from, c.w, c.h, c.channels}, source, target);
            ASSERT_TRUE(plan.ok()) << plan.status.message;
            ASSERT_TRUE(plan.value.precomputed);
            const int faces = has_square_faces(c.from) ? face_count(c.from) : 1;
            const size_t count = static_cast<size_t>(c.w) * c.h * c.channels;
            std::vector<std::vector<uint8_t>> bytes(faces, std::vector<uint8_t>(count));
            std::vector<std::vector<uint16_t>> words(faces, std::vector<uint16_t>(count));
            Panorama floats;
            floats.kind = c.from;
            uint32_t state = 977u;
            for (int f = 0; f < faces; ++f) {
                Image image;
                image.width = c.w;
                image.height = c.h;
                image.channels = c.channels;
                image.pixels.resize(count);
                for (size_t i = 0; i < count; ++i) {
                    state = state * 1664525u + 1013904223u;
                    bytes[f][i] = static_cast<uint8_t>(state >> 24);
                    words[f][i] = static_cast<uint16_t>(state >> 16);
                    image.pixels[i] = bits == 8 ? unorm8_floats()[bytes[f][i]] : unorm16_floats()[words[f][i]];
                }
                floats.faces.push_back(std::move(image));
            }
            PanoramaView lent;
            lent.kind = c.from;
            for (int f = 0; f < faces; ++f) {
                ImageView view;
                view.width = c.w;
                view.height = c.h;
                view.channels = c.channels;
                view.bits = bits;
                view.samples = bits == 8 ? static_cast<const void*>(bytes[f].data())
                                         : static_cast<const void*>(words[f].data());
                lent.faces.push_back(view);
            }
            Panorama from_samples, from_floats;
            ASSERT_TRUE(apply_plan(plan.value, lent, from_samples).ok());
            const PanoramaView float_view = view_of(floats);
            ASSERT_TRUE(apply_plan(plan.value, float_view, from_floats).ok());
            EXPECT_TRUE(same_bits(from_samples, from_floats));
            Source with = source;
            with.pixels = lent;
            const Result<Panorama> expected = convert({with}, target);
            ASSERT_TRUE(expected.ok()) << expected.status.message;
            EXPECT_TRUE(same_bits(from_samples, expected.value));
        }
    }
}

// The tests above compare the plan with convert on the gather this
// processor gets; CTest runs them again on the baseline unit
// (Plan.OnTheBaselineUnit) and on AVX (Plan.OnTheFourLaneUnit), so every
// gather is held to convert's bits. Here: the eight-lane gather is the one
// taken where the processor has AVX-512F, the four-lane one where it has
// AVX2, unless OMNIREMAP_ISA holds the program below them (or the build has
// no vector unit beyond the baseline).
TEST(Plan, TheWidestVectorGatherIsTakenWhereTheProcessorHasIt)
{
    __builtin_cpu_init();
    const char* cap = std::getenv("OMNIREMAP_ISA");
    VectorIsa capped = VectorIsa::avx512;
    if (cap != nullptr && !parse_vector_isa(cap, capped)) capped = VectorIsa::avx512;  // ignored, as the program ignores it
    plan_detail::GatherUnit want = plan_detail::GatherUnit::plain;
    if (__builtin_cpu_supports("avx512f") && vector_isa_supported(VectorIsa::avx512) && capped >= VectorIsa::avx512)
        want = plan_detail::GatherUnit::avx512;
    else if (__builtin_cpu_supports("avx2") && vector_isa_supported(VectorIsa::avx) && capped >= VectorIsa::avx)
        want = plan_detail::GatherUnit::avx2;
    EXPECT_EQ(plan_detail::gather_unit(), want);
    EXPECT_EQ(plan_detail::vector_gather_chosen(), want != plan_detail::GatherUnit::plain);
}

TEST(Plan, MemoryIsStatedAndLimited)
{
    Target target;
    target.kind = MapKind::c;
    target.face_size = 32;
    const FrameShape shape{MapKind::p, 128, 64, 3};
    const Result<Plan> plan = make_plan(shape, {}, target);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan.value.bytes, size_t{6} * 32 * 32 * 84);
    const Result<Plan> refused = make_plan(shape, {}, target, {}, plan.value.bytes - 1);
    EXPECT_EQ(refused.status.code, ErrorCode::invalid_argument);
    EXPECT_NE(refused.status.message.find("limit"), std::string::npos);
    EXPECT_TRUE(make_plan(shape, {}, target, {}, plan.value.bytes).ok());
}

TEST(Plan, RefusesAFrameOfAnotherShape)
{
    Target target;
    target.kind = MapKind::c;
    target.face_size = 8;
    const Result<Plan> plan = make_plan({MapKind::p, 32, 16, 3}, {}, target);
    ASSERT_TRUE(plan.ok());
    const Panorama frames[] = {frame_of(MapKind::p, 32, 18, 3, 0, true), frame_of(MapKind::p, 32, 16, 4, 0, true),
                               frame_of(MapKind::c, 16, 16, 3, 0, true)};
    for (const Panorama& frame : frames) {
        Panorama out;
        const Status status = apply_plan(plan.value, view_of(frame), out);
        EXPECT_EQ(status.code, ErrorCode::invalid_argument);
        EXPECT_NE(status.message.find("plan is for p 32 x 16"), std::string::npos) << status.message;
    }
    EXPECT_FALSE(make_plan({MapKind::c, 16, 12, 3}, {}, target).ok());
    EXPECT_FALSE(make_plan({MapKind::p, 32, 16, 2}, {}, target).ok());
}

}  // namespace
