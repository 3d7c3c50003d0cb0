// Sources read where the caller holds them (PanoramaView): the same bits as
// the same values in a Panorama, whatever the row stride; the faces of a
// picture of cells seen in place; and the refusals of views that do not
// hold their pictures.
#include "omniremap/omniremap.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using testing_support::same_bits;

using omniremap::Filter;
using omniremap::Image;
using omniremap::ImageView;
using omniremap::MapKind;
using omniremap::Panorama;
using omniremap::PanoramaView;

// Values without symmetry, different on every face and channel.
Image varied_image(int width, int height, int channels, int seed)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.resize(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<float>((i * 7919 + static_cast<size_t>(seed) * 104729) % 1013) / 400.0f;
    return image;
}

Panorama varied_panorama(MapKind kind, int channels)
{
    Panorama pano;
    pano.kind = kind;
    pano.linear = true;
    const bool square = omniremap::has_square_faces(kind);
    const bool disc = kind == MapKind::b || kind == MapKind::m || kind == MapKind::r;
    const int count = square ? omniremap::face_count(kind) : 1;
    for (int f = 0; f < count; ++f)
        pano.faces.push_back(square ? varied_image(6, 6, channels, f)
                                    : disc ? varied_image(20, 20, channels, f) : varied_image(24, 12, channels, f));
    return pano;
}

// The faces copied into one buffer with `pad` floats of NaN after every
// row, and the views of them there: a lookup that strays off a face's rows
// reads a NaN and shows in the result.
struct PaddedCopy {
    std::vector<float> buffer;
    PanoramaView view;
};

PaddedCopy padded_copy(const Panorama& pano, int pad)
{
    PaddedCopy copy;
    size_t total = 0;
    for (const Image& face : pano.faces)
        total += static_cast<size_t>(face.height) * (static_cast<size_t>(face.width) * face.channels + pad);
    copy.buffer.assign(total + static_cast<size_t>(pad), std::numeric_limits<float>::quiet_NaN());
    copy.view.kind = pano.kind;
    copy.view.linear = pano.linear;
    size_t at = static_cast<size_t>(pad);
    for (const Image& face : pano.faces) {
        const size_t row = static_cast<size_t>(face.width) * face.channels;
        ImageView view;
        view.width = face.width;
        view.height = face.height;
        view.channels = face.channels;
        view.pixels = copy.buffer.data() + at;
        view.row_stride = static_cast<std::ptrdiff_t>(row + static_cast<size_t>(pad));
        for (int y = 0; y < face.height; ++y)
            std::memcpy(copy.buffer.data() + at + static_cast<size_t>(y) * (row + static_cast<size_t>(pad)),
                        face.pixels.data() + static_cast<size_t>(y) * row, row * sizeof(float));
        at += static_cast<size_t>(face.height) * (row + static_cast<size_t>(pad));
        copy.view.faces.push_back(view);
    }
    return copy;
}

bool has_nan(const Panorama& pano)
{
    for (const Image& face : pano.faces)
        for (float v : face.pixels)
            if (std::isnan(v)) return true;
    return false;
}

omniremap::Target target_of(MapKind kind)
{
    omniremap::Target target;
    target.kind = kind;
    if (omniremap::has_square_faces(kind))
        target.face_size = 5;
    else {
        target.width = 16;
        target.height = 8;
    }
    return target;
}

}  // namespace

