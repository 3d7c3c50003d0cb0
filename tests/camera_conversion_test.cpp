// The camera kinds through the whole conversion: the fast engine against
// the plain loop, partial sources blended back into the sphere (six
// perspective views, the two lenses of a dual fisheye), the target's look,
// what a direction no source covers gives, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "omniremap/omniremap.h"
#include "constants.h"
#include "map_kinds.h"
#include "projections/camera.h"
#include "resample/transform.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// Checks conversions to and from the camera kinds by number rather than by eye. A panorama
// computed from directions goes through convert or straight through the two transform engines, and
// the result is held against another engine's picture, the original panorama or a value worked out
// from the direction. Where a converted picture is fed back in as a source, the source has to be
// given the same field of view and lens it was made with, or the round trip would not close. The
// last test runs the program itself in temporary folders and checks its exit status, messages and
// the files left behind.
constexpr double kDeg = M_PI / 180.0;

// A smooth panorama that tells directions apart: 0.5 + 0.5 times each
// pixel's direction, with an alpha channel of 0.75 when asked; or, waved,
// smooth waves of some ten cycles round the sphere, whose resampling error
// is about the same everywhere.
Panorama smooth_latlong(int width, int height, int channels = 3, bool waved = false)
{
    // The colour depends on the direction alone, not on the column, so the picture has no jump
    // where its left and right edges meet or at the poles. A test that finds an error there has
    // found it in the conversion.
    Panorama pano;
    pano.kind = MapKind::p;
    pano.linear = true;
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.resize(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The half added to x and y samples at pixel centres. In a picture 1024 wide, column
            // 512 lies at 512.5 / 1024 of the turn, half a pixel past the middle, so no column
            // sits exactly on the middle.
            const Dir d = direction((y + 0.5) / height * M_PI, (x + 0.5) / width * 2 * M_PI);
            float* px = &image.pixels[(static_cast<size_t>(y) * width + x) * channels];
            px[0] = static_cast<float>(0.5 + 0.5 * d.x);
            px[1] = static_cast<float>(0.5 + 0.5 * d.y);
            px[2] = static_cast<float>(0.5 + 0.5 * d.z);
            if (waved) {
                // The waves overwrite the plain direction colours. An amplitude of 0.4 about 0.5
                // keeps them between 0.1 and 0.9, which leaves room for filters that overshoot,
                // and keeps true colours apart from the black of uncovered pixels.
                px[0] = static_cast<float>(0.5 + 0.4 * std::sin(9 * d.x + 4 * d.y));
                px[1] = static_cast<float>(0.5 + 0.4 * std::sin(7 * d.z - 5 * d.x));
                px[2] = static_cast<float>(0.5 + 0.4 * std::cos(8 * d.y + 6 * d.z));
            }
            if (channels == 4) px[3] = 0.75f;
        }
    pano.faces.push_back(std::move(image));
    return pano;
}

// A field of view left at 0 goes into the target as 0. The tests lean on this for cyl, merc and
// sg, whose conversions have to succeed without one, and for the height of persp views, where only
// the width's angle is given.
Target picture_target(MapKind kind, int w, int h, double fov_h = 0, double fov_v = 0)
{
    Target t;
    t.kind = kind;
    t.width = w;
    t.height = h;
    t.camera.fov_h_degrees = fov_h;
    t.camera.fov_v_degrees = fov_v;
    return t;
}

// A failed conversion is recorded with its message and the function still returns, because the
// ASSERT macros of GoogleTest can only leave functions that return void. The value is moved out,
// so the result is not to be used afterwards.
Panorama convert_ok(const std::vector<Source>& sources, const Target& target)
{
    Result<Panorama> r = convert(sources, target);
    EXPECT_TRUE(r.ok()) << r.status.message;
    return std::move(r.value);
}

// Peak signal to noise over the colour channels of the pixels `use` keeps,
// peak 1.
template <typename Keep>
double psnr(const Image& a, const Image& b, Keep use)
{
    // Each picture is indexed with its own channel count, so a result with alpha can be compared
    // with a three-channel original; alpha itself never enters the sum. The loops run over the
    // size of a, so b must be of the same size.
    double sum = 0;
    long count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (!use(x, y)) continue;
            for (int c = 0; c < 3; ++c) {
                const double d = a.pixels[(static_cast<size_t>(y) * a.width + x) * a.channels + c] -
                                 b.pixels[(static_cast<size_t>(y) * b.width + x) * b.channels + c];
                sum += d * d;
            }
            count += 3;
        }
    // The 35 dB the tests ask for is a mean squared error of about 0.00032, or some 0.018 a
    // channel. Identical pictures give infinity, which passes. If `use` keeps no pixel, 0 / 0
    // gives NaN, and a NaN fails every EXPECT_GE, so an empty selection cannot pass unseen.
    return 10 * std::log10(1.0 / (sum / count));
}

}  // namespace

