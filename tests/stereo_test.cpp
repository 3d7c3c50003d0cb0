// Stereo pairs: a picture of two eyes, top-bottom or side by side, converts
// each eye on its own and lays them out as the target asks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omniremap/omniremap.h"
#include "omniremap/stereo.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// A direction-encoding panorama in a tint of its own, so the eyes differ
// everywhere and a pixel taken from the wrong eye shows.
FloatImage tinted(int width, int height, float r, float g, float b)
{
    // The pixels lie three floats to a texel, so i % 3 is the channel. An input value of 0.8 in
    // the first channel becomes 0.5 * 0.8 * 1.0 + 0.6 = 1.0 under the left eye's tint and 0.5 *
    // 0.8 * 0.3 + 0.6 = 0.72 under the right's.
    FloatImage image = direction_latlong(width, height);
    const float tint[3] = {r, g, b};
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = 0.5f * image.pixels[i] * tint[i % 3] + 0.6f;
    return image;
}

// The two eyes in one picture: `first` on top (tb) or on the left (sbs).
FloatImage join(const FloatImage& first, const FloatImage& second, bool tb)
{
    // The size comes from `first` alone and `second` is read at the same coordinates, so both eyes
    // must have one size. Two eyes of 64 x 32 make 64 x 64 for tb and 128 x 32 for sbs.
    FloatImage out;
    out.width = tb ? first.width : 2 * first.width;
    out.height = tb ? 2 * first.height : first.height;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x)
            for (int c = 0; c < 3; ++c) {
                out.at(x, y)[c] = first.at(x, y)[c];
                // The second eye is moved by one whole eye along the joined axis: with eyes of 64
                // x 32 its texel (0, 0) lands on (0, 32) for tb and on (64, 0) for sbs.
                out.at(tb ? x : x + first.width, tb ? y + first.height : y)[c] = second.at(x, y)[c];
            }
    return out;
}

