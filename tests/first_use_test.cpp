// What a user meets first, run as written: mistyped words and numbers
// refused with what was meant, names given with their extension, formats
// told by names and bytes, files that exist but are not what they are named,
// the reason a write failed, values clipped into integer files, and /gamma.
// One table of cases, each on a fresh copy of the same small fixtures.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "imageio/file_diagnosis.h"
#include "omniremap/format_guess.h"
#include "test_support.h"

using namespace testing_support;

namespace {

const std::vector<std::string> kHead = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "8", "/h", "4"};

std::vector<std::string> line(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The fixtures: an 8 x 4 longitude-latitude PFM with a quarter of its
// values above 1, and the same as files of other names and formats, some
// of them not what their names say.
const TempDir& fixtures()
{
    static TempDir dir;
    static bool made = false;
    if (made) return dir;
    made = true;
    FloatImage image;
    image.width = 8;
    image.height = 4;
    for (int i = 0; i < 8 * 4 * 3; ++i) image.pixels.push_back(i % 4 == 0 ? 1.5f : 0.05f + 0.01f * static_cast<float>(i % 50));
    write_pfm_file(dir.file("room.pfm"), image);
    auto make = [&](const std::string& format, const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"/it", "pfm", "/if", "p", "/ot", format, "/of", "p", "/w", "8", "/h", "4"};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const char* w : {"/o", "made", "/i", "room"}) args.push_back(w);
        const ProgramResult r = run_program(args, dir.path);
        ASSERT_EQ(r.status, 0) << r.output << r.errors;
        ASSERT_EQ(std::rename(dir.file("made." + format).c_str(), dir.file(out).c_str()), 0);
    };
    make("png", "room.png");
    make("png", "deep.png", {"/bits", "16"});
    make("jpg", "IMG_0001.JPG");
    make("jpg", "x.jpeg");
    make("tif", "scan.tiff", {"/bits", "16"});
    make("pfm", "ROOM2.PFM");
    const std::string png = read_file(dir.file("room.png"));
    write_file(dir.file("photo.jpg"), png);
    write_file(dir.file("cut.png"), png.substr(0, 20));
    write_file(dir.file("sign.png"), png.substr(0, 8));
    write_file(dir.file("shot.png"), read_file(dir.file("x.jpeg")));
    write_file(dir.file("empty.png"), "");
    write_file(dir.file("noise.ppm"), "\x13\x37 not a picture at all, only words and bytes \x01\x02");
    return dir;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string output;  // standard output, exactly
    std::string errors;  // standard error, exactly
    std::vector<std::string> written;  // the files the run adds, sorted
};