// Every source kind, read in place through rows padded with NaN, against the
// same faces in a Panorama: the engine's own resampling, a filter that
// reads across the faces' seams and the prefiltered path.
TEST(PanoramaView, EverySourceKindInPlaceGivesThePanoramasBits)
{
    omniremap::ConvertOptions ways[3];
    ways[1].filter = Filter::lanczos;
    ways[2].filter = Filter::bilinear;
    ways[2].antialias = true;
    const char* const way_names[3] = {"own", "lanczos", "prefiltered"};
    for (MapKind kind : omniremap::all_kinds())
        for (int channels : {3, 4}) {
            const Panorama pano = varied_panorama(kind, channels);
            const PaddedCopy copy = padded_copy(pano, 7);
            for (MapKind out : {MapKind::c, MapKind::p, MapKind::rd})
                for (int way = 0; way < 3; ++way) {
                    // A dual fisheye takes the engine's own resampling only.
                    if (way > 0 && kind == MapKind::dfish) continue;
                    const omniremap::ConvertOptions& chosen = ways[way];
                    // One source owns a copy of the panorama, the other
                    // reads the caller's padded copy in place.
                    omniremap::Source held{pano, {10, -20, 30}, {}, 0.75};
                    omniremap::Source lent = held;
                    lent.pixels = copy.view;
                    const auto want = omniremap::convert({held}, target_of(out), chosen);
                    const auto got = omniremap::convert({lent}, target_of(out), chosen);
                    const std::string what = std::string(omniremap::code_of(kind)) + " to " +
                                             omniremap::code_of(out) + ", " + std::to_string(channels) +
                                             " channels, " + way_names[way];
                    ASSERT_TRUE(want.ok() && got.ok()) << what << ": " << got.status.message;
                    EXPECT_FALSE(has_nan(got.value)) << what;
                    EXPECT_TRUE(same_bits(got.value, want.value)) << what;
                    EXPECT_EQ(got.value.linear, pano.linear) << what;
                }
        }
}

// A view and a panorama blended in one call, and the packed view of a
// Panorama (row_stride 0) read as the Panorama itself.
TEST(PanoramaView, ViewsAndPanoramasMixInOneCall)
{
    const Panorama a = varied_panorama(MapKind::c, 3);
    Panorama b = a;
    for (Image& face : b.faces)
        for (float& v : face.pixels) v = 2.0f - v;
    const PaddedCopy lent_b = padded_copy(b, 3);
    const PanoramaView packed_a = omniremap::view_of(a);
    ASSERT_EQ(packed_a.faces.size(), 6u);
    EXPECT_EQ(packed_a.faces[2].pixels, a.faces[2].pixels.data());
    EXPECT_EQ(packed_a.faces[2].row_stride, 0);
    omniremap::Source first{a, {0, 90, 0}, {}, 0.25};
    omniremap::Source second{b, {30, 0, 0}, {}, 0.75};
    const auto want = omniremap::convert({first, second}, target_of(MapKind::h));
    omniremap::Source first_view = first;
    first_view.pixels = packed_a;
    omniremap::Source second_view = second;
    second_view.pixels = lent_b.view;
    const auto got = omniremap::convert({first_view, second}, target_of(MapKind::h));
    const auto got_views = omniremap::convert({first, second_view}, target_of(MapKind::h));
    ASSERT_TRUE(want.ok() && got.ok() && got_views.ok()) << got.status.message << got_views.status.message;
    EXPECT_TRUE(same_bits(got.value, want.value));
    EXPECT_TRUE(same_bits(got_views.value, want.value));
}

