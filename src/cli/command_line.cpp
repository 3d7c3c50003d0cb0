#include "command_line.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../constants.h"
#include "../size_limits.h"

namespace {

constexpr const char* kUsage =
    "Usage: omniremap /it [ppm/pfm/tga]\n"
    "                     /if [c/cv/u/uv/i/iv/h/rd/p/b/m/r]\n"
    "                     /ot [ppm/pfm/tga]\n"
    "                     /of [c/cv/u/uv/i/iv/h/rd/p]\n"
    "                     /s size OR /w width /h height\n"
    "                     /i image1 [/x xrot1 /y yrot1 /z zrot1 /a weight1]\n"
    "                     /i image2 [/x xrot2 /y yrot2 /z zrot2 /a weight2]\n"
    "                     ...\n";

constexpr const char* kHelp =
    "Parameters: \n"
    "#I/O options:\n"
    " /it : input file format  [ppm/pfm/tga]\n"
    " /ot : output file format [ppm/pfm/tga]\n"
    " /if : input panorama map\n"
    " /of : output panorama map\n"
    "#image format\n"
    " ppm : portable pixel map\n"
    " pfm : portable float map that supports HDR imaging\n"
    " tga : targa image\n"
    "#panorama format\n"
    "  c  : six-separate-face cubemap\n"
    "  cv : vertical cross cubemap\n"
    "  u  : six-separate-face unicube map\n"
    "  uv : vertical cross unicube map\n"
    "  i  : six-separate-face isocube map\n"
    "  iv : vertical cross isocube map\n"
    "  h  : fish-view healpix map\n"
    "  rd : rhombic dodecahedron map\n"
    "  p  : longitude-latitude map\n"
    "  b  : mirror ball\n"
    "  m  : mirror ball close-up\n"
    "  r  : light probe\n"
    "#resolution setting of target image\n"
    "  /s sets face resolution, used with c/cv/u/uv/i/iv/h\n"
    "  /w and /h set width and height, used with p\n"
    "#rotation settings (optional)\n"
    "  [/x xrot] rotates the source panorama around x axis by xrot degrees.\n"
    "#multiple source images\n"
    "  /i sets one source image\n"
    "  [/a weight] is the weighting factor to blend multiple source images.\n"
    "\n"
    "If the source image is MirrorBall, Mirror-Ball-Closeup, or LightProbe, we need to set/x 180 + "
    "/z 90 to get the converted image centered or /y 180 to get it upwards.\n";

constexpr const char* kFormatCodes[] = {"ppm", "pfm", "tga"};
constexpr const char* kMapCodes[] = {"c", "cv", "u", "uv", "i", "iv", "h", "rd", "p", "b", "m", "r"};

// Longest source name: the longest file name formed from it ("_cross.ppm"
// behind it) must still fit a 256-byte buffer.
constexpr size_t kMaxSourceName = 245;

template <size_t N>
int find_code(const char* text, const char* const (&codes)[N])
{
    std::string lower(text);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    for (size_t i = 0; i < N; ++i)
        if (lower == codes[i]) return static_cast<int>(i);
    print_usage();
    return -1;
}

// The integer the standard text-to-integer conversion reads, kept within
// the int range so an overlong number cannot overflow.
int read_integer(const char* text)
{
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool is_list_keyword(const char* a)
{
    return !std::strcmp(a, "/i") || !std::strcmp(a, "/x") || !std::strcmp(a, "/y") ||
           !std::strcmp(a, "/z") || !std::strcmp(a, "/a");
}

bool output_size_ok(const PanoramaInfo& out, const char* const* argv, int size_index)
{
    if (out.kind == map_p) {
        if (image_size_ok(out.width, out.height)) return true;
        std::printf("Width and height must be whole numbers from 1 to %d, at most %lld pixels in "
                    "all, not %s and %s!\n",
                    kMaxImageSide, static_cast<long long>(kMaxImagePixels), argv[size_index],
                    argv[size_index + 2]);
        return false;
    }
    // The largest plane an output of face size s needs: one face for the
    // six-file kinds, the 3s x 4s image for the others.
    const bool six_files = out.kind == map_c || out.kind == map_u || out.kind == map_i;
    const int64_t s = out.face_size;
    if (six_files ? image_size_ok(s, s) : image_size_ok(3 * s, 4 * s)) return true;
    int largest = 1;
    while (six_files ? image_size_ok(largest + 1, largest + 1)
                     : image_size_ok(3 * int64_t(largest + 1), 4 * int64_t(largest + 1)))
        ++largest;
    std::printf("The face size must be a whole number from 1 to %d, not %s!\n", largest,
                argv[size_index]);
    return false;
}

}  // namespace

void print_usage() { std::fputs(kUsage, stdout); }
void print_help() { std::fputs(kHelp, stdout); }

int parse_format(const char* text) { return find_code(text, kFormatCodes); }
int parse_map_kind(const char* text) { return find_code(text, kMapCodes); }

bool parse_sources(int argc, const char* const* argv, int first, RunState& state)
{
    state.sources.clear();
    bool any = false;
    for (int p = first; p < argc; ++p)
        if (!std::strcmp(argv[p], "/i")) any = true;
    if (first >= argc || !any) {
        std::printf("No source image!\n");
        return false;
    }
    // Each keyword takes the argument behind it as its value, whatever that
    // value spells, so a source may be named like a keyword.
    for (int p = first; p < argc; ++p) {
        const char* key = argv[p];
        if (!is_list_keyword(key)) continue;  // unknown words are passed over
        if (p + 1 >= argc) {
            std::printf("Option %s has no value!\n", key);
            return false;
        }
        const char* value = argv[++p];
        if (!std::strcmp(key, "/i")) {
            if (std::strlen(value) > kMaxSourceName) {
                std::printf("Source name too long (at most %d characters): %s\n",
                            static_cast<int>(kMaxSourceName), value);
                return false;
            }
            SourceSpec source_spec;
            source_spec.name = value;
            state.sources.push_back(source_spec);
            continue;
        }
        if (state.sources.empty()) {
            std::printf("Option %s comes before the first /i!\n", key);
            return false;
        }
        const double number = std::strtod(value, nullptr);
        if (!std::isfinite(number)) {
            std::printf("Option %s needs a finite number, not %s!\n", key, value);
            return false;
        }
        SourceSpec& source_spec = state.sources.back();
        switch (key[1]) {
        case 'x': source_spec.xrot = number * kDegToRad; break;
        case 'y': source_spec.yrot = number * kDegToRad; break;
        case 'z': source_spec.zrot = number * kDegToRad; break;
        default: source_spec.weight = number; break;
        }
    }
    return true;
}

bool parse_command_line(int argc, const char* const* argv, RunState& state)
{
    if (argc >= 2 && !std::strcmp(argv[1], "--help")) {
        print_usage();
        print_help();
        return false;
    }
    if (argc - 1 < 12) {
        print_usage();
        std::printf("Type --help to get detailed usage\n");
        return false;
    }
    auto keyword = [&](int index, const char* word) {
        if (!std::strcmp(argv[index], word)) return true;
        print_usage();
        return false;
    };
    int code = 0;
    if (!keyword(1, "/it") || (code = parse_format(argv[2])) < 0) return false;
    state.input.format = code;
    if (!keyword(3, "/if") || (code = parse_map_kind(argv[4])) < 0) return false;
    state.input.kind = code;
    if (!keyword(5, "/ot") || (code = parse_format(argv[6])) < 0) return false;
    state.output.format = code;
    if (!keyword(7, "/of") || (code = parse_map_kind(argv[8])) < 0) return false;
    state.output.kind = code;

    int first = 0;
    if (is_face_kind(state.output.kind)) {
        if (!keyword(9, "/s")) return false;
        state.output.face_size = read_integer(argv[10]);
        first = 11;
    } else if (state.output.kind == map_p) {
        if (!keyword(9, "/w")) return false;
        state.output.width = read_integer(argv[10]);
        if (!keyword(11, "/h")) return false;
        state.output.height = read_integer(argv[12]);
        first = 13;
    } else {
        print_usage();  // "b", "m" and "r" can only be read
        return false;
    }
    if (!parse_sources(argc, argv, first, state)) return false;
    return output_size_ok(state.output, argv, 10);
}

int omniremap_main(int argc, const char* const* argv)
{
    RunState state;
    if (!parse_command_line(argc, argv, state)) return 1;
    return run(state) ? 0 : 1;
}