const std::string kFaceSize = "The face size must be a whole number from 1 to 23170, not ";
const std::string kWidth = "Width and height must be whole numbers from 1 to 65535, at most 536870912 pixels in all, not ";

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        // Numbers not read whole.
        {"size 1e3", {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "c", "/s", "1e3", "/i", "room"}, 1,
         kFaceSize + "1e3!\n", "omniremap: /s \"1e3\" is not a whole number: \"1\" is read, then \"e3\" is left\n", {}},
        {"empty size", {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "c", "/s", "", "/i", "room"}, 1,
         kFaceSize + "!\n", "omniremap: /s \"\" is not a whole number: nothing of it is read as one\n", {}},
        {"width 64x", line({"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "64x", "/h", "4"}, {"/i", "room"}),
         1, kWidth + "64x and 4!\n", "omniremap: /w \"64x\" is not a whole number: \"64\" is read, then \"x\" is left\n",
         {}},
        {"weight 0,5", line(kHead, {"/i", "room", "/a", "0,5"}), 1, "",
         "omniremap: /a \"0,5\" is not a number: \"0\" is read, then \",5\" is left\n", {}},
        {"turn 90deg", line(kHead, {"/i", "room", "/y", "90deg"}), 1, "",
         "omniremap: /y \"90deg\" is not a number: \"90\" is read, then \"deg\" is left\n", {}},
        {"empty turn", line(kHead, {"/i", "room", "/x", ""}), 1, "",
         "omniremap: /x \"\" is not a number: nothing of it is read as one\n", {}},
        {"yaw in words", line(kHead, {"/i", "room", "/yaw", "left"}), 1, "",
         "omniremap: /yaw \"left\" is not a number: nothing of it is read as one\n", {}},
        {"threads 2.5", line(kHead, {"/threads", "2.5", "/i", "room"}), 1, "",
         "omniremap: /threads \"2.5\" is not a whole number: \"2\" is read, then \".5\" is left\n", {}},
        // Near misses of options.
        {"/Y", line(kHead, {"/i", "room", "/Y", "90"}), 1, "",
         "omniremap: argument 15, /Y, is no option: did you mean /y?\n", {}},
        {"-y", line(kHead, {"/i", "room", "-y", "90"}), 1, "",
         "omniremap: argument 15, -y, is no option: did you mean /y?\n", {}},
        {"--yaw", line(kHead, {"/i", "room", "--yaw", "90"}), 1, "",
         "omniremap: argument 15, --yaw, is no option: did you mean /yaw?\n", {}},
        {"-threads", line(kHead, {"-threads", "2", "/i", "room"}), 1, "",
         "omniremap: argument 13, -threads, is no option: did you mean /threads?\n", {}},
        {"/I", line(kHead, {"/I", "room"}), 1, "No source image!\n", "omniremap: argument 13, /I, is no option: did you mean /i?\n", {}},
        // Global options after the first /i.
        {"/o after /i", line(kHead, {"/i", "room", "/o", "out"}), 1, "",
         "omniremap: /o is a global option: it goes after the size and before the first /i\n", {}},
        {"/aa after /i", line(kHead, {"/i", "room", "/aa"}), 1, "",
         "omniremap: /aa is a global option: it goes after the size and before the first /i\n", {}},
        // Names with their extension, in any case.
        {"room.pfm", line(kHead, {"/i", "room.pfm"}), 0, "pano.pfm\n", "", {"pano.pfm"}},
        {"ROOM2.PFM", line(kHead, {"/i", "ROOM2.PFM"}), 0, "pano.pfm\n", "", {"pano.pfm"}},
        {"ROOM2 without extension", line(kHead, {"/i", "ROOM2"}), 0, "pano.pfm\n", "", {"pano.pfm"}},
        {"IMG_0001.JPG", line({"/it", "jpg", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "8", "/h", "4"}, {"/i", "IMG_0001.JPG"}),
         0, "pano.ppm\n", "", {"pano.ppm"}},
        {"IMG_0001 without extension",
         line({"/it", "jpg", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "8", "/h", "4"}, {"/i", "IMG_0001"}), 0,
         "pano.ppm\n", "", {"pano.ppm"}},
        {"x.jpeg", line({"/it", "jpg", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "8", "/h", "4"}, {"/i", "x.jpeg"}), 0,
         "pano.ppm\n", "", {"pano.ppm"}},
        {"/o with its extension", line(kHead, {"/o", "out.pfm", "/i", "room"}), 0, "out.pfm\n", "", {"out.pfm"}},
        {"/o in capitals", line({"/it", "pfm", "/if", "p", "/ot", "png", "/of", "p", "/w", "8", "/h", "4"}, {"/o", "OUT.PNG", "/i", "room"}),
         0, "OUT.PNG\n", "omniremap: 25.0 % of the values are above 1 and are written as 1, the largest a png file holds\n",
         {"OUT.PNG"}},
        {"faces keep their suffixes",
         {"/it", "pfm", "/if", "p", "/ot", "ppm", "/of", "cv", "/s", "4", "/o", "cube.ppm", "/i", "room.pfm"}, 0,
         "cube_cross.ppm\n", "omniremap: 20.8 % of the values are above 1 and are written as 1, the largest a ppm file holds\n",
         {"cube_cross.ppm"}},
        // Formats left out follow the names and the bytes.
        {"no /it, an extension", {"/if", "p", "/ot", "pfm", "/of", "p", "/w", "8", "/h", "4", "/i", "scan.tiff"}, 0,
         "pano.pfm\n", "", {"pano.pfm"}},
        {"no /it, no extension", {"/if", "p", "/ot", "pfm", "/of", "p", "/w", "8", "/h", "4", "/i", "x"}, 0,
         "pano.pfm\n", "", {"pano.pfm"}},
        {"no /it, two files", {"/if", "p", "/ot", "pfm", "/of", "p", "/w", "8", "/h", "4", "/i", "room"}, 1, "",
         "omniremap: /i room names room.pfm and room.png: give /it, or the name with its extension\n", {}},
        {"no /it, no file", {"/if", "p", "/ot", "pfm", "/of", "p", "/w", "8", "/h", "4", "/i", "hall"}, 1, "",
         "omniremap: /i hall names no file: none is found under it with a format's extension (give /it, or the "
         "name with its extension)\n",
         {}},
        {"no /ot, /o's extension", {"/it", "pfm", "/if", "p", "/of", "p", "/w", "8", "/h", "4", "/o", "out.exr", "/i", "room"},
         0, "out.exr\n", "", {"out.exr"}},
        {"neither, a TIFF", {"/if", "p", "/of", "c", "/s", "2", "/o", "faces.tif", "/i", "x.jpeg"}, 0, "faces.yn.tif\n", "",
         {"faces.xn.tif", "faces.xp.tif", "faces.yn.tif", "faces.yp.tif", "faces.zn.tif", "faces.zp.tif"}},
        {"no /ot, no extension", {"/it", "pfm", "/if", "p", "/of", "p", "/w", "8", "/h", "4", "/i", "room"}, 1, "",
         "omniremap: /ot is left out and /o pano has no extension that names a format: give /ot, or /o with an "
         "extension such as .png\n",
         {}},
        // Files that exist but cannot be read say why.
        {"a PNG named .jpg", line({"/it", "jpg", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "8", "/h", "4"}, {"/i", "photo"}),
         1, "No such image:photo.jpg!\n", "omniremap: photo.jpg is not a JPG file that can be read: it is a PNG file\n", {}},
        {"an empty file", line({"/it", "png", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "8", "/h", "4"}, {"/i", "empty"}), 1,
         "No such image:empty.png!\n", "omniremap: empty.png is not a PNG file that can be read: it is empty\n", {}},
        {"a PNG cut short", line({"/it", "png", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "8", "/h", "4"}, {"/i", "cut.png"}),
         1, "Image cut.png ends before its pixel data does\n", "omniremap: cut.png is cut short: it ends at byte 20\n", {}},
        {"a PNG signature alone", line({"/it", "png", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "8", "/h", "4"}, {"/i", "sign.png"}),
         1, "Image sign.png ends before its pixel data does\n", "omniremap: sign.png is cut short: it ends at byte 8\n", {}},
        {"a JPEG named .png", line({"/it", "png", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "8", "/h", "4"}, {"/i", "shot"}),
         1, "No such image:shot.png!\n", "omniremap: shot.png is not a PNG file that can be read: it is a JPG file\n", {}},
        {"random bytes", line({"/it", "ppm", "/if", "p", "/ot", "ppm", "/of", "p", "/w", "8", "/h", "4"}, {"/i", "noise"}), 1,
         "No such image:noise.ppm!\n",
         "omniremap: noise.ppm is not a PPM file that can be read: its first bytes are no image format's\n", {}},
        // Dynamic range.
        {"values above 1 into 16-bit TIFF",
         line({"/it", "pfm", "/if", "p", "/ot", "tif", "/of", "p", "/w", "8", "/h", "4", "/bits", "16"}, {"/i", "room"}), 0,
         "pano.tif\n", "omniremap: 25.0 % of the values are above 1 and are written as 1, the largest a tif file holds\n",
         {"pano.tif"}},
        {"values above 1 into float TIFF",
         line({"/it", "pfm", "/if", "p", "/ot", "tif", "/of", "p", "/w", "8", "/h", "4"}, {"/i", "room"}), 0, "pano.tif\n",
         "", {"pano.tif"}},
        {"a 16-bit PNG stays 16-bit", line({"/it", "png", "/if", "p", "/ot", "png", "/of", "p", "/w", "8", "/h", "4"}, {"/i", "deep"}),
         0, "pano.png\n", "", {"pano.png"}},
        {"bad /gamma", line(kHead, {"/gamma", "0", "/i", "room"}), 1, "",
         "omniremap: /gamma needs a number from 0.1 to 10 (1 for no step), not 0\n", {}},
    };
    return table;
}