// Runs both engines on identical inputs and demands equal floats, with no tolerance. The test goes
// below convert, so it has to fill in by hand the descriptions of input and output that the
// engines take.
TEST(CameraConversion, FastEngineGivesThePlainLoopsBits)
{
    // Fields of view are in degrees and turned into radians when the cameras are filled in. A 0
    // goes with the kinds for which the case gives no angle.
    struct Case {
        const char* what;
        MapKind in, out;
        double in_fov, out_fov;
    };
    const Case cases[] = {
        {"p to persp", MapKind::p, MapKind::persp, 0, 75},
        {"p to fish", MapKind::p, MapKind::fish, 0, 220},
        {"p to dfish", MapKind::p, MapKind::dfish, 0, 200},
        {"dfish to p", MapKind::dfish, MapKind::p, 195, 0},
        {"persp to c", MapKind::persp, MapKind::c, 120, 0},
        {"fish to oct", MapKind::fish, MapKind::oct, 250, 0},
        {"merc to sg", MapKind::merc, MapKind::sg, 150, 300},
        {"cyl to cyl", MapKind::cyl, MapKind::cyl, 100, 140},
    };
    for (const Case& c : cases)
        for (int channels : {3, 4}) {
            // The same 96 x 48 floats serve as the picture of whichever input kind the case names.
            // They need not look right as a fisheye or a cylinder, since only the agreement of the
            // two engines is tested.
            const Panorama pano = smooth_latlong(96, 48, channels);
            PanoramaInfo input;
            input.kind = c.in;
            input.face_count = face_count(c.in);
            input.channels = channels;
            const bool square_in = has_square_faces(c.in);
            input.width = square_in ? 0 : 96;
            input.height = square_in ? 0 : 48;
            input.camera.model = kind_traits(c.in).camera;
            input.camera.width = 96;
            input.camera.height = 48;
            input.camera.fov_h = input.camera.fov_v = c.in_fov * kDeg;
            // The call comes after the model, size and angles are set, as it works from the camera
            // as it stands. The output's camera below follows the same order.
            complete_camera(input.camera);
            PanoramaInfo output;
            output.kind = c.out;
            output.face_count = face_count(c.out);
            output.channels = channels;
            const bool square = has_square_faces(c.out);
            output.face_size = square ? 24 : 0;
            output.width = square ? 24 : 60;
            output.height = square ? 24 : 40;
            output.camera.model = kind_traits(c.out).camera;
            output.camera.width = output.width;
            output.camera.height = output.height;
            output.camera.fov_h = output.camera.fov_v = c.out_fov * kDeg;
            complete_camera(output.camera);
            // Floats in one face: 60 x 40 x 4 = 9600 for a picture with alpha, 24 x 24 x 3 = 1728
            // for a square face without. Coverage has a single float a pixel whatever the channel
            // count, so its planes are sized separately.
            const size_t floats = static_cast<size_t>(output.width) * output.height * channels;
            FaceSet fast, plain, fast_cov, plain_cov;
            // The plain engine's buffers are copied from the fast one's before either runs. Both
            // start from the same zeros, so a pixel that neither engine writes compares equal.
            fast.faces.assign(static_cast<size_t>(output.face_count), Plane(floats, 0.0f));
            plain = fast;
            fast_cov.faces.assign(static_cast<size_t>(output.face_count),
                                  Plane(static_cast<size_t>(output.width) * output.height, 0.0f));
            plain_cov = fast_cov;
            SourceSetup setup;
            // These turns are 0.3, 0.4 and -0.2 in radians, divided to suit fields that hold
            // degrees. Turning both the source and the look by uneven amounts makes lookups fall
            // between pixels, where a difference in interpolation or rounding would show.
            setup.pose.y_degrees = 0.3 / kDegToRad;
            setup.weight = 0.75;
            setup.look.yaw_degrees = 0.4 / kDegToRad;
            setup.look.pitch_degrees = -0.2 / kDegToRad;
            SourceFaces faces;
            faces.count = 1;
            faces.faces[0] = {pano.faces[0].pixels.data(), pano.faces[0].pixels.size(), 0};
            setup.coverage = &fast_cov;
            ASSERT_TRUE(transform_source_threads(faces, input, setup, output, fast, 3)) << c.what;
            // One setup serves both runs, so the coverage pointer has to be switched in between.
            // Otherwise the second run would write into the first one's planes and the comparison
            // of coverage would mean nothing.
            setup.coverage = &plain_cov;
            ASSERT_TRUE(transform_source_reference(faces, input, setup, output, plain)) << c.what;
            EXPECT_TRUE(fast.faces == plain.faces) << c.what << ", " << channels << " channels";
            EXPECT_TRUE(fast_cov.faces == plain_cov.faces) << c.what << ", " << channels << " channels";
            // Two blank coverages would also compare equal. Requiring the largest value to reach
            // the weight of 0.75 shows that the source was really drawn somewhere in the output.
            float most = 0;
            for (const Plane& plane : fast_cov.faces)
                for (float v : plane) most = std::max(most, v);
            EXPECT_NEAR(most, 0.75f, 1e-6) << c.what << ": a wholly covered pixel holds the source's weight";
        }
}

