/*
 * Turns six faces into JPEG data URIs and a tile plan into JavaScript, and writes a whole HTML
 * page to disk. write_preview_file takes the faces in turn: each is encoded to a scratch file,
 * read back, deleted and turned into base64 text. These and the caller's tiles text form one
 * object literal, which viewer_page sets into the page. The tiles text comes from tiles_script, or
 * is null; its URLs are worked out in the browser.
 */
#include "preview_page.h"

#include <cstdio>
#include <string>
#include <vector>

#include "../imageio/codec.h"
#include "../imageio/output_file.h"
#include "../imageio/row_blocks.h"
#include "../report.h"
#include "../tiles/tile_viewers.h"
#include "omniremap/tiles.h"
#include "viewer_page.h"

namespace omniremap {

namespace {

// Each group of three bytes becomes 24 bits, read as four 6-bit digits; a short last group is
// filled with zero bits and '='. The single byte 'M' (77) gives the digits 19 and 16, so the text
// is TQ==.
std::string base64(const std::string& bytes)
{
    static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Through unsigned char, since a plain char may be signed and a byte of 128 or more would
        // then fill the high bits of n.
        const unsigned a = static_cast<unsigned char>(bytes[i]);
        const unsigned b = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
        const unsigned c = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
        const unsigned n = a << 16 | b << 8 | c;
        out += kDigits[n >> 18 & 63];
        out += kDigits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// A face as a JPEG data: URI, through a scratch file beside the page.
bool face_uri(const Image& face, bool linear, const std::string& scratch, std::string& uri, Status& status)
{
    const Codec* codec = find_codec(Format::jpg);
    if (codec == nullptr) return fail(status, "omniremap: /preview needs a build that writes JPEG files\n");
    WriteSettings settings;
    settings.width = face.width;
    settings.height = face.height;
    settings.channels = 3;
    settings.quality = 90;
    const bool ok = write_codec_rows(
        *codec, scratch.c_str(), settings,
        [&](int y, float* row) {
            // Rows are read with the face's own channel stride, so an alpha is stepped over: with
            // 4 channels, pixel 2 starts at float 8.
            const float* from = face.pixels.data() + static_cast<size_t>(y) * face.width * face.channels;
            for (int x = 0; x < face.width; ++x)
                for (int c = 0; c < 3; ++c) row[x * 3 + c] = from[x * face.channels + c];
        },
        status, linear);
    if (!ok) {
        std::remove(scratch.c_str());
        return fail(status, "omniremap: cannot write the preview page beside %s\n", scratch.c_str());
    }
    FileHandle file = open_for_reading(scratch.c_str());
    std::string bytes;
    char buffer[65536];
    for (size_t n; file && (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) bytes.append(buffer, n);
    // Closed before the removal, since Windows by default refuses to delete an open file.
    file.reset();
    std::remove(scratch.c_str());
    uri = "data:image/jpeg;base64," + base64(bytes);
    return true;
}

// A string as a JavaScript literal: the names here hold no quotes or
// backslashes but a file name may.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        if (c == '<') out += "\\x3c";  // never a closing script tag
        else out += c;
    }
    return out + "'";
}

std::string name_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string tiles_script(TileViewer viewer, const TilePlan& plan, const std::string& directory, const char* extension)
{
    const ViewerTraits& traits = viewer_traits(viewer);
    const std::string dir = quoted(name_of(directory) + "/");
    const std::string ext = quoted(extension);
    std::string levels;
    // Marzipano's smallest level is only its preview strip.
    const size_t first = viewer == TileViewer::marzipano && plan.level_sizes.size() > 1 ? 1 : 0;
    for (size_t level = first; level < plan.level_sizes.size(); ++level) {
        const std::string l = std::to_string(level);
        std::string url;
        switch (viewer) {
        case TileViewer::pannellum:
            // Levels count from 1 here. Level 0 of directory out/pano with .jpg gives, for row 0
            // and column 3, pano/1/ then the face name and 0_3.jpg.
            url = dir + " + '" + std::to_string(level + 1) + "/' + f + r + '_' + c + " + ext;
            break;
        case TileViewer::marzipano: url = dir + " + 'l" + l + "/' + f + '/' + r + '/' + c + " + ext; break;
        case TileViewer::psv: url = dir + " + '" + l + "/' + f + '_' + c + '_' + r + " + ext; break;
        }
        levels += "\n    {size: " + std::to_string(plan.level_sizes[level]) + ", tile: " + std::to_string(plan.tile_size) +
                  ", across: " + std::to_string(plan.tiles_a_side[level]) + ", url: (f, r, c) => " + url + "},";
    }
    std::string faces;
    // With the cg numbers in the outer loop the faces come out in texture order, whatever order
    // the traits list them in: the page uploads entry i to texture i.
    for (int cg = 0; cg < 6; ++cg)
        for (const ViewerFace& face : traits.faces)
            if (face.cg_face == cg)
                faces += std::string("{name: '") + face.name + "', turns: " + std::to_string(face.quarter_turns) + "}, ";
    return "{\n  faces: [" + faces + "],\n  levels: [" + levels + "\n  ],\n}";
}

Status write_preview_file(const std::string& path, const std::vector<Image>& cg_faces, bool linear,
                          const std::string& tiles)
{
    Status status;
    std::string scene = "{\n  faces: [\n";
    for (size_t f = 0; f < cg_faces.size(); ++f) {
        std::string uri;
        // One scratch name serves all the faces because they are done in turn; the first failure
        // returns before the page is opened.
        if (!face_uri(cg_faces[f], linear, path + ".face.jpg", uri, status)) return status;
        scene += "    '" + uri + "',\n";
    }
    scene += "  ],\n  tiles: " + tiles + ",\n}";
    const std::string page = viewer_page(name_of(path), scene);
    OutputFile file;
    // The chain stops at the first failure, so commit is reached only after the whole page is
    // written.
    if (!file.open(path.c_str()) || !file.write(page.data(), page.size()) || !file.commit())
        fail(status, "omniremap: cannot write the preview page %s\n", path.c_str());
    return status;
}

}  // namespace omniremap
