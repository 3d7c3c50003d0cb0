// The engine on several threads gives the same bits as on one, and both the
// same bits as the plain loop of the reference, for every output kind and
// every kind of source lookup; plus the pieces the threads rest on.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "constants.h"
#include "panorama.h"
#include "resample/transform.h"
#include "base/workers.h"

using namespace omniremap;

namespace {

// A picture without symmetry: every float differs from its neighbours and
// from the same place on the other faces, in a way no flip or turn keeps.
Plane pattern_plane(size_t pixels, int channels, uint32_t seed)
{
    Plane p(pixels * static_cast<size_t>(channels));
    uint32_t x = seed * 2654435761u + 12345u;
    for (float& v : p) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<float>(x >> 8) * (1.0f / 16777216.0f);
    }
    return p;
}

struct KindSource {
    FaceSet faces;
    PanoramaInfo info;
};

KindSource make_source(MapKind kind, int channels)
{
    KindSource s;
    s.info.kind = kind;
    s.info.channels = channels;
    s.info.face_count = face_count(kind);
    if (is_face_kind(kind)) {
        const int n = 20;
        s.info.face_size = n;
        s.info.width = n;
        s.info.height = n;
    } else {
        // A longitude-latitude map twice as wide as high; the discs square.
        s.info.width = kind == MapKind::p ? 80 : 48;
        s.info.height = kind == MapKind::p ? 40 : 48;
    }
    const size_t pixels = is_face_kind(kind) ? static_cast<size_t>(s.info.face_size) * s.info.face_size
                                             : static_cast<size_t>(s.info.width) * s.info.height;
    for (int f = 0; f < s.info.face_count; ++f)
        s.faces.faces.push_back(pattern_plane(pixels, channels, static_cast<uint32_t>(97 * static_cast<int>(kind) + f)));
    return s;
}

PanoramaInfo make_output(MapKind kind, int channels)
{
    PanoramaInfo o;
    o.kind = kind;
    o.channels = channels;
    o.face_count = face_count(kind);
    if (is_face_kind(kind)) {
        o.face_size = 13;  // odd, so no thread gets an even share by luck
        o.width = o.face_size;
        o.height = o.face_size;
    } else {
        o.width = 42;
        o.height = 21;
    }
    return o;
}

FaceSet output_buffers(const PanoramaInfo& o, float start)
{
    const bool face_kind = is_face_kind(o.kind);
    const size_t pixels = face_kind ? static_cast<size_t>(o.face_size) * o.face_size
                                    : static_cast<size_t>(o.width) * o.height;
    FaceSet out;
    out.faces.assign(static_cast<size_t>(o.face_count), Plane(pixels * static_cast<size_t>(o.channels), start));
    return out;
}

bool same_bits(const FaceSet& a, const FaceSet& b)
{
    if (a.faces.size() != b.faces.size()) return false;
    for (size_t f = 0; f < a.faces.size(); ++f) {
        if (a.faces[f].size() != b.faces[f].size()) return false;
        if (std::memcmp(a.faces[f].data(), b.faces[f].data(), a.faces[f].size() * sizeof(float)) != 0)
            return false;
    }
    return true;
}

// Two sources, each turned its own way, added onto an output that already
// holds something: the order of additions is part of what must not change.
std::vector<SourceSetup> two_turned_sources()
{
    SourceSetup a;
    a.pose.x_degrees = 0.3 / kDegToRad;
    a.pose.y_degrees = -1.2 / kDegToRad;
    a.pose.z_degrees = 2.9 / kDegToRad;
    a.weight = 0.7;
    SourceSetup b;
    b.pose.y_degrees = 180.0;
    b.weight = 0.45;
    return {a, b};
}

const MapKind kOutputKinds[] = {MapKind::c, MapKind::cv, MapKind::u, MapKind::uv, MapKind::i, MapKind::iv, MapKind::eac, MapKind::h, MapKind::rd, MapKind::p};
const MapKind kSourceKinds[] = {MapKind::c, MapKind::cv, MapKind::u, MapKind::uv, MapKind::i, MapKind::iv, MapKind::eac, MapKind::h, MapKind::rd, MapKind::p, MapKind::b, MapKind::m, MapKind::r};

std::string kind_name(MapKind kind) { return code_of(kind); }

}  // namespace

