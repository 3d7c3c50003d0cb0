// Raw frames through a plan (apply_plan_raw) against the long way round:
// the frame read into floats, converted, its cells assembled and written as
// raw samples. Every byte must be the same, for each pixel format in and
// out, kinds stored as cells on either side, a plan without recorded
// lookups, and an eye of a stereo pair read from and written into a frame
// twice its size, leaving the other eye's bytes alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omniremap/omniremap.h"
#include "omniremap/raw_frames.h"

namespace {

using namespace omniremap;

// The bytes follow from the seed alone, so a frame can be made again exactly. The top byte of the
// state is taken because the low bits of such a generator repeat after few steps.
std::vector<unsigned char> noise_bytes(PixelFormat format, int width, int height, uint32_t seed)
{
    std::vector<unsigned char> bytes(raw_frame_bytes(format, width, height));
    uint32_t state = seed * 2654435761u + 1u;
    for (size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<unsigned char>(state >> 24);
    }
    // Byte 3 of each little-endian float holds the sign and the upper seven exponent bits. 0x3e
    // gives values from 0.125 to below 0.5, 0x3f from 0.5 to below 2; a noise byte of 0xab has its
    // low bit set and so becomes 0x3f.
    if (is_float(format))  // floats in [0, 2): exponent 0x3f or 0x3e, no NaN
        for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = static_cast<unsigned char>(0x3e | (bytes[i] & 1));
    return bytes;
}

// What the frame gives the long way round.
std::vector<unsigned char> expected_bytes(MapKind from, int width, int height, PixelFormat in_format,
                                          const std::vector<unsigned char>& in, const Source& source, Target target,
                                          const ConvertOptions& options, PixelFormat out_format)
{
    // Declared at function level because the views made below point into its pixels and are read
    // as late as the convert call.
    Image picture;
    raw_to_image(in_format, width, height, in.data(), picture);
    PanoramaView view;
    if (has_square_faces(from)) {
        Result<PanoramaView> cells = cell_views(from, view_of(picture), is_float(in_format));
        // EXPECT and not ASSERT: the fatal checks of GoogleTest return without a value, which a
        // function returning bytes can't do.
        EXPECT_TRUE(cells.ok());
        view = cells.value;
    } else {
        view.kind = from;
        view.linear = is_float(in_format);
        view.faces = {view_of(picture)};
    }
    // The pixels go into a copy, so pose and weight stay the ones the plan was made with.
    Source with = source;
    with.pixels = view;
    // The output format alone decides on alpha: rgba in with rgb24 out drops the fourth channel,
    // rgb24 in with rgba out asks for one.
    target.keep_alpha = channels_of(out_format) == 4;
    const Result<Panorama> made = convert({with}, target, options);
    EXPECT_TRUE(made.ok()) << made.status.message;
    std::vector<unsigned char> out;
    // A kind of square faces comes back from convert as separate faces, while a raw frame is one
    // picture, so the cells are put together before the bytes are written.
    if (has_square_faces(target.kind)) {
        const Result<Image> cells = assemble_picture(made.value);
        EXPECT_TRUE(cells.ok());
        image_to_raw(cells.value, made.value.linear, out_format, out);
    } else {
        image_to_raw(made.value.faces[0], made.value.linear, out_format, out);
    }
    return out;
}

struct Case {
    const char* name;
    MapKind from;
    int width, height;  // the frame's picture
    PixelFormat in;
    MapKind to;
    // Kinds of square faces use size and leave the other two at 0; kind p does the reverse.
    int size, to_width, to_height;
    PixelFormat out;
    Filter filter;
    // What the plan must report about itself; it is checked so that a case can't silently move to
    // the other path.
    bool precomputed;
};

const Case kCases[] = {
    {"rgb24_p_to_eac", MapKind::p, 64, 32, PixelFormat::rgb24, MapKind::eac, 12, 0, 0, PixelFormat::rgb24,
     Filter::standard, true},
    {"rgba_p_to_ch", MapKind::p, 48, 24, PixelFormat::rgba, MapKind::ch, 10, 0, 0, PixelFormat::rgba,
     Filter::standard, true},
    {"rgb24_to_rgba_ch", MapKind::p, 48, 24, PixelFormat::rgb24, MapKind::ch, 9, 0, 0, PixelFormat::rgba,
     Filter::standard, true},
    {"rgba_to_rgb24_eac", MapKind::p, 48, 24, PixelFormat::rgba, MapKind::eac, 9, 0, 0, PixelFormat::rgb24,
     Filter::standard, true},
    {"rgba_to_rgb48", MapKind::p, 40, 20, PixelFormat::rgba, MapKind::cs, 8, 0, 0, PixelFormat::rgb48le,
     Filter::standard, true},
    {"rgb48_eac_to_p", MapKind::eac, 36, 24, PixelFormat::rgb48le, MapKind::p, 0, 40, 20, PixelFormat::rgb48le,
     Filter::standard, true},
    {"floats_to_rgb24", MapKind::p, 64, 32, PixelFormat::gbrpf32le, MapKind::ct, 8, 0, 0, PixelFormat::rgb24,
     Filter::standard, true},
    {"rgb24_ct_to_floats", MapKind::ct, 8, 48, PixelFormat::rgb24, MapKind::p, 0, 32, 16, PixelFormat::gbrpf32le,
     Filter::standard, true},
    {"packed_floats_p_to_eac", MapKind::p, 48, 24, PixelFormat::rgbf32le, MapKind::eac, 8, 0, 0,
     PixelFormat::rgbaf32le, Filter::standard, true},
    {"packed_float_alpha_to_rgba", MapKind::p, 48, 24, PixelFormat::rgbaf32le, MapKind::p, 0, 32, 16,
     PixelFormat::rgba, Filter::standard, true},
    {"bicubic_through_convert", MapKind::p, 64, 32, PixelFormat::rgb24, MapKind::eac, 10, 0, 0,
     PixelFormat::rgb24, Filter::bicubic, false},
};

TEST(PlanRaw, EveryByteIsTheLongWayRound)
{
    // A weight above 1 takes 8-bit outputs past their top, where they clamp.
    for (const Case& c : kCases) {
        for (const double weight : {1.0, 1.6}) {
            SCOPED_TRACE(std::string(c.name) + " weight " + std::to_string(weight));
            Source source;
            source.pose.yaw_degrees = 20;
            source.pose.pitch_degrees = -10;
            source.weight = weight;
            Target target;
            target.kind = c.to;
            target.face_size = c.size;
            target.width = c.to_width;
            target.height = c.to_height;
            target.keep_alpha = channels_of(c.out) == 4;
            ConvertOptions options;
            options.filter = c.filter;
            // For a kind stored as cells, width and height span the whole picture: the eac case of
            // 36 x 24 holds 3 x 2 cells of 12.
            const Result<FrameShape> shape = raw_frame_shape(c.from, c.width, c.height, c.in);
            ASSERT_TRUE(shape.ok()) << shape.status.message;
            const Result<Plan> plan = make_plan(shape.value, source, target, options);
            ASSERT_TRUE(plan.ok()) << plan.status.message;
            EXPECT_EQ(plan.value.precomputed, c.precomputed);
            // The size comes from the plan because to_width and to_height are 0 for kinds of
            // square faces.
            int ow = 0, oh = 0;
            ASSERT_TRUE(plan_picture_size(plan.value, ow, oh));
            // One buffer serves both frames, so a byte the second call failed to write would still
            // hold the first frame's value and show in the comparison.
            std::vector<unsigned char> out(raw_frame_bytes(c.out, ow, oh));
            for (int number = 0; number < 2; ++number) {
                const std::vector<unsigned char> in = noise_bytes(c.in, c.width, c.height, static_cast<uint32_t>(number));
                // The last argument is the thread count: 1 for the first frame, 3 for the second.
                const Status applied = apply_plan_raw(plan.value, {c.in, c.width, c.height}, in.data(), {c.out, ow, oh},
                                                      out.data(), 1 + 2 * number);
                ASSERT_TRUE(applied.ok()) << applied.message;
                const std::vector<unsigned char> expected =
                    expected_bytes(c.from, c.width, c.height, c.in, in, source, target, options, c.out);
                EXPECT_EQ(out, expected) << "frame " << number;
            }
        }
    }
}

// The second eye of a top-bottom pair in, written as the right half of a
// side-by-side pair out: the same bytes as the eye converted alone, and the
// left half untouched.
TEST(PlanRaw, AnEyeInsideAPairIsReadAndWrittenWhereItLies)
{
    for (const PixelFormat format : {PixelFormat::rgb24, PixelFormat::gbrpf32le}) {
        SCOPED_TRACE(code_of(format));
        const int w = 48, h = 24;
        const std::vector<unsigned char> pair = noise_bytes(format, w, 2 * h, 7);
        // Bytes from one pixel to the next within a plane: three packed channels, or a single
        // float.
        const size_t sample = format == PixelFormat::gbrpf32le ? 4 : 3;
        // The bottom eye copied out on its own, plane by plane.
        std::vector<unsigned char> eye(raw_frame_bytes(format, w, h));
        const size_t planes = format == PixelFormat::gbrpf32le ? 3 : 1;
        const size_t eye_plane = static_cast<size_t>(w) * h * sample;
        // Each plane of the pair holds the top eye and then the bottom one. For floats an eye's
        // plane is 48 * 24 * 4 = 4608 bytes, so plane 1 of the bottom eye starts at 2 * 4608 +
        // 4608 = 13824 and lands at 4608.
        for (size_t p = 0; p < planes; ++p)
            std::copy(pair.begin() + static_cast<std::ptrdiff_t>(p * 2 * eye_plane + eye_plane),
                      pair.begin() + static_cast<std::ptrdiff_t>(p * 2 * eye_plane + 2 * eye_plane),
                      eye.begin() + static_cast<std::ptrdiff_t>(p * eye_plane));
        Source source;
        Target target;
        target.kind = MapKind::eac;
        target.face_size = 8;
        const Result<Plan> plan = make_plan({MapKind::p, w, h, 3}, source, target);
        ASSERT_TRUE(plan.ok());
        // Six faces of 8 laid out 3 x 2.
        const int ow = 24, oh = 16;
        const std::vector<unsigned char> alone =
            expected_bytes(MapKind::p, w, h, format, eye, source, target, {}, format);
        // The filler marks bytes nobody wrote; the left half must still hold it afterwards.
        std::vector<unsigned char> out(raw_frame_bytes(format, 2 * ow, oh), 0xab);
        // The last two numbers are the steps between rows and between planes, counted in pixels.
        // Top-bottom keeps the row step at 48 and doubles only the plane step; side-by-side
        // doubles both.
        const RawPicture in_eye{format, w, h, w, static_cast<std::ptrdiff_t>(w) * 2 * h};
        const RawPicture out_eye{format, ow, oh, 2 * ow, static_cast<std::ptrdiff_t>(2 * ow) * oh};
        // The pointers go to the eye's own first pixel: past 24 full rows on the way in, past 24
        // pixels of the first row on the way out.
        ASSERT_TRUE(apply_plan_raw(plan.value, in_eye, pair.data() + static_cast<size_t>(w) * h * sample, out_eye,
                                   out.data() + static_cast<size_t>(ow) * sample)
                        .ok());
        for (size_t p = 0; p < planes; ++p)
            for (int y = 0; y < oh; ++y) {
                // Both offsets count whole rows over the planes before. For floats, plane 1 and
                // row 2 give 18 * 48 * 4 = 3456 in the pair and 18 * 24 * 4 = 1728 in the lone
                // eye.
                const size_t row = (p * oh + static_cast<size_t>(y)) * 2 * ow * sample;
                const size_t alone_row = (p * oh + static_cast<size_t>(y)) * ow * sample;
                for (size_t x = 0; x < ow * sample; ++x) {
                    ASSERT_EQ(out[row + x], 0xab) << "left half, plane " << p << " row " << y;
                    ASSERT_EQ(out[row + ow * sample + x], alone[alone_row + x]) << "right half, plane " << p << " row " << y;
                }
            }
    }
}

TEST(PlanRaw, RefusesFramesOfAnotherShape)
{
    Target target;
    target.kind = MapKind::eac;
    target.face_size = 8;
    const Result<Plan> plan = make_plan({MapKind::p, 32, 16, 3}, {}, target);
    ASSERT_TRUE(plan.ok());
    // Sized for four channels, the largest input named below, so each call has a full frame behind
    // its pointer.
    std::vector<unsigned char> in(raw_frame_bytes(PixelFormat::rgba, 32, 16));
    std::vector<unsigned char> out(raw_frame_bytes(PixelFormat::rgb24, 24, 16));
    // Each refused call departs from the plan in one respect; here the input is 30 wide, not 32.
    EXPECT_FALSE(apply_plan_raw(plan.value, {PixelFormat::rgb24, 30, 16}, in.data(), {PixelFormat::rgb24, 24, 16},
                                out.data())
                     .ok());
    // Four channels where the plan was made for three.
    EXPECT_FALSE(apply_plan_raw(plan.value, {PixelFormat::rgba, 32, 16}, in.data(), {PixelFormat::rgb24, 24, 16},
                                out.data())
                     .ok());
    // The output picture is too low: 12 rows, not 16.
    EXPECT_FALSE(apply_plan_raw(plan.value, {PixelFormat::rgb24, 32, 16}, in.data(), {PixelFormat::rgb24, 24, 12},
                                out.data())
                     .ok());
    // A row step of 20 pixels is shorter than the 32-pixel row, so rows would overlap.
    EXPECT_FALSE(apply_plan_raw(plan.value, {PixelFormat::rgb24, 32, 16, 20}, in.data(),
                                {PixelFormat::rgb24, 24, 16}, out.data())
                     .ok());
    // The same plan and buffers pass once the shapes fit, which ties the refusals above to the
    // shapes.
    EXPECT_TRUE(apply_plan_raw(plan.value, {PixelFormat::rgb24, 32, 16}, in.data(), {PixelFormat::rgb24, 24, 16},
                               out.data())
                    .ok());
}

}  // namespace
