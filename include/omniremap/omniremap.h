// omniremap as a library: panoramas in memory, read from and written to
// files, and converted between map kinds.
//
//     auto in = omniremap::read("room", omniremap::MapKind::p, omniremap::Format::pfm);
//     if (!in.ok()) { report(in.status.message); return; }
//     omniremap::Target target;
//     target.kind = omniremap::MapKind::cv;
//     target.face_size = 512;
//     auto out = omniremap::convert({{&in.value}}, target);
//     if (out.ok()) omniremap::write(out.value, "out/room", omniremap::Format::pfm);
//
// Nothing here prints, exits or changes a buffer the caller hands in; every
// failure comes back as a Status (status.h) with the text the command line
// prints for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "export.h"
#include "pose.h"
#include "status.h"
#include "size_limits.h"
#include "omniremap/version.h"  // written by the build

namespace omniremap {

// The map kinds, in the order of the command line's code table.
enum class MapKind : int {
    c,   // cubemap, six face files
    cv,  // cubemap, vertical cross
    u,   // unicube, six face files
    uv,  // unicube, vertical cross
    i,   // isocube, six face files
    iv,  // isocube, vertical cross
    h,   // HEALPix, twelve faces in one picture
    rd,  // rhombic dodecahedron, twelve faces in one picture
    p,   // longitude-latitude
    b,   // mirror ball (source only)
    m,   // mirror ball close-up (source only)
    r,   // light probe (source only)
    cg,  // cubemap in the graphics APIs' convention, six face files
    cs,  // the same six faces in one horizontal strip
    ct,  // the same six faces in one vertical strip
    ch,  // the same six faces in a horizontal cross
    eac, // equi-angular cubemap, 3 x 2 faces in one picture
    persp,  // a perspective (pinhole camera's) view
    fish,   // one circular fisheye picture
    dfish,  // the two fisheye lenses of a 360 camera in one picture
    cyl,    // a cylinder's picture, all round, to a vertical field of view
    merc,   // Mercator, all round, to a latitude limit
    sg,     // stereographic plane (the "little planet")
    oct,    // octahedral square, as engines store light probes
};

// How a fisheye lens spreads the angle theta from its axis over its disc,
// radius 1 at the rim (theta = F / 2): equidistant theta / (F / 2),
// equisolid sin(theta / 2) / sin(F / 4), stereographic tan(theta / 2) /
// tan(F / 4), orthographic sin(theta) / sin(F / 2).
enum class Lens : int { equidistant, equisolid, stereographic, orthographic };

// The two lenses of a dual fisheye: side by side (front left) or one above
// the other (front on top). The back lens looks the other way.
enum class DualLayout : int { side_by_side, top_bottom };

// The camera kinds' own settings, for a source or a target. A zero field of
// view, or no disc, is the kind's default.
//   fov_h_degrees  perspective: across the width; fisheye: across the disc;
//                  dual fisheye: the front lens; stereographic: across the
//                  width
//   fov_v_degrees  perspective: top to bottom (default from the aspect);
//                  dual fisheye: the back lens (default the front's);
//                  cylinder and Mercator: top to bottom (Mercator's latitude
//                  limit is half of it)
//   disc, back_disc  a fisheye's disc (a dual fisheye's front and back
//                  lens), centre and radius in pixels of the whole picture;
//                  none for the kind's own
struct CameraSettings {
    double fov_h_degrees = 0.0;
    double fov_v_degrees = 0.0;
    Lens lens = Lens::equidistant;
    DualLayout dual = DualLayout::side_by_side;
    std::optional<Disc> disc = std::nullopt;
    std::optional<Disc> back_disc = std::nullopt;
};

// A stereo pair held in one picture: two eyes, the first (the left eye) on
// top or on the left, the second below or on the right, each half the
// picture (stereo.h has the calls that split and join them).
enum class StereoLayout : int { none, top_bottom, side_by_side };

// The image file formats.
enum class Format : int {
    ppm,  // 8-bit binary PPM
    pfm,  // 32-bit float PFM
    tga,  // 8-bit TGA, with alpha when the picture has it
    png,  // PNG: 8 or 16 bits, with alpha when the picture has it
    jpg,  // JPEG: 8 bits, lossy, no alpha
    exr,  // OpenEXR: half or 32-bit float, with alpha
    hdr,  // Radiance RGBE: float with an 8-bit shared exponent, no alpha
    tif,  // TIFF: 8 or 16 bits or 32-bit float, with alpha
};

// The command-line code of a kind or format ("cv", "pfm") and back; the
// lookups compare after turning A to Z into small letters and give false
// for a word outside the table.
OMNIREMAP_API const char* code_of(MapKind kind);
// Every kind and every format, in table order (formats this build lacks
// included: has_format tells).
OMNIREMAP_API std::vector<MapKind> all_kinds();
OMNIREMAP_API std::vector<Format> all_formats();
OMNIREMAP_API const char* code_of(Format format);
OMNIREMAP_API bool kind_from_code(std::string_view code, MapKind& kind);
OMNIREMAP_API bool format_from_code(std::string_view code, Format& format);

// Whether this build reads and writes a format (its library may be left
// out of a build), and whether it stores alpha.
OMNIREMAP_API bool has_format(Format format);
OMNIREMAP_API bool format_keeps_alpha(Format format);

// Whether a kind can be written (b, m and r are sources only), how many
// faces it has and how many files it is stored in.
OMNIREMAP_API bool is_target_kind(MapKind kind);
OMNIREMAP_API int face_count(MapKind kind);
// True for the kinds whose faces are square pictures of one face size
// (all but p, b, m and r), whose size option is the face size.
OMNIREMAP_API bool has_square_faces(MapKind kind);

// True for the camera kinds (persp, fish, dfish, cyl, merc, sg, oct), whose
// options are CameraSettings; as sources they take the engine's own
// resampling only (ConvertOptions at its defaults).
OMNIREMAP_API bool is_camera_kind(MapKind kind);

// The largest face size the size limits allow for a kind with square faces
// (every file of a panorama is at most 65535 pixels a side and 2^29 pixels);
// 0 for the other kinds.
OMNIREMAP_API int max_face_size(MapKind kind);

// The most bytes the pictures (planes) of a process may take at once: a
// read or conversion whose planes would pass it is refused when it reserves
// them, before their pixels are read or made (the read's usual allocation
// line, and memory_limit_refused() true after). 0, the default, stands for
// the machine's physical memory. Process-wide; set it before starting work.
OMNIREMAP_API void set_memory_limit(std::uint64_t bytes);
// The limit in effect, in bytes.
OMNIREMAP_API std::uint64_t memory_limit();
// True once a plane has been refused for the limit in this process.
OMNIREMAP_API bool memory_limit_refused();

// The allocator of picture buffers. It behaves as std::allocator does, but
// buffers of 2 MiB and more are mapped on their own and aligned to 2 MiB,
// so that they go back to the system whole when freed, their pages can be
// dropped instead of zeroed, and where the kernel gives large pages to every
// mapping they take whole ones. Elements are zero-initialised as with
// std::allocator.
namespace allocation_detail {
// Throws std::bad_alloc when memory runs out, as the standard containers
// expect of an allocator; the library's own buffers come from
// try_allocate_bytes, which gives null instead.
OMNIREMAP_API void* allocate_bytes(std::size_t bytes);
OMNIREMAP_API void* try_allocate_bytes(std::size_t bytes) noexcept;
OMNIREMAP_API void deallocate_bytes(void* p, std::size_t bytes) noexcept;
// Set by the library, on one thread, while it makes a buffer whose every
// element it fills itself next (on several threads): those elements are
// then left unwritten by the vector. Never set outside such a call.
inline thread_local bool g_leave_uninitialised = false;
}  // namespace allocation_detail

template <typename T>
struct PlaneAllocator {
    using value_type = T;
    PlaneAllocator() = default;
    template <typename U>
    PlaneAllocator(const PlaneAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocation_detail::allocate_bytes(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { allocation_detail::deallocate_bytes(p, n * sizeof(T)); }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0)
            if (allocation_detail::g_leave_uninitialised) {
                ::new (static_cast<void*>(p)) U;
                return;
            }
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const PlaneAllocator<U>&) const noexcept { return true; }
};

// The pixels of a picture: a std::vector of floats whose large buffers are
// mappings of their own (PlaneAllocator).
using Pixels = std::vector<float, PlaneAllocator<float>>;

// One picture: width x height pixels of `channels` floats (3: R, G, B; 4:
// R, G, B, A), rows from the top down, pixels left to right.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    Pixels pixels;
};

