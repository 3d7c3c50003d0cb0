#include "command_line.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "omniremap/format_guess.h"
#include "omniremap/lighting.h"
#include "omniremap/size_limits.h"
#include "raw_stream.h"
#include "run.h"

namespace omniremap {

namespace {

// The usage lines stay as the program first printed them, three formats and
// the first nine kinds, because scripts match them; the help below and
// docs/maps.md list every format and kind (docs/behaviour.md, Command line).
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
    " png : portable network graphics, 8 or 16 bits (/bits 16), alpha kept\n"
    " jpg : JPEG, 8 bits, quality /q (default 95); a p output is marked as a 360 photo\n"
    " exr : OpenEXR, half float (or float with /bits 32), alpha kept\n"
    " hdr : Radiance RGBE high dynamic range picture\n"
    " tif : TIFF, 16 bits, or 32-bit float for float sources (/bits 16 or 32)\n"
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
    "  cg : six-face-file cubemap as graphics APIs load it (_px _nx _py _ny _pz _nz)\n"
    "  cs : the six cg faces in one horizontal strip, 6 x 1 faces\n"
    "  ct : the six cg faces in one vertical strip, 1 x 6 faces\n"
    "  ch : the six cg faces in a horizontal cross, 4 x 3 faces\n"
    "  eac: equi-angular cubemap, 3 x 2 faces as 360-video services store it\n"
    "  persp: perspective view (a pinhole camera's photo), /w /h, [/fov H [V]]\n"
    "  fish : circular fisheye, /w /h or /s, [/fov F] (up to 360), [/lens L]\n"
    "  dfish: dual fisheye of a 360 camera, /w /h, [/dual sbs/tb] [/fov front [back]]\n"
    "  cyl  : cylinder all round, /w /h, [/fov V] top to bottom\n"
    "  merc : Mercator all round, /w /h, [/fov V] top to bottom (latitude limit V / 2)\n"
    "  sg   : stereographic plane, the little planet, /w /h, [/fov F] across (below 360)\n"
    "  oct  : octahedral square as engines store light probes, /s or /w /h\n"
    "#resolution setting of target image\n"
    "  /s sets face resolution, used with c/cv/u/uv/i/iv/h\n"
    "  /s also sets the face resolution of cg/cs/ct/ch/eac\n"
    "  /w and /h set width and height, used with p\n"
    "#global options (after the size, before the first /i; optional)\n"
    "  [/o path] writes under this directory and base name instead of pano\n"
    "  [/bits n] [/q n] the output's sample size and JPEG quality\n"
    "  [/filter nearest/bilinear/bicubic/lanczos] [/samples n] [/aa] resampling\n"
    "  [/threads n] resamples on at most n threads (the same result)\n"
    "  [/stereo tb/sbs] a stereo pair (p persp cs ct ch eac), two eyes top-bottom or side by side,\n"
    "      each converted on its own (before the first /i the target's, after an /i a source's)\n"
    "#camera kinds (before the first /i for the target, after an /i for that source)\n"
    "  [/fov H [V]] fields of view in degrees; [/look yaw pitch roll] (target only) turns\n"
    "      the view the target looks along, as /yaw /pitch /roll turn a source's\n"
    "  [/lens equidistant/equisolid/stereographic/orthographic] a fisheye's lens\n"
    "  [/disc cx cy r] a fish/dfish source's lens disc (a second /disc: dfish's back lens)\n"
    "  a source that covers only part of the sphere counts only where it covers;\n"
    "      where no source covers, the output is black with alpha 0\n"
    "#rotation settings (optional)\n"
    "  [/x xrot] rotates the source panorama around x axis by xrot degrees.\n"
    "  [/yaw d /pitch d /roll d] turn the view d degrees right, up and clockwise\n"
    "      (roll first, then pitch, then yaw, looking at the source as /x /y /z turn it).\n"
    "  [/flop] mirrors the source picture left to right before it is used.\n"
    "  [/disc cx cy r] the disc of a b/m/r photograph not cropped to it: centre and\n"
    "      radius in pixels (default: the disc touching the picture's edges).\n"
    "#multiple source images\n"
    "  /i sets one source image\n"
    "  [/a weight] is the weighting factor to blend multiple source images.\n"
    "\n"
    "If the source image is MirrorBall, Mirror-Ball-Closeup, or LightProbe, we need to set/x 180 + "
    "/z 90 to get the converted image centered or /y 180 to get it upwards.\n";

// Longest source name: the longest file name formed from it ("_cross.ppm"
// behind it) must stay within the 255 characters of a file name.
constexpr size_t kMaxSourceName = 245;

// Notes on standard error: a script reading standard output sees nothing new.
[[gnu::format(printf, 1, 2)]] void note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// "PNG" for png: how the lines name a format.
std::string format_name(Format format)
{
    std::string name = code_of(format);
    for (char& ch : name)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return name;
}

// "ppm, pfm or tga"
std::string code_list(const std::vector<const char*>& codes)
{
    std::string list;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) list += i + 1 == codes.size() ? " or " : ", ";
        list += codes[i];
    }
    return list;
}