// Appends b to a. The first list is taken by value, so a shared start such as `head` stays
// unchanged and can begin several command lines. The order of the words is kept, which matters
// because a /stereo before /i is the target's and one after it the source's.
std::vector<std::string> words(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Runs the program once on the joined pair and once on each eye with the same options and half the
// picture, then joins the two single results and asks for identical floats. The program's own
// output for one eye is thus the reference, and no expected pixels are stored.
TEST(Stereo, EachEyeOfThePairConvertsAsThatEyeAlone)
{
    struct Case {
        const char* what;
        const char* source_kind;
        std::string source_layout;  // empty: one picture for both eyes
        std::vector<std::string> source_options;
        const char* target_kind;
        std::string target_layout;
        std::vector<std::string> target_options;  // besides the size
        // pair_size is the size of the whole target picture and eye_size that of one half: 64 x 64
        // for tb goes with 64 x 32, and 80 x 30 for sbs with 40 x 30. Where /s gives the size,
        // both are equal.
        std::vector<std::string> pair_size, eye_size;
    };
    // One eye of the 64 x 64 top-bottom targets below.
    const std::vector<std::string> p64 = {"/w", "64", "/h", "32"};
    const std::vector<Case> cases = {
        {"p tb to p tb, turned", "p", "tb", {"/y", "30", "/x", "10"}, "p", "tb", {}, {"/w", "64", "/h", "64"}, p64},
        {"p sbs to p tb", "p", "sbs", {}, "p", "tb", {}, {"/w", "48", "/h", "48"}, {"/w", "48", "/h", "24"}},
        {"p tb to persp sbs", "p", "tb", {}, "persp", "sbs", {"/look", "20", "-10", "0", "/fov", "100"},
         {"/w", "80", "/h", "30"}, {"/w", "40", "/h", "30"}},
        {"persp sbs to p tb", "persp", "sbs", {"/fov", "120"}, "p", "tb", {}, {"/w", "64", "/h", "64"}, p64},
        {"one p to p sbs", "p", "", {"/y", "-40"}, "p", "sbs", {}, {"/w", "64", "/h", "16"}, {"/w", "32", "/h", "16"}},
        // The cells' kinds: the face size is each eye's.
        {"p tb to cs tb", "p", "tb", {"/y", "15"}, "cs", "tb", {}, {"/s", "8"}, {"/s", "8"}},
        {"p sbs to eac sbs", "p", "sbs", {}, "eac", "sbs", {}, {"/s", "8"}, {"/s", "8"}},
        {"ct sbs to p tb", "ct", "sbs", {"/x", "20"}, "p", "tb", {}, {"/w", "64", "/h", "64"}, p64},
        {"eac tb to ch sbs", "eac", "tb", {}, "ch", "sbs", {}, {"/s", "6"}, {"/s", "6"}},
    };
    // The ending the program puts on the file name of a picture of cells, when writing and when
    // looking for its input. Kinds p and persp have none, and the empty result also tells the loop
    // below that no cells need to be made.
    auto suffix = [](const std::string& kind) -> std::string {
        if (kind == "cs") return "_strip";
        if (kind == "ct") return "_column";
        if (kind == "ch") return "_hcross";
        return kind == "eac" ? "_eac" : "";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The first tint is strongest in the first channel and the second in the last, so the eyes
        // stay apart after filtering.
        const FloatImage tints[2] = {tinted(96, 48, 1.0f, 0.6f, 0.3f), tinted(96, 48, 0.3f, 0.7f, 1.0f)};
        const std::string names[2] = {"left", "right"};
        const std::string in = suffix(c.source_kind);
        FloatImage eyes_in[2];
        for (int e = 0; e < 2; ++e) {
            // Both eyes are written even when one picture feeds the pair: these files are the
            // input of the single runs and of the step that makes cells.
            write_pfm_file(dir.file(names[e] + ".pfm"), tints[e]);
            if (in.empty()) {
                // The tinted picture is the eye itself; for a persp source its 96 x 48 pixels are
                // simply read as a perspective view.
                eyes_in[e] = tints[e];
                continue;
            }
            // A picture of cells made from the tinted panorama, as an eye.
            const auto made = run_program({"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", c.source_kind, "/s", "12",
                                           "/o", names[e], "/i", names[e]},
                                          dir.path);
            ASSERT_EQ(made.status, 0) << made.output << made.errors;
            // The ending keeps the tinted panorama from being overwritten, although /i and /o have
            // the same name: for ct, left.pfm gives left_column.pfm. The single run below, with
            // /if ct and /i left, then finds this very picture.
            eyes_in[e] = read_pfm_file(dir.file(names[e] + in + ".pfm"));
        }
        // With no source layout the left eye alone is the picture, and both halves of the target
        // must come from it.
        if (c.source_layout.empty()) write_pfm_file(dir.file("pair" + in + ".pfm"), eyes_in[0]);
        else write_pfm_file(dir.file("pair" + in + ".pfm"), join(eyes_in[0], eyes_in[1], c.source_layout == "tb"));

        const bool out_tb = c.target_layout == "tb";
        const std::string out = suffix(c.target_kind);
        const std::vector<std::string> head = {"/it", "pfm", "/if", c.source_kind, "/ot", "pfm", "/of", c.target_kind};
        // This /stereo stands before /i and so sets the target's layout; the source's own follows
        // /i below. The two may differ, as in the row from tb to sbs.
        std::vector<std::string> pair = words(words(head, c.pair_size), {"/o", "both", "/stereo", c.target_layout});
        pair = words(words(pair, c.target_options), {"/i", "pair"});
        // A single picture must go in without /stereo, or it would be split into two eyes.
        if (!c.source_layout.empty()) pair = words(pair, {"/stereo", c.source_layout});
        pair = words(pair, c.source_options);
        const auto run = run_program(pair, dir.path);
        ASSERT_EQ(run.status, 0) << run.output << run.errors;
        // The pair is one file, so one name is printed, with the ending of the target's kind.
        EXPECT_EQ(run.output, "both" + out + ".pfm\n");
        const FloatImage both = read_pfm_file(dir.file("both" + out + ".pfm"));
        // Stops at an empty picture, since two empty results would compare equal further down.
        ASSERT_GT(both.width, 0);

        FloatImage eyes[2];
        for (int e = 0; e < 2; ++e) {
            // One picture for both eyes means that the left file is converted twice.
            const std::string name = c.source_layout.empty() ? "left" : names[e];
            std::vector<std::string> alone = words(words(head, c.eye_size), {"/o", "eye" + std::to_string(e)});
            // The same target options before /i and source options after it as in the pair's run,
            // but no /stereo on either side.
            alone = words(words(words(alone, c.target_options), {"/i", name}), c.source_options);
            const auto single = run_program(alone, dir.path);
            ASSERT_EQ(single.status, 0) << single.output << single.errors;
            eyes[e] = read_pfm_file(dir.file("eye" + std::to_string(e) + out + ".pfm"));
            ASSERT_GT(eyes[e].width, 0);
        }
        // Joined by the target's layout, whatever the source's was.
        const FloatImage want = join(eyes[0], eyes[1], out_tb);
        EXPECT_EQ(both.width, want.width);
        EXPECT_EQ(both.height, want.height);
        // The sizes are compared as well because equal pixel lists do not prove equal shapes: 64 x
        // 64 and 128 x 32 hold the same number of values.
        EXPECT_TRUE(want.pixels == both.pixels);
        // The eyes of the pair differ, so the halves were not swapped.
        if (!c.source_layout.empty()) {
            // Skipped for a single source picture, whose two halves are meant to be equal.
            EXPECT_FALSE(eyes[0].pixels == eyes[1].pixels);
        }
    }
}

// Every refusal: one line on standard error, status 1, no file written.
TEST(Stereo, RefusesWhatHasNoPairWithOneLine)
{
    struct Case {
        std::vector<std::string> args;
        // The whole of standard error, its line end included, so a second line would fail the
        // comparison.
        const char* line;
    };
    const std::vector<std::string> p_to_p = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p"};
    const std::vector<Case> cases = {
        {words(p_to_p, {"/w", "32", "/h", "33", "/stereo", "tb", "/i", "src", "/stereo", "tb"}),
         "omniremap: The target: a top-bottom stereo picture needs an even height, not 33\n"},
        {words(p_to_p, {"/w", "31", "/h", "32", "/stereo", "sbs", "/i", "src"}),
         "omniremap: The target: a side-by-side stereo picture needs an even width, not 31\n"},
        {words(p_to_p, {"/w", "32", "/h", "32", "/stereo", "sbs", "/i", "odd", "/stereo", "sbs"}),
         "omniremap: Source odd: a side-by-side stereo picture needs an even width, not 45\n"},
        {words(p_to_p, {"/w", "32", "/h", "32", "/stereo", "tb", "/i", "odd", "/stereo", "tb"}),
         "omniremap: Source odd: a top-bottom stereo picture needs an even height, not 23\n"},
        {words(p_to_p, {"/w", "32", "/h", "16", "/i", "src", "/stereo", "tb"}),
         "omniremap: Source src is a stereo pair: the target needs /stereo tb or sbs too\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "cv", "/s", "8", "/stereo", "tb", "/i", "src"},
         "omniremap: /stereo needs a target of kind p, persp, cs, ct, ch or eac, not cv\n"},
        {{"/it", "pfm", "/if", "cs", "/ot", "pfm", "/of", "p", "/w", "32", "/h", "32", "/stereo", "tb", "/i", "odd",
          "/stereo", "tb"},
         "omniremap: Source odd, one eye: The picture is 45 x 11 pixels, not 6N x 1N\n"},
        {{"/it", "pfm", "/if", "b", "/ot", "pfm", "/of", "p", "/w", "32", "/h", "32", "/stereo", "tb", "/i", "src",
          "/stereo", "tb"},
         "omniremap: /stereo needs a source of kind p, persp, cs, ct, ch or eac, not b\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "fish", "/s", "32", "/stereo", "sbs", "/i", "src"},
         "omniremap: /stereo needs a target of kind p, persp, cs, ct, ch or eac, not fish\n"},
        {words(p_to_p, {"/w", "32", "/h", "32", "/stereo", "lr", "/i", "src"}),
         "omniremap: /stereo needs tb or sbs, not lr\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Even both ways, so a refusal that names src is about its kind or layout and not its
        // size.
        write_pfm_file(dir.file("src.pfm"), direction_latlong(64, 32));
        // Odd both ways, so it can be halved neither from top to bottom nor from side to side.
        write_pfm_file(dir.file("odd.pfm"), direction_latlong(45, 23));
        // What `/if cs /i odd` reads. Its height of 22 is even and passes the first check, but
        // each eye is then 45 x 11, which is no strip of six square cells.
        write_pfm_file(dir.file("odd_strip.pfm"), direction_latlong(45, 22));
        const auto run = run_program(c.args, dir.path);
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_EQ(run.errors, c.line);
        EXPECT_EQ(run.output, "") << c.line;
        // The three inputs are still the whole content of the directory, so no output is left
        // behind, not even a partial one.
        EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"odd.pfm", "odd_strip.pfm", "src.pfm"})) << c.line;
    }
}

