// Every malformed input file of tests/malformed/ is run through the program as
// the source it would be, in a scratch directory holding nothing else. Each
// must give one line of explanation, exit status 1, and leave no file behind:
// no pano.* and no temporary of the writer. In a sanitizer build the same
// runs catch any read or write outside a buffer, since the program's own
// status 1 is kept apart from the sanitizers' statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "imageio/plane.h"
#include "test_support.h"

using namespace omniremap;

using testing_support::FloatImage;
using testing_support::list_dir;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

const std::string kMalformedDir = std::string(OMNIREMAP_SOURCE_DIR) + "/tests/malformed/";

// How the program finds one source of each layout: the map code on the
// command line and the name it looks for, with "%s" standing for the
// format's extension. A face file stands for the six of a cube; the other
// five are present and good, so the bad one is what the program meets.
struct Layout {
    const char* code;
    const char* name;
    bool whole_cube;
};
constexpr Layout kSingle = {"p", "src%s", false};
constexpr Layout kCross = {"cv", "src_cross%s", false};
constexpr Layout kTwelve = {"h", "src.hp%s", false};
constexpr Layout kCube = {"c", "src.xp%s", true};

struct Case {
    const char* file;     // in tests/malformed/
    const char* printed;  // the exact line where the program's texts fix it, "%s" the file
                          // name; empty when only its count is fixed
    std::vector<Layout> layouts;
};

// Files of the image formats go through every layout; the files of a wrong
// shape through the layout whose shape they break.
const std::vector<Layout> kAll = {kSingle, kCross, kTwelve, kCube};

const std::vector<Case> kCases = {
    // PPM
    {"ppm_wrong_magic.ppm", "No such image:%s!\n", kAll},
    {"ppm_truncated_header.ppm", "", kAll},
    {"ppm_missing_maximum.ppm", "", kAll},
    {"ppm_truncated_data.ppm", "", kAll},
    {"ppm_zero_width.ppm", "", kAll},
    {"ppm_negative_height.ppm", "", kAll},
    {"ppm_60000_square.ppm", "", kAll},
    {"ppm_product_overflow.ppm", "", kAll},
    {"ppm_side_wraps.ppm", "", kAll},
    {"ppm_long_token.ppm", "", kAll},
    {"ppm_16384_square_short.ppm", "Image %s ends before its pixel data does\n", kAll},
    // PFM
    {"pfm_wrong_magic.pfm", "No such image:%s!\n", kAll},
    {"pfm_truncated_header.pfm", "", kAll},
    {"pfm_missing_height.pfm", "", kAll},
    {"pfm_truncated_data.pfm", "", kAll},
    {"pfm_unreadable_scale.pfm", "", kAll},
    {"pfm_infinite_scale.pfm", "Bad PFM header in %s: the scale is not a number\n", kAll},
    {"pfm_scale_past_float_range.pfm", "Bad PFM header in %s: the scale is not a number\n", kAll},
    {"pfm_zero_height.pfm", "", kAll},
    {"pfm_negative_width.pfm", "", kAll},
    {"pfm_60000_square.pfm", "", kAll},
    {"pfm_product_overflow.pfm", "", kAll},
    {"pfm_long_token.pfm", "", kAll},
    {"pfm_16384_square_short.pfm", "Image %s ends before its pixel data does\n", kAll},
    // TGA
    {"tga_shorter_than_footer.tga", "No such image:%s!\n", kAll},
    {"tga_truncated_data.tga", "", kAll},
    {"tga_id_overruns.tga", "", kAll},
    {"tga_16_bit.tga", "", kAll},
    {"tga_unknown_type.tga", "", kAll},
    {"tga_true_colour_with_map.tga", "", kAll},
    {"tga_index_without_map.tga", "", kAll},
    {"tga_index_map_truncated.tga", "", kAll},
    {"tga_zero_width.tga", "", kAll},
    {"tga_60000_square.tga", "", kAll},
    {"tga_product_overflow.tga", "", kAll},
    {"tga_rle_raw_overruns_file.tga", "", kAll},
    {"tga_rle_run_overruns_image.tga", "", kAll},
    {"tga_rle_run_pixel_cut.tga", "", kAll},
    {"tga_16384_square_short.tga", "Image %s ends before its pixel data does\n", kAll},
    {"tga_rle_16384_square_short.tga", "Image %s ends before its pixel data does\n", kAll},
    // Pictures that are good files but the wrong shape for their layout.
    {"cross_wider_than_tall.ppm", "The HDR image is not in vertical_cross format!\n", {kCross}},
    {"twelve_too_short.ppm", "", {kTwelve}},
    {"cube_face_not_square.ppm", "", {kCube}},
};

// Names the case by its file in test reports.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }

std::string extension_of(const std::string& file) { return file.substr(file.rfind('.')); }

std::string format_of(const std::string& file) { return extension_of(file).substr(1); }

