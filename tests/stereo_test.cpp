// Stereo pairs: a picture of two eyes, top-bottom or side by side, converts
// each eye on its own and lays them out as the target asks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

// A direction-encoding panorama in a tint of its own, so the eyes differ
// everywhere and a pixel taken from the wrong eye shows.
FloatImage tinted(int width, int height, float r, float g, float b)
{
    FloatImage image = direction_latlong(width, height);
    const float tint[3] = {r, g, b};
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = 0.5f * image.pixels[i] * tint[i % 3] + 0.6f;
    return image;
}

// The two eyes in one picture: `first` on top (tb) or on the left (sbs).
FloatImage join(const FloatImage& first, const FloatImage& second, bool tb)
{
    FloatImage out;
    out.width = tb ? first.width : 2 * first.width;
    out.height = tb ? 2 * first.height : first.height;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x)
            for (int c = 0; c < 3; ++c) {
                out.at(x, y)[c] = first.at(x, y)[c];
                out.at(tb ? x : x + first.width, tb ? y + first.height : y)[c] = second.at(x, y)[c];
            }
    return out;
}

std::vector<std::string> words(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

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
        std::vector<std::string> pair_size, eye_size;
    };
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
    auto suffix = [](const std::string& kind) -> std::string {
        if (kind == "cs") return "_strip";
        if (kind == "ct") return "_column";
        if (kind == "ch") return "_hcross";
        return kind == "eac" ? "_eac" : "";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const FloatImage tints[2] = {tinted(96, 48, 1.0f, 0.6f, 0.3f), tinted(96, 48, 0.3f, 0.7f, 1.0f)};
        const std::string names[2] = {"left", "right"};
        const std::string in = suffix(c.source_kind);
        FloatImage eyes_in[2];
        for (int e = 0; e < 2; ++e) {
            write_pfm_file(dir.file(names[e] + ".pfm"), tints[e]);
            if (in.empty()) {
                eyes_in[e] = tints[e];
                continue;
            }
            // A picture of cells made from the tinted panorama, as an eye.
            const auto made = run_program({"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", c.source_kind, "/s", "12",
                                           "/o", names[e], "/i", names[e]},
                                          dir.path);
            ASSERT_EQ(made.status, 0) << made.output << made.errors;
            eyes_in[e] = read_pfm_file(dir.file(names[e] + in + ".pfm"));
        }
        if (c.source_layout.empty()) write_pfm_file(dir.file("pair" + in + ".pfm"), eyes_in[0]);
        else write_pfm_file(dir.file("pair" + in + ".pfm"), join(eyes_in[0], eyes_in[1], c.source_layout == "tb"));

        const bool out_tb = c.target_layout == "tb";
        const std::string out = suffix(c.target_kind);
        const std::vector<std::string> head = {"/it", "pfm", "/if", c.source_kind, "/ot", "pfm", "/of", c.target_kind};
        std::vector<std::string> pair = words(words(head, c.pair_size), {"/o", "both", "/stereo", c.target_layout});
        pair = words(words(pair, c.target_options), {"/i", "pair"});
        if (!c.source_layout.empty()) pair = words(pair, {"/stereo", c.source_layout});
        pair = words(pair, c.source_options);
        const auto run = run_program(pair, dir.path);
        ASSERT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_EQ(run.output, "both" + out + ".pfm\n");
        const FloatImage both = read_pfm_file(dir.file("both" + out + ".pfm"));
        ASSERT_GT(both.width, 0);

        FloatImage eyes[2];
        for (int e = 0; e < 2; ++e) {
            const std::string name = c.source_layout.empty() ? "left" : names[e];
            std::vector<std::string> alone = words(words(head, c.eye_size), {"/o", "eye" + std::to_string(e)});
            alone = words(words(words(alone, c.target_options), {"/i", name}), c.source_options);
            const auto single = run_program(alone, dir.path);
            ASSERT_EQ(single.status, 0) << single.output << single.errors;
            eyes[e] = read_pfm_file(dir.file("eye" + std::to_string(e) + out + ".pfm"));
            ASSERT_GT(eyes[e].width, 0);
        }
        const FloatImage want = join(eyes[0], eyes[1], out_tb);
        EXPECT_EQ(both.width, want.width);
        EXPECT_EQ(both.height, want.height);
        EXPECT_TRUE(want.pixels == both.pixels);
        // The eyes of the pair differ, so the halves were not swapped.
        if (!c.source_layout.empty()) {
            EXPECT_FALSE(eyes[0].pixels == eyes[1].pixels);
        }
    }
}

// Every refusal: one line on standard error, status 1, no file written.
TEST(Stereo, RefusesWhatHasNoPairWithOneLine)
{
    struct Case {
        std::vector<std::string> args;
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
        write_pfm_file(dir.file("src.pfm"), direction_latlong(64, 32));
        write_pfm_file(dir.file("odd.pfm"), direction_latlong(45, 23));
        write_pfm_file(dir.file("odd_strip.pfm"), direction_latlong(45, 22));
        const auto run = run_program(c.args, dir.path);
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_EQ(run.errors, c.line);
        EXPECT_EQ(run.output, "") << c.line;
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
    const auto mono = run_program(words(head, {"/o", "mono", "/i", "src"}), dir.path);
    ASSERT_EQ(mono.status, 0) << mono.errors;
    EXPECT_NE(read_file(dir.file("mono.jpg")).find("GPano"), std::string::npos);
    const auto pair = run_program(words(head, {"/o", "pair", "/stereo", "tb", "/i", "src"}), dir.path);
    ASSERT_EQ(pair.status, 0) << pair.errors;
    const std::string bytes = read_file(dir.file("pair.jpg"));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("GPano"), std::string::npos);
}
