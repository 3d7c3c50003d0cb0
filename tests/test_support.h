// Helpers shared by the tests: scratch directories, running the program, and
// reading and writing PFM files independently of the code under test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "panorama.h"

using namespace omniremap;

namespace testing_support {

// A fresh directory, removed with everything in it when the object goes.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

struct ProgramResult {
    int status = -1;     // exit status, or -1 when it did not exit normally
    std::string output;  // everything it printed on standard output
    std::string errors;  // everything it printed on standard error
};

// Runs omniremap with `args` in directory `dir`, its standard output and
// standard error each captured on its own.
ProgramResult run_program(const std::vector<std::string>& args, const std::string& dir);
// The same with extra environment entries ("NAME=value") for the child.
ProgramResult run_program(const std::vector<std::string>& args, const std::string& dir,
                          const std::vector<std::string>& env);

// The names in `dir`, sorted.
std::vector<std::string> list_dir(const std::string& dir);

bool file_exists(const std::string& path);
std::string read_file(const std::string& path);

// Whether two panoramas are the same to the bit: kind, linearity, faces,
// their shapes and every float.
bool same_bits(const Panorama& a, const Panorama& b);

// Waits for a child that tried to overwrite `path` (in `dir`, which held
// only that file, "a good file") and exits 0 when the write failed with the
// line it should; checks that the good file is still there and nothing else.
void expect_good_file_kept_by(pid_t child, const std::string& dir, const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A 3-channel float picture, rows from the top down.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;
    float* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
    const float* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

// An 8-bit RGB picture, rows from the top down.
struct Rgb8 {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};
// Reads a binary 8-bit PPM; an empty picture when it cannot.
Rgb8 read_ppm(const std::string& path);

// Little-endian PFM, bottom row first, header "PF\n%d %d\n-1\n".
void write_pfm_file(const std::string& path, const FloatImage& image);
// Reads a little-endian PFM (negative scale) as written by omniremap; an
// empty image when it cannot.
FloatImage read_pfm_file(const std::string& path);

// The direction (sin t cos p, cos t, sin t sin p).
struct Dir {
    double x = 0, y = 0, z = 0;
};
Dir direction(double theta, double phi);
// A longitude-latitude picture whose every pixel holds the direction of its
// own centre, as (x, y, z).
FloatImage direction_latlong(int width, int height);
// Angle in radians between two directions (the second need not be unit).
double angle_between(const Dir& a, const Dir& b);

}  // namespace testing_support
