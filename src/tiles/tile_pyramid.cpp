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
#include <vector>

#include "../imageio/codec.h"
#include "../imageio/output_file.h"
#include "../imageio/row_blocks.h"
#include "../report.h"
#include "../library/panorama_records.h"
#include "../resample/transform.h"
#include "../resample/workers.h"
#include "face_shrink.h"
#include "face_size.h"
#include "../preview/preview_page.h"
#include "omniremap/tiles.h"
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
            // Back from the turned picture to the stored one: undo the
            // clockwise quarter turns, then the mirror.
            int sx = x, sy = y;
            for (int t = 0; t < turn.quarter_turns; ++t) {
                const int px = sx;
                sx = sy;
                sy = n - 1 - px;
            }
            if (turn.mirror) sx = n - 1 - sx;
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

// One picture a pyramid writes from the source: a tile, a fallback face,
// the page's face or marzipano's strip. Its rows are rows of `faces`
// stacked (one face but for the strip), columns x0 .. x0 + width - 1.
struct PictureJob {
    std::string name;  // relative to the directory; empty for a page face
    std::vector<const LevelFace*> faces;
    int x0 = 0;
    int y0 = 0;
    int width = 0;
    int height = 0;
    int64_t cost = 0;  // top-level lookups
    Image* keep = nullptr;  // a page face is kept, not written
};

// The pyramid made straight from a longitude-latitude source: every tile
// of every level, the fallback faces, the strip and the page's faces are
// jobs of their own, the dearest first, each made row by row as its file
// takes the rows, on every thread at once. Nothing but the source and a few
// rows a thread is held.
bool write_direct(const TileSource& source, bool linear, const TilePlan& plan, const TileOptions& options,
                  const std::string& directory, const Codec& codec, int threads, const ConvertOptions& convert_options,
                  WriteReport& report, std::vector<Image>& page_faces)
{
    const ViewerTraits& viewer = viewer_traits(options.viewer);
    const char* extension = codec.extension;
    const int top = plan.face_size;
    const int level_count = static_cast<int>(plan.level_sizes.size());
    const int first_tiled = options.viewer == TileViewer::marzipano && level_count > 1 ? 1 : 0;
    // Every face picture the jobs read, made once: faces[l][f] of each
    // level, then the fallback faces, then the page's (cg order, unturned).
    std::vector<std::vector<LevelFace>> levels(static_cast<size_t>(level_count));
    for (int l = 0; l < level_count; ++l)
        for (const ViewerFace& face : viewer.faces)
            levels[static_cast<size_t>(l)].push_back(
                level_face(top, plan.level_sizes[static_cast<size_t>(l)], {face.cg_face, face.quarter_turns, face.mirror}));
    std::vector<PictureJob> jobs;
    auto cost_of = [top](int size, int width, int height) {
        const double k = static_cast<double>(top) / size;
        return static_cast<int64_t>(std::ceil(width * k) * std::ceil(height * k));
    };
    for (int l = first_tiled; l < level_count; ++l) {
        const int size = plan.level_sizes[static_cast<size_t>(l)];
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
                for (int col = 0; col < across; ++col) {
                    PictureJob job;
                    job.name = tile_name(options.viewer, l, viewer.faces[f].name, row, col, extension);
                    job.faces = {&levels[static_cast<size_t>(l)][static_cast<size_t>(f)]};
                    job.x0 = col * plan.tile_size;
                    job.y0 = row * plan.tile_size;
                    job.width = std::min(plan.tile_size, size - job.x0);
                    job.height = std::min(plan.tile_size, size - job.y0);
                    job.cost = cost_of(size, job.width, job.height);
                    jobs.push_back(std::move(job));
                }
            }
        }
    }
    std::vector<LevelFace> fallback;
    if (options.viewer == TileViewer::pannellum) {
        // Pannellum's fallback faces: as its tiler makes them, 1024 pixels a
        // side, but never larger than the face.
        if (!make_directory(directory + "/fallback", report.status)) return false;
        const int size = std::min(1024, top);
        for (const ViewerFace& face : viewer.faces)
            fallback.push_back(level_face(top, size, {face.cg_face, face.quarter_turns, face.mirror}));
        for (int f = 0; f < 6; ++f) {
            PictureJob job;
            job.name = std::string("fallback/") + viewer.faces[f].name + extension;
            job.faces = {&fallback[static_cast<size_t>(f)]};
            job.width = job.height = size;
            job.cost = cost_of(size, size, size);
            jobs.push_back(std::move(job));
        }
    }
    if (options.viewer == TileViewer::marzipano) {
        // The six faces of the smallest level stacked top to bottom.
        const int size = plan.level_sizes[0];
        PictureJob job;
        job.name = std::string("preview") + extension;
        for (const LevelFace& face : levels[0]) job.faces.push_back(&face);
        job.width = size;
        job.height = 6 * size;
        job.cost = 6 * cost_of(size, size, size);
        jobs.push_back(std::move(job));
    }
    std::vector<LevelFace> page;
    if (options.preview) {
        // The page's own faces, in the face table's order: the largest
        // level of at most 512 pixels (or the smallest).
        int page_size = plan.level_sizes[0];
        for (int size : plan.level_sizes)
            if (size <= 512) page_size = size;
        page_faces.assign(6, Image{});
        for (int f = 0; f < 6; ++f) page.push_back(level_face(top, page_size, {f, 0, false}));
        for (int f = 0; f < 6; ++f) {
            Image& face = page_faces[static_cast<size_t>(f)];
            face.width = face.height = page_size;
            face.channels = 3;
            face.pixels.resize(static_cast<size_t>(page_size) * page_size * 3);
            PictureJob job;
            job.faces = {&page[static_cast<size_t>(f)]};
            job.width = job.height = page_size;
            job.cost = cost_of(page_size, page_size, page_size);
            job.keep = &face;
            jobs.push_back(std::move(job));
        }
    }
    // The dearest first, so that no long job starts last.
    std::stable_sort(jobs.begin(), jobs.end(), [](const PictureJob& a, const PictureJob& b) { return a.cost > b.cost; });
    int64_t all_cost = 0;
    for (const PictureJob& job : jobs) all_cost += job.cost;
    std::vector<int64_t> cost_before(jobs.size() + 1, 0);
    for (size_t i = 0; i < jobs.size(); ++i) cost_before[i + 1] = cost_before[i] + jobs[i].cost;

    const bool gamma = linear && !codec.is_float;
    WriteSettings settings;
    settings.channels = 3;
    settings.quality = options.quality;
    std::mutex failure_mutex;
    std::atomic<bool> failed{false};
    auto run_job = [&](const PictureJob& job) {
        auto fill = [&](int y, float* row) {
            const int face_rows = job.faces.size() > 1 ? job.faces[0]->size : job.height;
            const LevelFace& face = *job.faces[static_cast<size_t>(y / face_rows)];
            render_row(source, face, job.y0 + y % face_rows, job.x0, job.width, row);
        };
        if (job.keep != nullptr) {
            for (int y = 0; y < job.height; ++y)
                fill(y, job.keep->pixels.data() + static_cast<size_t>(y) * job.width * 3);
            return;
        }
        WriteSettings tile_settings = settings;
        tile_settings.width = job.width;
        tile_settings.height = job.height;
        Status status;
        const std::string path = directory + "/" + job.name;
        if (write_codec_rows(codec, path.c_str(), tile_settings, fill, status, gamma)) return;
        failed.store(true);
        std::lock_guard<std::mutex> lock(failure_mutex);
        if (report.status.ok()) {
            report.status = status;
            report.status.failed = true;
            if (report.status.message.empty()) fail(report.status, "omniremap: cannot write %s\n", path.c_str());
        }
    };
    const ProgressCall progress = [&](int64_t done, int64_t) {
        if (convert_options.progress && all_cost > 0)
            convert_options.progress(static_cast<double>(cost_before[static_cast<size_t>(done)]) / all_cost);
    };
    for_each_index(
        static_cast<int64_t>(jobs.size()), threads,
        [&](int64_t i) {
            if (!failed.load()) run_job(jobs[static_cast<size_t>(i)]);
        },
        &progress);
    return report.status.ok();
}