TEST(TransformThreads, EveryKindGivesTheSameBitsOnOneThreadOnSeveralAndInThePlainLoop)
{
    const std::vector<SourceSetup> source_setups = two_turned_sources();
    for (int channels : {3, 4}) {
        for (MapKind in_kind : kSourceKinds) {
            const KindSource src = make_source(in_kind, channels);
            for (MapKind out_kind : kOutputKinds) {
                const PanoramaInfo out = make_output(out_kind, channels);
                FaceSet reference = output_buffers(out, 0.125f);
                for (const SourceSetup& source_setup : source_setups)
                    ASSERT_TRUE(transform_source_reference(src.faces, src.info, source_setup, out, reference));
                for (int threads : {1, 2, 3, 8}) {
                    FaceSet result = output_buffers(out, 0.125f);
                    for (const SourceSetup& source_setup : source_setups)
                        ASSERT_TRUE(transform_source_threads(src.faces, src.info, source_setup, out, result, threads));
                    EXPECT_TRUE(same_bits(result, reference))
                        << kind_name(in_kind) << " to " << kind_name(out_kind) << ", " << channels
                        << " channels, " << threads << " threads";
                }
                FaceSet automatic = output_buffers(out, 0.125f);
                for (const SourceSetup& source_setup : source_setups)
                    ASSERT_TRUE(transform_source(src.faces, src.info, source_setup, out, automatic));
                EXPECT_TRUE(same_bits(automatic, reference))
                    << kind_name(in_kind) << " to " << kind_name(out_kind) << ", " << channels
                    << " channels, threads by processor count";
            }
        }
    }
}

TEST(TransformThreads, LargerFacesOfTheTabledKindsMatchThePlainLoop)
{
    // The longitude-latitude and rhombic outputs take their per-row and
    // per-column values from tables; a larger grid checks more of them.
    const KindSource src = make_source(MapKind::p, 3);
    SourceSetup source_setup;
    source_setup.pose.x_degrees = -0.6 / kDegToRad;
    source_setup.pose.z_degrees = 0.25 / kDegToRad;
    for (MapKind out_kind : {MapKind::rd, MapKind::p, MapKind::h}) {
        PanoramaInfo out = make_output(out_kind, 3);
        if (out_kind == MapKind::p) {
            out.width = 300;
            out.height = 150;
        } else {
            // More than one batch of pixels per row, the last one partial.
            out.face_size = 136;
            out.width = out.height = 136;
        }
        FaceSet reference = output_buffers(out, 0.0f);
        ASSERT_TRUE(transform_source_reference(src.faces, src.info, source_setup, out, reference));
        FaceSet result = output_buffers(out, 0.0f);
        ASSERT_TRUE(transform_source_threads(src.faces, src.info, source_setup, out, result, 5));
        EXPECT_TRUE(same_bits(result, reference)) << kind_name(out_kind);
    }
}

TEST(TransformThreads, MissingSourceFaceIsBlackAsInTheEngine)
{
    // A face never allocated sends the engine to the plain loop, where a
    // lookup on it gives black. The engine itself runs on the same source
    // with that face allocated and black: the two must be the same bits,
    // and differ from the whole source, so the face is really looked up.
    const KindSource whole = make_source(MapKind::c, 3);
    KindSource missing = whole;
    missing.faces.faces[3].clear();
    KindSource black = whole;
    std::fill(black.faces.faces[3].begin(), black.faces.faces[3].end(), 0.0f);
    SourceSetup turned;
    turned.pose.y_degrees = 0.4 / kDegToRad;
    for (MapKind out_kind : {MapKind::p, MapKind::cv, MapKind::h}) {
        const PanoramaInfo out = make_output(out_kind, 3);
        FaceSet reference = output_buffers(out, 0.0f);
        ASSERT_TRUE(transform_source_reference(missing.faces, missing.info, turned, out, reference));
        FaceSet fallback = output_buffers(out, 0.0f);
        ASSERT_TRUE(transform_source_threads(missing.faces, missing.info, turned, out, fallback, 4));
        FaceSet engine = output_buffers(out, 0.0f);
        ASSERT_TRUE(transform_source_threads(black.faces, black.info, turned, out, engine, 4));
        FaceSet full = output_buffers(out, 0.0f);
        ASSERT_TRUE(transform_source_threads(whole.faces, whole.info, turned, out, full, 4));
        EXPECT_TRUE(same_bits(engine, reference)) << kind_name(out_kind);
        EXPECT_TRUE(same_bits(fallback, reference)) << kind_name(out_kind);
        EXPECT_FALSE(same_bits(full, reference)) << kind_name(out_kind);

        // A face left out of the list (a null entry) is black the same way,
        // and only that face: the faces after it are still looked up.
        FaceList list = face_list(whole.faces);
        list.faces[3] = nullptr;
        FaceSet unlisted = output_buffers(out, 0.0f);
        ASSERT_TRUE(transform_source_threads(list, whole.info, turned, out, unlisted, 4));
        EXPECT_TRUE(same_bits(unlisted, engine)) << kind_name(out_kind);
    }
}