// Cuts the sphere into six views, then gives all six as sources of one panorama and compares it
// with the one they came from. It thereby tests the target's look, the source's pose and the
// blending together.
TEST(CameraConversion, SixPerspectiveViewsBlendBackIntoThePanorama)
{
    const Panorama pano = smooth_latlong(1024, 512);
    // The cube's six directions as the target's look, and the turn that
    // sets each view back where it looked.
    const double looks[6][2] = {{0, 0}, {90, 0}, {180, 0}, {270, 0}, {0, 90}, {0, -90}};
    std::vector<Panorama> views;
    for (const auto& look : looks) {
        // A cube's face spans 90 degrees, so 100 leaves each view 5 degrees over on every side.
        // Neighbouring views overlap, and the blend has no gaps along the cube's edges.
        Target t = picture_target(MapKind::persp, 384, 384, 100);
        t.look_yaw_degrees = look[0];
        t.look_pitch_degrees = look[1];
        views.push_back(convert_ok({Source{view_of(pano)}}, t));
    }
    std::vector<Source> sources;
    for (int i = 0; i < 6; ++i) {
        Source s{view_of(views[static_cast<size_t>(i)])};
        s.camera.fov_h_degrees = 100;
        // Negating both angles undoes the look only because each look turns about a single axis.
        // With yaw and pitch both nonzero the turns would also have to be undone in the reverse
        // order, so a slanted view cannot simply be added to the table.
        s.pose.yaw_degrees = -looks[i][0];
        s.pose.pitch_degrees = -looks[i][1];
        sources.push_back(s);
    }
    const Panorama back = convert_ok(sources, picture_target(MapKind::p, 1024, 512));
    // This has to stop the test when it fails, because the loop below takes every fourth float,
    // from index 3, as alpha.
    ASSERT_EQ(back.faces[0].channels, 4) << "a blend of partial sources carries its coverage";
    double least_alpha = 1;
    for (size_t k = 3; k < back.faces[0].pixels.size(); k += 4) least_alpha = std::min<double>(least_alpha, back.faces[0].pixels[k]);
    EXPECT_EQ(least_alpha, 1.0) << "the six views cover the sphere";
    const double six = psnr(back.faces[0], pano.faces[0], [](int, int) { return true; });
    RecordProperty("psnr_db", std::to_string(six));
    EXPECT_GE(six, 35.0);
    // One view alone: the same where it looks, nothing behind it.
    const Panorama one = convert_ok({sources[0]}, picture_target(MapKind::p, 1024, 512));
    // Column 512 of row 256 is the middle, straight ahead of the first view. Column 3 lies at 3.5
    // / 1024 of a turn, about 1.2 degrees from the direction opposite, far beyond the 50 degrees
    // the view reaches to either side.
    const Image& o = one.faces[0];
    const float* ahead = &o.pixels[(static_cast<size_t>(256) * 1024 + 512) * 4];
    const float* behind = &o.pixels[(static_cast<size_t>(256) * 1024 + 3) * 4];
    EXPECT_NEAR(ahead[0], 0.0, 0.01) << "the middle of p looks along -x";
    // Red is close to 0 at this pixel by design, just as it is on an uncovered one, so the alpha
    // is what proves that the view was drawn here.
    EXPECT_EQ(ahead[3], 1.0f);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(behind[c], 0.0f) << "black with alpha 0 where no source covers";
}

