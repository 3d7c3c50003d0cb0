// A source held as the samples of an 8- or 16-bit file gives the same bits
// as the same source held as the floats those samples read as, through the
// engine, its plain loop and the filtered paths, for every source kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "constants.h"
#include "panorama.h"
#include "resample/filtered_transform.h"
#include "resample/transform.h"

using namespace omniremap;

namespace {

// One source twice: its samples, and the float plane of each face.
struct TwoForms {
    PanoramaInfo info;
    // Holds the samples when the texel is u8. For u16 each inner vector stays empty, and `words`
    // mirrors this the other way round.
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<std::vector<std::uint16_t>> words;
    // The table's float for each sample, padding included, so an index means the same sample here
    // as in `bytes` or `words`.
    FaceSet floats;
    // Raw pointers into `bytes` or `words`. A copy of this struct would still point into the
    // original's vectors, so it is filled in place and passed by reference.
    SourceFaces held;
};

// Every face's samples without symmetry; `row_extra` samples after each row
// (a face cut from a wider picture). The spans point into `two`, which the
// caller keeps where it is.
void make_two_forms(TwoForms& two, MapKind kind, int channels, Texel texel, int row_extra)
{
    PanoramaInfo& info = two.info;
    info.kind = kind;
    info.channels = channels;
    info.face_count = face_count(kind);
    const bool square = is_face_kind(kind);
    info.face_size = square ? 18 : 0;
    info.width = square ? 18 : (kind == MapKind::p ? 70 : 44);
    info.height = square ? 18 : (kind == MapKind::p ? 35 : 44);
    // Counted in samples, not pixels or bytes: a p picture of 3 channels with 5 extra has rows of
    // 70 * 3 + 5 = 215, and 215 * 35 = 7525 samples in all.
    const size_t row = static_cast<size_t>(info.width) * channels + static_cast<size_t>(row_extra);
    const size_t count = row * static_cast<size_t>(info.height);
    const float* table = texel == Texel::u8 ? unorm8_floats() : unorm16_floats();
    // The seed leaves out the texel kind and the row extra, so a given kind and channel count
    // draws the same sequence in each run, and an 8-bit sample is the high byte of the 16-bit one
    // at the same index.
    uint32_t x = 977u * static_cast<uint32_t>(kind) + static_cast<uint32_t>(channels);
    // The outer vectors get their full length before the loop takes references and pointers into
    // them; growing them inside it would leave those dangling.
    two.bytes.resize(static_cast<size_t>(info.face_count));
    two.words.resize(static_cast<size_t>(info.face_count));
    two.floats.faces.resize(static_cast<size_t>(info.face_count));
    for (int f = 0; f < info.face_count; ++f) {
        std::vector<std::uint8_t>& b = two.bytes[static_cast<size_t>(f)];
        std::vector<std::uint16_t>& w = two.words[static_cast<size_t>(f)];
        Plane& plane = two.floats.faces[static_cast<size_t>(f)];
        plane.resize(count);
        (texel == Texel::u8 ? b.resize(count) : w.resize(count));
        for (size_t i = 0; i < count; ++i) {
            // Unsigned arithmetic wraps modulo 2^32. The sample is taken from the top bits because
            // the low bits of such a generator repeat after a short period. x runs on from face to
            // face, so the faces differ.
            x = x * 1664525u + 1013904223u;
            const uint32_t sample = texel == Texel::u8 ? (x >> 24) : (x >> 16);
            if (texel == Texel::u8) b[i] = static_cast<std::uint8_t>(sample);
            else w[i] = static_cast<std::uint16_t>(sample);
            // Padding is filled like the picture itself, so a path that lost the row step for one
            // of the two forms would read other values and break the match.
            plane[i] = table[sample];
        }
        FaceSpan span;
        span.texel = texel;
        span.samples = texel == Texel::u8 ? static_cast<const void*>(b.data()) : static_cast<const void*>(w.data());
        // The length includes the padding and counts samples whatever their width, so it equals
        // the size of the float plane.
        span.floats = count;
        // Zero stands for rows that follow one another directly; otherwise it is the distance
        // between row starts, 215 in the example above.
        span.row_floats = row_extra != 0 ? static_cast<ptrdiff_t>(row) : 0;
        two.held.faces[f] = span;
    }
    two.held.count = info.face_count;
}

// The float form as spans of the same row steps.
SourceFaces float_spans(const TwoForms& two, int row_extra)
{
    // These spans borrow the planes of `two`, which has to outlive them.
    SourceFaces faces;
    for (int f = 0; f < two.info.face_count; ++f) {
        const Plane& plane = two.floats.faces[static_cast<size_t>(f)];
        // Pointer, length and row step only: no texel kind is named here, unlike the spans over
        // samples.
        faces.faces[f] = {plane.data(), plane.size(),
                          row_extra != 0 ? static_cast<ptrdiff_t>(two.info.width * two.info.channels + row_extra) : 0};
    }
    faces.count = two.info.face_count;
    return faces;
}

PanoramaInfo output_of(MapKind kind, int channels)
{
    PanoramaInfo o;
    o.kind = kind;
    o.channels = channels;
    o.face_count = face_count(kind);
    o.face_size = is_face_kind(kind) ? 11 : 0;
    o.width = is_face_kind(kind) ? 11 : 40;
    o.height = is_face_kind(kind) ? 11 : 20;
    return o;
}

// Face kinds are sized by face_size squared and the others by width times height: 11 * 11 * 3 =
// 363 floats a face, or 40 * 20 * 3 = 2400 for a p picture. Starting from zero is what lets
// written() tell a run that stored something.
FaceSet zeroed(const PanoramaInfo& o)
{
    const size_t pixels = is_face_kind(o.kind) ? static_cast<size_t>(o.face_size) * o.face_size
                                               : static_cast<size_t>(o.width) * o.height;
    FaceSet out;
    out.faces.assign(static_cast<size_t>(o.face_count), Plane(pixels * static_cast<size_t>(o.channels), 0.0f));
    return out;
}

// Compares bytes and not values, so 0.0 and -0.0 count as different and a NaN matches one of the
// same bits. The sizes are compared first, which keeps memcmp inside both planes.
bool same_bits(const FaceSet& a, const FaceSet& b)
{
    if (a.faces.size() != b.faces.size()) return false;
    for (size_t f = 0; f < a.faces.size(); ++f)
        if (a.faces[f].size() != b.faces[f].size() ||
            std::memcmp(a.faces[f].data(), b.faces[f].data(), a.faces[f].size() * sizeof(float)) != 0)
            return false;
    return true;
}

// Some values other than zero were written: a run that added nothing
// would agree with the other trivially.
bool written(const FaceSet& a)
{
    for (const Plane& plane : a.faces)
        for (float v : plane)
            if (v != 0.0f) return true;
    return false;
}

SourceSetup turned()
{
    SourceSetup s;
    s.pose.x_degrees = 0.4 / kDegToRad;
    s.pose.y_degrees = -2.1 / kDegToRad;
    s.pose.z_degrees = 1.3 / kDegToRad;
    s.weight = 0.8;
    s.pose.flop = true;
    return s;
}

// With 2 texel kinds, 2 channel counts and 2 row extras, these 13 kinds make 104 sources; against
// the 5 targets that is 520 comparisons of three runs each.
const MapKind kSources[] = {MapKind::c,  MapKind::cv, MapKind::u, MapKind::iv, MapKind::eac, MapKind::cg,
                            MapKind::ch, MapKind::h,  MapKind::rd, MapKind::p, MapKind::b,  MapKind::m,
                            MapKind::r};
const MapKind kTargets[] = {MapKind::c, MapKind::cv, MapKind::h, MapKind::rd, MapKind::p};

std::string name_of(MapKind in, MapKind out, int channels, Texel texel, int row_extra)
{
    return std::string(code_of(in)) + " to " + code_of(out) + ", " + std::to_string(channels) + " channels, " +
           (texel == Texel::u8 ? "8" : "16") + "-bit, row extra " + std::to_string(row_extra);
}

}  // namespace