bool read_format(const char* text, Format& format)
{
    if (format_from_code(text, format)) return true;
    print_usage();
    std::vector<const char*> codes;
    for (Format f : all_formats()) codes.push_back(code_of(f));
    note("omniremap: unknown format %s, expected %s\n", text, code_list(codes).c_str());
    return false;
}

bool read_kind(const char* text, MapKind& kind, bool target)
{
    if (kind_from_code(text, kind)) return true;
    print_usage();
    std::vector<const char*> codes;
    for (MapKind k : all_kinds())
        if (!target || is_target_kind(k)) codes.push_back(code_of(k));
    note("omniremap: unknown map kind %s, expected %s\n", text, code_list(codes).c_str());
    return false;
}

// The one line for a number not read whole: the option, the word as typed
// and how far it reads as a number.
void refuse_partial(const char* option, const char* text, const char* end, const char* wanted)
{
    if (end == text)
        note("omniremap: %s \"%s\" is not %s: nothing of it is read as one\n", option, text, wanted);
    else
        note("omniremap: %s \"%s\" is not %s: \"%.*s\" is read, then \"%s\" is left\n", option, text,
             wanted, static_cast<int>(end - text), text, end);
}

// The integer the standard text-to-integer conversion reads, kept within
// the int range so an overlong number cannot overflow. A word that is not
// read whole ("1e3", "64x", "") is refused with one line naming the option
// and what was read of it; an overlong number is noted and clamped (a range
// check after it refuses it).
bool read_integer(const char* text, const char* option, int& out)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    const int clamped = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    if (end == text || *end != '\0') {
        refuse_partial(option, text, end, "a whole number");
        return false;
    }
    if (value != clamped) note("omniremap: %s %s is out of range: %d is used\n", option, text, clamped);
    out = clamped;
    return true;
}

bool read_number(const char* text, const char* option, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    if (end == text || *end != '\0') {
        refuse_partial(option, text, end, "a number");
        return false;
    }
    return true;
}

// The global options, after the size options and before the first /i.
struct GlobalOption {
    const char* word;
    bool (*apply)(const char* value, CommandLine& line);
    bool takes_value = true;  // a switch such as /aa takes none (value is nullptr)
    // For an option whose value may take one more word (/prefilter phong E,
    // /brdf N ms): whether it does, and what takes it.
    bool (*takes_more)(const char* value, const char* next) = nullptr;
    bool (*apply_more)(const char* more, CommandLine& line) = nullptr;
};

bool set_output_base(const char* value, CommandLine& line)
{
    // A base whose name part is empty ("", "out/") would write files named
    // only by their suffixes, ".xp.ppm" and the like.
    const char* slash = std::strrchr(value, '/');
    if (*(slash != nullptr ? slash + 1 : value) == '\0') {
        note("omniremap: /o needs a base name after its directory, not \"%s\"\n", value);
        return false;
    }
    line.output_base = value;
    return true;
}

bool set_threads(const char* value, CommandLine& line)
{
    int threads = 0;
    if (!read_integer(value, "/threads", threads)) return false;
    if (threads < 1 || threads > 4096) {
        note("omniremap: /threads needs a whole number from 1 to 4096, not %s\n", value);
        return false;
    }
    line.options.threads = threads;
    return true;
}

bool set_filter(const char* value, CommandLine& line)
{
    Filter filter = Filter::standard;
    if (!filter_from_code(value, filter) || filter == Filter::standard) {
        note("omniremap: /filter needs nearest, bilinear, bicubic or lanczos, not %s\n", value);
        return false;
    }
    line.options.filter = filter;
    return true;
}

bool set_samples(const char* value, CommandLine& line)
{
    int samples = 0;
    if (!read_integer(value, "/samples", samples)) return false;
    if (samples < 1 || samples > 16) {
        note("omniremap: /samples needs a whole number from 1 to 16, not %s\n", value);
        return false;
    }
    line.options.samples = samples;
    return true;
}

bool set_antialias(const char*, CommandLine& line)
{
    line.options.antialias = true;
    return true;
}

bool set_bits(const char* value, CommandLine& line)
{
    if (!read_integer(value, "/bits", line.write_options.bits)) return false;
    // Which sizes the output format takes is checked once it is known.
    if (line.write_options.bits < 1) {
        note("omniremap: /bits needs 8, 16 or 32, not %s\n", value);
        return false;
    }
    return true;
}

bool set_quality(const char* value, CommandLine& line)
{
    int quality = 0;
    if (!read_integer(value, "/q", quality)) return false;
    if (quality < 1 || quality > 100) {
        note("omniremap: /q needs a whole number from 1 to 100, not %s\n", value);
        return false;
    }
    line.write_options.quality = quality;
    return true;
}

bool set_gamma(const char* value, CommandLine& line)
{
    double gamma = 0.0;
    if (!read_number(value, "/gamma", gamma)) return false;
    if (!(gamma >= 0.1 && gamma <= 10.0)) {
        note("omniremap: /gamma needs a number from 0.1 to 10 (1 for no step), not %s\n", value);
        return false;
    }
    line.gamma = gamma;
    return true;
}

