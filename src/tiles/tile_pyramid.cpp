// The pyramid: its plan, the faces turned for the viewer, the levels shrunk
// one from the other, the tiles written on every thread and the description
// file last.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "../imageio/codec.h"
#include "../imageio/output_file.h"
#include "../imageio/plane.h"
#include "../imageio/row_blocks.h"
#include "../report.h"
#include "../constants.h"
#include "../resample/transform.h"
#include "../resample/workers.h"
#include "face_shrink.h"
#include "face_size.h"
#include "../preview/preview_page.h"
#include "omniremap/samples.h"
#include "omniremap/tiles.h"
#include "face_cascade.h"
#include "tile_description.h"
#include "tile_render.h"
#include "tile_viewers.h"

namespace omniremap {

namespace {

constexpr int kDefaultTile = 512;
// The largest number of tiles a side psv takes at a level.
constexpr int kMostPsvTiles = 16;

bool is_power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Makes a directory and its parents; one line when it cannot.
bool make_directory(const std::string& path, Status& status)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!error && std::filesystem::is_directory(path, error)) return true;
    return fail(status, "omniremap: cannot make the directory %s: %s\n", path.c_str(),
                error ? error.message().c_str() : "a file of that name is in the way");
}

// Face `face` of a cg cube as the viewer's face shows it.
Image turned_face(const Image& face, const ViewerFace& turn)
{
    if (turn.quarter_turns == 0 && !turn.mirror) return face;
    const int n = face.width;
    const int channels = face.channels;
    Image out;
    out.width = n;
    out.height = n;
    out.channels = channels;
    out.pixels.resize(face.pixels.size());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int sx = 0, sy = 0;
            stored_pixel(n, turn, x, y, sx, sy);
            std::memcpy(&out.pixels[(static_cast<size_t>(y) * n + x) * channels],
                        &face.pixels[(static_cast<size_t>(sy) * n + sx) * channels], sizeof(float) * channels);
        }
    return out;
}

struct TileJob {
    int face;
    int row;
    int col;
};

// Marzipano's preview: six square faces of three channels stacked top to
// bottom in their order.
Image stacked_faces(const std::vector<Image>& faces)
{
    const int size = faces[0].width;
    const size_t face_floats = static_cast<size_t>(size) * size * 3;
    Image strip;
    strip.width = size;
    strip.height = 6 * size;
    strip.channels = 3;
    strip.pixels.resize(6 * face_floats);
    for (size_t f = 0; f < 6; ++f)
        std::memcpy(strip.pixels.data() + f * face_floats, faces[f].pixels.data(), sizeof(float) * face_floats);
    return strip;
}

// The cg face picture that `viewer_face`, turned as `turn` says, shows.
Image unturned_face(const Image& viewer_face, const ViewerFace& turn)
{
    const int n = viewer_face.width;
    Image out = viewer_face;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int sx = 0, sy = 0;
            stored_pixel(n, turn, x, y, sx, sy);
            std::memcpy(&out.pixels[(static_cast<size_t>(sy) * n + sx) * 3],
                        &viewer_face.pixels[(static_cast<size_t>(y) * n + x) * 3], 3 * sizeof(float));
        }
    return out;
}

