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

#include <chrono>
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

// A pipe would block the open until a writer comes, and its header could
// not be read a second time for the pixels: it is refused at once, with one
// line, whoever writes to it or not. A character device likewise.
TEST(HostileSource, APipeOrADeviceIsRefusedAtOnce)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("src.pfm").c_str(), 0600), 0);
    const pid_t pid = start_program(kSmallRun, dir.path);
    const int status = wait_at_most(pid, 20);
    ASSERT_NE(status, -2) << "the program blocked on a pipe";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);

    const auto r = run_program(kSmallRun, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Cannot read image src.pfm: it is a pipe or a device, not a file\n");

    // /dev/zero would be read for ever.
    TempDir devices;
    ASSERT_EQ(symlink("/dev/zero", devices.file("src.pfm").c_str()), 0);
    const auto device = run_program(kSmallRun, devices.path);
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.output, "Cannot read image src.pfm: it is a pipe or a device, not a file\n");
}

// One panorama has one rule for its values (float files linear, integer
// files not): a set of faces, or of sources, mixing the two is refused in
// either order, rather than converted by whichever came first.
TEST(HostileSource, FloatAndIntegerFacesOrSourcesAreRefusedInEitherOrder)
{
    TempDir dir;
    testing_support::write_pfm_file(dir.file("src.pfm"), small_source());
    Result<Panorama> source = read(dir.file("src"), MapKind::p, Format::pfm);
    ASSERT_TRUE(source.ok()) << source.status.message;
    Target target;
    target.kind = MapKind::c;
    target.face_size = 8;
    Result<Panorama> cube = convert({Source{&source.value}}, target);
    ASSERT_TRUE(cube.ok()) << cube.status.message;
    ASSERT_TRUE(write(cube.value, dir.file("float"), Format::tif, WriteOptions{32, 95}).status.ok());
    ASSERT_TRUE(write(cube.value, dir.file("int"), Format::tif, WriteOptions{16, 95}).status.ok());
    ASSERT_TRUE(write(source.value, dir.file("pf"), Format::tif, WriteOptions{32, 95}).status.ok());
    ASSERT_TRUE(write(source.value, dir.file("pi"), Format::tif, WriteOptions{16, 95}).status.ok());

    // One face of the other kind: the first face, or a later one.
    for (const char* odd : {"xp", "zn"}) {
        for (const char* rest : {"float", "int"}) {
            const std::string other = std::string(rest) == "float" ? "int" : "float";
            TempDir mixed;
            for (const char* face : {"xp", "zn", "xn", "zp", "yp", "yn"}) {
                const std::string from = std::string(face) == odd ? other : rest;
                write_file(mixed.file(std::string("m.") + face + ".tif"),
                           read_file(dir.file(from + "." + face + ".tif")));
            }
            Result<Panorama> r = read(mixed.file("m"), MapKind::c, Format::tif);
            EXPECT_FALSE(r.ok()) << odd << " of " << other << " among " << rest;
            EXPECT_NE(r.status.message.find("all six faces must agree"), std::string::npos) << r.status.message;
        }
    }
    for (const auto& order : {std::vector<std::string>{"pf", "pi"}, std::vector<std::string>{"pi", "pf"}}) {
        const auto r = run_program({"/it", "tif", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "16", "/h", "8", "/i",
                                    order[0], "/i", order[1]},
                                   dir.path);
        EXPECT_EQ(r.status, 1) << order[0];
        EXPECT_NE(r.output.find("all sources must agree"), std::string::npos) << r.output;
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
// the file it gives without it; one past it is refused, saying so on
// standard error, when the plane that passes it is reserved.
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
    const auto r = run_program(with("4M"), dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "omniremap: the run's pictures would take more than the 4 MiB /maxmem allows\n");
    EXPECT_FALSE(testing_support::file_exists(dir.file("pano.pfm")));
    for (const char* bad : {"0", "-5M", "12x", "5MB", "", "99999999999999999999"}) {
        const auto refused = run_program(with(bad), dir.path);
        EXPECT_EQ(refused.status, 1) << bad;
        EXPECT_NE(refused.errors.find("/maxmem needs a size"), std::string::npos) << bad << ": " << refused.errors;
    }
}