// A JPEG panorama is marked as a whole 360-degree photo; a pair of two eyes
// is not one, so it goes out unmarked.
TEST(Stereo, AJpegPairCarriesNoMarkOfOneWholePanorama)
{
    TempDir dir;
    write_pfm_file(dir.file("src.pfm"), direction_latlong(64, 32));
    const std::vector<std::string> head = {"/it", "pfm", "/if", "p", "/ot", "jpg", "/of", "p", "/w", "32", "/h", "32"};
    // The same command without /stereo comes first: it shows that the mark is written for this
    // kind and size, without which its absence from the pair would prove nothing.
    const auto mono = run_program(words(head, {"/o", "mono", "/i", "src"}), dir.path);
    ASSERT_EQ(mono.status, 0) << mono.errors;
    // The metadata stands in the JPEG as plain text, so a search of the raw bytes finds it.
    EXPECT_NE(read_file(dir.file("mono.jpg")).find("GPano"), std::string::npos);
    const auto pair = run_program(words(head, {"/o", "pair", "/stereo", "tb", "/i", "src"}), dir.path);
    ASSERT_EQ(pair.status, 0) << pair.errors;
    const std::string bytes = read_file(dir.file("pair.jpg"));
    // An empty string contains no mark either and would pass the next check.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("GPano"), std::string::npos);
}