// The pyramid made straight from a longitude-latitude source, a face at a
// time (make_face): every level's tiles, the fallback face, the strip's and
// the page's faces from one lookup of each top-level pixel.
bool write_direct(const TileSource& source, bool linear, const TilePlan& plan, const TileOptions& options,
                  const std::string& directory, const Codec& codec, int threads, const ConvertOptions& convert_options,
                  WriteReport& report, std::vector<Image>& page_faces)
{
    const ViewerTraits& viewer = viewer_traits(options.viewer);
    const char* extension = codec.extension;
    const int top = plan.face_size;
    const int level_count = static_cast<int>(plan.level_sizes.size());
    const int first_tiled = options.viewer == TileViewer::marzipano && level_count > 1 ? 1 : 0;
    for (int l = first_tiled; l < level_count; ++l) {
        const int across = plan.tiles_a_side[static_cast<size_t>(l)];
        for (int f = 0; f < 6; ++f) {
            std::string made;
            for (int row = 0; row < across; ++row) {
                // Marzipano has a directory a row; the others one a level.
                const std::string row_directory =
                    std::filesystem::path(directory + "/" + tile_name(options.viewer, l, viewer.faces[f].name, row, 0, extension))
                        .parent_path()
                        .string();
                if (row_directory != made && !make_directory(row_directory, report.status)) return false;
                made = row_directory;
            }
        }
    }
    if (options.viewer == TileViewer::pannellum && !make_directory(directory + "/fallback", report.status)) return false;
    int page_size = 0;
    if (options.preview) {
        // The page's own faces, in the face table's order: the largest
        // level of at most 512 pixels (or the smallest).
        page_size = plan.level_sizes[0];
        for (int size : plan.level_sizes)
            if (size <= 512) page_size = size;
    }
    const bool gamma = linear && !codec.is_float;
    std::mutex failure_mutex;
    const PictureWriter write = [&](const std::string& name, const float* pixels, size_t row_floats, int width,
                                    int height) {
        WriteSettings settings;
        settings.channels = 3;
        settings.quality = options.quality;
        settings.width = width;
        settings.height = height;
        Status status;
        const std::string path = directory + "/" + name;
        const bool ok = write_codec_rows(
            codec, path.c_str(), settings,
            [&](int y, float* row) {
                std::memcpy(row, pixels + static_cast<size_t>(y) * row_floats, sizeof(float) * 3 * static_cast<size_t>(width));
            },
            status, gamma);
        if (!ok) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (report.status.ok()) {
                report.status = status;
                report.status.failed = true;
                if (report.status.message.empty()) fail(report.status, "omniremap: cannot write %s\n", path.c_str());
            }
        }
        return ok;
    };
    std::vector<Image> strip_faces(6);
    std::vector<Image> viewer_page(6);
    // Face f's pictures; the kept ones are reserved when the face starts.
    auto face_sinks = [&](int f, bool reserve) {
        const ViewerFace& vf = viewer.faces[f];
        const FaceTurn turn{vf.cg_face, vf.quarter_turns, vf.mirror};
        auto kept = [&](Image& image, int size) {
            image.width = image.height = size;
            image.channels = 3;
            if (reserve) image.pixels.assign(static_cast<size_t>(size) * size * 3, 0.0f);
            return &image;
        };
        std::vector<FaceSink> sinks;
        for (int l = level_count - 1; l >= first_tiled; --l) {
            FaceSink sink;
            sink.face = level_face(top, plan.level_sizes[static_cast<size_t>(l)], turn);
            sink.tile = plan.tile_size;
            const int across = plan.tiles_a_side[static_cast<size_t>(l)];
            for (int row = 0; row < across; ++row)
                for (int col = 0; col < across; ++col)
                    sink.names.push_back(tile_name(options.viewer, l, vf.name, row, col, extension));
            sinks.push_back(std::move(sink));
        }
        if (options.viewer == TileViewer::marzipano) {
            FaceSink sink;
            sink.face = level_face(top, plan.level_sizes[0], turn);
            sink.kept = kept(strip_faces[static_cast<size_t>(f)], plan.level_sizes[0]);
            sinks.push_back(std::move(sink));
        }
        if (options.viewer == TileViewer::pannellum) {
            // Pannellum's fallback faces: as its tiler makes them, 1024
            // pixels a side, but never larger than the face.
            FaceSink sink;
            const int size = std::min(1024, top);
            sink.face = level_face(top, size, turn);
            sink.kept = kept(strip_faces[static_cast<size_t>(f)], size);
            sink.name = std::string("fallback/") + vf.name + extension;
            sinks.push_back(std::move(sink));
        }
        if (page_size > 0) {
            FaceSink sink;
            sink.face = level_face(top, page_size, turn);
            sink.kept = kept(viewer_page[static_cast<size_t>(f)], page_size);
            sinks.push_back(std::move(sink));
        }
        return sinks;
    };
    // Faces side by side, each on a share of the threads, as many as a
    // budget of memory beside the source allows: a quarter of the source's
    // samples, and at least 256 MiB.
    const size_t source_bytes = static_cast<size_t>(source.height) * static_cast<size_t>(source.row) *
                                (source.bytes != nullptr ? 1 : source.words != nullptr ? 2 : sizeof(float));
    const size_t budget = std::max<size_t>(size_t{256} << 20, source_bytes / 4);
    const size_t one_face = face_bytes(face_sinks(0, false));
    const int side_by_side =
        static_cast<int>(std::clamp<size_t>(budget / std::max<size_t>(one_face, 1), 1, std::min(6, threads)));
    const int face_threads = std::max(1, threads / side_by_side);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int64_t> rows_done{0};
    std::atomic<bool> failed{false};
    for_each_index(6, side_by_side, [&](int64_t face) {
        if (failed.load()) return;
        const int f = static_cast<int>(face);
        std::vector<FaceSink> sinks = face_sinks(f, true);
        int64_t mine = 0;
        const std::function<void(double)> done = [&](double share) {
            const int64_t now = static_cast<int64_t>(share * top);
            rows_done.fetch_add(now - mine);
            mine = now;
            if (convert_options.progress && std::this_thread::get_id() == caller)
                convert_options.progress(static_cast<double>(rows_done.load()) / (6.0 * top));
        };
        if (!make_face(source, sinks, face_threads, write, done)) failed.store(true);
        if (options.viewer == TileViewer::pannellum) strip_faces[static_cast<size_t>(f)] = Image{};
    });
    if (failed.load()) return false;
    if (options.viewer == TileViewer::marzipano) {
        // The six faces of the smallest level stacked top to bottom.
        const int size = plan.level_sizes[0];
        const Image strip = stacked_faces(strip_faces);
        if (!write(std::string("preview") + extension, strip.pixels.data(), 3 * static_cast<size_t>(size), size, 6 * size))
            return false;
    }
    if (page_size > 0) {
        page_faces.assign(6, Image{});
        for (int f = 0; f < 6; ++f)
            page_faces[static_cast<size_t>(viewer.faces[f].cg_face)] =
                unturned_face(viewer_page[static_cast<size_t>(f)], viewer.faces[f]);
    }
    return report.status.ok();
}