// Takes the panorama through a two-lens picture and back, then measures the zone where both lenses
// contribute apart from the rest. The waved panorama is needed because the comparison of the two
// figures assumes that resampling alone costs about the same in both.
TEST(CameraConversion, DualFisheyeRoundTripShowsNoSeam)
{
    const Panorama pano = smooth_latlong(1024, 512, 3, true);
    Target lenses = picture_target(MapKind::dfish, 2048, 1024, 195);
    const Panorama dual = convert_ok({Source{view_of(pano)}}, lenses);
    Source s{view_of(dual)};
    s.camera.fov_h_degrees = 195;
    const Panorama back = convert_ok({s}, picture_target(MapKind::p, 1024, 512));
    const Image& a = back.faces[0];
    const Image& b = pano.faces[0];
    EXPECT_GE(psnr(a, b, [](int, int) { return true; }), 35.0);
    // The blend zone: within the overlap of the two 195-degree lenses,
    // 7.5 degrees either side of the plane between them. The lenses look
    // along p's middle and its edge (the view's z is -x of p's direction).
    auto in_zone = [](int x, int y) {
        // The sizes must match those of `back`. The arcsine gives the angle from the plane between
        // the lenses: a component of 0.1 is 5.7 degrees and in the zone, 0.2 is 11.5 degrees and
        // outside it. The clamp keeps a component that rounding pushed just past 1 from turning
        // into NaN, which would count as outside.
        const Dir d = direction((y + 0.5) / 512 * M_PI, (x + 0.5) / 1024 * 2 * M_PI);
        return std::fabs(std::asin(std::clamp(-d.x, -1.0, 1.0))) < 7.5 * kDeg;
    };
    const double zone = psnr(a, b, in_zone);
    // The bound is relative, so it holds the seam to the quality of this very round trip: with 45
    // dB elsewhere the zone may fall to about 41.5 dB.
    const double elsewhere = psnr(a, b, [&](int x, int y) { return !in_zone(x, y); });
    RecordProperty("sphere_db", std::to_string(psnr(a, b, [](int, int) { return true; })));
    RecordProperty("zone_db", std::to_string(zone));
    RecordProperty("elsewhere_db", std::to_string(elsewhere));
    // Error 1.5 times as large is 3.52 dB less.
    EXPECT_GE(zone, elsewhere - 20 * std::log10(1.5)) << "zone " << zone << " dB, elsewhere " << elsewhere;
}