// A size in bytes, or with K, M, G or T for powers of 1024 ("512M").
bool set_max_memory(const char* value, CommandLine& line)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(value, &end, 10);
    int shift = 0;
    if (end != value && *end != '\0' && end[1] == '\0') {
        switch (*end) {
        case 'K': case 'k': shift = 10; break;
        case 'M': case 'm': shift = 20; break;
        case 'G': case 'g': shift = 30; break;
        case 'T': case 't': shift = 40; break;
        default: shift = -1;
        }
        ++end;
    }
    if (end == value || *end != '\0' || shift < 0 || errno != 0 || value[0] == '-' || number == 0 ||
        number > (UINT64_MAX >> shift)) {
        note("omniremap: /maxmem needs a size in bytes, or with K, M, G or T (512M), not %s\n", value);
        return false;
    }
    line.max_memory = static_cast<std::uint64_t>(number) << shift;
    return true;
}

bool set_prefilter(const char* value, CommandLine& line)
{
    PrefilterKind& kind = line.lighting.request.prefilter;
    if (!std::strcmp(value, "ggx")) kind = PrefilterKind::ggx;
    else if (!std::strcmp(value, "lambert")) kind = PrefilterKind::lambert;
    else if (!std::strcmp(value, "phong")) kind = PrefilterKind::phong;
    else {
        note("omniremap: /prefilter needs ggx, lambert or phong E, not %s\n", value);
        return false;
    }
    return true;
}

bool prefilter_takes_more(const char* value, const char*) { return !std::strcmp(value, "phong"); }

bool set_phong_exponent(const char* value, CommandLine& line)
{
    double exponent = 0.0;
    if (!read_number(value, "/prefilter phong", exponent)) return false;
    if (!(exponent >= 1.0 && exponent <= 1e6)) {
        note("omniremap: /prefilter phong needs an exponent from 1 to 1e6, not %s\n", value);
        return false;
    }
    line.lighting.request.phong_exponent = exponent;
    return true;
}

bool set_mips(const char*, CommandLine& line)
{
    line.lighting.request.mips = true;
    return true;
}

// A whole number from `low` to `high` for `option`, or one line.
bool read_count(const char* value, const char* option, const char* what, int low, int high, int& out)
{
    if (!read_integer(value, option, out)) return false;
    if (out >= low && out <= high) return true;
    note("omniremap: %s needs %s from %d to %d, not %s\n", option, what, low, high, value);
    return false;
}

bool set_sh(const char* value, CommandLine& line)
{
    return read_count(value, "/sh", "a band", 0, kMaxShBand, line.lighting.sh_bands);
}

bool set_brdf(const char* value, CommandLine& line)
{
    return read_count(value, "/brdf", "a table size", 1, 4096, line.lighting.brdf_size);
}

bool set_irradiance(const char* value, CommandLine& line)
{
    return read_count(value, "/irradiance", "a face size", 1, 4096, line.lighting.irradiance_size);
}

bool brdf_takes_more(const char*, const char* next) { return next != nullptr && !std::strcmp(next, "ms"); }

bool set_brdf_multiple(const char*, CommandLine& line)
{
    line.lighting.brdf_multiple = true;
    return true;
}

bool set_texels(const char* value, CommandLine& line)
{
    if (!texel_format_from_word(value, line.lighting.texels)) {
        note("omniremap: /vk needs %s, not %s\n", texel_format_words().c_str(), value);
        return false;
    }
    line.lighting.texels_set = true;
    return true;
}

bool set_zstd(const char* value, CommandLine& line)
{
    return read_count(value, "/zstd", "a level", 1, 22, line.lighting.zstd_level);
}

bool set_tile_viewer(const char* value, CommandLine& line)
{
    if (!viewer_from_code(value, line.tile_options.viewer)) {
        note("omniremap: /tiles needs pannellum, marzipano or psv, not %s\n", value);
        return false;
    }
    if (line.tile_option_word.empty()) line.tile_option_word = "/tiles";
    return true;
}

bool set_tile_size(const char* value, CommandLine& line)
{
    int size = 0;
    if (!read_integer(value, "/tile", size)) return false;
    // Whether it fits the face is known once the source is read.
    if (size < 1 || (size & (size - 1)) != 0) {
        note("omniremap: /tile needs a power of two, not %s\n", value);
        return false;
    }
    line.tile_options.tile_size = size;
    if (line.tile_option_word.empty()) line.tile_option_word = "/tile";
    return true;
}

bool set_levels(const char* value, CommandLine& line)
{
    int levels = 0;
    if (!read_integer(value, "/levels", levels)) return false;
    if (levels < 1) {
        note("omniremap: /levels needs a whole number from 1 up, not %s\n", value);
        return false;
    }
    line.tile_options.levels = levels;
    if (line.tile_option_word.empty()) line.tile_option_word = "/levels";
    return true;
}

bool set_output_pixel_format(const char* value, CommandLine& line)
{
    if (!pixel_format_from_code(value, line.output_pixel_format)) {
        note("omniremap: /opix needs rgb24, rgb48le, gbrpf32le, rgba, rgbf32le or rgbaf32le, not %s\n", value);
        return false;
    }
    line.output_pixel_format_given = true;
    return true;
}