// Copies the fixtures into a fresh directory.
void lay_out(const TempDir& dir)
{
    for (const std::string& name : list_dir(fixtures().path))
        write_file(dir.file(name), read_file(fixtures().file(name)));
}

TEST(FirstUse, EachCaseAsWritten)
{
    for (const Case& c : cases()) {
        TempDir dir;
        lay_out(dir);
        const std::vector<std::string> before = list_dir(dir.path);
        const ProgramResult r = run_program(c.args, dir.path);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.output << r.errors;
        EXPECT_EQ(r.output, c.output) << c.what;
        EXPECT_EQ(r.errors, c.errors) << c.what;
        std::vector<std::string> added;
        for (const std::string& name : list_dir(dir.path))
            if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
        EXPECT_EQ(added, c.written) << c.what;
    }
}

// The bytes each case's fixtures make: a 16-bit PNG in gives a 16-bit PNG
// out, /bits 8 an 8-bit one.
TEST(FirstUse, SixteenBitPngKeepsItsBitsUnlessAskedOtherwise)
{
    TempDir dir;
    lay_out(dir);
    const std::vector<std::string> head = {"/it", "png", "/if", "p", "/ot", "png", "/of", "p", "/w", "8", "/h", "4"};
    ASSERT_EQ(run_program(line(head, {"/o", "kept", "/i", "deep"}), dir.path).status, 0);
    ASSERT_EQ(run_program(line(head, {"/bits", "8", "/o", "eight", "/i", "deep"}), dir.path).status, 0);
    ASSERT_EQ(run_program(line(head, {"/o", "plain", "/i", "room"}), dir.path).status, 0);
    auto depth = [&](const std::string& name) { return static_cast<int>(static_cast<unsigned char>(read_file(dir.file(name))[24])); };
    EXPECT_EQ(depth("deep.png"), 16);
    EXPECT_EQ(depth("kept.png"), 16);
    EXPECT_EQ(depth("eight.png"), 8);
    EXPECT_EQ(depth("plain.png"), 8);
    // TIFF kept 16 bits already; /bits 8 now gives 8, and the file reads back.
    const std::vector<std::string> tiff = {"/it", "tif", "/if", "p", "/ot", "tif", "/of", "p", "/w", "8", "/h", "4"};
    ASSERT_EQ(run_program(line(tiff, {"/o", "kept", "/i", "scan.tiff"}), dir.path).status, 0);
    const ProgramResult eight = run_program(line(tiff, {"/bits", "8", "/o", "eight", "/i", "scan.tiff"}), dir.path);
    ASSERT_EQ(eight.status, 0) << eight.output << eight.errors;
    EXPECT_EQ(sample_bits_of(dir.file("scan.tiff"), Format::tif), 16);
    EXPECT_EQ(sample_bits_of(dir.file("kept.tif"), Format::tif), 16);
    EXPECT_EQ(sample_bits_of(dir.file("eight.tif"), Format::tif), 8);
    const ProgramResult back = run_program({"/if", "p", "/ot", "pfm", "/of", "p", "/w", "8", "/h", "4", "/i", "eight.tif"}, dir.path);
    EXPECT_EQ(back.status, 0) << back.output << back.errors;
}