// A panorama in memory. Each face is held as the files show it, never in a
// sampling frame of the library's:
//   c, u, i     six faces in the order of the files xp, zn, xn, zp, yp, yn,
//               each exactly as its file holds it (yp a half turn from the
//               other faces' way up, as in the file);
//   cv, uv, iv  the same six faces, each as its cell of the cross shows it
//               (zn and yn upside down, as in the cross);
//   h, rd       twelve faces in face order, each as its cell shows it;
//   p, b, m, r  one picture;
//   cg, cs, ct, ch
//               six faces in the order px, nx, py, ny, pz, nz, each as
//               the graphics APIs' cube-map face table lays it out (the
//               files, the strips and the cross hold them unchanged);
//   eac         the same six faces in the same order, each as its cell of
//               the 3 x 2 picture shows it (ny, nz and py turned).
// Face pictures are square, all of one size, with one channel count.
// `linear` marks values read from a float file (or meant as such): an
// integer output raises them to the power 1/2.2 on the way out, as the
// command line does from PFM to PPM or TGA.
struct Panorama {
    MapKind kind = MapKind::p;
    bool linear = false;
    std::vector<Image> faces;
};

// A picture in memory the caller holds, read where it lies instead of
// copied into an Image: width x height pixels of `channels` floats, rows
// from the top down, pixels packed left to right within a row, and each row
// `row_stride` floats after the one above it (0 for rows packed one after
// the other, width x channels apart; otherwise at least that). The library
// only reads through it; the memory must stay valid and unchanged until the
// call that reads it returns.
//
// A picture of an 8- or 16-bit file can be lent as its samples instead:
// `bits` 8 or 16, `samples` its bytes or 16-bit words laid out as above
// (row_stride then counts samples) and `pixels` null. Each sample reads as
// unorm8_floats() or unorm16_floats() (omniremap/samples.h) gives it, the
// float the file's float picture holds, so a conversion gives the same bits
// from either form while the samples take a quarter or a half of the memory.
struct ImageView {
    int width = 0;
    int height = 0;
    int channels = 0;
    const float* pixels = nullptr;
    std::ptrdiff_t row_stride = 0;
    int bits = 32;
    const void* samples = nullptr;
};

