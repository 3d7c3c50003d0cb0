#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_support.h"

using namespace omniremap;

using testing_support::run_program;
using testing_support::TempDir;

namespace {

const std::string kUsage =
    "Usage: omniremap /it [ppm/pfm/tga]\n"
    "                     /if [c/cv/u/uv/i/iv/h/rd/p/b/m/r]\n"
    "                     /ot [ppm/pfm/tga]\n"
    "                     /of [c/cv/u/uv/i/iv/h/rd/p]\n"
    "                     /s size OR /w width /h height\n"
    "                     /i image1 [/x xrot1 /y yrot1 /z zrot1 /a weight1]\n"
    "                     /i image2 [/x xrot2 /y yrot2 /z zrot2 /a weight2]\n"
    "                     ...\n";

struct Parsed {
    bool ok = false;
    std::string output;
    RunState state;
};

Parsed parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "omniremap");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    Parsed p;
    testing::internal::CaptureStdout();
    p.ok = parse_command_line(static_cast<int>(argv.size()), argv.data(), p.state);
    p.output = testing::internal::GetCapturedStdout();
    return p;
}

std::vector<std::string> cube_args(std::vector<std::string> tail)
{
    std::vector<std::string> a = {"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "256"};
    a.insert(a.end(), tail.begin(), tail.end());
    return a;
}

}  // namespace

TEST(CommandLine, NoArgumentsPrintsUsageAndHint)
{
    TempDir dir;
    const auto r = run_program({}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, kUsage + "Type --help to get detailed usage\n");
}

TEST(CommandLine, HelpWinsOverEverythingBehindIt)
{
    TempDir dir;
    const auto r = run_program(cube_args({"/i", "room"}), dir.path);  // not a help request
    std::vector<std::string> help_args = cube_args({"/i", "room"});
    help_args.insert(help_args.begin(), "--help");
    const auto h = run_program(help_args, dir.path);
    EXPECT_EQ(h.status, 1);
    ASSERT_EQ(h.output.rfind(kUsage, 0), 0u);
    const std::string help = h.output.substr(kUsage.size());
    EXPECT_EQ(help.rfind("Parameters: \n#I/O options:\n /it : input file format  [ppm/pfm/tga]\n", 0), 0u);
    EXPECT_NE(help.find("  h  : fish-view healpix map\n  rd : rhombic dodecahedron map\n"), std::string::npos);
    EXPECT_NE(help.find("\n\nIf the source image is MirrorBall, Mirror-Ball-Closeup, or LightProbe, we need to "
                        "set/x 180 + /z 90 to get the converted image centered or /y 180 to get it upwards.\n"),
              std::string::npos);
    int lines = 0;
    for (char c : help) lines += c == '\n';
    EXPECT_EQ(lines, 33);
    EXPECT_EQ(run_program({"--help"}, dir.path).output, h.output);
    const auto caps = run_program({"--HELP"}, dir.path);
    EXPECT_EQ(caps.output, kUsage + "Type --help to get detailed usage\n");
    EXPECT_EQ(r.status, 1);
}

TEST(CommandLine, RefusalsPrintTheUsageText)
{
    struct Case {
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {{"/IT", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "256", "/i", "room"}},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/w", "256", "/i", "room"}},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "p", "/s", "256", "/h", "12", "/i", "a"}},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "256", "/x", "12", "/i", "a"}},
        {{"/it", "png", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "256", "/i", "room"}},
        {{"/it", "pfm", "/if", "q", "/ot", "ppm", "/of", "c", "/s", "256", "/i", "room"}},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "b", "/s", "256", "/i", "room"}},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "r", "/s", "256", "/i", "room"}},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.args[0] << " " << c.args[8];
        EXPECT_EQ(p.output, kUsage) << c.args[0] << " " << c.args[8];
    }
}

TEST(CommandLine, CodesIgnoreCaseAndKindsGetTheirNumbers)
{
    const Parsed p = parse({"/it", "PFM", "/if", "Cv", "/ot", "TgA", "/of", "RD", "/s", "64", "/i", "room"});
    ASSERT_TRUE(p.ok) << p.output;
    EXPECT_EQ(p.state.input.format, Format::pfm);
    EXPECT_EQ(p.state.input.kind, MapKind::cv);
    EXPECT_EQ(p.state.output.format, Format::tga);
    EXPECT_EQ(p.state.output.kind, MapKind::rd);
    EXPECT_EQ(p.state.output.face_size, 64);
    const Parsed b = parse({"/it", "ppm", "/if", "b", "/ot", "ppm", "/of", "p", "/w", "8", "/h", "4", "/i", "x"});
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.state.input.kind, MapKind::b);
    EXPECT_EQ(b.state.output.width, 8);
    EXPECT_EQ(b.state.output.height, 4);
    EXPECT_EQ(b.state.output.face_size, 0);
}

TEST(CommandLine, SmallestCommandHasOneDefaultSource)
{
    const Parsed p = parse(cube_args({"/i", "room"}));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.output, "");
    ASSERT_EQ(p.state.sources.size(), 1u);
    EXPECT_EQ(p.state.sources[0].name, "room");
    EXPECT_EQ(p.state.sources[0].xrot, 0.0);
    EXPECT_EQ(p.state.sources[0].yrot, 0.0);
    EXPECT_EQ(p.state.sources[0].zrot, 0.0);
    EXPECT_EQ(p.state.sources[0].weight, 1.0);
}