// The filters, sub-sample counts and prefiltering make camera targets: the
// same picture as the engine's own resampling over the pixels it fully
// covers (a smooth panorama, so the ways differ by their blur only), black
// with alpha 0 where no sub-sample shows a direction, coverage between, the
// same bits on any thread count. A camera source is still refused.
TEST(CameraConversion, FilteredPathsMakeCameraTargets)
{
    const Panorama pano = smooth_latlong(1024, 512, 3, true);
    // The sub-samples are counted along one side, so 5 means 25 a pixel. A 0 asks for no
    // particular count.
    struct Way {
        const char* what;
        Filter filter;
        int samples;
        bool aa;
    };
    const Way ways[] = {
        {"bicubic, 3 x 3", Filter::bicubic, 3, false},
        {"lanczos", Filter::lanczos, 0, false},
        {"nearest, 4 x 4", Filter::nearest, 4, false},
        {"bilinear, prefiltered", Filter::bilinear, 0, true},
        {"standard, 5 x 5", Filter::standard, 5, false},
    };
    const Target targets[] = {
        picture_target(MapKind::persp, 160, 120, 100),  picture_target(MapKind::fish, 128, 128, 200),
        picture_target(MapKind::dfish, 256, 128, 195),  picture_target(MapKind::cyl, 200, 100),
        picture_target(MapKind::merc, 160, 160),        picture_target(MapKind::sg, 160, 120),
        picture_target(MapKind::oct, 128, 128),
    };
    for (const Target& target : targets) {
        // Converted with default options, this is the reference for all the ways below, so it is
        // made once for each target.
        const Panorama own = convert_ok({Source{view_of(pano)}}, target);
        const Image& o = own.faces[0];
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(code_of(target.kind)) + ", " + way.what);
            ConvertOptions options;
            options.filter = way.filter;
            options.samples = way.samples;
            options.antialias = way.aa;
            options.threads = 1;
            const Result<Panorama> one = convert({Source{view_of(pano)}}, target, options);
            ASSERT_TRUE(one.ok()) << one.status.message;
            options.threads = 5;
            const Result<Panorama> five = convert({Source{view_of(pano)}}, target, options);
            ASSERT_TRUE(five.ok()) << five.status.message;
            const Image& f = one.value.faces[0];
            EXPECT_TRUE(f.pixels == five.value.faces[0].pixels) << "the same bits on 1 and 5 threads";
            // The checks of size and channels stop the test on failure, since the loops below use
            // one pair of coordinates to index both pictures.
            ASSERT_EQ(f.width, o.width);
            ASSERT_EQ(f.height, o.height);
            ASSERT_EQ(f.channels, o.channels);
            // A picture without an alpha channel counts as covered everywhere. Uncovered pixels
            // can then only be found in four-channel pictures, which is why the code below may use
            // a stride of 4 once it has seen an alpha of 0.
            auto alpha = [](const Image& i, int x, int y) {
                return i.channels == 4 ? i.pixels[(static_cast<size_t>(y) * i.width + x) * 4 + 3] : 1.0f;
            };
            int inside = 0, outside = 0;
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    const float a = alpha(f, x, y);
                    EXPECT_TRUE(a >= 0.0f && a <= 1.0f) << x << ", " << y << ": alpha " << a;
                    if (alpha(o, x, y) == 1.0f) ++inside;
                    if (alpha(o, x, y) == 0.0f && a == 0.0f) {
                        ++outside;
                        for (int c = 0; c < 3; ++c)
                            EXPECT_EQ(f.pixels[(static_cast<size_t>(y) * f.width + x) * 4 + c], 0.0f);
                    }
                }
            // Guards the decibel figure further down: at least a third of the picture must be
            // fully covered, or the figure could rest on a handful of pixels. The disc of a
            // fisheye fills about 0.785 of its square, well above that.
            ASSERT_GT(inside, f.width * f.height / 3);
            // Both ways leave the same pixels wholly uncovered but for the
            // rim, where the sub-samples fall differently.
            if (o.channels == 4) {
                int own_outside = 0;
                for (int y = 0; y < o.height; ++y)
                    for (int x = 0; x < o.width; ++x) own_outside += alpha(o, x, y) == 0.0f;
                // Allows for a tenth of the uncovered pixels to differ along the rim: of 1000 that
                // the engine's own resampling leaves empty, 900 must be empty here too.
                EXPECT_GE(outside, own_outside * 9 / 10);
            }
            const double db = psnr(f, o, [&](int x, int y) { return alpha(o, x, y) == 1.0f && alpha(f, x, y) == 1.0f; });
            EXPECT_GE(db, 35.0);
        }
    }
    // A flat grey stays that grey on every pixel that shows anything, the
    // rim's partly covered ones too: the sub-samples outside add nothing
    // and the pixel is divided by the weight of those inside.
    Panorama grey = pano;
    // The panorama has three channels, so every float overwritten here is a colour.
    for (float& v : grey.faces[0].pixels) v = 0.6f;
    // Both targets leave corners outside their discs, so the results carry alpha and have the rim
    // this part is about.
    for (const Target& target : {picture_target(MapKind::fish, 96, 96, 200), picture_target(MapKind::dfish, 192, 96, 195)})
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string("grey ") + code_of(target.kind) + ", " + way.what);
            ConvertOptions options;
            options.filter = way.filter;
            options.samples = way.samples;
            options.antialias = way.aa;
            const Result<Panorama> made = convert({Source{view_of(grey)}}, target, options);
            ASSERT_TRUE(made.ok()) << made.status.message;
            const Image& g = made.value.faces[0];
            // The rim: covered pixels beside one that shows nothing.
            auto shown = [&g](int x, int y) {
                // The bounds are tested before the pixel is read, so asking for a neighbour beyond
                // the picture is allowed and answers no. A disc that touches the picture's edge
                // therefore has its rim there as well.
                return x >= 0 && y >= 0 && x < g.width && y < g.height &&
                       g.pixels[(static_cast<size_t>(y) * g.width + x) * 4 + 3] > 0.0f;
            };
            int rim = 0;
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x) {
                    if (!shown(x, y)) continue;
                    rim += !shown(x - 1, y) || !shown(x + 1, y) || !shown(x, y - 1) || !shown(x, y + 1);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(g.pixels[(static_cast<size_t>(y) * g.width + x) * 4 + c], 0.6, 1e-5)
                            << x << ", " << y;
                }
            EXPECT_GT(rim, 0) << "the disc has a rim";
        }
    // A dual fisheye source's lookups blend two places: refused there.
    const Panorama dual = convert_ok({Source{view_of(pano)}}, picture_target(MapKind::dfish, 128, 64, 195));
    // The dual picture was made with default options, which is accepted; only its use as a source
    // together with a filter is refused. The small sizes are enough, as no pixels are compared.
    ConvertOptions bicubic;
    bicubic.filter = Filter::bicubic;
    Source dual_source{view_of(dual)};
    dual_source.camera.fov_h_degrees = 195;
    const Result<Panorama> refused = convert({dual_source}, picture_target(MapKind::p, 64, 32), bicubic);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.status.error(), ErrorCode::unsupported);
    EXPECT_EQ(refused.status.message,
              "A dual fisheye source takes the engine's own resampling only, not a filter, samples or /aa\n");
}