TEST(TransformThreads, MoreThreadsThanRowsIsFine)
{
    const KindSource src = make_source(MapKind::p, 3);
    PanoramaInfo out = make_output(MapKind::p, 3);
    out.width = 5;
    out.height = 2;
    FaceSet reference = output_buffers(out, 0.0f);
    ASSERT_TRUE(transform_source_reference(src.faces, src.info, SourceSetup(), out, reference));
    for (int threads : {0, 2, 64}) {
        FaceSet result = output_buffers(out, 0.0f);
        ASSERT_TRUE(transform_source_threads(src.faces, src.info, SourceSetup(), out, result, threads));
        EXPECT_TRUE(same_bits(result, reference)) << threads;
    }
}

TEST(Workers, EveryIndexIsDoneExactlyOnce)
{
    for (int threads : {1, 2, 7, 40}) {
        const int count = 1000;
        std::vector<std::atomic<int>> seen(count);
        for (auto& s : seen) s = 0;
        for_each_index(count, threads, [&seen](int64_t i) { seen[static_cast<size_t>(i)].fetch_add(1); });
        for (int i = 0; i < count; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)].load(), 1) << i << ", " << threads;
    }
    int calls = 0;
    for_each_index(0, 4, [&calls](int64_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(Workers, CountsTheProcessorsOfTheAffinityMask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_EQ(usable_cpu_count(), CPU_COUNT(&set));
    EXPECT_GE(usable_cpu_count(), 1);
}

TEST(Workers, ARestrictedMaskCountsOneProcessor)
{
    // The mask belongs to the thread, so restrict a thread of our own and
    // leave the test process as it was.
    int counted = -1;
    std::thread t([&counted] {
        cpu_set_t set;
        CPU_ZERO(&set);
        ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
        int first = 0;
        while (!CPU_ISSET(first, &set)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        counted = usable_cpu_count();
    });
    t.join();
    EXPECT_EQ(counted, 1);
}

namespace {

// Out of line and through volatile pointers, so the compiler cannot merge
// the two calls into one that computes both.
double (*volatile plain_sin)(double) = [](double x) { return std::sin(x); };
double (*volatile plain_cos)(double) = [](double x) { return std::cos(x); };

// The engine writes the sine and cosine of one angle side by side, which the
// compiler turns into one call that computes both.
struct SinCos {
    double s, c;
};
__attribute__((noinline)) SinCos together(double x) { return {std::sin(x), std::cos(x)}; }

}  // namespace

TEST(MathCalls, SineAndCosineOfOneAngleAreTheSameBitsTogetherAsApart)
{
    // Angles as the engine meets them: polar angles in [0, pi], azimuths in
    // [0, 2 pi] and a little beyond, and rotation angles of any size.
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 400000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const double unit = static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0);
        const double angle = i % 4 == 3 ? (unit - 0.5) * 2000.0 : unit * 6.3;
        const SinCos both = together(angle);
        const double s = plain_sin(angle);
        const double c = plain_cos(angle);
        ASSERT_EQ(std::memcmp(&both.s, &s, sizeof s), 0) << angle;
        ASSERT_EQ(std::memcmp(&both.c, &c, sizeof c), 0) << angle;
    }
    for (double angle : {0.0, -0.0, 1.5707963267948966, 3.141592653589793, 6.283185307179586, 1e-300, 1e22}) {
        const SinCos both = together(angle);
        const double s = plain_sin(angle);
        const double c = plain_cos(angle);
        EXPECT_EQ(std::memcmp(&both.s, &s, sizeof s), 0) << angle;
        EXPECT_EQ(std::memcmp(&both.c, &c, sizeof c), 0) << angle;
    }
}
