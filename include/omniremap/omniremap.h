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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "status.h"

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
};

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
const char* code_of(MapKind kind);
const char* code_of(Format format);
bool kind_from_code(std::string_view code, MapKind& kind);
bool format_from_code(std::string_view code, Format& format);

// Whether a kind can be written (b, m and r are sources only), how many
// faces it has and how many files it is stored in.
bool is_target_kind(MapKind kind);
int face_count(MapKind kind);
// True for the kinds whose faces are square pictures of one face size
// (all but p, b, m and r), whose size option is the face size.
bool has_square_faces(MapKind kind);

// One picture: width x height pixels of `channels` floats (3: R, G, B; 4:
// R, G, B, A), rows from the top down, pixels left to right.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<float> pixels;
};

// A panorama in memory. Each face is held as the files show it, never in a
// sampling frame of the library's:
//   c, u, i     six faces in the order of the files xp, zn, xn, zp, yp, yn,
//               each exactly as its file holds it (yp a half turn from the
//               other faces' way up, as in the file);
//   cv, uv, iv  the same six faces, each as its cell of the cross shows it
//               (zn and yn upside down, as in the cross);
//   h, rd       twelve faces in face order, each as its cell shows it;
//   p, b, m, r  one picture.
// Face pictures are square, all of one size, with one channel count.
// `linear` marks values read from a float file (or meant as such): an
// integer output raises them to the power 1/2.2 on the way out, as the
// command line does from PFM to PPM or TGA.
struct Panorama {
    MapKind kind = MapKind::p;
    bool linear = false;
    std::vector<Image> faces;
};

// The base name a panorama is read from or written to: any directory and a
// base name, to which the kind's suffixes and the format's extension are
// added ("out/pano" gives out/pano_cross.pfm for cv, out/pano.xp.pfm ... for
// c, out/pano.hp.pfm for h and rd, out/pano.pfm for p).
// The file names a panorama of `kind` has under `base`, in the order they
// are written.
std::vector<std::string> file_names(const std::string& base, MapKind kind, Format format);

// Reads a panorama. Values of integer formats are value / 255 (the float
// nearest 1/255 times the byte); float formats give their values as stored,
// and set `linear`.
Result<Panorama> read(const std::string& base, MapKind kind, Format format);

// What a write reports besides its status: the files it wrote, or for one
// picture made of cells (a cross, a twelve-face picture) the file it was
// writing also when that failed.
struct WriteReport {
    Status status;
    std::vector<std::string> files;
};

// Writes a panorama of a target kind. A picture with four channels keeps
// its alpha in formats that have one (TGA); PPM and PFM take three.
WriteReport write(const Panorama& panorama, const std::string& base, Format format);

// One source of a conversion: a panorama, its turn about x, y and z in
// degrees (R = Rx Ry Rz), and its weight in the blend.
struct Source {
    const Panorama* panorama = nullptr;
    double x_degrees = 0.0;
    double y_degrees = 0.0;
    double z_degrees = 0.0;
    double weight = 1.0;
};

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
};

struct ConvertOptions {
    // Threads to resample on; 0 for one per processor the process may run
    // on. The result is the same bits whatever the count.
    int threads = 0;
};

// Resamples every source into the target and adds them up, weighted: each
// output pixel is the mean of four sub-samples, each looked up bilinearly
// within one face of the source. All sources must be of one kind with one
// channel count. The result's `linear` is that of the first source.
Result<Panorama> convert(const std::vector<Source>& sources, const Target& target,
                         const ConvertOptions& options = {});

// One picture of a kind stored as one file of cells (cv, uv, iv, h, rd) and
// back: the faces placed in their cells (the other cells black, alpha 0),
// or cut out of a picture of exactly 3N x 4N pixels.
Result<Image> assemble_picture(const Panorama& panorama);
Result<Panorama> cut_picture(MapKind kind, const Image& picture, bool linear = false);

// The library's version, "MAJOR.MINOR.PATCH".
const char* version();

}  // namespace omniremap