// The float run is the yardstick. The threaded engine on samples and the plain loop on samples
// must both match it bit for bit, which ties the two to each other as well.
TEST(TexelTypes, EngineAndPlainLoopGiveTheFloatSourcesBitsFromItsSamples)
{
    const SourceSetup setup = turned();
    for (Texel texel : {Texel::u8, Texel::u16})
        for (int channels : {3, 4})
            for (MapKind in : kSources)
                for (int row_extra : {0, 5}) {
                    // Built anew for each source and never moved afterwards, because `held` points
                    // into it while the runs below read it.
                    TwoForms two;
                    make_two_forms(two, in, channels, texel, row_extra);
                    const SourceFaces floats = float_spans(two, row_extra);
                    for (MapKind out_kind : kTargets) {
                        const PanoramaInfo out = output_of(out_kind, channels);
                        FaceSet from_floats = zeroed(out);
                        FaceSet from_samples = zeroed(out);
                        FaceSet plain = zeroed(out);
                        // Both engine runs use the same 3 threads; the reference call takes no
                        // thread count. An ASSERT ends the whole test, as there is nothing to
                        // compare after a failed run.
                        ASSERT_TRUE(transform_source_threads(floats, two.info, setup, out, from_floats, 3));
                        ASSERT_TRUE(transform_source_threads(two.held, two.info, setup, out, from_samples, 3));
                        ASSERT_TRUE(transform_source_reference(two.held, two.info, setup, out, plain));
                        const std::string what = name_of(in, out_kind, channels, texel, row_extra);
                        // Checking one output is enough: the bit comparisons that follow carry the
                        // result over to the other two.
                        EXPECT_TRUE(written(from_floats)) << what;
                        EXPECT_TRUE(same_bits(from_samples, from_floats)) << what;
                        EXPECT_TRUE(same_bits(plain, from_floats)) << what << " (plain loop)";
                    }
                }
}