// /gamma 2.2 on both runs: float -> 16-bit -> float gives the values back
// within what 16 bits hold; without it the way back keeps the step; /gamma
// 2.2 one way gives the bytes of the default.
TEST(FirstUse, GammaRoundTripsThroughSixteenBits)
{
    TempDir dir;
    FloatImage ramp;
    ramp.width = 64;
    ramp.height = 32;
    for (int i = 0; i < 64 * 32 * 3; ++i) ramp.pixels.push_back(static_cast<float>(i % 997) / 996.0f);
    write_pfm_file(dir.file("ramp.pfm"), ramp);
    const std::vector<std::string> out16 = {"/it", "pfm", "/if", "p", "/ot", "tif", "/of", "p", "/w", "64", "/h", "32", "/bits", "16"};
    const std::vector<std::string> back = {"/it", "tif", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "64", "/h", "32"};
    ASSERT_EQ(run_program(line(out16, {"/gamma", "2.2", "/o", "g", "/i", "ramp"}), dir.path).status, 0);
    ASSERT_EQ(run_program(line(out16, {"/o", "d", "/i", "ramp"}), dir.path).status, 0);
    EXPECT_EQ(read_file(dir.file("g.tif")), read_file(dir.file("d.tif")));
    ASSERT_EQ(run_program(line(back, {"/gamma", "2.2", "/o", "g2", "/i", "g"}), dir.path).status, 0);
    ASSERT_EQ(run_program(line(back, {"/o", "d2", "/i", "d"}), dir.path).status, 0);
    const FloatImage round = read_pfm_file(dir.file("g2.pfm"));
    const FloatImage plain = read_pfm_file(dir.file("d2.pfm"));
    ASSERT_EQ(round.pixels.size(), ramp.pixels.size());
    ASSERT_EQ(plain.pixels.size(), ramp.pixels.size());
    // The resampling of a picture onto its own size is not the identity:
    // compare with the same conversion float -> float.
    ASSERT_EQ(run_program({"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "64", "/h", "32", "/o", "f", "/i", "ramp"}, dir.path).status, 0);
    ASSERT_EQ(run_program({"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "64", "/h", "32", "/o", "ff", "/i", "f"}, dir.path).status, 0);
    const FloatImage want = read_pfm_file(dir.file("ff.pfm"));
    double worst = 0.0, worst_plain = 0.0;
    for (size_t i = 0; i < want.pixels.size(); ++i) {
        worst = std::max(worst, std::fabs(static_cast<double>(round.pixels[i]) - want.pixels[i]));
        worst_plain = std::max(worst_plain, std::fabs(static_cast<double>(plain.pixels[i]) - want.pixels[i]));
    }
    // One step of 16 bits, through the slope of v^2.2 (at most 2.2).
    EXPECT_LT(worst, 2.2 * 2.0 / 65535.0);
    EXPECT_GT(worst_plain, 0.1);  // the 1/2.2 step left in
    // /gamma 1: no step either way: a float mid grey goes out as half of 65535.
    ASSERT_EQ(run_program(line(out16, {"/gamma", "1", "/o", "one", "/i", "ramp"}), dir.path).status, 0);
    ASSERT_EQ(run_program(line(back, {"/gamma", "1", "/o", "one2", "/i", "one"}), dir.path).status, 0);
    const FloatImage linear = read_pfm_file(dir.file("one2.pfm"));
    double worst_one = 0.0;
    for (size_t i = 0; i < want.pixels.size(); ++i)
        worst_one = std::max(worst_one, std::fabs(static_cast<double>(linear.pixels[i]) - want.pixels[i]));
    EXPECT_LT(worst_one, 2.0 / 65535.0);
}

// The run's shell: a command line of the program behind `prefix` (a tool
// that changes what the run may do), in `dir`.
ProgramResult run_behind(const std::string& prefix, const std::vector<std::string>& args, const std::string& dir)
{
    std::string command = "cd '" + dir + "' && " + prefix + " '" + OMNIREMAP_EXE + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    const std::string out = dir + "/../run.out", err = dir + "/../run.err";
    command += " >'" + out + "' 2>'" + err + "'";
    ProgramResult r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.output = read_file(out);
    r.errors = read_file(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

// A write that fails names the system's reason: a full file system (a
// 64 KiB tmpfs mounted for the run alone) and a directory the run may not
// write into (as root, without the capability that passes over file modes).
TEST(FirstUse, AFailedWriteSaysWhy)
{
    TempDir dir;
    lay_out(dir);
    ASSERT_EQ(mkdir(dir.file("full").c_str(), 0755), 0);
    const std::vector<std::string> big = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "512", "/h", "256",
                                          "/o", "full/pano", "/i", "room"};
    const std::string as_root = geteuid() == 0 ? "unshare -m" : "unshare -rm";
    std::string mount_then = as_root + " sh -c 'mount -t tmpfs -o size=64k none full && exec \"$0\" \"$@\"'";
    const ProgramResult full = run_behind(mount_then, big, dir.path);
    EXPECT_EQ(full.status, 1) << full.output << full.errors;
    EXPECT_NE(full.errors.find("omniremap: writing under full/pano failed: No space left on device\n"), std::string::npos)
        << full.output << full.errors;

    ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0555), 0);
    const std::vector<std::string> small = {"/it", "pfm", "/if", "p", "/ot", "png", "/of", "p", "/w", "8", "/h", "4",
                                            "/o", "locked/pano", "/i", "room"};
    const std::string unprivileged =
        geteuid() == 0 ? "setpriv --inh-caps=-all --bounding-set=-dac_override,-dac_read_search" : "";
    const ProgramResult locked = run_behind(unprivileged, small, dir.path);
    EXPECT_EQ(locked.status, 1) << locked.output << locked.errors;
    EXPECT_NE(locked.errors.find("omniremap: writing under locked/pano failed: Permission denied\n"), std::string::npos)
        << locked.output << locked.errors;
    EXPECT_TRUE(list_dir(dir.file("locked")).empty());
}

}  // namespace

namespace {

// Runs the program on a pseudo-terminal (standard output and error both
// there), with the progress line shown from the start of the run.
std::string run_on_terminal(const std::vector<std::string>& args, const std::string& dir)
{
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return {};
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("OMNIREMAP_PROGRESS_AFTER", "0", 1);
        std::vector<std::string> copy = args;
        std::string exe = OMNIREMAP_EXE;
        std::vector<char*> argv = {exe.data()};
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    std::string screen;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the child has closed the terminal
        screen.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    return screen;
}

// Every phase of a run on a terminal shows its share and, once it can be
// told, the time left; off a terminal nothing of it is printed.
TEST(FirstUse, ProgressOnATerminalForEveryPhase)
{
    TempDir dir;
    write_pfm_file(dir.file("big.pfm"), direction_latlong(1024, 512));
    // Slow enough on one thread (about 0.6 s) that the resampling shows its
    // time left at one of the display's ticks, a tenth of a second apart.
    const std::vector<std::string> args = {"/it", "pfm", "/if", "p", "/ot", "png", "/of", "c", "/s", "256",
                                           "/threads", "1", "/filter", "lanczos", "/samples", "4", "/i", "big"};
    const std::string screen = run_on_terminal(args, dir.path);
    for (const char* shown : {"reading big, 0 %", "reading big, 100 %", "resampling, 0 %", "writing 6 files, 0 %",
                              "writing 6 files, 100 %", " s left\x1b[K", "pano.yn.png"})
        EXPECT_NE(screen.find(shown), std::string::npos) << shown << " in:\n" << screen;
    // The result's line comes after the progress line has ended.
    EXPECT_NE(screen.find("100 %\x1b[K\r\npano.yn.png"), std::string::npos) << screen;
    const ProgramResult quiet = run_program(args, dir.path, {"OMNIREMAP_PROGRESS_AFTER=0"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.output, "pano.yn.png\n");
    EXPECT_EQ(quiet.errors, "");
}

}  // namespace