// A panorama whose faces are views: the same kinds, face order and faces
// as a Panorama, held wherever the caller holds them.
struct PanoramaView {
    MapKind kind = MapKind::p;
    bool linear = false;
    std::vector<ImageView> faces;
};

// The view of a picture or a panorama held in Images (no copy: the views
// read the Images' pixels, which must outlive them).
OMNIREMAP_API ImageView view_of(const Image& image);
OMNIREMAP_API PanoramaView view_of(const Panorama& panorama);

// The base name a panorama is read from or written to: any directory and a
// base name, to which the kind's suffixes and the format's extension are
// added ("out/pano" gives out/pano_cross.pfm for cv, out/pano.xp.pfm ... for
// c, out/pano.hp.pfm for h and rd, out/pano.pfm for p).
// The file names a panorama of `kind` has under `base`, in the order they
// are written.
OMNIREMAP_API std::vector<std::string> file_names(const std::string& base, MapKind kind, Format format);

// `base` may also end in an extension of `format`, in any case of letters
// ("room.jpg", "ROOM.JPG", "x.jpeg"): read() then reads the files named
// with that extension when the name with the format's own added names none,
// and tries the other spellings (".JPG", ".jpeg") too; write() names every
// file it writes with the extension as given ("ROOM.JPG", "pano.xp.jpeg").
// Reads a panorama. Values of integer formats are value / 255 (the float
// nearest 1/255 times the byte); float formats give their values as stored,
// and set `linear`.
OMNIREMAP_API Result<Panorama> read(const std::string& base, MapKind kind, Format format);