bool set_turns_file(const char* value, CommandLine& line)
{
    line.turns_file = value;
    return true;
}

bool set_preview(const char*, CommandLine& line)
{
    line.preview = true;
    return true;
}

constexpr GlobalOption kGlobalOptions[] = {
    {"/o", set_output_base},
    {"/bits", set_bits},
    {"/q", set_quality},
    {"/threads", set_threads},
    {"/filter", set_filter},
    {"/samples", set_samples},
    {"/aa", set_antialias, false},
    {"/gamma", set_gamma},
    {"/maxmem", set_max_memory},
    {"/prefilter", set_prefilter, true, prefilter_takes_more, set_phong_exponent},
    {"/mips", set_mips, false},
    {"/sh", set_sh},
    {"/brdf", set_brdf, true, brdf_takes_more, set_brdf_multiple},
    {"/irradiance", set_irradiance},
    {"/vk", set_texels},
    {"/zstd", set_zstd},
    {"/tiles", set_tile_viewer},
    {"/tile", set_tile_size},
    {"/levels", set_levels},
    {"/preview", set_preview, false},
    {"/opix", set_output_pixel_format},
    {"/turns", set_turns_file},
};

const GlobalOption* find_global(const char* word)
{
    for (const GlobalOption& option : kGlobalOptions)
        if (!std::strcmp(option.word, word)) return &option;
    return nullptr;
}

// The options of a source, after its /i: with the global options, every
// word a near miss is measured against.
constexpr const char* kSourceWords[] = {"/i", "/x", "/y", "/z", "/a", "/yaw", "/pitch", "/roll", "/flop", "/disc", "/level",
                                       "/fw", "/fh", "/pix"};

// The option a word misses only by the case of its letters or by "-" or
// "--" in place of "/" ("/Y", "-y", "--threads"); nullptr for any other
// word, and for an option spelt exactly.
const char* near_miss(const char* word)
{
    std::string_view rest = word;
    if (rest.starts_with("--"))
        rest.remove_prefix(2);
    else if (rest.starts_with("-") || rest.starts_with("/"))
        rest.remove_prefix(1);
    else
        return nullptr;
    auto matches = [&](const char* option) {
        const std::string_view name = std::string_view(option).substr(1);
        if (name.size() != rest.size() || !std::strcmp(option, word)) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            char ch = rest[i];
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            if (ch != name[i]) return false;
        }
        return true;
    };
    for (const char* option : kSourceWords)
        if (matches(option)) return option;
    for (const GlobalOption& option : kGlobalOptions)
        if (matches(option.word)) return option.word;
    return nullptr;
}

bool is_source_keyword(const char* a)
{
    return !std::strcmp(a, "/i") || !std::strcmp(a, "/x") || !std::strcmp(a, "/y") ||
           !std::strcmp(a, "/z") || !std::strcmp(a, "/a");
}

// The source options added for photographs: how many numbers each takes.
int photo_option_values(const char* a)
{
    if (!std::strcmp(a, "/look")) return 3;
    if (!std::strcmp(a, "/yaw") || !std::strcmp(a, "/pitch") || !std::strcmp(a, "/roll")) return 1;
    if (!std::strcmp(a, "/flop")) return 0;
    if (!std::strcmp(a, "/disc")) return 3;
    if (!std::strcmp(a, "/level")) return 1;
    return -1;
}

// The camera options, which name a lens or a layout or take one or two
// fields of view: /fov H [V], /lens name, /dual sbs|tb. Before the first /i
// they set the target's, after an /i that source's. Returns the arguments
// taken after the option, or -1 after printing why none could be.
int read_camera_option(int argc, const char* const* argv, int p, MapKind kind, CameraSettings& camera)
{
    const char* key = argv[p];
    if (p + 1 >= argc) {
        note("omniremap: %s needs a value\n", key);
        return -1;
    }
    const char* value = argv[p + 1];
    if (!std::strcmp(key, "/lens")) {
        const char* names[] = {"equidistant", "equisolid", "stereographic", "orthographic"};
        for (int k = 0; k < 4; ++k)
            if (!std::strcmp(value, names[k])) {
                camera.lens = static_cast<Lens>(k);
                return 1;
            }
        note("omniremap: /lens needs equidistant, equisolid, stereographic or orthographic, not %s\n", value);
        return -1;
    }
    if (!std::strcmp(key, "/dual")) {
        if (!std::strcmp(value, "sbs") || !std::strcmp(value, "tb")) {
            camera.dual = value[0] == 's' ? DualLayout::side_by_side : DualLayout::top_bottom;
            return 1;
        }
        note("omniremap: /dual needs sbs or tb, not %s\n", value);
        return -1;
    }
    // /fov: one number, and a second when the next word is wholly one.
    char* end = nullptr;
    const double h = std::strtod(value, &end);
    if (end == value || *end != '\0' || !std::isfinite(h) || !(h > 0.0)) {
        note("omniremap: /fov needs a field of view in degrees above 0, not %s\n", value);
        return -1;
    }
    // The cylinder and Mercator take one field, top to bottom.
    const bool vertical = kind == MapKind::cyl || kind == MapKind::merc;
    (vertical ? camera.fov_v_degrees : camera.fov_h_degrees) = h;
    if (p + 2 < argc) {
        const char* second = argv[p + 2];
        const double v = std::strtod(second, &end);
        if (end != second && *end == '\0') {
            if (!std::isfinite(v) || !(v > 0.0)) {
                note("omniremap: /fov needs a field of view in degrees above 0, not %s\n", second);
                return -1;
            }
            // A second field for a kind of one is refused by the kind's check.
            (vertical ? camera.fov_h_degrees : camera.fov_v_degrees) = v;
            return 2;
        }
    }
    return 1;
}