// The source as the direct way reads it, when a pyramid can be made so: one
// longitude-latitude source of three or four channels, added at weight 1,
// the engine's own resampling at the face size that keeps its resolution.
bool direct_source(const std::vector<Source>& sources, const TileOptions& options, const ConvertOptions& convert_options,
                   TileSource& out, bool& linear)
{
    if (sources.size() != 1 || options.face_size != 0 || convert_options.filter != Filter::standard ||
        convert_options.samples != 0 || convert_options.antialias)
        return false;
    const Source& source = sources[0];
    PanoramaView view;
    if (source.view != nullptr) view = *source.view;
    else if (source.panorama != nullptr) view = view_of(*source.panorama);
    else return false;
    if (view.kind != MapKind::p || view.faces.size() != 1 || source.weight != 1.0 || source.disc_radius != 0.0)
        return false;
    const ImageView& picture = view.faces[0];
    if ((picture.channels != 3 && picture.channels != 4) || picture.pixels == nullptr || picture.width < 1 ||
        picture.height < 1)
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
    Target cube;
    cube.kind = MapKind::cg;
    const Rotation r = source_rotation(setup_of(source, cube), MapKind::cg);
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
    PanoramaView view;
    if (source.view != nullptr) view = *source.view;
    else if (source.panorama != nullptr) view = view_of(*source.panorama);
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

WriteReport write_tiles(const std::vector<Source>& sources, const TileOptions& options, const std::string& directory,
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

    TileSource direct;
    bool direct_linear = false;
    if (direct_source(sources, options, convert_options, direct, direct_linear)) {
        set_turn(sources[0], direct);
        std::vector<Image> page_faces;
        if (write_direct(direct, direct_linear, plan, options, directory, *codec, threads, convert_options, report,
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
        Image strip;
        strip.width = size;
        strip.height = 6 * size;
        strip.channels = 3;
        strip.pixels.resize(static_cast<size_t>(size) * 6 * size * 3);
        for (int f = 0; f < 6; ++f)
            std::memcpy(strip.pixels.data() + static_cast<size_t>(f) * size * size * 3,
                        level_faces[static_cast<size_t>(f)].pixels.data(),
                        sizeof(float) * static_cast<size_t>(size) * size * 3);
        write_picture(std::string("preview") + extension, strip, 0, 0, size, 6 * size);
    }
    if (!report.status.ok()) return report;

    finish_pyramid(report, options, plan, directory, *codec, page_faces, cube.value.linear);
    return report;
}

}  // namespace omniremap
