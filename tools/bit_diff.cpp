// Compares the image files of two directory trees value by value: for every
// file that both hold under the same relative path, PFM files float by float
// (how many differ and by how many units in the last place), PPM and TGA
// files byte by byte after their headers (how many differ and by how many
// levels; floats also against 1e-5 relative). With --list every file that
// differs and every value beyond those bounds is named. Used to measure how far a change of the arithmetic moves the
// outputs of a set of conversions run by two builds.
//   bit_diff BEFORE_DIR AFTER_DIR [--list]
// --list prints every file that differs. Exits 1 when a file exists on one
// side only or its size differs.
#include <algorithm>
#include <cmath>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes before the pixels: PPM and PFM, three white-space separated tokens
// after the magic and one white-space byte; TGA, 18 bytes plus the image
// identification field (colour maps are not written by the program).
size_t header_bytes(const std::string& b, const std::string& ext)
{
    if (ext == ".tga") return b.size() >= 18 ? 18 + static_cast<unsigned char>(b[0]) : b.size();
    size_t i = 0;
    for (int token = 0; token < 4; ++token) {
        while (i < b.size() && std::isspace(static_cast<unsigned char>(b[i]))) ++i;
        while (i < b.size() && !std::isspace(static_cast<unsigned char>(b[i]))) ++i;
    }
    return std::min(i + 1, b.size());
}

// Distance in units in the last place between two floats of one sign or
// zero; both sides are mapped to one ordered integer line.
int64_t ulps(float a, float b)
{
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    const int64_t oa = ia < 0 ? -static_cast<int64_t>(ia & 0x7fffffff) : ia;
    const int64_t ob = ib < 0 ? -static_cast<int64_t>(ib & 0x7fffffff) : ib;
    return oa > ob ? oa - ob : ob - oa;
}

struct Tally {
    uint64_t values = 0;
    uint64_t differ = 0;
    int64_t worst = 0;
    uint64_t beyond_one = 0;  // differing by more than one ulp or one level
    uint64_t beyond_relative = 0;  // floats: |after - before| > 1e-5 |before|
};

// The relative tolerance the floats are also counted against.
constexpr double kRelative = 1e-5;

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bit_diff BEFORE_DIR AFTER_DIR [--list]\n");
        return 2;
    }
    const fs::path before = argv[1], after = argv[2];
    const bool list = argc > 3 && std::strcmp(argv[3], "--list") == 0;
    Tally floats, bytes;
    int mismatched = 0, files = 0;
    std::vector<fs::path> names;
    for (const auto& e : fs::recursive_directory_iterator(before))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), before));
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
        const std::string ext = name.extension().string();
        if (ext != ".pfm" && ext != ".ppm" && ext != ".tga") continue;
        if (!fs::exists(after / name)) {
            std::printf("only before: %s\n", name.c_str());
            ++mismatched;
            continue;
        }
        const std::string a = read_all(before / name), b = read_all(after / name);
        ++files;
        if (a.size() != b.size()) {
            std::printf("size differs: %s\n", name.c_str());
            ++mismatched;
            continue;
        }
        const size_t h = header_bytes(a, ext);
        if (a.compare(0, h, b, 0, h) != 0) {
            std::printf("header differs: %s\n", name.c_str());
            ++mismatched;
            continue;
        }
        Tally t;
        if (ext == ".pfm") {
            for (size_t i = h; i + 4 <= a.size(); i += 4) {
                float x, y;
                std::memcpy(&x, a.data() + i, 4);
                std::memcpy(&y, b.data() + i, 4);
                ++t.values;
                if (std::memcmp(&x, &y, 4) == 0) continue;
                ++t.differ;
                const int64_t d = (x != x || y != y) ? INT64_MAX : ulps(x, y);
                t.worst = std::max(t.worst, d);
                if (d > 1) ++t.beyond_one;
                if (!(std::fabs(static_cast<double>(y) - x) <= kRelative * std::fabs(static_cast<double>(x)))) {
                    ++t.beyond_relative;
                    if (list)
                        std::printf("  %s value %zu: %.9g -> %.9g\n", name.c_str(), (i - h) / 4, x, y);
                }
            }
        } else {
            for (size_t i = h; i < a.size(); ++i) {
                ++t.values;
                const int d = std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
                if (d == 0) continue;
                ++t.differ;
                t.worst = std::max<int64_t>(t.worst, d);
                if (d > 1) {
                    ++t.beyond_one;
                    if (list) std::printf("  %s byte %zu: %d -> %d\n", name.c_str(), i - h,
                                          static_cast<unsigned char>(a[i]), static_cast<unsigned char>(b[i]));
                }
            }
        }
        if (list && t.differ > 0)
            std::printf("%-60s %10" PRIu64 " of %10" PRIu64 " differ, worst %" PRId64 "\n", name.c_str(), t.differ,
                        t.values, t.worst);
        Tally& sum = ext == ".pfm" ? floats : bytes;
        sum.values += t.values;
        sum.differ += t.differ;
        sum.worst = std::max(sum.worst, t.worst);
        sum.beyond_one += t.beyond_one;
        sum.beyond_relative += t.beyond_relative;
    }
    for (const auto& e : fs::recursive_directory_iterator(after))
        if (e.is_regular_file() && !fs::exists(before / fs::relative(e.path(), after))) {
            const std::string ext = e.path().extension().string();
            if (ext != ".pfm" && ext != ".ppm" && ext != ".tga") continue;
            std::printf("only after: %s\n", fs::relative(e.path(), after).c_str());
            ++mismatched;
        }
    auto show = [](const char* what, const Tally& t, const char* unit) {
        std::printf("%s: %" PRIu64 " of %" PRIu64 " differ (%.2g, 1 in %.0f), worst %" PRId64 " %s, %" PRIu64
                    " by more than one\n",
                    what, t.differ, t.values, t.values ? static_cast<double>(t.differ) / t.values : 0.0,
                    t.differ ? static_cast<double>(t.values) / t.differ : 0.0, t.worst, unit, t.beyond_one);
    };
    std::printf("%d files compared\n", files);
    show("float values (PFM)", floats, "ulp");
    std::printf("float values beyond 1e-5 relative: %" PRIu64 " (%.5f %% within)\n", floats.beyond_relative,
                floats.values ? 100.0 * (1.0 - static_cast<double>(floats.beyond_relative) / floats.values) : 100.0);
    show("bytes (PPM, TGA)", bytes, "levels");
    std::printf("bytes beyond one level: %" PRIu64 " (%.5f %% within)\n", bytes.beyond_one,
                bytes.values ? 100.0 * (1.0 - static_cast<double>(bytes.beyond_one) / bytes.values) : 100.0);
    return mismatched > 0 ? 1 : 0;
}