// The faces of every kind stored as one picture of cells, seen in place in
// a picture with padded rows, hold what cut_picture copies out, and convert
// to the same bits.
TEST(PanoramaView, CellViewsAreTheCutFaces)
{
    struct Grid {
        MapKind kind;
        int columns;
        int rows;
    };
    const Grid grids[] = {{MapKind::cv, 3, 4}, {MapKind::uv, 3, 4}, {MapKind::iv, 3, 4},
                          {MapKind::h, 3, 4},  {MapKind::rd, 3, 4}, {MapKind::cs, 6, 1},
                          {MapKind::ct, 1, 6}, {MapKind::ch, 4, 3}, {MapKind::eac, 3, 2}};
    const int n = 5;
    for (const Grid& grid : grids) {
        const char* code = omniremap::code_of(grid.kind);
        Panorama whole;
        whole.kind = MapKind::p;
        whole.faces.push_back(varied_image(grid.columns * n, grid.rows * n, 3, 1));
        const Image& picture = whole.faces[0];
        const auto cut = omniremap::cut_picture(grid.kind, picture, true);
        ASSERT_TRUE(cut.ok()) << code << ": " << cut.status.message;
        const PaddedCopy copy = padded_copy(whole, 4);
        for (const ImageView& seen : {omniremap::view_of(picture), copy.view.faces[0]}) {
            const auto views = omniremap::cell_views(grid.kind, seen, true);
            ASSERT_TRUE(views.ok()) << code << ": " << views.status.message;
            EXPECT_EQ(views.value.kind, grid.kind);
            EXPECT_TRUE(views.value.linear);
            ASSERT_EQ(views.value.faces.size(), cut.value.faces.size()) << code;
            for (size_t f = 0; f < cut.value.faces.size(); ++f) {
                const ImageView& face = views.value.faces[f];
                ASSERT_EQ(face.width, n);
                ASSERT_EQ(face.height, n);
                const std::ptrdiff_t row = face.row_stride != 0 ? face.row_stride : n * 3;
                for (int y = 0; y < n; ++y)
                    ASSERT_EQ(std::memcmp(face.pixels + y * row, cut.value.faces[f].pixels.data() + y * n * 3,
                                          static_cast<size_t>(n) * 3 * sizeof(float)),
                              0)
                        << code << " face " << f << " row " << y;
            }
            omniremap::Source lent;
            lent.pixels = views.value;
            const auto want = omniremap::convert({{view_of(cut.value)}}, target_of(MapKind::p));
            const auto got = omniremap::convert({lent}, target_of(MapKind::p));
            ASSERT_TRUE(want.ok() && got.ok()) << code;
            EXPECT_TRUE(same_bits(got.value, want.value)) << code;
        }
    }
}

TEST(PanoramaView, RefusalsSayWhatIsWrong)
{
    const Panorama pano = varied_panorama(MapKind::p, 3);  // 24 x 12
    const PanoramaView good = omniremap::view_of(pano);
    struct Case {
        const char* what;
        PanoramaView view;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back({"no pixels", good, "Face 0 has no pixels\n"});
    cases.back().view.faces[0].pixels = nullptr;
    cases.push_back({"rows overlap", good, "Face 0 has rows 71 floats apart, fewer than the 72 of a row\n"});
    cases.back().view.faces[0].row_stride = 71;
    cases.push_back({"negative stride", good, "Face 0 has rows -72 floats apart, fewer than the 72 of a row\n"});
    cases.back().view.faces[0].row_stride = -72;
    cases.push_back({"faces of a cube", good, "A panorama of kind c has 1 faces, not 6\n"});
    cases.back().view.kind = MapKind::c;
    cases.push_back({"two channels", good, "Face 0 has 2 channels; 3 or 4 are needed\n"});
    cases.back().view.faces[0].channels = 2;
    for (const Case& c : cases) {
        omniremap::Source source;
        source.pixels = c.view;
        const auto got = omniremap::convert({source}, target_of(MapKind::c));
        EXPECT_FALSE(got.ok()) << c.what;
        EXPECT_EQ(got.status.message, c.message) << c.what;
    }

    EXPECT_EQ(omniremap::convert({omniremap::Source{}}, target_of(MapKind::c)).status.message,
              "Source 0 has no panorama\n");

    // Pictures that are not pictures of cells of their kind.
    const Image holder = varied_image(9, 12, 3, 0);
    const ImageView cross = omniremap::view_of(holder);
    EXPECT_TRUE(omniremap::cell_views(MapKind::cv, cross).ok());
    EXPECT_EQ(omniremap::cell_views(MapKind::c, cross).status.message,
              "A panorama of kind c is not stored as one picture of cells\n");
    EXPECT_EQ(omniremap::cell_views(MapKind::eac, cross).status.message, "The picture is 9 x 12 pixels, not 3N x 2N\n");
    ImageView short_rows = cross;
    short_rows.row_stride = 26;
    EXPECT_EQ(omniremap::cell_views(MapKind::cv, short_rows).status.message,
              "The picture's pixels do not match its size and 3 channels\n");
    ImageView empty = cross;
    empty.pixels = nullptr;
    EXPECT_FALSE(omniremap::cell_views(MapKind::cv, empty).ok());
}