std::string with_extension(const char* pattern, const std::string& ext)
{
    std::string s = pattern;
    s.replace(s.find("%s"), 2, ext);
    return s;
}

// A good 2 x 2 picture of the format of `ext`, for the faces of a cube that
// are not under test.
std::string good_face(const std::string& ext)
{
    if (ext == ".ppm") return "P6\n2 2\n255\n" + std::string(12, '\x40');
    if (ext == ".pfm") {
        std::string s = "PF\n2 2\n-1\n";
        const float v = 0.5f;
        for (int i = 0; i < 12; ++i) s.append(reinterpret_cast<const char*>(&v), 4);
        return s;
    }
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    return std::string(reinterpret_cast<const char*>(header), 18) + std::string(12, '\x40');
}

int count_lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

class MalformedInput : public testing::TestWithParam<Case> {};

TEST_P(MalformedInput, IsRefusedWithOneLineAndLeavesNoFile)
{
    const Case& c = GetParam();
    const std::string bytes = read_file(kMalformedDir + c.file);
    ASSERT_FALSE(bytes.empty()) << c.file << " is missing from tests/malformed";
    const std::string ext = extension_of(c.file);
    for (const Layout& layout : c.layouts) {
        TempDir dir;
        const std::string name = with_extension(layout.name, ext);
        write_file(dir.file(name), bytes);
        if (layout.whole_cube)
            for (const char* face : {"zn", "xn", "zp", "yp", "yn"})
                write_file(dir.file(std::string("src.") + face + ext), good_face(ext));
        const std::vector<std::string> before = list_dir(dir.path);

        const auto r = run_program({"/it", format_of(c.file), "/if", layout.code, "/ot", "pfm", "/of", "p", "/w",
                                    "8", "/h", "4", "/i", "src"},
                                   dir.path);
        const std::string where = std::string(c.file) + " as " + name;
        EXPECT_EQ(r.status, 1) << where << "\n" << r.output;
        EXPECT_EQ(count_lines(r.output), 1) << where << "\n" << r.output;
        EXPECT_TRUE(!r.output.empty() && r.output.back() == '\n') << where << "\n" << r.output;
        if (*c.printed) {
            std::string expected = c.printed;
            if (expected.find("%s") != std::string::npos) expected = with_extension(c.printed, name);
            EXPECT_EQ(r.output, expected) << where;
        }
        EXPECT_EQ(list_dir(dir.path), before) << where << "\n" << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.rfind('.'));
                             return name;  // file stems are letters, digits and underscores
                         });

// A header within the size limits may still claim far more pixels than its
// file holds: 16384 x 16384 is 3 GiB of floats. Such a file is refused when it
// is probed, before the reader allocates the plane the header asks for.
TEST(MalformedInput, HeaderClaimingMoreThanItsFileHoldsIsRefusedBeforeAllocating)
{
    struct Short {
        const char* file;
        Format format;
    };
    const Short cases[] = {
        {"ppm_16384_square_short.ppm", Format::ppm},
        {"pfm_16384_square_short.pfm", Format::pfm},
        {"tga_16384_square_short.tga", Format::tga},
        {"tga_rle_16384_square_short.tga", Format::tga},
    };
    for (const Short& c : cases) {
        TempDir dir;
        const std::string path = dir.file(c.file);
        write_file(path, read_file(kMalformedDir + c.file));
        ImageProbe probe;
        const std::string said = image_test::printed_by([&] { probe = probe_image(path.c_str(), c.format); });
        EXPECT_EQ(probe.status, ProbeStatus::refused) << c.file;
        EXPECT_EQ(said, "Image " + path + " ends before its pixel data does\n") << c.file;
    }
}