bool is_camera_option(const char* a)
{
    return !std::strcmp(a, "/fov") || !std::strcmp(a, "/lens") || !std::strcmp(a, "/dual");
}

bool output_size_ok(const Target& out, const char* const* argv, int size_index)
{
    if (!has_square_faces(out.kind)) {
        if (image_size_ok(out.width, out.height)) return true;
        std::printf("Width and height must be whole numbers from 1 to %d, at most %lld pixels in "
                    "all, not %s and %s!\n",
                    kMaxImageSide, static_cast<long long>(kMaxImagePixels), argv[size_index],
                    argv[size_index + 2]);
        return false;
    }
    const int largest = max_face_size(out.kind);
    if (out.face_size >= 1 && out.face_size <= largest) return true;
    std::printf("The face size must be a whole number from 1 to %d, not %s!\n", largest,
                argv[size_index]);
    return false;
}

// Builds the sources from argv[first] on, taking the global options that
// come before the first /i. False, after printing the reason, when the list
// has no source or an option lacks its value or its source.
bool parse_sources(int argc, const char* const* argv, int first, CommandLine& line)
{
    line.sources.clear();
    bool any = false;
    for (int p = first; p < argc; ++p)
        if (!std::strcmp(argv[p], "/i")) any = true;
    if (first >= argc || !any) {
        std::printf("No source image!\n");
        for (int p = first; p < argc; ++p)
            if (const char* meant = near_miss(argv[p]); meant != nullptr && !std::strcmp(meant, "/i")) {
                note("omniremap: argument %d, %s, is no option: did you mean /i?\n", p, argv[p]);
                break;
            }
        return false;
    }
    // Each keyword takes the argument behind it as its value, whatever that
    // value spells, so a source may be named like a keyword.
    for (int p = first; p < argc; ++p) {
        const char* key = argv[p];
        const GlobalOption* global = find_global(key);
        if (global != nullptr && !line.sources.empty()) {
            // After the first /i it would be taken for a source's option by
            // a reader of the line, and it would apply to all of them.
            note("omniremap: %s is a global option: it goes after the size and before the first /i\n", key);
            return false;
        }
        if (global != nullptr && !global->takes_value) {
            global->apply(nullptr, line);
            continue;
        }
        if (global != nullptr) {
            if (p + 1 >= argc) {
                std::printf("Option %s has no value!\n", key);
                return false;
            }
            if (!global->apply(argv[++p], line)) return false;
            if (global->takes_more != nullptr && global->takes_more(argv[p], p + 1 < argc ? argv[p + 1] : nullptr)) {
                if (p + 1 >= argc) {
                    note("omniremap: %s %s needs one more value\n", key, argv[p]);
                    return false;
                }
                if (!global->apply_more(argv[++p], line)) return false;
            }
            continue;
        }
        if (!std::strcmp(key, "/stereo")) {
            // Before the first /i: the target's; after one: that source's.
            const bool target = line.sources.empty();
            const MapKind kind = target ? line.target.kind : line.input_kind;
            if (p + 1 >= argc || (std::strcmp(argv[p + 1], "tb") != 0 && std::strcmp(argv[p + 1], "sbs") != 0)) {
                note("omniremap: /stereo needs tb or sbs%s%s\n", p + 1 < argc ? ", not " : "",
                     p + 1 < argc ? argv[p + 1] : "");
                return false;
            }
            if (!stereo_kind(kind) || (target && line.tiles)) {
                note("omniremap: /stereo needs a %s of kind p, persp, cs, ct, ch or eac, not %s\n", target ? "target" : "source",
                     target && line.tiles ? "tiles" : code_of(kind));
                return false;
            }
            const StereoLayout layout = argv[++p][0] == 't' ? StereoLayout::top_bottom : StereoLayout::side_by_side;
            (target ? line.target.stereo : line.sources.back().stereo) = layout;
            continue;
        }
        if (is_camera_option(key)) {
            // Before the first /i: the target's; after one: that source's.
            CameraSettings& camera = line.sources.empty() ? line.target.camera : line.sources.back().camera;
            const int taken =
                read_camera_option(argc, argv, p, line.sources.empty() ? line.target.kind : line.input_kind, camera);
            if (taken < 0) return false;
            // For the two fields of a kind that takes one, the second is
            // kept and refused with the kind's own line.
            p += taken;
            continue;
        }
        if (is_raw_source_option(key)) {
            if (line.sources.empty()) {
                note("omniremap: %s comes before the first /i\n", key);
                return false;
            }
            if (p + 1 >= argc) {
                note("omniremap: %s needs a value\n", key);
                return false;
            }
            if (!read_raw_source_option(key, argv[++p], line.sources.back())) return false;
            continue;
        }
        const int photo_values = photo_option_values(key);
        if (photo_values >= 0 && !std::strcmp(key, "/look")) {
            if (!line.sources.empty()) {
                note("omniremap: /look turns the target: it comes before the first /i\n");
                return false;
            }
            if (p + 3 >= argc) {
                note("omniremap: /look needs 3 numbers\n");
                return false;
            }
            double numbers[3];
            for (int k = 0; k < 3; ++k) {
                char* end = nullptr;
                numbers[k] = std::strtod(argv[p + 1 + k], &end);
                if (end == argv[p + 1 + k] || *end != '\0' || !std::isfinite(numbers[k])) {
                    note("omniremap: /look needs three angles in degrees, not %s\n", argv[p + 1 + k]);
                    return false;
                }
            }
            line.target.look_yaw_degrees = numbers[0];
            line.target.look_pitch_degrees = numbers[1];
            line.target.look_roll_degrees = numbers[2];
            p += 3;
            continue;
        }
        if (photo_values >= 0) {
            // New options: their refusals go to standard error.
            if (line.sources.empty()) {
                note("omniremap: %s comes before the first /i\n", key);
                return false;
            }
            if (p + photo_values >= argc) {
                note("omniremap: %s needs %d number%s\n", key, photo_values, photo_values == 1 ? "" : "s");
                return false;
            }
            double numbers[3] = {0.0, 0.0, 0.0};
            for (int k = 0; k < photo_values; ++k) {
                const char* text = argv[p + 1 + k];
                if (!read_number(text, key, numbers[k])) return false;
                if (!std::isfinite(numbers[k])) {
                    note("omniremap: %s needs finite numbers, not %s\n", key, text);
                    return false;
                }
            }
            p += photo_values;
            SourceArgument& source = line.sources.back();
            if (!std::strcmp(key, "/yaw")) source.pose.yaw_degrees = numbers[0];
            if (!std::strcmp(key, "/pitch")) source.pose.pitch_degrees = numbers[0];
            if (!std::strcmp(key, "/roll")) source.pose.roll_degrees = numbers[0];
            if (!std::strcmp(key, "/flop")) source.pose.flop = true;
            if (!std::strcmp(key, "/level")) {
                if (!(numbers[0] >= 0.0 && numbers[0] <= 16.0) || numbers[0] != std::floor(numbers[0])) {
                    note("omniremap: /level needs a whole number from 0 to 16, not %s\n", argv[p]);
                    return false;
                }
                source.level = static_cast<int>(numbers[0]);
            }
            if (!std::strcmp(key, "/disc")) {
                if (!(numbers[2] > 0.0)) {
                    note("omniremap: /disc needs a radius above 0, not %s\n", argv[p]);
                    return false;
                }
                if (is_camera_kind(line.input_kind)) {
                    // A fisheye's disc; a dual fisheye's second is its back lens's.
                    (source.discs == 0 ? source.camera.disc : source.camera.back_disc) =
                        Disc{numbers[0], numbers[1], numbers[2]};
                    ++source.discs;
                    continue;
                }
                source.disc = Disc{numbers[0], numbers[1], numbers[2]};
            }
            continue;
        }
        if (!is_source_keyword(key)) {
            if (const char* meant = near_miss(key)) {
                note("omniremap: argument %d, %s, is no option: did you mean %s?\n", p, key, meant);
                return false;
            }
            note("omniremap: argument %d, %s, is passed over: it is not an option here\n", p, key);
            continue;
        }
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
            SourceArgument source;
            source.name = value;
            line.sources.push_back(source);
            continue;
        }
        if (line.sources.empty()) {
            std::printf("Option %s comes before the first /i!\n", key);
            return false;
        }
        double number = 0.0;
        if (!read_number(value, key, number)) return false;
        if (!std::isfinite(number)) {
            std::printf("Option %s needs a finite number, not %s!\n", key, value);
            return false;
        }
        SourceArgument& source = line.sources.back();
        switch (key[1]) {
        case 'x': source.pose.x_degrees = number; break;
        case 'y': source.pose.y_degrees = number; break;
        case 'z': source.pose.z_degrees = number; break;
        default: source.weight = number; break;
        }
    }
    return true;
}

