/*
 * Gives the tests a scratch directory, a way to run the program as a child process, and readers
 * and writers for the picture files passed to it or taken from it. The PFM and PPM readers go
 * through read_file and check the header and size before filling an image, so a missing or short
 * file comes back as an empty picture. Separate helpers build pictures of known directions,
 * measure angles and compare panoramas, giving tests values to check results against.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace omniremap;

namespace testing_support {

TempDir::TempDir()
{
    // mkdtemp replaces the X's in place, so this must be a writable array; the name is copied into
    // path before the array goes away.
    char pattern[] = "/tmp/omniremap-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
}

TempDir::~TempDir()
{
    if (!path.empty()) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

ProgramResult run_program(const std::vector<std::string>& args, const std::string& dir)
{
    return run_program(args, dir, {});
}

ProgramResult run_program(const std::vector<std::string>& args, const std::string& dir,
                          const std::vector<std::string>& env)
{
    ProgramResult result;
    int out_fds[2];
    int err_fds[2];
    if (pipe(out_fds) != 0) return result;
    if (pipe(err_fds) != 0) {
        close(out_fds[0]);
        close(out_fds[1]);
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fds[1], 1);
        dup2(err_fds[1], 2);
        close(out_fds[0]);
        close(out_fds[1]);
        close(err_fds[0]);
        close(err_fds[1]);
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or print twice. A status of 127 means that the directory change or
        // execv failed.
        if (chdir(dir.c_str()) != 0) _exit(127);
        // putenv keeps the pointer rather than copying the text, so the strings in env must live
        // until execv.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        std::string exe = OMNIREMAP_EXE;
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    // The parent has to drop its write ends, or read would never report end of file and the loop
    // below would not finish.
    close(out_fds[1]);
    close(err_fds[1]);
    // Both pipes are drained as they fill, so a child writing much on one
    // of them never blocks while the other is waited on.
    pollfd fds[2] = {{out_fds[0], POLLIN, 0}, {err_fds[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int open_pipes = 2;
    char buffer[4096];
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll ignores negative descriptors and sets their revents to 0, so a finished
                // pipe is skipped while the other is still drained.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> list_dir(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order; sorting lets callers compare against a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write_pfm_file(const std::string& path, const FloatImage& image)
{
    std::string bytes = "PF\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n-1\n";
    // Each pixel is 3 floats of 4 bytes, hence 12. The floats are copied as they lie in memory,
    // which agrees with the negative scale only on a little-endian host.
    for (int y = image.height - 1; y >= 0; --y)
        bytes.append(reinterpret_cast<const char*>(image.at(0, y)), static_cast<size_t>(image.width) * 12);
    write_file(path, bytes);
}

FloatImage read_pfm_file(const std::string& path)
{
    FloatImage image;
    const std::string bytes = read_file(path);
    int w = 0, h = 0;
    float scale = 0;
    int consumed = 0;
    // %n is not counted in sscanf's result, so 3 means both sizes and the scale were read.
    if (std::sscanf(bytes.c_str(), "PF %d %d %f%n", &w, &h, &scale, &consumed) != 3) return image;
    // The extra 1 skips the single whitespace byte after the scale. For "PF\n2 1\n-1\n", consumed
    // is 9, the pixels start at 10 and need 24 bytes, so the file must hold at least 34.
    const size_t start = static_cast<size_t>(consumed) + 1;
    const size_t need = static_cast<size_t>(w) * static_cast<size_t>(h) * 12;
    if (w <= 0 || h <= 0 || scale >= 0 || bytes.size() < start + need) return image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    for (int r = 0; r < h; ++r)
        std::memcpy(image.at(0, h - 1 - r), bytes.data() + start + static_cast<size_t>(r) * w * 12,
                    static_cast<size_t>(w) * 12);
    return image;
}

Dir direction(double theta, double phi)
{
    return {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
}

FloatImage direction_latlong(int width, int height)
{
    FloatImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            // The half offsets take pixel centres: in a 4 x 2 picture, pixel (0, 0) has theta = pi
            // / 4 and phi = pi / 4.
            const Dir d = direction((j + 0.5) / height * M_PI, (i + 0.5) / width * 2 * M_PI);
            float* p = image.at(i, j);
            p[0] = static_cast<float>(d.x);
            p[1] = static_cast<float>(d.y);
            p[2] = static_cast<float>(d.z);
        }
    return image;
}

double angle_between(const Dir& a, const Dir& b)
{
    // Only b is divided by its length, so a must already be unit. A zero b yields pi, the largest
    // angle, so that it fails any closeness check.
    const double lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    if (lb == 0) return M_PI;
    double c = (a.x * b.x + a.y * b.y + a.z * b.z) / lb;
    // Rounding can push the cosine just past 1, where acos would return NaN.
    c = std::max(-1.0, std::min(1.0, c));
    return std::acos(c);
}

void expect_good_file_kept_by(pid_t child, const std::string& dir, const std::string& path)
{
    int status = 0;
    // The ASSERT macros return from this function on failure, so an exit code is read only from a
    // child that exited normally.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(path), "a good file");
    // Comparing the whole listing also catches a temporary file left behind by the failed write.
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{std::filesystem::path(path).filename().string()});
}

Rgb8 read_ppm(const std::string& path)
{
    Rgb8 image;
    const std::string bytes = read_file(path);
    int maxval = 0, used = 0;
    // A partial match may already have set width or height, so failure returns a fresh empty
    // picture instead of image.
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maxval, &used) != 3) return {};
    const size_t count = static_cast<size_t>(image.width) * image.height * 3;
    if (maxval != 255 || bytes.size() < used + 1 + count) return {};
    image.pixels.assign(bytes.begin() + used + 1, bytes.begin() + used + 1 + static_cast<long>(count));
    return image;
}

bool same_bits(const Panorama& a, const Panorama& b)
{
    if (a.kind != b.kind || a.linear != b.linear || a.faces.size() != b.faces.size()) return false;
    for (size_t f = 0; f < a.faces.size(); ++f) {
        const Image& x = a.faces[f];
        const Image& y = b.faces[f];
        // Sizes are compared first so that memcmp stays within both buffers. Comparing bytes makes
        // identical NaNs equal and 0.0 different from -0.0, unlike == on floats.
        if (x.width != y.width || x.height != y.height || x.channels != y.channels ||
            x.pixels.size() != y.pixels.size() ||
            std::memcmp(x.pixels.data(), y.pixels.data(), x.pixels.size() * sizeof(float)) != 0)
            return false;
    }
    return true;
}

}  // namespace testing_support