// How a read takes six face files of both kinds (float TIFF faces among 8
// or 16-bit ones), each by its own rule, for the output they are meant for:
// `integer_gamma` above 0 (an integer output) raises the float faces to
// 1 / integer_gamma as read and the panorama is not linear; else
// `float_gamma` above 0 (a float output with a step) raises the integer
// faces to float_gamma and the panorama is linear; with both 0 every value
// is as held and the panorama linear. The faces blend at their seams, so
// the step comes before any resampling. Faces all of one kind ignore both.
// Each 0 or from 0.1 to 10; not both above 0.
struct ReadOptions {
    double integer_gamma = 0.0;
    double float_gamma = 0.0;
};
OMNIREMAP_API Result<Panorama> read(const std::string& base, MapKind kind, Format format,
                                    const ReadOptions& options);

// What a write reports besides its status: the files it wrote, or for one
// picture made of cells (a cross, a twelve-face picture) the file it was
// writing also when that failed.
struct [[nodiscard]] WriteReport {
    Status status;
    std::vector<std::string> files;
};

// How a write encodes its samples: `bits` the sample size (0 for the
// format's default: see format_writes_bits; TIFF writes 32-bit floats for a
// linear panorama and 16-bit integers otherwise), `quality` 1 to 100 for
// JPEG.
struct WriteOptions {
    int bits = 0;
    int quality = 95;
};

// Whether a format writes samples of `bits` bits: ppm, tga and jpg 8; pfm
// and hdr 32; png 8 or 16; exr 16 (half) or 32 (float); tif 16, 32
// (float) or 8.
OMNIREMAP_API bool format_writes_bits(Format format, int bits);

// Writes a panorama of a target kind. A picture with four channels keeps
// its alpha in formats that have one (TGA, PNG, OpenEXR, TIFF); JPEG and
// HDR take three, PPM and PFM refuse it ("Only support 3 channels!"). A
// longitude-latitude JPEG carries the photo-sphere XMP fields that tell
// viewers it is a whole 360-degree picture.
OMNIREMAP_API WriteReport write(const Panorama& panorama, const std::string& base, Format format,
                                const WriteOptions& options = {});

// The pixels of a source: a panorama the source owns (moved or copied in),
// or a view of panorama faces held in the caller's memory (PanoramaView),
// read in place, which must stay valid and unchanged until the call that
// reads it returns; or none yet, as a source that only gives a plan its
// pose. A view gives the same bits as a Panorama of the same values.
class SourcePixels {
public:
    SourcePixels() = default;
    SourcePixels(Panorama panorama) : held_(std::move(panorama)) {}
    SourcePixels(const PanoramaView& view) : held_(view) {}

    bool empty() const { return std::holds_alternative<std::monostate>(held_); }
    // The panorama owned, or null when the pixels are a view or none.
    const Panorama* panorama() const { return std::get_if<Panorama>(&held_); }
    // The caller's view, or null when the pixels are owned or none.
    const PanoramaView* view() const { return std::get_if<PanoramaView>(&held_); }
    // The pixels as a view whichever way they are held (of an owned
    // panorama: its faces where they lie); no faces when there are none.
    PanoramaView as_view() const
    {
        if (const Panorama* owned = panorama()) return view_of(*owned);
        if (const PanoramaView* lent = view()) return *lent;
        return {};
    }

private:
    std::variant<std::monostate, Panorama, PanoramaView> held_;
};

// One source of a conversion: its pixels, its pose (turns, camera angles,
// flop), for the disc kinds b, m and r the disc when the picture is not
// cropped to it, and its weight in the blend.
struct Source {
    SourcePixels pixels = {};
    Pose pose = {};
    std::optional<Disc> disc = std::nullopt;
    double weight = 1.0;
    // A camera kind's field of view, lens and lens discs (`disc` above is the
    // mirror balls' and is refused for the camera kinds).
    CameraSettings camera = {};
    // A stereo pair: the pixels are one picture that holds both eyes in this
    // layout, each eye a picture of the kind (for cs, ct, ch and eac a
    // picture of the kind's cells, which convert cuts per eye). Only kinds p,
    // persp, cs, ct, ch and eac hold a pair, and only a stereo target takes
    // one: each eye feeds the target's eye of the same side. A source
    // without it feeds both eyes of a stereo target. The camera settings'
    // discs are in pixels of one eye.
    StereoLayout stereo = StereoLayout::none;
};