// A format's word, or a texture container's ("ktx2", "dds"): a container
// holds a whole texture, not files of the row model, so its word stands for
// itself and the format stays a float one.
bool read_format_or_container(const char* text, Format& format, std::string& container)
{
    if (const char* code = container_code(text)) {
        container = code;
        format = Format::pfm;
        return true;
    }
    return read_format(text, format);
}

// The head of the line: "/it F" (may be left out), "/if K", "/ot F" (may be
// left out), "/of K", then the size. `at` moves past what was read.
bool parse_head(int argc, const char* const* argv, CommandLine& line, int& at)
{
    auto keyword = [&](int index, const char* word) {
        if (index < argc && !std::strcmp(argv[index], word)) return true;
        print_usage();
        note("omniremap: argument %d is %s where %s was expected\n", index, index < argc ? argv[index] : "missing",
             word);
        return false;
    };
    at = 1;
    // /it left out: the format of each source follows its file.
    line.input_format_given = std::strcmp(argv[1], "/if") != 0;
    if (line.input_format_given) {
        line.raw_input = argc > 2 && !std::strcmp(argv[2], "raw");
        if (!keyword(1, "/it") ||
            (!line.raw_input && !read_format_or_container(argv[2], line.input_format, line.lighting.input_container)))
            return false;
        at = 3;
    }
    if (!keyword(at, "/if") || at + 1 >= argc || !read_kind(argv[at + 1], line.input_kind, false)) return false;
    at += 2;
    line.output_format_given = at < argc && std::strcmp(argv[at], "/of") != 0;
    if (line.output_format_given) {
        line.raw_output = at + 1 < argc && !std::strcmp(argv[at + 1], "raw");
        if (!keyword(at, "/ot") || at + 1 >= argc ||
            (!line.raw_output &&
             !read_format_or_container(argv[at + 1], line.output_format, line.lighting.output_container)))
            return false;
        at += 2;
    }
    if (!keyword(at, "/of") || at + 1 >= argc) return false;
    if (!std::strcmp(argv[at + 1], "tiles")) {
        // A pyramid's face size keeps the source's resolution unless /s
        // gives one.
        line.tiles = true;
        line.target.kind = MapKind::cg;
        at += 2;
        if (at + 1 < argc && !std::strcmp(argv[at], "/s")) {
            if (!read_integer(argv[at + 1], "/s", line.target.face_size) || line.target.face_size < 1 ||
                line.target.face_size > max_face_size(MapKind::cg)) {
                note("omniremap: /s needs a face size from 1 to %d, not %s\n", max_face_size(MapKind::cg),
                     argv[at + 1]);
                return false;
            }
            at += 2;
        }
        return true;
    }
    if (!read_kind(argv[at + 1], line.target.kind, true)) return false;
    const int kind_index = at + 1;
    at += 2;
    if (!is_target_kind(line.target.kind)) {
        print_usage();  // "b", "m" and "r" can only be read
        note("omniremap: map kind %s can be read but not written\n", argv[kind_index]);
        return false;
    }
    line.size_index = at + 1;
    // A size not read whole is refused with the line of a size out of
    // range, once the sources are read, as a size of 0 always was.
    auto size = [&](int index, const char* option, int& value) {
        if (!read_integer(argv[index], option, value)) value = 0;
    };
    if ((line.target.kind == MapKind::fish || line.target.kind == MapKind::oct) && !std::strcmp(argv[at], "/s")) {
        // A square picture by its side.
        if (at + 1 >= argc) return false;
        size(at + 1, "/s", line.target.width);
        line.target.height = line.target.width;
        at += 2;
    } else if (has_square_faces(line.target.kind)) {
        if (!keyword(at, "/s") || at + 1 >= argc) return false;
        size(at + 1, "/s", line.target.face_size);
        at += 2;
    } else {
        if (!keyword(at, "/w") || at + 1 >= argc) return false;
        size(at + 1, "/w", line.target.width);
        if (!keyword(at + 2, "/h") || at + 3 >= argc) return false;
        size(at + 3, "/h", line.target.height);
        at += 4;
    }
    return true;
}