// A run whose output cannot be written (the disk is full, here a file size
// limit of 512 bytes stands in for it) fails with status 1 and leaves a good
// file of the output's name as it was, with no temporary beside it. The
// cross and twelve-face writers name their file also when writing failed.
TEST(FailedOutput, LeavesTheGoodFileInPlaceAndNoTemporary)
{
    struct Case {
        std::vector<std::string> kind;  // /of and its size options
        const char* format;
        const char* target;   // the first file the writer writes
        const char* printed;  // "%s" the extension
    };
    const Case cases[] = {
        {{"/of", "p", "/w", "64", "/h", "32"}, "pfm", "pano%s", "Error writing file pano%s\n"},
        {{"/of", "p", "/w", "64", "/h", "32"}, "ppm", "pano%s", "Error writing file pano%s\n"},
        {{"/of", "p", "/w", "64", "/h", "32"}, "tga", "pano%s", "Error writing file pano%s\n"},
        {{"/of", "cv", "/s", "16"}, "tga", "pano_cross%s",
         "Error writing file pano_cross%s\npano_cross%s\n"},
        {{"/of", "h", "/s", "16"}, "pfm", "pano.hp%s", "Error writing file pano.hp%s\npano.hp%s\n"},
        {{"/of", "c", "/s", "16"}, "ppm", "pano.xp%s", "Error writing file pano.xp%s\n"},
    };
    FloatImage source;
    source.width = 16;
    source.height = 8;
    for (int i = 0; i < 16 * 8 * 3; ++i) source.pixels.push_back(static_cast<float>(i % 7) / 7.0f);

    for (const Case& c : cases) {
        TempDir dir;
        testing_support::write_pfm_file(dir.file("src.pfm"), source);
        const std::string ext = std::string(".") + c.format;
        const std::string target = with_extension(c.target, ext);
        write_file(dir.file(target), "a good old picture");
        std::vector<std::string> args = {"/it", "pfm", "/if", "p", "/ot", c.format};
        args.insert(args.end(), c.kind.begin(), c.kind.end());
        args.insert(args.end(), {"/i", "src"});

        // The limit and the ignored signal are inherited by the program.
        rlimit old_limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        rlimit limit = old_limit;
        limit.rlim_cur = 512;
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const auto r = run_program(args, dir.path);
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);

        std::string expected = c.printed;
        for (size_t at; (at = expected.find("%s")) != std::string::npos;) expected.replace(at, 2, ext);
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(r.output, expected) << target;
        EXPECT_EQ(read_file(dir.file(target)), "a good old picture") << target;
        std::vector<std::string> expected_names = {target, "src.pfm"};
        std::sort(expected_names.begin(), expected_names.end());
        EXPECT_EQ(list_dir(dir.path), expected_names) << target;
    }
}

namespace {

// The peak resident memory of the program run with `args` in `dir`, in KiB,
// as GNU time measures it (the program alone: time's own child), and its
// exit status; -1 when it could not be measured.
struct Peak {
    long kib = -1;
    int status = -1;
};

Peak peak_of(const std::vector<std::string>& args, const std::string& dir)
{
    Peak peak;
    const std::string report = dir + "/peak.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<std::string> all = {"/usr/bin/time", "-f", "%M", "-o", report, OMNIREMAP_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    peak.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The last line is the figure; a line before it may say the status.
    const std::string text = read_file(report);
    const size_t end = text.find_last_not_of("\n");
    if (end == std::string::npos) return peak;
    const size_t start = text.find_last_of('\n', end);
    peak.kib = std::atol(text.substr(start == std::string::npos ? 0 : start + 1).c_str());
    std::remove(report.c_str());
    return peak;
}

}  // namespace

// Memory follows the data, not the header: a file claiming a picture of
// gigabytes with a few bytes of data is refused before its planes cost more
// than the rows it decoded. Every malformed file of a format, as a
// longitude-latitude source, and six faces of a cube that each claim 16384
// x 16384, stay under 64 MiB of resident memory (the program itself takes
// about 7) and are refused. GNU time must be installed (.ci/run does).
TEST(MalformedInput, NoneTakesMoreMemoryThanItsDataBeforeItIsRefused)
{
    ASSERT_EQ(access("/usr/bin/time", X_OK), 0) << "GNU time (/usr/bin/time) is not installed";
    constexpr long kMostKib = 64 * 1024;
    std::vector<std::string> files;
    for (const std::string& name : list_dir(kMalformedDir)) {
        const std::string prefix = name.substr(0, 4);
        for (const char* format : {"ppm_", "pfm_", "tga_", "png_", "jpg_", "exr_", "tif_", "hdr_"})
            if (prefix == format) files.push_back(name);
    }
    ASSERT_GT(files.size(), 50u);
    for (const std::string& file : files) {
        TempDir dir;
        const std::string ext = extension_of(file);
        write_file(dir.file("src" + ext), read_file(kMalformedDir + file));
        const Peak peak = peak_of({"/it", format_of(file), "/if", "p", "/ot", "pfm", "/of", "p", "/w", "8", "/h",
                                   "4", "/i", "src"},
                                  dir.path);
        EXPECT_EQ(peak.status, 1) << file;
        EXPECT_GT(peak.kib, 0) << file;
        EXPECT_LT(peak.kib, kMostKib) << file;
    }
    for (const char* face : {"tif_16384_square_one_deflate_strip.tif", "exr_16384_square_no_chunks.exr"}) {
        TempDir dir;
        const std::string ext = extension_of(face);
        for (const char* suffix : {"xp", "zn", "xn", "zp", "yp", "yn"})
            write_file(dir.file(std::string("src.") + suffix + ext), read_file(kMalformedDir + face));
        const Peak peak = peak_of({"/it", format_of(face), "/if", "c", "/ot", "pfm", "/of", "p", "/w", "8", "/h",
                                   "4", "/i", "src"},
                                  dir.path);
        EXPECT_EQ(peak.status, 1) << face;
        EXPECT_GT(peak.kib, 0) << face;
        EXPECT_LT(peak.kib, kMostKib) << face << " as six faces";
    }
}