// True when a pyramid of `source` can be made straight from its picture:
// a longitude-latitude source of three or four channels, added at weight
// 1, the engine's own resampling at the face size that keeps its
// resolution.
bool straight_way(const Source& source, MapKind kind, int channels, const TileOptions& options,
                  const ConvertOptions& convert_options)
{
    return kind == MapKind::p && (channels == 3 || channels == 4) && source.weight == 1.0 &&
           !source.disc && options.face_size == 0 && convert_options.filter == Filter::standard &&
           convert_options.samples == 0 && !convert_options.antialias;
}

// The source as the straight way reads it, when it can.
bool direct_source(const std::vector<Source>& sources, const TileOptions& options, const ConvertOptions& convert_options,
                   TileSource& out, bool& linear)
{
    if (sources.size() != 1) return false;
    const Source& source = sources[0];
    const PanoramaView view = source.pixels.as_view();
    if (view.faces.size() != 1) return false;
    const ImageView& picture = view.faces[0];
    if (!straight_way(source, view.kind, picture.channels, options, convert_options) || picture.pixels == nullptr ||
        picture.width < 1 || picture.height < 1)
        return false;
    out.width = picture.width;
    out.height = picture.height;
    out.channels = picture.channels;
    out.row = picture.row_stride != 0 ? picture.row_stride : static_cast<ptrdiff_t>(picture.width) * picture.channels;
    out.floats = picture.pixels;
    linear = view.linear;
    return true;
}