namespace {

namespace om = omniremap;

// A panorama of p whose values differ in every pixel, channel and eye.
om::Image smooth_eye(int width, int height, int channels, int eye)
{
    om::Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.resize(static_cast<size_t>(width) * height * channels);
    // The column term grows with the channel and the row term with the eye. In a 48 x 24 picture,
    // channel 1 at x = 24, y = 12 is 0.3 + 0.2 + 0.05 = 0.55 for eye 0 and 0.3 + 0.2 + 0.1 = 0.6
    // for eye 1.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                image.pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
                    0.3f + 0.2f * static_cast<float>(c + 1) * static_cast<float>(x) / static_cast<float>(width) +
                    0.1f * static_cast<float>(eye + 1) * static_cast<float>(y) / static_cast<float>(height);
    return image;
}

// The panorama owns the picture moved into it. Callers lend it on through view_of, so it must be a
// named object that outlives the Source made from it. A kind of cells also goes in as one face
// here, its cells lying in the one picture.
om::Panorama one_picture(om::MapKind kind, om::Image picture)
{
    om::Panorama pano;
    pano.kind = kind;
    pano.linear = true;
    pano.faces.push_back(std::move(picture));
    return pano;
}

// An eye of `kind`: p as it is; a kind of cells converted from p and laid
// out as its picture of cells.
om::Image eye_picture(om::MapKind kind, const om::Image& p)
{
    if (kind == om::MapKind::p) return p;
    const om::Panorama pano = one_picture(om::MapKind::p, p);
    om::Target cells;
    cells.kind = kind;
    cells.face_size = 8;
    const om::Result<om::Panorama> made = om::convert({om::Source{view_of(pano)}}, cells);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return one.
    EXPECT_TRUE(made.ok()) << made.status.message;
    const om::Result<om::Image> picture = om::assemble_picture(made.value);
    EXPECT_TRUE(picture.ok()) << picture.status.message;
    return picture.value;
}

}  // namespace

