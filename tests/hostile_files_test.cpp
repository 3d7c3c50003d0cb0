// Inputs and outputs a careless or malicious user hands the program that
// are not malformed pictures: a pipe as a source, faces and sources of two
// kinds of values, outputs behind symbolic links, with modes of their own or
// names at the file system's limit, standard output on a full device, and a
// run interrupted by a signal while it writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "omniremap/omniremap.h"
#include "test_support.h"

using namespace omniremap;
using testing_support::FloatImage;
using testing_support::list_dir;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

FloatImage small_source()
{
    FloatImage source;
    source.width = 16;
    source.height = 8;
    for (int i = 0; i < 16 * 8 * 3; ++i) source.pixels.push_back(static_cast<float>(i % 7) / 7.0f);
    return source;
}

// The program started with `args` in `dir`, every signal at its default,
// standard output to `out` (a path), standard error to /dev/null.
pid_t start_program(const std::vector<std::string>& args, const std::string& dir, const char* out = "/dev/null")
{
    const pid_t pid = fork();
    if (pid == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int o = open(out, O_WRONLY);
        const int e = open("/dev/null", O_WRONLY);
        if (o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<std::string> all = {OMNIREMAP_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits at most `seconds` for the program; kills it and gives -2 when it is
// still running then. The wait status otherwise.
int wait_at_most(pid_t pid, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

bool has_temporary(const std::string& dir)
{
    for (const std::string& name : list_dir(dir))
        if (name.find(".partial") != std::string::npos) return true;
    return false;
}

const std::vector<std::string> kSmallRun = {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p",
                                            "/w", "16",  "/h",  "8", "/i",  "src"};

}  // namespace

// A pipe can be read only once, while a picture's header and its pixels are
// read by separate opens: a PPM or PFM file in a pipe is copied whole into
// memory at its first open, so the run gives the regular file's output. A
// pipe of another format, and a character device (which may never end), are
// refused at once with one line, whoever writes to them.
TEST(HostileSource, APipeIsReadOnceAndADeviceIsRefusedAtOnce)
{
    TempDir dir;
    testing_support::write_pfm_file(dir.file("file.pfm"), small_source());
    std::vector<std::string> from_file = kSmallRun;
    from_file.back() = "file";
    const auto plain = run_program(from_file, dir.path);
    ASSERT_EQ(plain.status, 0) << plain.output;
    const std::string plain_bytes = read_file(dir.file("pano.pfm"));
    std::remove(dir.file("pano.pfm").c_str());

    ASSERT_EQ(mkfifo(dir.file("src.pfm").c_str(), 0600), 0);
    const pid_t pid = start_program(kSmallRun, dir.path);
    // The writer comes after the program has started, as a shell's would.
    std::thread writer([&] {
        const int fd = open(dir.file("src.pfm").c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string bytes = read_file(dir.file("file.pfm"));
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t put = write(fd, bytes.data() + at, std::min<size_t>(1000, bytes.size() - at));
            if (put <= 0) break;
            at += static_cast<size_t>(put);
        }
        close(fd);
    });
    const int status = wait_at_most(pid, 20);
    writer.join();
    ASSERT_NE(status, -2) << "the program blocked on a pipe";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(dir.file("pano.pfm")), plain_bytes);

    // A PNG in a pipe: refused before the pipe is opened, no writer needed.
    std::vector<std::string> png = kSmallRun;
    png[1] = "png";
    TempDir pngs;
    ASSERT_EQ(mkfifo(pngs.file("src.png").c_str(), 0600), 0);
    const pid_t png_pid = start_program(png, pngs.path);
    const int png_status = wait_at_most(png_pid, 20);
    ASSERT_NE(png_status, -2) << "the program blocked on a pipe";
    EXPECT_TRUE(WIFEXITED(png_status) && WEXITSTATUS(png_status) == 1);
    const auto r = run_program(png, pngs.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Cannot read image src.png: it is a pipe or a device, not a file\n");

    // /dev/zero would be read for ever.
    TempDir devices;
    ASSERT_EQ(symlink("/dev/zero", devices.file("src.pfm").c_str()), 0);
    const auto device = run_program(kSmallRun, devices.path);
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.output, "Cannot read image src.pfm: it is a pipe or a device, not a file\n");
}

// A float TIFF and a 16-bit TIFF of the same small panorama, as one p
// picture (pf, pi) and as six c faces (float.*, int.*), in `dir`.
void write_both_kinds(const TempDir& dir)
{
    testing_support::write_pfm_file(dir.file("src.pfm"), small_source());
    Result<Panorama> source = read(dir.file("src"), MapKind::p, Format::pfm);
    ASSERT_TRUE(source.ok()) << source.status.message;
    Target target;
    target.kind = MapKind::c;
    target.face_size = 8;
    Result<Panorama> cube = convert({Source{view_of(source.value)}}, target);
    ASSERT_TRUE(cube.ok()) << cube.status.message;
    ASSERT_TRUE(write(cube.value, dir.file("float"), Format::tif, WriteOptions{32, 95}).status.ok());
    ASSERT_TRUE(write(cube.value, dir.file("int"), Format::tif, WriteOptions{16, 95}).status.ok());
    ASSERT_TRUE(write(source.value, dir.file("pf"), Format::tif, WriteOptions{32, 95}).status.ok());
    ASSERT_TRUE(write(source.value, dir.file("pi"), Format::tif, WriteOptions{16, 95}).status.ok());
}

// Six faces of both kinds keep each its own rule, whichever face comes
// first: every face reads as its own file does alone (a float face raised
// to 1/2.2 for an integer output, or as held for a float one; an integer
// face as read, or raised to G for a float output with /gamma G).
TEST(HostileSource, FloatAndIntegerFacesEachKeepTheirRule)
{
    TempDir dir;
    write_both_kinds(dir);
    Result<Panorama> floats = read(dir.file("float"), MapKind::c, Format::tif);
    Result<Panorama> ints = read(dir.file("int"), MapKind::c, Format::tif);
    ASSERT_TRUE(floats.ok() && ints.ok());
    ASSERT_TRUE(floats.value.linear);
    ASSERT_FALSE(ints.value.linear);
    const char* names[6] = {"xp", "zn", "xn", "zp", "yp", "yn"};
    struct Case {
        ReadOptions options;
        bool linear;
        double float_power;  // what a float face is raised to
        double int_power;    // and an integer one
    } cases[] = {{{2.2, 0.0}, false, 1 / 2.2, 1.0}, {{1.8, 0.0}, false, 1 / 1.8, 1.0},
                 {{0.0, 2.0}, true, 1.0, 2.0},      {{0.0, 0.0}, true, 1.0, 1.0}};
    // One face of the other kind: the first face, or a later one.
    for (const char* odd : {"xp", "zn"})
        for (bool float_rest : {true, false}) {
            TempDir mixed;
            bool is_float[6];
            for (int f = 0; f < 6; ++f) {
                is_float[f] = (std::string(names[f]) == odd) != float_rest;
                write_file(mixed.file(std::string("m.") + names[f] + ".tif"),
                           read_file(dir.file(std::string(is_float[f] ? "float." : "int.") + names[f] + ".tif")));
            }
            for (const Case& c : cases) {
                Result<Panorama> r = read(mixed.file("m"), MapKind::c, Format::tif, c.options);
                ASSERT_TRUE(r.ok()) << r.status.message;
                EXPECT_EQ(r.value.linear, c.linear) << odd;
                for (int f = 0; f < 6; ++f) {
                    const Image& alone = (is_float[f] ? floats : ints).value.faces[static_cast<size_t>(f)];
                    const double power = is_float[f] ? c.float_power : c.int_power;
                    const Pixels& got = r.value.faces[static_cast<size_t>(f)].pixels;
                    ASSERT_EQ(got.size(), alone.pixels.size());
                    for (size_t i = 0; i < got.size(); ++i)
                        ASSERT_NEAR(got[i], std::pow(static_cast<double>(alone.pixels[i]), power), 1e-6)
                            << odd << " face " << names[f] << " value " << i;
                }
            }
        }
    EXPECT_FALSE(read(dir.file("int"), MapKind::c, Format::tif, ReadOptions{2.2, 2.2}).ok());
    EXPECT_FALSE(read(dir.file("int"), MapKind::c, Format::tif, ReadOptions{0.05, 0.0}).ok());
}

// A float source among integer ones is converted by its own rule: into an
// integer output it takes its 1/2.2 step once resampled, before it is added
// to the integers; into a float output both are added as held. Either order
// gives the same values (and here the same files).
TEST(HostileSource, FloatAndIntegerSourcesEachKeepTheirRule)
{
    TempDir dir;
    write_both_kinds(dir);
    Result<Panorama> pf = read(dir.file("pf"), MapKind::p, Format::tif);
    Result<Panorama> pi = read(dir.file("pi"), MapKind::p, Format::tif);
    ASSERT_TRUE(pf.ok() && pi.ok());
    for (float& v : pi.value.faces[0].pixels) v = 1.0f - v;  // not the same picture
    for (MapKind kind : {MapKind::c, MapKind::persp}) {
        Target target;
        target.kind = kind;
        target.face_size = 8;
        target.width = 12;
        target.height = 10;
        Source a{view_of(pf.value)};
        a.weight = 0.25;
        a.pose.y_degrees = 30;
        Source b{view_of(pi.value)};
        b.weight = 0.75;
        Source a_only = a;
        a_only.weight = 1.0;
        Result<Panorama> a_alone = convert({a_only}, target);
        Result<Panorama> b_alone = convert({Source{b.pixels}}, target);
        ASSERT_TRUE(a_alone.ok() && b_alone.ok());
        for (double gamma : {0.0, 2.2, 1.5}) {
            target.mixed_gamma = gamma;
            Result<Panorama> ab = convert({a, b}, target);
            Result<Panorama> ba = convert({b, a}, target);
            ASSERT_TRUE(ab.ok() && ba.ok()) << ab.status.message;
            EXPECT_EQ(ab.value.linear, gamma == 0.0);
            EXPECT_EQ(ba.value.linear, gamma == 0.0);
            const double exponent = gamma == 0.0 ? 1.0 : gamma == 2.2 ? 0.45454545454545453 : 1.0 / gamma;
            for (size_t f = 0; f < ab.value.faces.size(); ++f) {
                const Pixels& got = ab.value.faces[f].pixels;
                for (size_t i = 0; i < got.size(); ++i) {
                    // Weighted sums are rounded source by source, in any
                    // order of sources, so the last bit may differ.
                    ASSERT_NEAR(got[i], ba.value.faces[f].pixels[i], 1e-6) << "the order changed a value";
                    const double expect =
                        0.25 * std::pow(static_cast<double>(a_alone.value.faces[f].pixels[i]), exponent) +
                        0.75 * b_alone.value.faces[f].pixels[i];
                    ASSERT_NEAR(got[i], expect, 1e-6) << code_of(kind) << " gamma " << gamma << " value " << i;
                }
            }
        }
    }
    // Two photographs looking apart: where one alone covers a pixel, the
    // pixel is that source converted alone, by its own rule.
    Panorama photo_f = pf.value;
    Panorama photo_i = pi.value;
    photo_f.kind = photo_i.kind = MapKind::persp;
    Target wide;
    wide.kind = MapKind::p;
    wide.width = 64;
    wide.height = 32;
    wide.mixed_gamma = 2.2;
    Source left{view_of(photo_f)};
    left.pose.yaw_degrees = -50;
    Source right{view_of(photo_i)};
    right.pose.yaw_degrees = 50;
    Result<Panorama> both = convert({left, right}, wide);
    Result<Panorama> left_alone = convert({left}, wide);
    Result<Panorama> right_alone = convert({right}, wide);
    ASSERT_TRUE(both.ok() && left_alone.ok() && right_alone.ok()) << both.status.message;
    ASSERT_EQ(both.value.faces[0].channels, 4);
    int only[2] = {0, 0};
    const Pixels& got = both.value.faces[0].pixels;
    for (size_t i = 0; i < got.size(); i += 4) {
        const float* l = &left_alone.value.faces[0].pixels[i];
        const float* r = &right_alone.value.faces[0].pixels[i];
        if ((l[3] > 0) == (r[3] > 0)) continue;
        const bool is_left = l[3] > 0;
        ++only[is_left ? 0 : 1];
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(got[i + static_cast<size_t>(c)],
                        is_left ? std::pow(static_cast<double>(l[c]), 1 / 2.2) : r[c], 1e-6)
                << (is_left ? "float" : "integer") << " photograph, pixel " << i / 4;
        EXPECT_EQ(got[i + 3], 1.0f);
    }
    EXPECT_GT(only[0], 50);
    EXPECT_GT(only[1], 50);

    Target wrong;
    wrong.kind = MapKind::c;
    wrong.face_size = 8;
    wrong.mixed_gamma = 20;
    EXPECT_FALSE(convert({Source{view_of(pf.value)}, Source{view_of(pi.value)}}, wrong).ok());

    // The command line in either order: the same file, and a float source
    // alone (weight 1, the other's 0) gives its own file's bytes.
    for (const char* out : {"ppm", "pfm", "png"}) {
        std::string files[2];
        for (int order = 0; order < 2; ++order) {
            const std::vector<std::string> first = {"/i", order == 0 ? "pf" : "pi", "/a", order == 0 ? "0.25" : "0.75"};
            const std::vector<std::string> second = {"/i", order == 0 ? "pi" : "pf", "/a", order == 0 ? "0.75" : "0.25"};
            const std::string base = std::string("o") + static_cast<char>('0' + order);
            std::vector<std::string> args = {"/it", "tif", "/if", "p", "/ot", out, "/of", "c", "/s", "8", "/o", base};
            args.insert(args.end(), first.begin(), first.end());
            args.insert(args.end(), second.begin(), second.end());
            const auto r = run_program(args, dir.path);
            ASSERT_EQ(r.status, 0) << r.output << r.errors;
            files[order] = read_file(dir.file(base + ".xp." + out));
        }
        EXPECT_FALSE(files[0].empty());
        if (std::string(out) != "pfm") {
            EXPECT_EQ(files[0], files[1]) << out << ": the order changed the file";
        } else {
            const FloatImage one = testing_support::read_pfm_file(dir.file("o0.xp.pfm"));
            const FloatImage other = testing_support::read_pfm_file(dir.file("o1.xp.pfm"));
            ASSERT_EQ(one.pixels.size(), other.pixels.size());
            for (size_t i = 0; i < one.pixels.size(); ++i)
                ASSERT_NEAR(one.pixels[i], other.pixels[i], 1e-6) << "the order changed a value";
        }
        const auto alone = run_program({"/it", "tif", "/if", "p", "/ot", out, "/of", "c", "/s", "8", "/o", "alone",
                                        "/i", "pf"},
                                       dir.path);
        const auto weighted = run_program({"/it", "tif", "/if", "p", "/ot", out, "/of", "c", "/s", "8", "/o",
                                           "weighted", "/i", "pi", "/a", "0", "/i", "pf"},
                                          dir.path);
        ASSERT_EQ(alone.status, 0);
        ASSERT_EQ(weighted.status, 0) << weighted.output;
        for (const char* face : {"xp", "zn", "xn", "zp", "yp", "yn"})
            EXPECT_EQ(read_file(dir.file(std::string("alone.") + face + "." + out)),
                      read_file(dir.file(std::string("weighted.") + face + "." + out)))
                << out << " " << face;
    }
}

// An output behind a symbolic link is written through it: the link stays
// and its target gets the picture. A file replaced keeps its mode.
TEST(HostileOutput, ALinkIsWrittenThroughAndAModeIsKept)
{
    TempDir dir;
    testing_support::write_pfm_file(dir.file("src.pfm"), small_source());
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0700), 0);
    ASSERT_EQ(symlink("real/target.pfm", dir.file("pano.pfm").c_str()), 0);
    std::vector<std::string> args = kSmallRun;
    args.insert(args.end() - 2, {"/o", "pano"});
    auto r = run_program(args, dir.path);
    ASSERT_EQ(r.status, 0) << r.output;
    struct stat info {};
    ASSERT_EQ(lstat(dir.file("pano.pfm").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    const std::string written = read_file(dir.file("real/target.pfm"));
    EXPECT_EQ(written.substr(0, 3), "PF\r");

    // Again over the existing target, made private first.
    ASSERT_EQ(chmod(dir.file("real/target.pfm").c_str(), 0600), 0);
    write_file(dir.file("real/target.pfm"), "old");
    ASSERT_EQ(chmod(dir.file("real/target.pfm").c_str(), 0600), 0);
    r = run_program(args, dir.path);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(stat(dir.file("real/target.pfm").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(dir.file("real/target.pfm")), written);
    ASSERT_EQ(lstat(dir.file("pano.pfm").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_FALSE(has_temporary(dir.path) || has_temporary(dir.file("real")));
}

// Every output name the file system takes is written, however little room
// its length leaves for the temporary's suffix.
TEST(HostileOutput, NamesUpToTheLimitAreWritten)
{
    const long most = pathconf("/tmp", _PC_NAME_MAX);
    ASSERT_GT(most, 8);
    for (const long length : {most - 8, most - 5, most - 4}) {
        TempDir dir;
        testing_support::write_pfm_file(dir.file("src.pfm"), small_source());
        const std::string base(static_cast<size_t>(length), 'n');
        std::vector<std::string> args = kSmallRun;
        args.insert(args.end() - 2, {"/o", base});
        const auto r = run_program(args, dir.path);
        EXPECT_EQ(r.status, 0) << length << ": " << r.output << r.errors;
        EXPECT_EQ(read_file(dir.file(base + ".pfm")).substr(0, 3), "PF\r") << length;
        EXPECT_FALSE(has_temporary(dir.path)) << length;
    }
}

// The name of the file written is the program's output: when standard
// output cannot take it, the run has failed.
TEST(HostileOutput, AFullStandardOutputGivesStatusOne)
{
    TempDir dir;
    testing_support::write_pfm_file(dir.file("src.pfm"), small_source());
    const int status = wait_at_most(start_program(kSmallRun, dir.path, "/dev/full"), 60);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(wait_at_most(start_program(kSmallRun, dir.path), 60), 0);
}

// SIGINT, SIGTERM and SIGHUP in the middle of a write: the process ends by
// the signal, its temporary is gone and the file it would have replaced is
// as it was.
TEST(HostileOutput, ASignalDuringAWriteLeavesNoTemporary)
{
    TempDir dir;
    testing_support::write_pfm_file(dir.file("src.pfm"), small_source());
    // A picture that takes a while to compress.
    const std::vector<std::string> args = {"/it", "pfm", "/if", "p", "/ot", "tif", "/of", "p", "/w", "8192", "/h",
                                           "4096", "/o", "pano", "/i", "src"};
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        write_file(dir.file("pano.tif"), "the old picture");
        const pid_t pid = start_program(args, dir.path);
        bool seen = false;
        for (int i = 0; i < 20000 && !seen; ++i) {
            seen = has_temporary(dir.path);
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(seen) << "no temporary appeared";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, sig);
        const int status = wait_at_most(pid, 60);
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << ": the write ended before the signal";
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_FALSE(has_temporary(dir.path)) << strsignal(sig);
        EXPECT_EQ(read_file(dir.file("pano.tif")), "the old picture") << strsignal(sig);
    }
}

// /maxmem SIZE bounds the bytes of the run's pictures: a run within it gives
// the file it gives without it; one past it is refused before the first
// pixel is read, from the headers of every source, with one line on
// standard error, even where each source alone would fit.
TEST(HostileSource, MaxmemRefusesARunWhosePicturesWouldPassIt)
{
    TempDir dir;
    FloatImage source;
    source.width = 1024;
    source.height = 512;  // a 6 MiB plane
    source.pixels.assign(1024 * 512 * 3, 0.25f);
    testing_support::write_pfm_file(dir.file("src.pfm"), source);
    auto with = [](const char* size) {
        std::vector<std::string> args = kSmallRun;
        args.insert(args.end() - 2, {"/maxmem", size});
        return args;
    };
    const auto free_run = run_program(kSmallRun, dir.path);
    ASSERT_EQ(free_run.status, 0) << free_run.output;
    const std::string free_bytes = read_file(dir.file("pano.pfm"));
    for (const char* enough : {"64M", "1G", "100000000"}) {
        std::remove(dir.file("pano.pfm").c_str());
        const auto r = run_program(with(enough), dir.path);
        EXPECT_EQ(r.status, 0) << enough << r.output << r.errors;
        EXPECT_EQ(r.output, free_run.output) << enough;
        EXPECT_EQ(read_file(dir.file("pano.pfm")), free_bytes) << enough;
    }
    std::remove(dir.file("pano.pfm").c_str());
    const std::string refusal = "omniremap: the run's pictures would take more than the %s MiB /maxmem allows\n";
    struct Case {
        const char* size;
        int sources;
        bool refused;
    } cases[] = {{"4M", 1, true}, {"10M", 1, false}, {"10M", 2, true}, {"13M", 2, false}};
    for (const Case& c : cases) {
        std::vector<std::string> args = with(c.size);
        if (c.sources == 2) args.insert(args.end(), {"/i", "src"});
        std::remove(dir.file("pano.pfm").c_str());
        const auto r = run_program(args, dir.path);
        EXPECT_EQ(r.status, c.refused ? 1 : 0) << c.size << " " << c.sources << r.errors;
        if (!c.refused) continue;
        char line[200];
        std::snprintf(line, sizeof line, refusal.c_str(), std::string(c.size, std::strlen(c.size) - 1).c_str());
        EXPECT_EQ(r.errors, line) << c.size;
        EXPECT_EQ(r.output, "") << "refused before anything was read";
        EXPECT_FALSE(testing_support::file_exists(dir.file("pano.pfm")));
    }
    for (const char* bad : {"0", "-5M", "12x", "5MB", "", "99999999999999999999"}) {
        const auto refused = run_program(with(bad), dir.path);
        EXPECT_EQ(refused.status, 1) << bad;
        EXPECT_NE(refused.errors.find("/maxmem needs a size"), std::string::npos) << bad << ": " << refused.errors;
    }
}

// A progressive JPEG is held whole as coefficients (2 bytes a sample) by
// the JPEG library before its first row: they count against /maxmem with
// the planes, so a run whose plane fits but whose coefficients do not is
// refused as a plane past the limit is, and one with room for both gives
// the file it gives without a limit. The picture is ImageMagick's.
TEST(HostileSource, MaxmemCountsAProgressiveJpegsCoefficients)
{
    ASSERT_EQ(access("/usr/bin/convert", X_OK), 0) << "ImageMagick's convert is not installed";
    TempDir dir;
    // 2048 x 2048 grey: held as 12 MiB of bytes (three channels), and 8 MiB
    // of coefficients while it is decoded.
    const std::string make = "/usr/bin/convert -size 2048x2048 gradient:white-black -colorspace Gray -interlace Plane " +
                             dir.file("src.jpg");
    ASSERT_EQ(std::system(make.c_str()), 0);
    auto with = [](const char* size) {
        return std::vector<std::string>{"/it", "jpg", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "16", "/h", "8",
                                        "/maxmem", size, "/i", "src"};
    };
    const auto free_run = run_program({"/it", "jpg", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "16", "/h", "8",
                                       "/i", "src"},
                                      dir.path);
    ASSERT_EQ(free_run.status, 0) << free_run.output;
    const std::string free_bytes = read_file(dir.file("pano.pfm"));
    std::remove(dir.file("pano.pfm").c_str());
    const auto tight = run_program(with("16M"), dir.path);
    EXPECT_EQ(tight.status, 1);
    EXPECT_EQ(tight.output, "Not enough memory for image src.jpg\n");
    EXPECT_EQ(tight.errors, "omniremap: the run's pictures would take more than the 16 MiB /maxmem allows\n");
    EXPECT_FALSE(testing_support::file_exists(dir.file("pano.pfm")));
    const auto roomy = run_program(with("24M"), dir.path);
    EXPECT_EQ(roomy.status, 0) << roomy.output << roomy.errors;
    EXPECT_EQ(read_file(dir.file("pano.pfm")), free_bytes);
}