void set_turn(const Source& source, TileSource& out)
{
    // The source's turns as a conversion to a cube takes them (a target
    // that looks straight ahead).
    SourceSetup setup;
    setup.pose = source.pose;
    const Rotation r = source_rotation(setup, MapKind::cg);
    std::copy(&r.m[0][0], &r.m[0][0] + 9, &out.R[0][0]);
    out.mirror = azimuth_mirrored(MapKind::p, MapKind::cg);
}

// The page, when asked for, and the description file last.
void finish_pyramid(WriteReport& report, const TileOptions& options, const TilePlan& plan, const std::string& directory,
                    const Codec& codec, const std::vector<Image>& page_faces, bool linear)
{
    const char* extension = codec.extension;
    const std::string description = tile_description_path(directory, options.viewer);
    if (options.preview) {
        const std::string page = directory + ".html";
        const Status written = write_preview_file(page, page_faces, linear,
                                                  tiles_script(options.viewer, plan, directory, extension));
        if (!written.ok()) {
            report.status = written;
            return;
        }
        report.files.push_back(page);
    }
    const std::string text = describe_tiles(options.viewer, plan, extension + 1);
    OutputFile file;
    if (!file.open(description.c_str()) || !file.write(text.data(), text.size()) || !file.commit()) {
        fail(report.status, "omniremap: cannot write %s\n", description.c_str());
        return;
    }
    report.files.push_back(description);
}

}  // namespace

int resolution_face_size(const Source& source)
{
    const PanoramaView view = source.pixels.as_view();
    if (view.faces.empty()) return 0;
    const ImageView& first = view.faces[0];
    if (view.faces.size() == 1) {
        if (view.kind == MapKind::p) return std::max(8, 8 * static_cast<int>(first.width / std::numbers::pi / 8));
        // A ball or a probe: the disc's diameter spans the whole sphere.
        return std::max(8, 8 * static_cast<int>(std::max(first.width, first.height) / std::numbers::pi / 8));
    }
    if (view.faces.size() == 6) return first.width;
    // Twelve faces of side s hold 12 s^2 pixels; six faces that many.
    return std::max(8, 8 * static_cast<int>(std::sqrt(2.0) * first.width / 8));
}

std::string tile_description_path(const std::string& directory, TileViewer viewer)
{
    return directory + "/" + viewer_traits(viewer).description;
}

Result<TilePlan> plan_tiles(const Source& source, const TileOptions& options)
{
    Result<TilePlan> result;
    TilePlan& plan = result.value;
    const int face = options.face_size > 0 ? options.face_size : resolution_face_size(source);
    if (face < 1) {
        fail(result.status, "omniremap: the source has no face to make tiles of\n");
        return result;
    }
    if (options.tile_size != 0 && (!is_power_of_two(options.tile_size) || options.tile_size > face)) {
        fail(result.status, "omniremap: /tile needs a power of two no larger than the face size %d, not %d\n", face,
             options.tile_size);
        return result;
    }
    // As Pannellum's tiler does, a face smaller than the default tile is one
    // tile.
    const int tile = options.tile_size != 0 ? options.tile_size : std::min(kDefaultTile, face);
    std::vector<int> sizes;
    std::vector<int> tiles;
    if (options.viewer == TileViewer::pannellum) {
        const int count = static_cast<int>(std::ceil(std::log2(static_cast<double>(face) / tile))) + 1;
        int size = face;
        for (int level = 0; level < count; ++level, size /= 2) {
            sizes.insert(sizes.begin(), size);
            tiles.insert(tiles.begin(), (size + tile - 1) / tile);
        }
        plan.tile_size = tile;
    } else {
        int n = 1;
        while (n < kMostPsvTiles && face > n * tile) n *= 2;
        plan.tile_size = face / n;
        for (int k = 1; k <= n; k *= 2) {
            sizes.push_back(k * plan.tile_size);
            tiles.push_back(k);
        }
    }
    const int count = static_cast<int>(sizes.size());
    if (options.levels < 0 || options.levels > count) {
        fail(result.status, "omniremap: /levels needs a whole number from 1 to %d for this face and tile, not %d\n",
             count, options.levels);
        return result;
    }
    const int keep = options.levels == 0 ? count : options.levels;
    plan.level_sizes.assign(sizes.end() - keep, sizes.end());
    plan.tiles_a_side.assign(tiles.end() - keep, tiles.end());
    plan.face_size = plan.level_sizes.back();
    return result;
}