// convert() of a pair against each eye converted alone and the two joined:
// the same bits, and the eyes differ, so no half was taken for the other.
TEST(Stereo, TheLibraryConvertsEachEyeAsThatEyeAlone)
{
    using om::MapKind;
    using om::StereoLayout;
    struct Case {
        const char* what;
        MapKind source_kind;
        StereoLayout source_layout;  // none: one picture feeds both eyes
        MapKind target_kind;
        StereoLayout target_layout;
        // A case gives either width and height, for the whole picture of both eyes, or face_size,
        // for the cells of each eye. The unused ones are 0, and face_size == 0 is how the code
        // below tells the two apart.
        int width, height, face_size;  // the target's
        int channels;
    };
    const Case cases[] = {
        {"p tb to p sbs", MapKind::p, StereoLayout::top_bottom, MapKind::p, StereoLayout::side_by_side, 64, 20, 0, 3},
        {"p sbs to persp tb, alpha", MapKind::p, StereoLayout::side_by_side, MapKind::persp, StereoLayout::top_bottom,
         30, 40, 0, 4},
        {"ct sbs to eac tb", MapKind::ct, StereoLayout::side_by_side, MapKind::eac, StereoLayout::top_bottom, 0, 0, 6,
         3},
        {"eac tb to p tb", MapKind::eac, StereoLayout::top_bottom, MapKind::p, StereoLayout::top_bottom, 32, 32, 0, 3},
        {"one p to cs sbs", MapKind::p, StereoLayout::none, MapKind::cs, StereoLayout::side_by_side, 0, 0, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        om::Image eyes[2];
        for (int e = 0; e < 2; ++e) eyes[e] = eye_picture(c.source_kind, smooth_eye(48, 24, c.channels, e));
        // Declared before the source, which holds a view of its pixels and not a copy.
        const om::Panorama pair = one_picture(
            c.source_kind, c.source_layout == StereoLayout::none ? eyes[0] : om::join_stereo(eyes[0], eyes[1], c.source_layout));
        om::Source source{view_of(pair), {10.0, 25.0, 0.0}};
        source.stereo = c.source_layout;
        om::Target target;
        target.kind = c.target_kind;
        target.width = c.width;
        target.height = c.height;
        target.face_size = c.face_size;
        target.stereo = c.target_layout;
        if (c.target_kind == MapKind::persp) target.camera.fov_h_degrees = 100.0;
        om::ConvertOptions options;
        // The pair runs on three threads and the single eyes below with the default options, so
        // equal bits also require that the thread count does not change the result.
        options.threads = 3;
        const om::Result<om::Panorama> both = om::convert({source}, target, options);
        ASSERT_TRUE(both.ok()) << both.status.message;
        ASSERT_EQ(both.value.faces.size(), 1u);
        // The joined picture is marked persp for every target kind in the table, cs and eac
        // included, and is a single face.
        EXPECT_EQ(both.value.kind, MapKind::persp);

        const bool tb = c.target_layout == StereoLayout::top_bottom;
        om::Target alone = target;
        alone.stereo = StereoLayout::none;
        // The conditional picks the member to halve, along the axis the eyes are joined on: 64 x
        // 20 side by side gives eyes of 32 x 20, and 30 x 40 top-bottom gives 30 x 20. A face size
        // is already each eye's and stays.
        if (c.face_size == 0) (tb ? alone.height : alone.width) /= 2;
        om::Image made[2];
        for (int e = 0; e < 2; ++e) {
            const om::Image& eye = eyes[c.source_layout == StereoLayout::none ? 0 : e];
            om::Panorama eye_pano = one_picture(MapKind::p, eye);
            if (c.source_kind != MapKind::p) {
                // A lone eye of cells is cut into its faces here, while for the pair convert()
                // gets the joined picture and has to do the cutting itself.
                om::Result<om::Panorama> cut = om::cut_picture(c.source_kind, eye, true);
                ASSERT_TRUE(cut.ok()) << cut.status.message;
                eye_pano = std::move(cut.value);
            }
            om::Source eye_source = source;
            // Taken after eye_pano has its final value: the view points into its pixels, and the
            // move above replaces them.
            eye_source.pixels = view_of(eye_pano);
            // The copy brought the pair's layout along with the pose. Left in place it would make
            // convert() split this eye again.
            eye_source.stereo = StereoLayout::none;
            const om::Result<om::Panorama> one = om::convert({eye_source}, alone);
            ASSERT_TRUE(one.ok()) << one.status.message;
            if (c.face_size == 0) {
                // A kind with width and height comes back as one face, ready to join; a kind of
                // cells comes back as separate faces and must first be laid out as a picture, as
                // in the pair.
                made[e] = one.value.faces[0];
            } else {
                const om::Result<om::Image> cells = om::assemble_picture(one.value);
                ASSERT_TRUE(cells.ok()) << cells.status.message;
                made[e] = cells.value;
            }
        }
        const om::Image want = om::join_stereo(made[0], made[1], c.target_layout);
        EXPECT_EQ(both.value.faces[0].width, want.width);
        EXPECT_EQ(both.value.faces[0].height, want.height);
        EXPECT_EQ(both.value.faces[0].channels, want.channels);
        EXPECT_TRUE(both.value.faces[0].pixels == want.pixels);
        if (c.source_layout != StereoLayout::none) {
            EXPECT_FALSE(made[0].pixels == made[1].pixels);
        }
    }
}

// What holds no pair is refused by convert with one line, as an invalid
// argument; a plan refuses a pair it cannot record.
TEST(Stereo, TheLibraryRefusesWhatHoldsNoPair)
{
    using om::MapKind;
    using om::StereoLayout;
    const om::Panorama p = one_picture(MapKind::p, smooth_eye(48, 24, 3, 0));
    const om::Panorama odd = one_picture(MapKind::p, smooth_eye(47, 23, 3, 0));
    // Its height of 24 halves evenly, but an eye of 48 x 12 is no row of six square cells: 12 high
    // would need 72 across.
    const om::Panorama strip = one_picture(MapKind::cs, smooth_eye(48, 24, 3, 0));
    om::Panorama cube;
    cube.kind = MapKind::cv;
    // One face is enough, since the expected line is about the kind and not the faces.
    cube.faces.push_back(smooth_eye(24, 32, 3, 0));
    struct Case {
        // Borrowed from the panoramas above, which therefore have to outlive the table.
        const om::Panorama* source;
        StereoLayout source_layout;
        MapKind target_kind;
        StereoLayout target_layout;
        int width, height;
        const char* line;
    };
    const Case cases[] = {
        {&p, StereoLayout::none, MapKind::p, StereoLayout::top_bottom, 32, 33,
         "The target: a top-bottom stereo picture needs an even height, not 33\n"},
        {&p, StereoLayout::none, MapKind::persp, StereoLayout::side_by_side, 31, 32,
         "The target: a side-by-side stereo picture needs an even width, not 31\n"},
        {&p, StereoLayout::none, MapKind::fish, StereoLayout::side_by_side, 32, 32,
         "The target is of kind fish; a stereo pair is of kind p, persp, cs, ct, ch or eac\n"},
        {&odd, StereoLayout::side_by_side, MapKind::p, StereoLayout::top_bottom, 32, 32,
         "Source 0: a side-by-side stereo picture needs an even width, not 47\n"},
        {&odd, StereoLayout::top_bottom, MapKind::p, StereoLayout::top_bottom, 32, 32,
         "Source 0: a top-bottom stereo picture needs an even height, not 23\n"},
        {&p, StereoLayout::top_bottom, MapKind::p, StereoLayout::none, 32, 32,
         "Source 0 is a stereo pair: the target needs a stereo layout too\n"},
        {&strip, StereoLayout::top_bottom, MapKind::p, StereoLayout::top_bottom, 32, 32,
         "Source 0, one eye: The picture is 48 x 12 pixels, not 6N x 1N\n"},
        {&cube, StereoLayout::top_bottom, MapKind::p, StereoLayout::top_bottom, 32, 32,
         "Source 0 is of kind cv; a stereo pair is of kind p, persp, cs, ct, ch or eac\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        om::Source source{om::view_of(*c.source)};
        source.stereo = c.source_layout;
        om::Target target;
        target.kind = c.target_kind;
        target.width = c.width;
        target.height = c.height;
        target.stereo = c.target_layout;
        const om::Result<om::Panorama> made = om::convert({source}, target);
        EXPECT_FALSE(made.ok());
        EXPECT_EQ(made.status.message, c.line);
        EXPECT_EQ(made.status.error(), om::ErrorCode::invalid_argument);
        // A refusal hands back no faces, so a caller cannot take a half-made result for a picture.
        EXPECT_TRUE(made.value.faces.empty());
    }
    om::Target pair;
    pair.kind = MapKind::p;
    pair.width = 32;
    pair.height = 32;
    pair.stereo = StereoLayout::top_bottom;
    // The pair itself is valid, 32 x 32 with an even height, so the code is `unsupported` and not
    // `invalid_argument`. The source is empty because a plan is made from the frame's shape, here
    // 48 x 24 with three channels, before there are pixels.
    const om::Result<om::Plan> plan = om::make_plan({MapKind::p, 48, 24, 3}, om::Source{}, pair);
    EXPECT_FALSE(plan.ok());
    EXPECT_EQ(plan.status.error(), om::ErrorCode::unsupported);
}

// The lighting outputs take one environment, which a pair is not.
TEST(Stereo, LightingRefusesAPair)
{
    TempDir dir;
    write_pfm_file(dir.file("src.pfm"), direction_latlong(64, 32));
    // A cs target with /stereo tb converts well without /sh, as the first test shows, so it is the
    // two together that are refused.
    const auto run = run_program({"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "cs", "/s", "8", "/stereo", "tb",
                                  "/sh", "2", "/o", "out", "/i", "src"},
                                 dir.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "omniremap: the lighting options take no stereo pair (/stereo)\n");
    EXPECT_EQ(run.output, "");
    // Neither a picture nor a lighting file may be left once the options are refused.
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"src.pfm"}));
}