// The same ways from the other camera kinds as sources: the picture the
// engine's own resampling gives where both cover the output fully, nothing
// where the source does not look, the same bits on any thread count, and a
// flat grey picture stays that grey on every pixel it reaches.
TEST(CameraConversion, FilteredPathsTakeCameraSources)
{
    const Panorama pano = smooth_latlong(1024, 512, 3, true);
    struct Way {
        const char* what;
        Filter filter;
        int samples;
        bool aa;
    };
    const Way ways[] = {
        {"bicubic, 3 x 3", Filter::bicubic, 3, false},
        {"lanczos", Filter::lanczos, 0, false},
        {"nearest, 4 x 4", Filter::nearest, 4, false},
        {"bilinear, prefiltered", Filter::bilinear, 0, true},
    };
    // The lens is kept beside the target so that the fisheye can use one other than equidistant.
    // If the lens were lost on the way to the source, its round trip would come out distorted.
    struct Camera {
        Target picture;
        Lens lens;
    };
    const Camera cameras[] = {
        {picture_target(MapKind::persp, 320, 240, 100), Lens::equidistant},
        {picture_target(MapKind::fish, 320, 320, 200), Lens::equisolid},
        {picture_target(MapKind::cyl, 512, 200), Lens::equidistant},
        {picture_target(MapKind::merc, 400, 400), Lens::equidistant},
        {picture_target(MapKind::sg, 400, 300), Lens::equidistant},
        {picture_target(MapKind::oct, 320, 320), Lens::equidistant},
    };
    for (const Camera& camera : cameras) {
        Target made = camera.picture;
        made.camera.lens = camera.lens;
        const Panorama picture = convert_ok({Source{view_of(pano)}}, made);
        // Every float is overwritten, also any alpha and the corners outside a disc. No black is
        // left beside the covered area for a filter to draw in.
        Panorama grey = picture;
        for (float& v : grey.faces[0].pixels) v = 0.6f;
        Source source{view_of(picture), {0, 25, 0}};
        // Handing over the whole camera gives the source the same angles and lens as the target
        // that made the picture, including an angle left at 0.
        source.camera = made.camera;
        const Target back = picture_target(MapKind::p, 256, 128);
        const Panorama own = convert_ok({source}, back);
        const Image& o = own.faces[0];
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(code_of(made.kind)) + " source, " + way.what);
            ConvertOptions options;
            options.filter = way.filter;
            options.samples = way.samples;
            options.antialias = way.aa;
            options.threads = 1;
            const Result<Panorama> one = convert({source}, back, options);
            ASSERT_TRUE(one.ok()) << one.status.message;
            options.threads = 6;
            const Result<Panorama> six = convert({source}, back, options);
            ASSERT_TRUE(six.ok()) << six.status.message;
            const Image& f = one.value.faces[0];
            EXPECT_TRUE(f.pixels == six.value.faces[0].pixels) << "the same bits on 1 and 6 threads";
            ASSERT_EQ(f.channels, o.channels);
            auto alpha = [](const Image& i, int x, int y) {
                return i.channels == 4 ? i.pixels[(static_cast<size_t>(y) * i.width + x) * 4 + 3] : 1.0f;
            };
            // Where the camera sees the whole sphere both counts are 0 and the check below holds
            // by itself; it says something only for sources that leave part of the output empty.
            int both_black = 0, own_black = 0;
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    own_black += alpha(o, x, y) == 0.0f;
                    both_black += alpha(o, x, y) == 0.0f && alpha(f, x, y) == 0.0f;
                }
            EXPECT_GE(both_black, own_black * 9 / 10) << "nothing where the camera does not look";
            const double db = psnr(f, o, [&](int x, int y) { return alpha(o, x, y) == 1.0f && alpha(f, x, y) == 1.0f; });
            EXPECT_GE(db, 35.0);

            // The copy keeps the pose and camera of the real source, so the grey picture reaches
            // the same output pixels.
            Source grey_source = source;
            grey_source.pixels = view_of(grey);
            options.threads = 0;
            const Result<Panorama> g = convert({grey_source}, back, options);
            ASSERT_TRUE(g.ok()) << g.status.message;
            const Image& gi = g.value.faces[0];
            for (size_t i = 0; i < gi.pixels.size(); i += 4) {
                if (gi.pixels[i + 3] == 0.0f) continue;
                for (int c = 0; c < 3; ++c) ASSERT_NEAR(gi.pixels[i + c], 0.6, 1e-5) << "pixel " << i / 4;
            }
        }
    }
}