TEST(CommandLine, SourceOptionsApplyToTheNearestSourceBeforeThem)
{
    const Parsed p = parse(cube_args({"/i", "a", "/a", "0.5", "/x", "90", "/i", "b", "/y", "180", "/z", "-45", "/q",
                                      "3", "/y", "180", "/i", "Room.PFM"}));
    ASSERT_TRUE(p.ok) << p.output;
    ASSERT_EQ(p.state.sources.size(), 3u);
    EXPECT_EQ(p.state.sources[0].weight, 0.5);
    EXPECT_EQ(p.state.sources[0].xrot, 1.5707963267948966);
    EXPECT_EQ(p.state.sources[0].yrot, 0.0);
    EXPECT_EQ(p.state.sources[1].weight, 1.0);
    EXPECT_EQ(p.state.sources[1].yrot, 180 * 0.017453292519943295);
    EXPECT_DOUBLE_EQ(p.state.sources[1].yrot, M_PI);
    EXPECT_DOUBLE_EQ(p.state.sources[1].zrot, -M_PI / 4);
    EXPECT_EQ(p.state.sources[2].name, "Room.PFM");
}

TEST(CommandLine, KeywordValuesAreValuesWhateverTheySpell)
{
    const Parsed p = parse(cube_args({"/i", "/x", "/y", "/i", "/i", "/a"}));
    ASSERT_TRUE(p.ok) << p.output;
    ASSERT_EQ(p.state.sources.size(), 2u);
    EXPECT_EQ(p.state.sources[0].name, "/x");
    EXPECT_EQ(p.state.sources[0].yrot, 0.0);  // "/i" read as a number is 0
    EXPECT_EQ(p.state.sources[1].name, "/a");
}

TEST(CommandLine, SourceListErrors)
{
    struct Case {
        std::vector<std::string> tail;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {{"/x", "4", "room"}, "No source image!\n"},
        {{"/i", "a", "/x"}, "Option /x has no value!\n"},
        {{"/i", "a", "/i"}, "Option /i has no value!\n"},
        {{"/a", "2", "/i", "a"}, "Option /a comes before the first /i!\n"},
        {{"/i", "a", "/a", "inf"}, "Option /a needs a finite number, not inf!\n"},
        {{"/i", "a", "/y", "nan"}, "Option /y needs a finite number, not nan!\n"},
        {{"/i", std::string(246, 'n')},
         "Source name too long (at most 245 characters): " + std::string(246, 'n') + "\n"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(cube_args(c.tail));
        EXPECT_FALSE(p.ok) << c.printed;
        EXPECT_EQ(p.output, c.printed);
    }
    EXPECT_TRUE(parse(cube_args({"/i", std::string(245, 'n')})).ok);
}

TEST(CommandLine, LongitudeLatitudeOutputWithoutSources)
{
    TempDir dir;
    const auto r = run_program({"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "1024", "/h", "512"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "No source image!\n");
}

TEST(CommandLine, SizesMustBePositiveAndWithinTheLimits)
{
    struct Case {
        std::vector<std::string> args;
        std::string printed;
    };
    const std::string p_tail = "Width and height must be whole numbers from 1 to 65535, at most 268435456 pixels in all, not ";
    const std::vector<Case> cases = {
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "abc", "/i", "a"},
         "The face size must be a whole number from 1 to 16384, not abc!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "cv", "/s", "0", "/i", "a"},
         "The face size must be a whole number from 1 to 4729, not 0!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "h", "/s", "-3", "/i", "a"},
         "The face size must be a whole number from 1 to 4729, not -3!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "u", "/s", "99999999999999", "/i", "a"},
         "The face size must be a whole number from 1 to 16384, not 99999999999999!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "0", "/h", "4", "/i", "a"}, p_tail + "0 and 4!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "60000", "/h", "60000", "/i", "a"},
         p_tail + "60000 and 60000!\n"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        TempDir dir;
        const auto r = run_program(cases[i].args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, cases[i].printed);
        EXPECT_TRUE(testing_support::list_dir(dir.path).empty());
    }
    EXPECT_TRUE(parse({"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "16384", "/i", "a"}).ok);
    EXPECT_TRUE(parse({"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "iv", "/s", "4729", "/i", "a"}).ok);
}

TEST(CommandLine, NoArgumentListCrashesOrHangs)
{
    // Every prefix of a long command, and every single argument dropped.
    const std::vector<std::string> full = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "4", "/h",
                                           "2", "/i", "missing", "/x", "1", "/y", "2", "/z", "3", "/a", "4"};
    for (size_t n = 0; n <= full.size(); ++n) {
        TempDir dir;
        const auto r = run_program(std::vector<std::string>(full.begin(), full.begin() + static_cast<long>(n)), dir.path);
        EXPECT_EQ(r.status, 1) << n;
    }
    for (size_t drop = 0; drop < full.size(); ++drop) {
        std::vector<std::string> args = full;
        args.erase(args.begin() + static_cast<long>(drop));
        TempDir dir;
        EXPECT_EQ(run_program(args, dir.path).status, 1) << drop;
    }
}
