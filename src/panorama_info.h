// The size record of a panorama's files and the plane of floats one file is
// read into: what the image layer reads and writes, the record the layouts
// fill from a probe and hand to the readers and writers of planes.
#pragma once

#include <cstdint>
#include <string>

#include "omniremap/omniremap.h"
#include "camera_params.h"

namespace omniremap {

// The size record of a panorama. The run keeps one for the output and one
// for each source.
struct PanoramaInfo {
    int32_t face_count = 0;
    int32_t width = 0;      // pixels per row of one image file
    int32_t height = 0;     // rows of that image
    int32_t face_size = 0;  // edge of one square face; 0 for single images
    int32_t channels = 0;   // 3, or 4 with alpha
    Format format = Format::ppm;
    MapKind kind = MapKind::c;
    // The values are a float file's (a float format, or a float TIFF): an
    // integer output raises them to 1/2.2. A float format says so by itself.
    bool linear = false;
    // Six face files: bit i set when face i holds floats. Faces of both
    // kinds keep their own rules (`linear` is then true, for any float face).
    uint32_t float_faces = 0;
    // What a writer is asked for: sample size (0: the format's default) and
    // the quality of a lossy format.
    int bits = 0;
    int quality = 95;
    // A camera kind's field of view, lens and discs, completed with the
    // kind's defaults (complete_camera); unused by the other kinds.
    CameraParams camera;
    // The extension of the files as the caller named them (".JPG",
    // ".jpeg"); empty for the format's own (format_extension).
    std::string extension;
    // The picture is a whole longitude-latitude panorama: formats that can
    // say so (JPEG) mark the file for panorama viewers. Set by whoever knows
    // the kind; the image layer only passes it on to the writer.
    bool equirectangular = false;
    // The name the layouts are given is the file's whole path, used as it
    // is: no suffix and no extension added (read_file, write_file). Only
    // the kinds held in one file take it.
    bool exact_name = false;
};

// A face buffer (plane): width x height pixels of `channels` floats, rows from
// the top down, pixels left to right, channels interleaved R, G, B (, A).
// An empty plane is one that was never allocated.
using Plane = Pixels;

}  // namespace omniremap
