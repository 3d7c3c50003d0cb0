// A source as its pixels (owned or lent), its pose and its disc: the one
// check the library makes of it, worded the same wherever it is refused, and
// owned pixels that give the bits of the same values lent.
#include "omniremap/omniremap.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::same_bits;

using omniremap::Disc;
using omniremap::ErrorCode;
using omniremap::Image;
using omniremap::MapKind;
using omniremap::Panorama;
using omniremap::PanoramaView;
using omniremap::Source;
using omniremap::Target;

// A width x height picture of `kind` whose values differ everywhere.
Panorama picture_of(MapKind kind, int width, int height)
{
    Panorama panorama;
    panorama.kind = kind;
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<float>((i * 37) % 101) / 100.0f;
    panorama.faces.push_back(std::move(image));
    return panorama;
}

Target latlong_target()
{
    Target target;
    target.kind = MapKind::p;
    target.width = 32;
    target.height = 16;
    return target;
}

TEST(Sources, OneCheckRefusesEachFaultWithItsLineAndConvertSaysTheSame)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Panorama three_faces = picture_of(MapKind::c, 8, 8);
    three_faces.faces.resize(3, three_faces.faces[0]);
    struct Case {
        const char* what;
        Source source;
        const char* line;
    };
    std::vector<Case> cases;
    cases.push_back({"no pixels", Source{}, "Source 0 has no panorama\n"});
    cases.push_back({"a cube of three faces", Source{three_faces}, "A panorama of kind c has 3 faces, not 6\n"});
    cases.push_back({"a disc on a longitude-latitude map",
                     Source{picture_of(MapKind::p, 16, 8), {}, Disc{8, 4, 3}},
                     "Source 0 is of kind p, which has no disc to place\n"});
    cases.push_back({"a disc of radius 0", Source{picture_of(MapKind::b, 16, 16), {}, Disc{8, 8, 0}},
                     "Source 0: the disc needs a finite centre and a radius above 0\n"});
    cases.push_back({"a disc of no centre", Source{picture_of(MapKind::r, 16, 16), {}, Disc{nan, 8, 5}},
                     "Source 0: the disc needs a finite centre and a radius above 0\n"});
    cases.push_back({"an infinite radius",
                     Source{picture_of(MapKind::m, 16, 16), {}, Disc{8, 8, std::numeric_limits<double>::infinity()}},
                     "Source 0: the disc needs a finite centre and a radius above 0\n"});
    Source lens{picture_of(MapKind::p, 16, 8)};
    lens.camera.fov_h_degrees = 90;
    cases.push_back({"a field of view on a map", lens,
                     "Source 0 is of kind p, which takes no field of view, lens or dual layout\n"});
    // A camera kind's lens discs are Discs too: none is the kind's own.
    Source lens_disc{picture_of(MapKind::fish, 16, 16)};
    lens_disc.camera.disc = Disc{8, 8, 0};
    cases.push_back({"a lens disc of radius 0", lens_disc,
                     "Source 0: a lens disc needs a radius above 0 and its centre in the 16 x 16 picture\n"});
    Source outside{picture_of(MapKind::fish, 16, 16)};
    outside.camera.disc = Disc{17, 8, 6};
    cases.push_back({"a lens disc centred outside", outside,
                     "Source 0: a lens disc needs a radius above 0 and its centre in the 16 x 16 picture\n"});
    Source back_lens{picture_of(MapKind::fish, 16, 16)};
    back_lens.camera.back_disc = Disc{8, 8, 6};
    cases.push_back({"a back lens on one fisheye", back_lens,
                     "Source 0 is of kind fish, which has no lens disc to place\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const omniremap::Status checked = omniremap::check_source(c.source, 0);
        EXPECT_FALSE(checked.ok());
        EXPECT_EQ(checked.message, c.line);
        const auto converted = omniremap::convert({c.source}, latlong_target());
        EXPECT_FALSE(converted.ok());
        EXPECT_EQ(converted.status.message, checked.message);
        EXPECT_EQ(converted.status.error(), checked.error());
    }
    // The refusals of what a caller gives wrongly are invalid arguments; the
    // index given names the source.
    EXPECT_EQ(omniremap::check_source(cases[2].source, 0).error(), ErrorCode::invalid_argument);
    EXPECT_EQ(omniremap::check_disc(MapKind::cv, Disc{1, 1, 1}, 4).message,
              "Source 4 is of kind cv, which has no disc to place\n");
    EXPECT_EQ(omniremap::check_disc(MapKind::b, Disc{1, 1, -1}, 2).error(), ErrorCode::invalid_argument);

    // What fits passes: no disc on any kind, a disc on each disc kind, a
    // disc beyond the picture's edge (a photograph cropped inside it).
    EXPECT_TRUE(omniremap::check_disc(MapKind::p, std::nullopt, 0).ok());
    for (MapKind kind : {MapKind::b, MapKind::m, MapKind::r})
        EXPECT_TRUE(omniremap::check_disc(kind, Disc{-40, 300, 500}, 0).ok()) << omniremap::code_of(kind);
    EXPECT_TRUE(omniremap::check_source(Source{picture_of(MapKind::b, 16, 16), {}, Disc{8, 8, 7}}, 0).ok());
    Source fisheye{picture_of(MapKind::fish, 16, 16)};
    EXPECT_TRUE(omniremap::check_source(fisheye, 0).ok());
    fisheye.camera.disc = Disc{8, 8, 6};
    EXPECT_TRUE(omniremap::check_source(fisheye, 0).ok());

    // A plan learns the source's pixels only with each frame, but its disc
    // is refused at once, in the same words.
    const omniremap::FrameShape shape{MapKind::p, 16, 8, 3};
    const auto plan = omniremap::make_plan(shape, Source{{}, {}, Disc{8, 4, 3}}, latlong_target());
    EXPECT_FALSE(plan.ok());
    EXPECT_EQ(plan.status.message, "Source 0 is of kind p, which has no disc to place\n");
}

