/*
 * Checks how a command line is read, at two levels: parse calls parse_command_line inside the test
 * process and captures both streams, while run_program carries out a whole run in a temporary
 * directory and gives its exit status, output and errors. The expected order of words is four
 * fixed pairs (/it, /if, /ot, /of), the size, the global options, and then the sources with their
 * own options. cube_args and small_run supply a valid beginning, so a test adds only the words it
 * is about. Messages are largely compared as exact text, and the stream counts too: some refusals
 * go to standard output, others to standard error alone.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

using namespace omniremap;

using testing_support::run_program;
using testing_support::TempDir;

namespace {

// Compared byte for byte, so the spaces matter. The help output starts with this text as well, and
// the hash in the help test covers it: a change to the usage needs a change here and a new hash
// there.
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
    // Set when the command line is already dealt with and no conversion should follow, as for
    // --version; ok is true then as well.
    bool exit_now = false;
    std::string output;  // standard output
    std::string errors;  // standard error
    CommandLine line;
};

// Runs the parser alone, without reading or writing a picture. Both streams are redirected around
// the call, so a test can tell which of the two a message went to.
Parsed parse(std::vector<std::string> args)
{
    // The program name takes index 0, so the first word of a test is argument 1, the number used
    // in the notes. It has to go in before the pointers are taken: inserting moves the strings and
    // can reallocate the vector, which would leave earlier c_str() pointers dangling.
    args.insert(args.begin(), "omniremap");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    Parsed p;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.ok = parse_command_line(static_cast<int>(argv.size()), argv.data(), p.line, p.exit_now);
    // Text still in the C buffers is pushed out while the streams are redirected, so that it lands
    // in this result and not in that of a later capture.
    std::fflush(stdout);
    std::fflush(stderr);
    p.errors = testing::internal::GetCapturedStderr();
    p.output = testing::internal::GetCapturedStdout();
    return p;
}

// The beginning is ten words long, so the first word of tail is argument 11. That is directly
// after the size, where either a global option or the first /i may stand.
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
    // With no words at all the usage is followed by a hint about --help. Refused command lines
    // print the usage without that hint, as the tests of refusals below show.
    const auto r = run_program({}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, kUsage + "Type --help to get detailed usage\n");
}

TEST(CommandLine, HelpWinsOverEverythingBehindIt)
{
    TempDir dir;
    // No room picture exists in the fresh directory, so this otherwise valid command fails with
    // status 1, checked at the end of the test. The same words behind --help give the help text
    // instead.
    const auto r = run_program(cube_args({"/i", "room"}), dir.path);  // not a help request
    std::vector<std::string> help_args = cube_args({"/i", "room"});
    help_args.insert(help_args.begin(), "--help");
    const auto h = run_program(help_args, dir.path);
    EXPECT_EQ(h.status, 1);
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the usage. It is an ASSERT because the substr below throws when the output is shorter
    // than kUsage.
    ASSERT_EQ(h.output.rfind(kUsage, 0), 0u);
    const std::string help = h.output.substr(kUsage.size());
    EXPECT_EQ(help.rfind("Parameters: \n#I/O options:\n /it : input file format  [ppm/pfm/tga]\n", 0), 0u);
    EXPECT_NE(help.find("  h  : fish-view healpix map\n  rd : rhombic dodecahedron map\n"), std::string::npos);
    EXPECT_NE(help.find("\n\nIf the source image is MirrorBall, Mirror-Ball-Closeup, or LightProbe, we need to "
                        "set/x 180 + /z 90 to get the converted image centered or /y 180 to get it upwards.\n"),
              std::string::npos);
    // Counts only the text behind the usage. Of these 70 lines, 37 are listed in added below; with
    // the 8 lines of the usage, 70 - 37 + 8 = 41 lines remain for the hash.
    int lines = 0;
    for (char c : help) lines += c == '\n';
    EXPECT_EQ(lines, 70);
    // The lines for the kinds and options added since stand after the
    // related ones; without them the text is the earlier help byte for
    // byte (its hash as the golden table had it).
    const char* added[] = {
        "  cg : six-face-file cubemap as graphics APIs load it (_px _nx _py _ny _pz _nz)\n",
        "  cs : the six cg faces in one horizontal strip, 6 x 1 faces\n",
        "  ct : the six cg faces in one vertical strip, 1 x 6 faces\n",
        "  ch : the six cg faces in a horizontal cross, 4 x 3 faces\n",
        "  eac: equi-angular cubemap, 3 x 2 faces as 360-video services store it\n",
        "  /s also sets the face resolution of cg/cs/ct/ch/eac\n",
        "  [/yaw d /pitch d /roll d] turn the view d degrees right, up and clockwise\n",
        "      (roll first, then pitch, then yaw, looking at the source as /x /y /z turn it).\n",
        "  [/flop] mirrors the source picture left to right before it is used.\n",
        "  [/disc cx cy r] the disc of a b/m/r photograph not cropped to it: centre and\n",
        "      radius in pixels (default: the disc touching the picture's edges).\n",
        " png : portable network graphics, 8 or 16 bits (/bits 16), alpha kept\n",
        " jpg : JPEG, 8 bits, quality /q (default 95); a p output is marked as a 360 photo\n",
        " exr : OpenEXR, half float (or float with /bits 32), alpha kept\n",
        " hdr : Radiance RGBE high dynamic range picture\n",
        " tif : TIFF, 16 bits, or 32-bit float for float sources (/bits 16 or 32)\n",
        "#global options (after the size, before the first /i; optional)\n",
        "  [/o path] writes under this directory and base name instead of pano\n",
        "  [/bits n] [/q n] the output's sample size and JPEG quality\n",
        "  [/filter nearest/bilinear/bicubic/lanczos] [/samples n] [/aa] resampling\n",
        "  [/threads n] resamples on at most n threads (the same result)\n",
        "  [/stereo tb/sbs] a stereo pair (p persp cs ct ch eac), two eyes top-bottom or side by side,\n",
        "      each converted on its own (before the first /i the target's, after an /i a source's)\n",
        "  persp: perspective view (a pinhole camera's photo), /w /h, [/fov H [V]]\n",
        "  fish : circular fisheye, /w /h or /s, [/fov F] (up to 360), [/lens L]\n",
        "  dfish: dual fisheye of a 360 camera, /w /h, [/dual sbs/tb] [/fov front [back]]\n",
        "  cyl  : cylinder all round, /w /h, [/fov V] top to bottom\n",
        "  merc : Mercator all round, /w /h, [/fov V] top to bottom (latitude limit V / 2)\n",
        "  sg   : stereographic plane, the little planet, /w /h, [/fov F] across (below 360)\n",
        "  oct  : octahedral square as engines store light probes, /s or /w /h\n",
        "#camera kinds (before the first /i for the target, after an /i for that source)\n",
        "  [/fov H [V]] fields of view in degrees; [/look yaw pitch roll] (target only) turns\n",
        "      the view the target looks along, as /yaw /pitch /roll turn a source's\n",
        "  [/lens equidistant/equisolid/stereographic/orthographic] a fisheye's lens\n",
        "  [/disc cx cy r] a fish/dfish source's lens disc (a second /disc: dfish's back lens)\n",
        "  a source that covers only part of the sphere counts only where it covers;\n",
        "      where no source covers, the output is black with alpha 0\n",
    };
    // Starts from the whole output, usage included. Each added line must be found word for word
    // and is cut out with its line break, so what is left closes up without a gap. A new help line
    // therefore needs an entry in added and a higher line count, while the hash stays as it is.
    std::string earlier = h.output;
    for (const char* line : added) {
        const size_t at = earlier.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        earlier.erase(at, std::string(line).size());
    }
    // 64-bit FNV-1a: xor the byte in, then multiply, with the unsigned product wrapping around.
    // The bytes are read as unsigned char because a negative char would be sign-extended and flip
    // the upper bits of the hash too.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : earlier) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    EXPECT_EQ(hash, 0xc025bdaf54d18970ull) << earlier;
    EXPECT_EQ(run_program({"--help"}, dir.path).output, h.output);
    // Keywords are matched with their case, unlike the format and kind codes: --HELP is no help
    // request and ends in the usage with the hint.
    const auto caps = run_program({"--HELP"}, dir.path);
    EXPECT_EQ(caps.output, kUsage + "Type --help to get detailed usage\n");
    EXPECT_EQ(r.status, 1);
}

TEST(CommandLine, RefusalsPrintTheUsageText)
{
    struct Case {
        std::vector<std::string> args;
    };
    // Each case breaks one rule of the fixed part: a keyword in the wrong case, a size keyword
    // that doesn't suit the target kind (c takes /s, p takes /w and then /h), an unknown format or
    // kind, or a kind that can be read but not written (b, r).
    const std::vector<Case> cases = {
        {{"/IT", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "256", "/i", "room"}},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/w", "256", "/i", "room"}},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "p", "/s", "256", "/h", "12", "/i", "a"}},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "256", "/x", "12", "/i", "a"}},
        {{"/it", "pgm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "256", "/i", "room"}},
        {{"/it", "pfm", "/if", "q", "/ot", "ppm", "/of", "c", "/s", "256", "/i", "room"}},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "b", "/s", "256", "/i", "room"}},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "r", "/s", "256", "/i", "room"}},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        // Words 0 and 8 label a failure: the first keyword and the size keyword. A case added here
        // needs at least nine words, or c.args[8] reads past the end.
        EXPECT_FALSE(p.ok) << c.args[0] << " " << c.args[8];
        EXPECT_EQ(p.output, kUsage) << c.args[0] << " " << c.args[8];
    }
}

TEST(CommandLine, CodesIgnoreCaseAndKindsGetTheirNumbers)
{
    const Parsed p = parse({"/it", "PFM", "/if", "Cv", "/ot", "TgA", "/of", "RD", "/s", "64", "/i", "room"});
    ASSERT_TRUE(p.ok) << p.output;
    EXPECT_EQ(p.line.input_format, Format::pfm);
    EXPECT_EQ(p.line.input_kind, MapKind::cv);
    EXPECT_EQ(p.line.output_format, Format::tga);
    EXPECT_EQ(p.line.target.kind, MapKind::rd);
    EXPECT_EQ(p.line.target.face_size, 64);
    EXPECT_EQ(p.line.output_base, "pano");
    // 0 is what the field holds when /threads isn't given. It can't be asked for by typing 0,
    // which is refused.
    EXPECT_EQ(p.line.options.threads, 0);
    const Parsed b = parse({"/it", "ppm", "/if", "b", "/ot", "ppm", "/of", "p", "/w", "8", "/h", "4", "/i", "x"});
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.line.input_kind, MapKind::b);
    EXPECT_EQ(b.line.target.kind, MapKind::p);
    EXPECT_EQ(b.line.target.width, 8);
    EXPECT_EQ(b.line.target.height, 4);
    // A target sized by /w and /h leaves face_size at 0.
    EXPECT_EQ(b.line.target.face_size, 0);
}

TEST(CommandLine, SmallestCommandHasOneDefaultSource)
{
    const Parsed p = parse(cube_args({"/i", "room"}));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(p.errors, "");
    ASSERT_EQ(p.line.sources.size(), 1u);
    EXPECT_EQ(p.line.sources[0].name, "room");
    EXPECT_EQ(p.line.sources[0].pose.x_degrees, 0.0);
    EXPECT_EQ(p.line.sources[0].pose.y_degrees, 0.0);
    EXPECT_EQ(p.line.sources[0].pose.z_degrees, 0.0);
    EXPECT_EQ(p.line.sources[0].weight, 1.0);
}

TEST(CommandLine, SourceOptionsApplyToTheNearestSourceBeforeThem)
{
    // The words are read from left to right, and an option changes the source named last. So /a
    // 0.5 and /x 90 belong to a, and the /y and /z that follow belong to b. The third source has
    // no options and must show the defaults, not values left over from b.
    const Parsed p = parse(cube_args({"/i", "a", "/a", "0.5", "/x", "90", "/i", "b", "/y", "180", "/z", "-45", "/quality",
                                      "3", "/y", "180", "/i", "Room.PFM"}));
    ASSERT_TRUE(p.ok) << p.output;
    ASSERT_EQ(p.line.sources.size(), 3u);
    EXPECT_EQ(p.line.sources[0].weight, 0.5);
    EXPECT_EQ(p.line.sources[0].pose.x_degrees, 90.0);
    EXPECT_EQ(p.line.sources[0].pose.y_degrees, 0.0);
    EXPECT_EQ(p.line.sources[1].weight, 1.0);
    // A later /y replaces an earlier one: degrees as typed, the last wins.
    EXPECT_EQ(p.line.sources[1].pose.y_degrees, 180.0);
    EXPECT_EQ(p.line.sources[1].pose.z_degrees, -45.0);
    EXPECT_EQ(p.line.sources[2].name, "Room.PFM");
    EXPECT_EQ(p.line.sources[2].pose.x_degrees, 0.0);
    // "/quality 3", no option nor a near miss of one, is passed over with a
    // note on standard error, each word of it.
    EXPECT_EQ(p.output, "");
    EXPECT_NE(p.errors.find("/quality, is passed over"), std::string::npos) << p.errors;
}

TEST(CommandLine, KeywordValuesAreValuesWhateverTheySpell)
{
    // The word after a keyword is taken as its value before anyone asks whether it is a keyword
    // too. Here /i takes "/x" as a name, /y takes -5, and the second /i takes "/a", which gives
    // two sources and no /x or /a option.
    const Parsed p = parse(cube_args({"/i", "/x", "/y", "-5", "/i", "/a"}));
    ASSERT_TRUE(p.ok) << p.output;
    ASSERT_EQ(p.line.sources.size(), 2u);
    EXPECT_EQ(p.line.sources[0].name, "/x");
    EXPECT_EQ(p.line.sources[0].pose.y_degrees, -5.0);
    EXPECT_EQ(p.line.sources[1].name, "/a");
    // A keyword where a number belongs is no number: refused.
    const Parsed q = parse(cube_args({"/i", "a", "/y", "/i", "b"}));
    EXPECT_FALSE(q.ok);
    EXPECT_EQ(q.errors, "omniremap: /y \"/i\" is not a number: nothing of it is read as one\n");
}

TEST(CommandLine, SourceListErrors)
{
    struct Case {
        std::vector<std::string> tail;
        std::string printed;
    };
    // These refusals are printed on standard output. In the first case no /i follows, so the
    // missing source is reported and not the stray /x; in the fourth an /i does follow, so /a is
    // told that it came too early. The words inf and nan get a message of their own, because they
    // are read as numbers but aren't finite.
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
    // The longest name still accepted, one character below the refused case, pins the limit from
    // both sides.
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
    const std::string p_tail = "Width and height must be whole numbers from 1 to 65535, at most 536870912 pixels in all, not ";
    // The limits follow from 536870912 pixels for the whole picture. For cv it is 3N by 4N, 12 * N
    // * N pixels: N = 6688 gives 536752128 and fits, N = 6689 gives 536912652 and doesn't. The
    // limit of 23170 for c and u fits a single face: 23170 squared is 536848900, 23171 squared is
    // 536895241. For p, 32768 x 16384 is exactly the limit, and one row more is refused, as is
    // 60000 x 60000, although each side alone is within 65535.
    const std::vector<Case> cases = {
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "abc", "/i", "a"},
         "The face size must be a whole number from 1 to 23170, not abc!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "cv", "/s", "0", "/i", "a"},
         "The face size must be a whole number from 1 to 6688, not 0!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "h", "/s", "-3", "/i", "a"},
         "The face size must be a whole number from 1 to 6688, not -3!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "u", "/s", "99999999999999", "/i", "a"},
         "The face size must be a whole number from 1 to 23170, not 99999999999999!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "0", "/h", "4", "/i", "a"}, p_tail + "0 and 4!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "60000", "/h", "60000", "/i", "a"},
         p_tail + "60000 and 60000!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "32768", "/h", "16385", "/i", "a"},
         p_tail + "32768 and 16385!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "23171", "/i", "a"},
         "The face size must be a whole number from 1 to 23170, not 23171!\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "iv", "/s", "6689", "/i", "a"},
         "The face size must be a whole number from 1 to 6688, not 6689!\n"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        TempDir dir;
        const auto r = run_program(cases[i].args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, cases[i].printed);
        // A refused size must leave nothing behind, not even an empty picture.
        EXPECT_TRUE(testing_support::list_dir(dir.path).empty());
    }
    // The largest sizes go through parse alone, so no picture of half a billion pixels has to be
    // made.
    EXPECT_TRUE(parse({"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "23170", "/i", "a"}).ok);
    EXPECT_TRUE(parse({"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "iv", "/s", "6688", "/i", "a"}).ok);
    EXPECT_TRUE(parse({"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "32768", "/h", "16384", "/i", "a"}).ok);
}

TEST(CommandLine, NoArgumentListCrashesOrHangs)
{
    // Every prefix of a long command, and every single argument dropped.
    const std::vector<std::string> full = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "4", "/h",
                                           "2", "/i", "missing", "/x", "1", "/y", "2", "/z", "3", "/a", "4"};
    // n runs up to and including full.size(), so the empty list and the complete command are both
    // tried. Even the complete one must end with status 1, because its source doesn't exist in the
    // new directory; that lets one expected status serve for every length.
    for (size_t n = 0; n <= full.size(); ++n) {
        TempDir dir;
        const auto r = run_program(std::vector<std::string>(full.begin(), full.begin() + static_cast<long>(n)), dir.path);
        EXPECT_EQ(r.status, 1) << n;
    }
    // Dropping one word shifts all later ones by a place, so values land where keywords belong and
    // the other way round. Without "missing", for instance, /i takes "/x" as its name.
    for (size_t drop = 0; drop < full.size(); ++drop) {
        std::vector<std::string> args = full;
        args.erase(args.begin() + static_cast<long>(drop));
        TempDir dir;
        EXPECT_EQ(run_program(args, dir.path).status, 1) << drop;
    }
}

namespace {

// A 4 x 2 PFM source "a" in `dir` and the arguments of a conversion of it
// to a 4 x 2 map, with `extra` before the source list and `tail` behind it.
std::vector<std::string> small_run(const TempDir& dir, std::vector<std::string> extra,
                                   std::vector<std::string> tail = {})
{
    // The source is written anew on each call, so the same directory has to be given to
    // run_program. Without extra words the fixed part and "/i a" make 14 arguments, and tail
    // begins at argument 15, the number the notes below expect.
    testing_support::FloatImage image;
    image.width = 4;
    image.height = 2;
    image.pixels.assign(4 * 2 * 3, 0.25f);
    testing_support::write_pfm_file(dir.file("a.pfm"), image);
    std::vector<std::string> args = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "4", "/h", "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("/i");
    args.push_back("a");
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
}

}  // namespace

// Words the parser passes over are named on standard error; standard output
// and the exit status stay what they were, and the run goes on. (Near misses
// of options and numbers not read whole are refused: first_use_test.cpp.)
TEST(CommandLineNotes, PassedOverWords)
{
    struct Case {
        std::vector<std::string> tail;
        std::vector<std::string> notes;  // lines of standard error, in order
    };
    // An unknown option takes no value with it: after /yy the 90 is looked at by itself and gets
    // its own note, with the next argument number.
    const std::vector<Case> cases = {
        {{"/notanoption"}, {"omniremap: argument 15, /notanoption, is passed over: it is not an option here\n"}},
        {{"/yy", "90"},
         {"omniremap: argument 15, /yy, is passed over: it is not an option here\n",
          "omniremap: argument 16, 90, is passed over: it is not an option here\n"}},
        {{"y"}, {"omniremap: argument 15, y, is passed over: it is not an option here\n"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto r = run_program(small_run(dir, {}, c.tail), dir.path);
        std::string notes;
        for (const std::string& line : c.notes) notes += line;
        EXPECT_EQ(r.status, 0) << c.tail[0];
        EXPECT_EQ(r.output, "pano.pfm\n") << c.tail[0];
        EXPECT_EQ(r.errors, notes) << c.tail[0];
    }
    // A clean command line says nothing on standard error.
    TempDir clean;
    const auto quiet = run_program(small_run(clean, {}), clean.path);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.errors, "");
}

TEST(CommandLineNotes, ABadFixedOptionGivesTheUsageAndWhatWasExpected)
{
    struct Case {
        std::vector<std::string> args;
        std::string note;
    };
    // The usage goes to standard output, the reason to standard error. The list of kinds depends
    // on the side: for /if it includes b, m and r, for /of it doesn't. A known kind that can't be
    // written, like b, gets its own sentence instead of being called unknown.
    const std::vector<Case> cases = {
        {{"/it", "pmm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "256", "/i", "room"},
         "omniremap: unknown format pmm, expected ppm, pfm, tga, png, jpg, exr, hdr or tif\n"},
        {{"/it", "pfm", "/if", "q", "/ot", "ppm", "/of", "c", "/s", "256", "/i", "room"},
         "omniremap: unknown map kind q, expected c, cv, u, uv, i, iv, h, rd, p, b, m, r, cg, cs, ct, ch, eac, persp, fish, dfish, cyl, merc, sg or oct\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "x", "/s", "256", "/i", "room"},
         "omniremap: unknown map kind x, expected c, cv, u, uv, i, iv, h, rd, p, cg, cs, ct, ch, eac, persp, fish, dfish, cyl, merc, sg or oct\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "b", "/s", "256", "/i", "room"},
         "omniremap: map kind b can be read but not written\n"},
        {{"/IT", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "256", "/i", "room"},
         "omniremap: argument 1 is /IT where /it was expected\n"},
        {{"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/w", "256", "/i", "room"},
         "omniremap: argument 9 is /w where /s was expected\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto r = run_program(c.args, dir.path);
        EXPECT_EQ(r.status, 1) << c.note;
        EXPECT_EQ(r.output, kUsage) << c.note;
        EXPECT_EQ(r.errors, c.note);
        EXPECT_TRUE(testing_support::list_dir(dir.path).empty());
    }
}

TEST(CommandLineOptions, OutputBaseWritesThereAndRefusesAMissingDirectory)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    const auto r = run_program(small_run(dir, {"/o", "out/pano"}), dir.path);
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_EQ(r.output, "out/pano.pfm\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(testing_support::list_dir(dir.file("out")), std::vector<std::string>{"pano.pfm"});
    // The comma operator runs the same conversion without /o first and then yields the name of its
    // file, which is compared with the one under out: the base changes where the picture goes, not
    // its bytes. Both runs use the same a.pfm, rewritten with equal content.
    EXPECT_EQ(testing_support::read_file(dir.file("out/pano.pfm")),
              testing_support::read_file((run_program(small_run(dir, {}), dir.path), dir.file("pano.pfm"))));

    // Six face files under the base too.
    const auto cube = run_program({"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "c", "/s", "2", "/o", "out/cube",
                                   "/i", "a"},
                                  dir.path);
    EXPECT_EQ(cube.status, 0);
    EXPECT_EQ(cube.output, "out/cube.yn.ppm\n");
    EXPECT_EQ(testing_support::list_dir(dir.file("out")).size(), 7u);

    TempDir empty;
    // The directory is not created on demand, and the run stops before any output is written: only
    // the source is left.
    const auto missing = run_program(small_run(empty, {"/o", "nowhere/pano"}), empty.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "");
    EXPECT_EQ(missing.errors, "omniremap: the output directory nowhere does not exist\n");
    EXPECT_EQ(testing_support::list_dir(empty.path), std::vector<std::string>{"a.pfm"});
}

TEST(CommandLineOptions, VersionAndThreads)
{
    TempDir dir;
    const auto v = run_program({"--version"}, dir.path);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.output, "omniremap 1.0.0\n");
    EXPECT_EQ(v.errors, "");
    // Unlike --help, --version counts as success. Since ok is true here too, a caller has to look
    // at exit_now before it starts a conversion, for no source was given.
    const Parsed p = parse({"--version"});
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.exit_now);

    // One thread gives the bytes of the default, on a conversion big enough
    // to be shared out.
    testing_support::write_pfm_file(dir.file("d.pfm"), testing_support::direction_latlong(256, 128));
    const std::vector<std::string> base = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "cv", "/s", "64"};
    std::vector<std::string> one = base;
    // /threads and /o stand before the first /i, where global options belong, and /y after it,
    // where it turns d. Apart from the thread count and the output name both commands are the
    // same.
    for (const char* w : {"/threads", "1", "/o", "one", "/i", "d", "/y", "30"}) one.push_back(w);
    std::vector<std::string> deflt = base;
    for (const char* w : {"/o", "default", "/i", "d", "/y", "30"}) deflt.push_back(w);
    const auto a = run_program(one, dir.path);
    const auto b = run_program(deflt, dir.path);
    ASSERT_EQ(a.status, 0) << a.output << a.errors;
    ASSERT_EQ(b.status, 0) << b.output << b.errors;
    EXPECT_EQ(a.output, "one_cross.pfm\n");
    EXPECT_EQ(b.output, "default_cross.pfm\n");
    EXPECT_EQ(a.errors, "");
    const std::string bytes = testing_support::read_file(dir.file("one_cross.pfm"));
    // Without this check, two results that were both empty would pass the comparison below.
    EXPECT_FALSE(bytes.empty());
    // Compared as a plain bool, so a difference doesn't print two whole binary files.
    EXPECT_TRUE(bytes == testing_support::read_file(dir.file("default_cross.pfm")));

    const Parsed t = parse(cube_args({"/threads", "3", "/o", "x/y", "/i", "room"}));
    ASSERT_TRUE(t.ok) << t.output << t.errors;
    EXPECT_EQ(t.line.options.threads, 3);
    // The base is kept as typed, and parsing succeeds although nothing here creates x.
    EXPECT_EQ(t.line.output_base, "x/y");
    // After the first /i a global option is refused with where it belongs.
    const Parsed late = parse(cube_args({"/i", "room", "/threads", "3"}));
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.output, "");
    EXPECT_EQ(late.errors, "omniremap: /threads is a global option: it goes after the size and before the first /i\n");
    const Parsed bad = parse(cube_args({"/threads", "0", "/i", "room"}));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.output, "");
    EXPECT_EQ(bad.errors, "omniremap: /threads needs a whole number from 1 to 4096, not 0\n");
}