// Whether a disc fits a source of `kind`: none always does; one needs a
// kind of b, m or r and a finite centre and a radius above 0. The line names
// the source as "Source <index>"; the cause is invalid_argument.
OMNIREMAP_API Status check_disc(MapKind kind, const std::optional<Disc>& disc, int index);

// Whether a source can be converted on its own: it has pixels, they make a whole
// panorama of their kind (its face count, face sizes, 1 to 4 channels), its
// disc fits (check_disc) and its camera settings fit its picture
// (check_camera_settings). One line naming it as "Source <index>", with the
// cause. convert checks every source this way, then that they agree.
OMNIREMAP_API Status check_source(const Source& source, int index);

// What a conversion makes: a target kind and its size, face_size for the
// kinds with square faces, width and height for p. With keep_alpha a
// four-channel source gives a four-channel result; without it the result
// has three channels.
struct Target {
    MapKind kind = MapKind::p;
    int face_size = 0;
    int width = 0;
    int height = 0;
    bool keep_alpha = true;
    // A camera kind's field of view and lens.
    CameraSettings camera = {};
    // The way the target looks, in degrees: the same turns as a source's
    // yaw, pitch and roll, applied to every source.
    double look_yaw_degrees = 0.0;
    double look_pitch_degrees = 0.0;
    double look_roll_degrees = 0.0;
    // A stereo pair (kinds p, persp, cs, ct, ch and eac): each eye converted
    // on its own and both laid out in one picture. width and height are the
    // whole picture's (even along the split); face_size is each eye's. The
    // result is that one picture as a panorama of kind persp (a plain
    // picture: write() names it by the base alone and marks it as no whole
    // panorama); for cs, ct, ch and eac each eye in it is the kind's
    // picture of cells.
    StereoLayout stereo = StereoLayout::none;
    // For sources of both kinds, linear and not (a float file among integer
    // ones): above 0, the result is meant for an integer file and is not
    // linear, and each linear source is raised to 1 / mixed_gamma once
    // resampled, before it is added, as an integer file of it converted
    // alone would hold it; 0 blends every value as held, for a linear
    // result. Sources all of one kind ignore it. 0 or from 0.1 to 10.
    double mixed_gamma = 0.0;
};

// How each lookup of a source is interpolated.
//   standard  the engine's own: bilinear within one face, clamped at the
//             face's edges (the default);
//   nearest   the texel the position falls on: only values the source holds
//             (labels, masks, depth maps);
//   bilinear  2 x 2 texels;
//   bicubic   4 x 4 texels, Catmull-Rom: may overshoot the source's range;
//   lanczos   6 x 6 texels, Lanczos with a = 3: may overshoot too.
// Every filter but `standard` takes its texels across the face's edges from
// the neighbouring face (or across the longitude wrap and the poles).
enum class Filter : int { standard, nearest, bilinear, bicubic, lanczos };

struct ConvertOptions {
    // At most this many threads to resample on; 0 for one per processor the
    // process may run on. The result is the same bits whatever the count.
    int threads = 0;
    // Called now and then on the calling thread with the fraction of the
    // whole conversion done, from 0 to 1; may be empty.
    std::function<void(double fraction)> progress;
    // The interpolation of each source lookup.
    Filter filter = Filter::standard;
    // N x N stratified sub-samples per output pixel, weighted evenly, N from
    // 1 to 16; 0 for the filter's own count: 1 for nearest, 2 otherwise.
    int samples = 0;
    // Prefiltering for shrinking: each sub-sample reads a pre-reduced level
    // of the source chosen by how many source texels it covers, so a small
    // output carries the mean of what each pixel covers.
    bool antialias = false;
};

// True when the options ask for the engine's own resampling: the standard
// filter, 2 x 2 sub-samples and no prefiltering.
OMNIREMAP_API bool is_default_resampling(const ConvertOptions& options);

// The command-line word of a filter ("lanczos") and back.
OMNIREMAP_API const char* code_of(Filter filter);
OMNIREMAP_API bool filter_from_code(std::string_view code, Filter& filter);