TEST(Sources, OwnedPixelsGiveTheBitsOfTheSameValuesLentAndOutliveTheCallersCopy)
{
    const Target target = latlong_target();
    for (MapKind kind : {MapKind::p, MapKind::b}) {
        SCOPED_TRACE(omniremap::code_of(kind));
        const Panorama held = picture_of(kind, 24, kind == MapKind::p ? 12 : 24);
        const omniremap::Pose pose{10, -20, 30, 5, -7, 3, true};
        const std::optional<Disc> disc = kind == MapKind::b ? std::optional<Disc>(Disc{12, 11, 10}) : std::nullopt;
        const Source lent{omniremap::view_of(held), pose, disc, 0.75};
        const auto want = omniremap::convert({lent}, target);
        ASSERT_TRUE(want.ok()) << want.status.message;

        // Moved in: the caller's panorama is gone, the source's stays.
        Panorama moved = held;
        Source owned{std::move(moved), pose, disc, 0.75};
        moved = Panorama{};
        ASSERT_NE(owned.pixels.panorama(), nullptr);
        EXPECT_EQ(owned.pixels.view(), nullptr);
        const auto got = omniremap::convert({owned}, target);
        ASSERT_TRUE(got.ok()) << got.status.message;
        EXPECT_TRUE(same_bits(got.value, want.value));

        // A copy of a source owns a copy of its pixels.
        Source copy = owned;
        owned.pixels = omniremap::SourcePixels{};
        EXPECT_TRUE(owned.pixels.empty());
        const auto from_copy = omniremap::convert({copy}, target);
        ASSERT_TRUE(from_copy.ok()) << from_copy.status.message;
        EXPECT_TRUE(same_bits(from_copy.value, want.value));

        // The pose and the disc matter: without them the bits differ.
        const auto plain = omniremap::convert({Source{omniremap::view_of(held), {}, {}, 0.75}}, target);
        ASSERT_TRUE(plain.ok());
        EXPECT_FALSE(same_bits(plain.value, want.value));
    }
    // A lent view is the caller's: as_view() hands back its very faces.
    const Panorama held = picture_of(MapKind::p, 8, 4);
    const Source lent{omniremap::view_of(held)};
    ASSERT_NE(lent.pixels.view(), nullptr);
    EXPECT_EQ(lent.pixels.as_view().faces[0].pixels, held.faces[0].pixels.data());
    EXPECT_TRUE(Source{}.pixels.as_view().faces.empty());
}

}  // namespace