// The format of the output when /ot is left out: that of /o's extension.
bool output_format_from_base(CommandLine& line)
{
    if (line.output_format_given) return true;
    if (format_from_name(line.output_base, line.output_format)) return true;
    if (const char* code = container_from_name(line.output_base)) {
        line.lighting.output_container = code;
        line.output_format = Format::pfm;
        return true;
    }
    note("omniremap: /ot is left out and /o %s has no extension that names a format: give /ot, or /o with an "
         "extension such as .png\n",
         line.output_base.c_str());
    return false;
}

// The rest of a tile pyramid's line, once its sources are read: JPEG tiles
// unless /ot says PNG, 8 bits.
bool tiles_ok(CommandLine& line)
{
    if (!line.output_format_given) line.output_format = Format::jpg;
    if (line.output_format != Format::jpg && line.output_format != Format::png) {
        note("omniremap: tiles are written as jpg or png, not %s\n", code_of(line.output_format));
        return false;
    }
    if (line.write_options.bits != 0 && line.write_options.bits != 8) {
        note("omniremap: tiles are written with 8 bits, not %d\n", line.write_options.bits);
        return false;
    }
    std::vector<Format> named = {line.output_format};
    if (line.input_format_given) named.insert(named.begin(), line.input_format);
    for (Format format : named)
        if (!has_format(format)) {
            note("This build of omniremap reads and writes no %s files\n", format_name(format).c_str());
            return false;
        }
    line.tile_options.face_size = line.target.face_size;
    line.tile_options.format = line.output_format;
    line.tile_options.quality = line.write_options.quality;
    line.tile_options.preview = line.preview;
    return true;
}

}  // namespace

void print_usage() { std::fputs(kUsage, stdout); }
void print_help() { std::fputs(kHelp, stdout); }