// Resamples every source into the target and adds them up, weighted: by
// default each output pixel is the mean of four sub-samples, each looked up
// bilinearly within one face of the source; the options choose other
// filters, sub-sample counts and prefiltering. All sources must be of one
// kind with one channel count. The result's `linear` is that of the
// sources, or for sources of both kinds as Target::mixed_gamma says: the
// order of the sources changes no rule.
// Whether a camera kind's settings fit a picture of width x height of that
// kind (a field of view within the kind's range, a disc with its centre in
// the picture, no option the kind has no use for); false with one line in
// `status`, which names the picture as `who`. convert checks every source
// and the target the same way.
OMNIREMAP_API bool check_camera_settings(const CameraSettings& settings, MapKind kind, int width, int height,
                                         const char* who, Status& status);

OMNIREMAP_API Result<Panorama> convert(const std::vector<Source>& sources, const Target& target,
                                       const ConvertOptions& options = {});

// The pixels across and down of one file of a target's panorama: its width
// and height for the one-picture kinds; a face file's, or the picture of
// cells', for the kinds with square faces.
OMNIREMAP_API void target_file_size(const Target& target, long long& width, long long& height);

// The shape of every frame of a video: its kind, the size of one face (the
// picture's for p, b, m and r; the square face's for the others, width and
// height equal) and its channel count (3 or 4).
struct FrameShape {
    MapKind kind = MapKind::p;
    int width = 0;
    int height = 0;
    int channels = 3;
};

// A conversion worked out once for frames of one shape: made by make_plan,
// applied to each frame by apply_plan, from as many threads at once as
// wanted (it is only read). `bytes` is the memory it holds.
struct PlanData;
struct Plan {
    std::shared_ptr<const PlanData> data;
    std::size_t bytes = 0;
    // True when the plan keeps every sub-sample's lookup and a frame costs
    // only the gather of its texels; false when the options have no such
    // form yet (the filters but `standard`, N x N sub-samples, prefiltering,
    // a pair of kinds the engine hands to its plain loop): each frame then
    // goes through convert.
    bool precomputed = false;
};

// Makes the plan of convert({source}, target, options) for frames of
// `shape`: `source` gives the pose, weight and disc (its pixels are not read,
// and may be none). With the engine's own resampling
// the plan keeps 84 bytes per output pixel (four sub-samples of 21 bytes:
// the start texel, its face and two fractions). `max_bytes` above 0 refuses
// a plan that would hold more, with ErrorCode::invalid_argument.
OMNIREMAP_API Result<Plan> make_plan(const FrameShape& shape, const Source& source, const Target& target,
                                     const ConvertOptions& options = {}, std::size_t max_bytes = 0);

// The same plan without recorded lookups (precomputed false): cheap to make,
// each frame goes through convert. For frames that each need their own
// plan, such as frames turned one by one.
OMNIREMAP_API Result<Plan> make_unrecorded_plan(const FrameShape& shape, const Source& source, const Target& target,
                                                const ConvertOptions& options = {});

// Converts one frame (a view of `shape`) into `out`: the same bits as
// convert of the frame with the plan's source, target and options. `out`'s
// buffers are reused when they already have the output's sizes, so a loop
// over frames allocates once. `threads` as ConvertOptions::threads.
OMNIREMAP_API Status apply_plan(const Plan& plan, const PanoramaView& frame, Panorama& out, int threads = 0);

// One picture of a kind stored as one file of cells (cv, uv, iv, h, rd, cs,
// ct, ch, eac) and back: the faces placed in their cells (the other cells
// black, alpha 0), or cut out of a picture of exactly the kind's cells
// times N (3N x 4N; 6N x N for cs, N x 6N for ct, 4N x 3N for ch, 3N x 2N
// for eac).
OMNIREMAP_API Result<Image> assemble_picture(const Panorama& panorama);
OMNIREMAP_API Result<Panorama> cut_picture(MapKind kind, const Image& picture, bool linear = false);

// The faces of a picture of cells as views into it, where cut_picture would
// copy them out: each face a view of its cell, rows the picture's row
// stride apart. The same checks and lines as cut_picture.
OMNIREMAP_API Result<PanoramaView> cell_views(MapKind kind, const ImageView& picture, bool linear = false);

// The library's version, "MAJOR.MINOR.PATCH".
OMNIREMAP_API const char* version();

}  // namespace omniremap