namespace {

// write_tiles, straight from `direct` when it is given.
WriteReport write_pyramid(const std::vector<Source>& sources, const TileSource* direct, bool direct_linear,
                          const TileOptions& options, const std::string& directory,
                          const ConvertOptions& convert_options)
{
    WriteReport report;
    if (sources.empty()) {
        fail(report.status, "omniremap: no source to make tiles of\n");
        return report;
    }
    if (options.format != Format::jpg && options.format != Format::png) {
        fail(report.status, "omniremap: tiles are written as jpg or png, not %s\n", code_of(options.format));
        return report;
    }
    const Codec* codec = find_codec(options.format);
    if (codec == nullptr) {
        fail(report.status, "This build of omniremap reads and writes no %s files\n", code_of(options.format));
        return report;
    }
    Result<TilePlan> planned = plan_tiles(sources[0], options);
    if (!planned.ok()) {
        report.status = planned.status;
        return report;
    }
    const TilePlan& plan = planned.value;
    const ViewerTraits& viewer = viewer_traits(options.viewer);
    const std::string description = tile_description_path(directory, options.viewer);
    if (!make_directory(directory, report.status)) return report;
    // The old description goes first: from here until the new one is
    // written, no file in the directory points at tiles.
    std::error_code ignored;
    std::filesystem::remove(description, ignored);

    int threads = usable_cpu_count();
    if (convert_options.threads > 0 && convert_options.threads < threads) threads = convert_options.threads;

    if (direct != nullptr) {
        std::vector<Image> page_faces;
        if (write_direct(*direct, direct_linear, plan, options, directory, *codec, threads, convert_options, report,
                         page_faces))
            finish_pyramid(report, options, plan, directory, *codec, page_faces, direct_linear);
        return report;
    }

    // The conversion takes the first 60 % of the progress, the tiles the rest.
    ConvertOptions convert_part = convert_options;
    // A face that keeps the source's resolution samples it about one to one:
    // one bilinear lookup a pixel gives it all, at a quarter of the cost of
    // the engine's 2 x 2 sub-samples. A face size asked for, or any
    // resampling option, takes the engine's way as asked.
    if (options.face_size == 0 && convert_options.filter == Filter::standard && convert_options.samples == 0 &&
        !convert_options.antialias) {
        convert_part.filter = Filter::bilinear;
        convert_part.samples = 1;
    }
    if (convert_options.progress)
        convert_part.progress = [&convert_options](double done) { convert_options.progress(0.6 * done); };
    Target target;
    target.kind = MapKind::cg;
    target.face_size = plan.face_size;
    target.keep_alpha = false;
    // Tiles are integer files: float sources among integer ones take their
    // step each before they are added.
    target.mixed_gamma = 2.2;
    Result<Panorama> cube = convert(sources, target, convert_part);
    if (!cube.ok()) {
        report.status = cube.status;
        return report;
    }
    const bool gamma = cube.value.linear && !codec->is_float;
    // The page's own faces, in the face table's order: the largest level of
    // at most 512 pixels (or the smallest), a few hundred kilobytes in all.
    std::vector<Image> page_faces;
    if (options.preview) {
        int page_size = plan.level_sizes[0];
        for (int size : plan.level_sizes)
            if (size <= 512) page_size = size;
        for (const Image& face : cube.value.faces) page_faces.push_back(shrink_face(face, page_size, threads));
    }
    std::vector<Image> faces;
    for (const ViewerFace& face : viewer.faces) {
        Image& cg = cube.value.faces[static_cast<size_t>(face.cg_face)];
        faces.push_back(face.quarter_turns == 0 && !face.mirror ? std::move(cg) : turned_face(cg, face));
    }
    cube.value.faces.clear();

    const char* extension = codec->extension;
    WriteSettings settings;
    settings.channels = 3;
    settings.quality = options.quality;
    std::mutex failure_mutex;
    auto write_picture = [&](const std::string& name, const Image& picture, int x0, int y0, int width, int height) {
        WriteSettings tile_settings = settings;
        tile_settings.width = width;
        tile_settings.height = height;
        Status status;
        const std::string path = directory + "/" + name;
        const bool ok = write_codec_rows(
            *codec, path.c_str(), tile_settings,
            [&](int y, float* row) {
                const float* from = picture.pixels.data() +
                                    (static_cast<size_t>(y0 + y) * picture.width + x0) * picture.channels;
                std::memcpy(row, from, sizeof(float) * static_cast<size_t>(width) * 3);
            },
            status, gamma);
        if (!ok) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (report.status.ok()) {
                report.status = status;
                report.status.failed = true;
                if (report.status.message.empty())
                    fail(report.status, "omniremap: cannot write %s\n", path.c_str());
            }
        }
        return ok;
    };