// The look of a target and the pose of a source are two ways to ask for one turn, and they must
// give identical floats, not just similar pictures. The two checks at the end then fix the sign of
// each angle, which equality alone would not show.
TEST(CameraConversion, LookTurnsTheViewLikeASourcesYawAndPitch)
{
    const Panorama pano = smooth_latlong(512, 256);
    Target t = picture_target(MapKind::persp, 64, 48, 60);
    t.look_yaw_degrees = 30;
    t.look_pitch_degrees = 10;
    const Panorama looked = convert_ok({Source{view_of(pano)}}, t);
    Source turned{view_of(pano)};
    turned.pose.yaw_degrees = 30;
    turned.pose.pitch_degrees = 10;
    const Panorama yawed = convert_ok({turned}, picture_target(MapKind::persp, 64, 48, 60));
    EXPECT_TRUE(looked.faces[0].pixels == yawed.faces[0].pixels);
    // The middle pixel looks 30 degrees right of p's middle and 10 up.
    const float* mid = &looked.faces[0].pixels[(static_cast<size_t>(24) * 64 + 32) * 3];
    // The expected colours are about 0.587 for up and 0.254 for right. Pixel (32, 24) lies half a
    // pixel off the true centre, which across the width is about 0.009 radians and shifts a colour
    // by less than 0.005, inside the tolerance.
    const double right = std::sin(30 * kDeg) * std::cos(10 * kDeg);
    EXPECT_NEAR(mid[1], 0.5 + 0.5 * std::sin(10 * kDeg), 0.01) << "up";
    EXPECT_NEAR(mid[2], 0.5 - 0.5 * right, 0.01) << "right is -z of p's direction";
}

