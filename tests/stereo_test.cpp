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
        int eye_width, eye_height;
    };
    const std::vector<Case> cases = {
        {"p tb to p tb, turned", "p", "tb", {"/y", "30", "/x", "10"}, "p", "tb", {}, 64, 32},
        {"p sbs to p tb", "p", "sbs", {}, "p", "tb", {}, 48, 24},
        {"p tb to persp sbs", "p", "tb", {}, "persp", "sbs", {"/look", "20", "-10", "0", "/fov", "100"}, 40, 30},
        {"persp sbs to p tb", "persp", "sbs", {"/fov", "120"}, "p", "tb", {}, 64, 32},
        {"one p to p sbs", "p", "", {"/y", "-40"}, "p", "sbs", {}, 32, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const FloatImage left = tinted(96, 48, 1.0f, 0.6f, 0.3f);
        const FloatImage right = tinted(96, 48, 0.3f, 0.7f, 1.0f);
        write_pfm_file(dir.file("left.pfm"), left);
        write_pfm_file(dir.file("right.pfm"), right);
        if (c.source_layout.empty()) write_pfm_file(dir.file("pair.pfm"), left);
        else write_pfm_file(dir.file("pair.pfm"), join(left, right, c.source_layout == "tb"));

        const bool out_tb = c.target_layout == "tb";
        const int width = out_tb ? c.eye_width : 2 * c.eye_width;
        const int height = out_tb ? 2 * c.eye_height : c.eye_height;
        const std::vector<std::string> head = {"/it", "pfm", "/if", c.source_kind, "/ot", "pfm", "/of", c.target_kind};
        auto size = [](int w, int h) { return std::vector<std::string>{"/w", std::to_string(w), "/h", std::to_string(h)}; };

        std::vector<std::string> pair = words(words(head, size(width, height)), {"/o", "both", "/stereo", c.target_layout});
        pair = words(words(pair, c.target_options), {"/i", "pair"});
        if (!c.source_layout.empty()) pair = words(pair, {"/stereo", c.source_layout});
        pair = words(pair, c.source_options);
        const auto run = run_program(pair, dir.path);
        ASSERT_EQ(run.status, 0) << run.output << run.errors;
        const FloatImage both = read_pfm_file(dir.file("both.pfm"));
        ASSERT_EQ(both.width, width);
        ASSERT_EQ(both.height, height);

        FloatImage eyes[2];
        for (int e = 0; e < 2; ++e) {
            const std::string name = c.source_layout.empty() || e == 0 ? "left" : "right";
            std::vector<std::string> alone = words(words(head, size(c.eye_width, c.eye_height)),
                                                   {"/o", "eye" + std::to_string(e)});
            alone = words(words(words(alone, c.target_options), {"/i", name}), c.source_options);
            const auto single = run_program(alone, dir.path);
            ASSERT_EQ(single.status, 0) << single.output << single.errors;
            eyes[e] = read_pfm_file(dir.file("eye" + std::to_string(e) + ".pfm"));
            ASSERT_EQ(eyes[e].width, c.eye_width);
        }
        EXPECT_TRUE(join(eyes[0], eyes[1], out_tb).pixels == both.pixels);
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
         "omniremap: /stereo needs a target of kind p or persp, not cv\n"},
        {{"/it", "pfm", "/if", "b", "/ot", "pfm", "/of", "p", "/w", "32", "/h", "32", "/stereo", "tb", "/i", "src",
          "/stereo", "tb"},
         "omniremap: /stereo needs a source of kind p or persp, not b\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "fish", "/s", "32", "/stereo", "sbs", "/i", "src"},
         "omniremap: /stereo needs a target of kind p or persp, not fish\n"},
        {words(p_to_p, {"/w", "32", "/h", "32", "/stereo", "lr", "/i", "src"}),
         "omniremap: /stereo needs tb or sbs, not lr\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_pfm_file(dir.file("src.pfm"), direction_latlong(64, 32));
        write_pfm_file(dir.file("odd.pfm"), direction_latlong(45, 23));
        const auto run = run_program(c.args, dir.path);
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_EQ(run.errors, c.line);
        EXPECT_EQ(run.output, "") << c.line;
        EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"odd.pfm", "src.pfm"})) << c.line;
    }
}