// The same comparison for the resampling path, with two runs instead of three and fewer kinds, as
// each source is repeated for four filter settings.
TEST(TexelTypes, FilteredPathsGiveTheFloatSourcesBitsFromItsSamples)
{
    const SourceSetup setup = turned();
    struct Case {
        Filter filter;
        int samples;
        bool antialias;
    };
    const Case cases[] = {{Filter::bilinear, 2, false}, {Filter::lanczos, 2, false}, {Filter::nearest, 1, false},
                          {Filter::bicubic, 3, true}};
    for (Texel texel : {Texel::u8, Texel::u16})
        for (MapKind in : {MapKind::c, MapKind::cv, MapKind::p, MapKind::rd, MapKind::b})
            for (const Case& c : cases) {
                TwoForms two;
                // The cv source has packed rows; the others get 3 extra samples a row. float_spans
                // must be given the same number, or its row step would not fit the planes.
                make_two_forms(two, in, 3, texel, in == MapKind::cv ? 0 : 3);
                const SourceFaces floats = float_spans(two, in == MapKind::cv ? 0 : 3);
                ResampleSettings settings;
                settings.filter = c.filter;
                settings.samples = c.samples;
                settings.antialias = c.antialias;
                for (MapKind out_kind : {MapKind::c, MapKind::p}) {
                    const PanoramaInfo out = output_of(out_kind, 3);
                    FaceSet from_floats = zeroed(out);
                    FaceSet from_samples = zeroed(out);
                    // Source, setup, settings and thread count are alike in the two calls, leaving
                    // the sample form as the only difference.
                    ASSERT_TRUE(filtered_transform_source(floats, two.info, setup, out, from_floats, settings, 2));
                    ASSERT_TRUE(filtered_transform_source(two.held, two.info, setup, out, from_samples, settings, 2));
                    const std::string what = name_of(in, out_kind, 3, texel, 3) + ", filter " +
                                             std::to_string(static_cast<int>(c.filter));
                    EXPECT_TRUE(written(from_floats)) << what;
                    EXPECT_TRUE(same_bits(from_samples, from_floats)) << what;
                }
            }
}
