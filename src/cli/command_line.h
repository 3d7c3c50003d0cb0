// The command line: the words of argv read into the library's records, with
// the usage, help and refusal texts the program prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "omniremap/lighting.h"
#include "omniremap/omniremap.h"
#include "omniremap/raw_frames.h"
#include "omniremap/stereo.h"
#include "omniremap/tiles.h"

namespace omniremap {

// One source as the command line names it: the library's Source, read into
// directly (its pose as typed, in degrees, its weight, the /disc of b, m and
// r, a camera kind's settings with the /disc of a fisheye and a dual
// fisheye's second on its back lens, /stereo), with no pixels until its files
// are read; and what only the command line needs to find and read them.
struct SourceArgument : Source {
    std::string name;
    // The format of its files: /it's, or without /it the one its file
    // shows (set by the run once the file is found).
    Format format = Format::ppm;
    // The /disc options given to a camera kind.
    int discs = 0;
    // The level a KTX2 or DDS source is read at (/level): 0, the largest.
    int level = 0;
    // A raw source's frames (/it raw, /i -): /fw, /fh and /pix; 0 for a
    // size not given.
    int frame_width = 0;
    int frame_height = 0;
    PixelFormat pixel_format = PixelFormat::rgb24;
    bool pixel_format_given = false;
};

// The lighting outputs and the texture containers (KTX2, DDS): /prefilter,
// /mips, /sh, /brdf, /irradiance, /ot and /it ktx2 or dds, /vk, /zstd.
struct LightingLine : LightingOutputs {
    bool texels_set = false;  // /vk given: /bits does not choose the texels
    // Without /it, a source whose name ends in .ktx2 or .dds is read as that
    // container (each source by its own name).
    bool container_sources = false;
    bool any() const
    {
        return request.prefilter != PrefilterKind::none || request.mips || sh_bands >= 0 || brdf_size > 0 ||
               irradiance_size > 0 || container_sources ||
               !output_container.empty() || !input_container.empty();
    }
};

struct CommandLine {
    Format input_format = Format::ppm;
    MapKind input_kind = MapKind::c;
    Format output_format = Format::ppm;
    // /it and /ot may be left out: the formats then follow the files' names
    // (and an input file's first bytes).
    bool input_format_given = true;
    bool output_format_given = true;
    // Where the size's first number is in argv, for the refusal of a size.
    int size_index = 10;
    // /gamma G: the step between float and integer values of this run in
    // both directions; 0 when not given (the 1/2.2 step on the way out only).
    double gamma = 0.0;
    // With /stereo tb|sbs before the first /i the target holds two eyes,
    // each converted from the sources' eyes on its own; the size is the
    // whole picture's.
    Target target;
    std::vector<SourceArgument> sources;
    // The output base: directory and base name, the layout's suffixes added.
    std::string output_base = "pano";
    ConvertOptions options;
    WriteOptions write_options;
    // /maxmem: the most bytes the run's pictures may take; 0 for the
    // machine's physical memory.
    std::uint64_t max_memory = 0;
    LightingLine lighting;
    // /of tiles: a tile pyramid into the directory output_base, laid out by
    // tile_options (its face size from /s, 0 when none is given).
    bool tiles = false;
    TileOptions tile_options;
    // The first of /tiles, /tile and /levels given, to refuse them without
    // /of tiles; empty when none is.
    std::string tile_option_word;
    // /preview: a page beside the output that shows it in a browser.
    bool preview = false;
    // /it raw and /ot raw: frames from standard input, to standard output;
    // /opix the output's pixel format (the source's when not given).
    bool raw_input = false;
    bool raw_output = false;
    PixelFormat output_pixel_format = PixelFormat::rgb24;
    bool output_pixel_format_given = false;
    // /turns FILE.csv: each raw frame's source turned by its line's yaw,
    // pitch and roll; empty for none.
    std::string turns_file;
};

// Reads the whole command line into `line`, printing the usage, help and
// refusal texts on standard output and the notes about words passed over or
// numbers read in part on standard error. False when the run must not start
// (exit status 1); `exit_now` is set for --version, which succeeds.
bool parse_command_line(int argc, const char* const* argv, CommandLine& line, bool& exit_now);

// The library's source for a source of the command line: its turns, weight,
// camera angles, flop, disc and camera settings, over `panorama` (which may
// be null until a frame is read).
Source source_of(const SourceArgument& arg, SourcePixels pixels);

// The program: arguments in, exit status out.
int omniremap_main(int argc, const char* const* argv);

void print_usage();
void print_help();

}  // namespace omniremap