    const int level_count = static_cast<int>(plan.level_sizes.size());
    // Marzipano's smallest level is its preview strip, not tiles.
    const int first_tiled = options.viewer == TileViewer::marzipano && level_count > 1 ? 1 : 0;
    int64_t all_tiles = 0;
    for (int level = first_tiled; level < level_count; ++level)
        all_tiles += 6 * static_cast<int64_t>(plan.tiles_a_side[static_cast<size_t>(level)]) *
                     plan.tiles_a_side[static_cast<size_t>(level)];
    int64_t tiles_done = 0;

    std::vector<Image> level_faces = std::move(faces);
    std::vector<Image> fallback_faces;
    for (int level = level_count - 1; level >= 0; --level) {
        const int size = plan.level_sizes[static_cast<size_t>(level)];
        if (level_faces[0].width != size)
            for (Image& face : level_faces) face = shrink_face(face, size, threads);
        // Pannellum's fallback faces come from the top level: as Pannellum's
        // tiler makes them, 1024 pixels a side, but never larger than the
        // face.
        if (level == level_count - 1 && options.viewer == TileViewer::pannellum)
            for (const Image& face : level_faces)
                fallback_faces.push_back(shrink_face(face, std::min(1024, plan.face_size), threads));
        if (level < first_tiled) break;
        const int across = plan.tiles_a_side[static_cast<size_t>(level)];
        std::vector<TileJob> jobs;
        std::string made;
        for (int f = 0; f < 6; ++f)
            for (int row = 0; row < across; ++row) {
                // Marzipano has a directory a row; the others one a level.
                const std::string row_directory = std::filesystem::path(directory + "/" +
                    tile_name(options.viewer, level, viewer.faces[f].name, row, 0, extension)).parent_path().string();
                if (row_directory != made && !make_directory(row_directory, report.status)) return report;
                made = row_directory;
                for (int col = 0; col < across; ++col) jobs.push_back({f, row, col});
            }
        const ProgressCall progress = [&](int64_t done, int64_t) {
            if (convert_options.progress)
                convert_options.progress(0.6 + 0.4 * static_cast<double>(tiles_done + done) / all_tiles);
        };
        for_each_index(
            static_cast<int64_t>(jobs.size()), threads,
            [&](int64_t i) {
                const TileJob& job = jobs[static_cast<size_t>(i)];
                const int x0 = job.col * plan.tile_size;
                const int y0 = job.row * plan.tile_size;
                write_picture(tile_name(options.viewer, level, viewer.faces[job.face].name, job.row, job.col, extension),
                              level_faces[static_cast<size_t>(job.face)], x0, y0,
                              std::min(plan.tile_size, size - x0), std::min(plan.tile_size, size - y0));
            },
            &progress);
        tiles_done += static_cast<int64_t>(jobs.size());
        if (!report.status.ok()) return report;
    }

