// The records every part of the converter shares: map kinds, image formats,
// the size record of a panorama, a source of the command line, the faces of
// a panorama in memory and one filtered colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Map kinds, numbered as on the command line's code table.
enum MapKind : int32_t {
    map_c = 0,   // cubemap, six face files
    map_cv = 1,  // cubemap, vertical cross
    map_u = 2,   // unicube, six face files
    map_uv = 3,  // unicube, vertical cross
    map_i = 4,   // isocube, six face files
    map_iv = 5,  // isocube, vertical cross
    map_h = 6,   // HEALPix, twelve faces in one image
    map_rd = 7,  // rhombic dodecahedron, twelve faces in one image
    map_p = 8,   // longitude-latitude
    map_b = 9,   // mirror ball (source only)
    map_m = 10,  // mirror ball close-up (source only)
    map_r = 11,  // light probe (source only)
};

enum ImageFormat : int32_t {
    format_ppm = 0,
    format_pfm = 1,
    format_tga = 2,
};

// The size record of a panorama. The run keeps one for the output and one
// for each source.
struct PanoramaInfo {
    int32_t face_count = 0;
    int32_t width = 0;      // pixels per row of one image file
    int32_t height = 0;     // rows of that image
    int32_t face_size = 0;  // edge of one square face; 0 for single images
    int32_t channels = 0;   // 3, or 4 with alpha
    int32_t format = 0;     // ImageFormat
    int32_t kind = 0;       // MapKind
};

// One source of the command line. Angles are in radians.
struct SourceSpec {
    std::string name;
    double xrot = 0.0;
    double yrot = 0.0;
    double zrot = 0.0;
    double weight = 1.0;
};

// A face buffer (plane): width x height pixels of `channels` floats, rows from
// the top down, pixels left to right, channels interleaved R, G, B (, A).
// An empty plane is one that was never allocated.
using Plane = std::vector<float>;

struct FaceSet {
    std::vector<Plane> faces;
};

// One filtered colour; the first `channels` elements are meaningful.
struct Sample {
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// 6 for the cube family, 12 for the twelve-face kinds, 1 for everything else.
int faces_for_kind(int kind);

// ".ppm", ".pfm" or ".tga"; "" for a value outside the table.
const char* format_extension(int format);

// True for the kinds whose faces are square buffers of `face_size` pixels.
inline bool is_face_kind(int kind) { return kind >= map_c && kind <= map_rd; }

// Allocates `count` zero floats into `plane`; false when memory runs out.
bool allocate_plane(Plane& plane, size_t count);