TEST(CameraConversion, RefusalsAreOneLineOnStandardErrorAndNoFile)
{
    // `args` follows a common start that sets the formats and the source's kind. `line` is the
    // whole of standard error, with the program's name and the newline, so additional output fails
    // the test too.
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    // Many angles sit right at or just past a limit: 180 is refused for persp because the limit
    // itself is excluded, 361 for fish because 360 is allowed. Position matters as well: options
    // before /i describe the target, so the same /fov 90 after /i is refused in the name of the
    // source.
    const Case cases[] = {
        {{"/of", "persp", "/w", "64", "/h", "48", "/fov", "180", "/i", "src"},
         "omniremap: The target: a field of view of kind persp must be above 0 and below 180 degrees\n"},
        {{"/of", "fish", "/s", "64", "/fov", "361", "/i", "src"},
         "omniremap: The target: a field of view of kind fish must be above 0 and at most 360 degrees\n"},
        {{"/of", "fish", "/s", "64", "/lens", "orthographic", "/fov", "190", "/i", "src"},
         "omniremap: The target: a field of view of kind fish must be above 0 and at most 180 degrees\n"},
        {{"/of", "merc", "/w", "64", "/h", "64", "/fov", "180", "/i", "src"},
         "omniremap: The target: a field of view of kind merc must be above 0 and below 180 degrees\n"},
        {{"/of", "sg", "/w", "64", "/h", "64", "/fov", "360", "/i", "src"},
         "omniremap: The target: a field of view of kind sg must be above 0 and below 360 degrees\n"},
        {{"/of", "p", "/w", "64", "/h", "32", "/fov", "90", "/i", "src"},
         "omniremap: The target is of kind p, which takes no field of view, lens or dual layout\n"},
        {{"/of", "persp", "/w", "64", "/h", "48", "/lens", "equisolid", "/i", "src"},
         "omniremap: The target is of kind persp, which has no lens to choose\n"},
        {{"/of", "fish", "/s", "64", "/dual", "tb", "/i", "src"},
         "omniremap: The target is of kind fish, which has no dual layout\n"},
        {{"/of", "oct", "/s", "64", "/fov", "90", "/i", "src"},
         "omniremap: The target is of kind oct, which has no field of view\n"},
        {{"/of", "cyl", "/w", "64", "/h", "48", "/fov", "90", "60", "/i", "src"},
         "omniremap: The target is of kind cyl, which takes one field of view\n"},
        {{"/of", "persp", "/w", "64", "/h", "48", "/fov", "-5", "/i", "src"},
         "omniremap: /fov needs a field of view in degrees above 0, not -5\n"},
        {{"/of", "fish", "/s", "64", "/lens", "fisheye", "/i", "src"},
         "omniremap: /lens needs equidistant, equisolid, stereographic or orthographic, not fisheye\n"},
        {{"/of", "persp", "/w", "64", "/h", "48", "/i", "src", "/look", "1", "2", "3"},
         "omniremap: /look turns the target: it comes before the first /i\n"},
        {{"/of", "p", "/w", "64", "/h", "32", "/i", "src", "/fov", "90"},
         "omniremap: Source src is of kind p, which takes no field of view, lens or dual layout\n"},
    };
    for (const Case& c : cases) {
        // A new folder for every case means that the listing at the end can only show the source
        // and what this run wrote.
        TempDir dir;
        FloatImage src;
        src.width = 32;
        src.height = 16;
        src.pixels.assign(32 * 16 * 3, 0.5f);
        write_pfm_file(dir.file("src.pfm"), src);
        std::vector<std::string> args = {"/it", "pfm", "/if", "p", "/ot", "pfm"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = run_program(args, dir.path);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.errors, c.line);
        EXPECT_EQ(r.output, "") << c.line;
        EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"src.pfm"}) << c.line;
    }
    // A dual fisheye source on a filtered path.
    TempDir dir;
    FloatImage src;
    src.width = 64;
    src.height = 32;
    src.pixels.assign(64 * 32 * 3, 0.5f);
    write_pfm_file(dir.file("src.pfm"), src);
    // The options are valid one by one; it is the combination of a dfish source with a sample
    // count that is refused.
    const ProgramResult r = run_program(
        {"/it", "pfm", "/if", "dfish", "/ot", "pfm", "/of", "p", "/w", "64", "/h", "32", "/samples", "3", "/i", "src"},
        dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors,
              "omniremap: A dual fisheye source takes the engine's own resampling only, not a filter, samples or /aa\n");
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"src.pfm"});
    // A source's disc outside its picture, and a field of view out of range
    // for the source's kind.
    struct SourceCase {
        const char* kind;
        std::vector<std::string> options;
        const char* line;
    };
    // Each case breaks one rule only. The first disc's centre at 40 is past the width of 32, the
    // second of the two angles is the one out of range, and the last disc would fit the picture,
    // so it is the kind that gets it refused.
    const SourceCase source_cases[] = {
        {"fish", {"/disc", "40", "8", "10"},
         "omniremap: Source src: a lens disc needs a radius above 0 and its centre in the 32 x 16 picture\n"},
        {"dfish", {"/fov", "150", "361"},
         "omniremap: Source src: a field of view of kind dfish must be above 0 and at most 360 degrees\n"},
        {"persp", {"/disc", "4", "4", "2"}, "omniremap: Source src is of kind persp, which has no lens disc to place\n"},
    };
    for (const SourceCase& c : source_cases) {
        TempDir dir;
        FloatImage src;
        src.width = 32;
        src.height = 16;
        src.pixels.assign(32 * 16 * 3, 0.5f);
        write_pfm_file(dir.file("src.pfm"), src);
        // The case's options are added after /i, which makes them apply to the source and not to
        // the target.
        std::vector<std::string> args = {"/it", "pfm", "/if", c.kind, "/ot", "pfm", "/of", "p", "/w", "64", "/h", "32", "/i", "src"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult r = run_program(args, dir.path);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.errors, c.line);
        EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"src.pfm"}) << c.line;
    }
}