    if (options.viewer == TileViewer::pannellum) {
        if (!make_directory(directory + "/fallback", report.status)) return report;
        for_each_index(6, threads, [&](int64_t f) {
            const Image& face = fallback_faces[static_cast<size_t>(f)];
            write_picture(std::string("fallback/") + viewer.faces[f].name + extension, face, 0, 0, face.width,
                          face.height);
        });
    }
    if (options.viewer == TileViewer::marzipano) {
        // The six faces of the smallest level (where the loop stopped)
        // stacked top to bottom.
        const int size = plan.level_sizes[0];
        write_picture(std::string("preview") + extension, stacked_faces(level_faces), 0, 0, size, 6 * size);
    }
    if (!report.status.ok()) return report;

    finish_pyramid(report, options, plan, directory, *codec, page_faces, cube.value.linear);
    return report;
}

}  // namespace

WriteReport write_tiles(const std::vector<Source>& sources, const TileOptions& options, const std::string& directory,
                        const ConvertOptions& convert_options)
{
    TileSource direct;
    bool linear = false;
    if (!direct_source(sources, options, convert_options, direct, linear))
        return write_pyramid(sources, nullptr, false, options, directory, convert_options);
    set_turn(sources[0], direct);
    return write_pyramid(sources, &direct, linear, options, directory, convert_options);
}

WriteReport write_tiles(const TileSourcePicture& picture, const Source& setup, const TileOptions& options,
                        const std::string& directory, const ConvertOptions& convert_options)
{
    const size_t count = static_cast<size_t>(picture.width < 0 ? 0 : picture.width) *
                         static_cast<size_t>(picture.height < 0 ? 0 : picture.height) *
                         static_cast<size_t>(picture.channels < 0 ? 0 : picture.channels);
    if (picture.bits != 8 && picture.bits != 16 && picture.bits != 32) {
        WriteReport report;
        fail(report.status, ErrorCode::invalid_argument, "omniremap: a picture to make tiles of holds 8, 16 or 32 bits a sample, not %d\n",
             picture.bits);
        return report;
    }
    const size_t held = picture.samples.size() * (sizeof(float) * 8 / static_cast<size_t>(picture.bits));
    if (count == 0 || held < count) {
        WriteReport report;
        fail(report.status, ErrorCode::invalid_argument, "omniremap: the picture to make tiles of holds no %dx%d picture\n",
             picture.width, picture.height);
        return report;
    }
    if (!straight_way(setup, MapKind::p, picture.channels, options, convert_options)) {
        // The engine reads the picture where it lies: its floats, or an 8-
        // or 16-bit picture's samples through the same tables, so no float
        // copy of the source is made.
        PanoramaView panorama;
        panorama.linear = picture.linear;
        ImageView image;
        image.width = picture.width;
        image.height = picture.height;
        image.channels = picture.channels;
        image.bits = picture.bits;
        if (picture.bits == 32) image.pixels = picture.samples.data();
        else image.samples = picture.samples.data();
        panorama.faces.push_back(image);
        std::vector<Source> sources(1, setup);
        sources[0].pixels = panorama;
        return write_tiles(sources, options, directory, convert_options);
    }
    // The plan needs only the picture's size.
    const PanoramaView shape{MapKind::p, picture.linear,
                             {ImageView{picture.width, picture.height, picture.channels, nullptr, 0}}};
    Source sized = setup;
    sized.pixels = shape;
    TileSource direct;
    direct.width = picture.width;
    direct.height = picture.height;
    direct.channels = picture.channels;
    direct.row = static_cast<ptrdiff_t>(picture.width) * picture.channels;
    if (picture.bits == 8) direct.bytes = reinterpret_cast<const uint8_t*>(picture.samples.data());
    else if (picture.bits == 16) direct.words = reinterpret_cast<const uint16_t*>(picture.samples.data());
    else direct.floats = picture.samples.data();
    set_turn(setup, direct);
    std::vector<Source> sources;
    sources.push_back(std::move(sized));
    return write_pyramid(sources, &direct, picture.linear, options, directory, convert_options);
}

}  // namespace omniremap