bool parse_command_line(int argc, const char* const* argv, CommandLine& line, bool& exit_now)
{
    exit_now = false;
    if (argc >= 2 && !std::strcmp(argv[1], "--help")) {
        print_usage();
        print_help();
        return false;
    }
    if (argc >= 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("omniremap %s\n", version());
        exit_now = true;
        return true;
    }
    // A line of the full head is at least twelve words; one that leaves out
    // /it or /ot (starting "/if", or with "/of" third) has fewer, and so has
    // a tile pyramid's, which needs no size.
    const bool short_head = argc >= 2 && (!std::strcmp(argv[1], "/if") || (argc >= 6 && !std::strcmp(argv[5], "/of")));
    const bool tiles = argc > 8 && !std::strcmp(argv[7], "/of") && !std::strcmp(argv[8], "tiles");
    if (argc - 1 < 12 && !short_head && !tiles) {
        print_usage();
        std::printf("Type --help to get detailed usage\n");
        return false;
    }
    int first = 0;
    if (!parse_head(argc, argv, line, first)) return false;
    if (!parse_sources(argc, argv, first, line)) return false;
    if (!line.tiles && !output_format_from_base(line)) return false;
    if (!line.input_format_given)
        for (const SourceArgument& source : line.sources)
            if (container_from_name(source.name) != nullptr) line.lighting.container_sources = true;
    // The library says whether a disc fits the kind; its numbers were
    // checked as they were read, so a refusal here is of the kind.
    for (const SourceArgument& source : line.sources)
        if (!check_disc(line.input_kind, source.disc, 0).ok()) {
            note("omniremap: /disc places the disc of a b, m or r source, not of a %s source\n",
                 code_of(line.input_kind));
            return false;
        }
    if (line.tiles) return tiles_ok(line);
    if (!line.tile_option_word.empty()) {
        note("omniremap: %s makes tiles: it needs /of tiles\n", line.tile_option_word.c_str());
        return false;
    }
    if (!output_size_ok(line.target, argv, line.size_index)) return false;
    for (const SourceArgument& source : line.sources)
        if (source.discs > (line.input_kind == MapKind::dfish ? 2 : 1)) {
            note("omniremap: a %s source takes %s /disc\n", code_of(line.input_kind),
                 line.input_kind == MapKind::dfish ? "two" : "one");
            return false;
        }
    {
        // The target's camera options against its kind and size; the
        // sources' are checked once their pictures are read.
        Status status;
        if (!check_camera_settings(line.target.camera, line.target.kind, line.target.width, line.target.height,
                                   "The target", status)) {
            note("omniremap: %s", status.message.c_str());
            return false;
        }
    }
    // Raw frames have no files, so no file format to check.
    if (line.raw_input || line.raw_output) return raw_line_ok(line);
    if (!line.turns_file.empty()) {
        note("omniremap: /turns turns raw frames: it needs /it raw\n");
        return false;
    }
    // Without /it each source's format is learnt from its file, and checked
    // then.
    std::vector<Format> named = {line.output_format};
    if (line.input_format_given) named.insert(named.begin(), line.input_format);
    for (Format format : named)
        if (!has_format(format)) {
            note("This build of omniremap reads and writes no %s files\n", format_name(format).c_str());
            return false;
        }
    if (!line.lighting.output_container.empty() && line.write_options.bits != 0) {
        // /bits for a container: 16 and 32 the float formats, 8 sRGB bytes.
        const int bits = line.write_options.bits;
        if (bits != 8 && bits != 16 && bits != 32) {
            note("omniremap: %s files are written with 8, 16 or 32 bits, not %d\n",
                 line.lighting.output_container.c_str(), bits);
            return false;
        }
        if (!line.lighting.texels_set)
            line.lighting.texels = bits == 8 ? TexelFormat::rgba8srgb : bits == 16 ? TexelFormat::rgba16f
                                                                                   : TexelFormat::rgba32f;
        line.write_options.bits = 0;
    }
    if (line.write_options.bits != 0 && !format_writes_bits(line.output_format, line.write_options.bits)) {
        std::string sizes;
        for (int bits : {8, 16, 32})
            if (format_writes_bits(line.output_format, bits))
                sizes += (sizes.empty() ? "" : " or ") + std::to_string(bits);
        note("omniremap: %s files are written with %s bits, not %d\n", code_of(line.output_format),
             sizes.c_str(), line.write_options.bits);
        return false;
    }
    return true;
}

Source source_of(const SourceArgument& arg, SourcePixels pixels)
{
    Source source = arg;
    source.pixels = std::move(pixels);
    return source;
}

int omniremap_main(int argc, const char* const* argv)
{
    CommandLine line;
    bool exit_now = false;
    if (!parse_command_line(argc, argv, line, exit_now)) return 1;
    if (exit_now) return 0;
    set_memory_limit(line.max_memory);
    if (line.raw_input ? run_raw(line) : line.lighting.any() ? run_lighting(line) : run(line)) return 0;
    if (memory_limit_refused())
        std::fprintf(stderr, "omniremap: the run's pictures would take more than the %llu MiB %s allows\n",
                     static_cast<unsigned long long>(memory_limit() >> 20),
                     line.max_memory != 0 ? "/maxmem" : "physical memory (/maxmem)");
    return 1;
}

}  // namespace omniremap
