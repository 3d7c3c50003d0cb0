// PPM and PFM pictures are read and written in blocks of rows shared over
// the threads (read_plane, write_plane, the _concurrent row paths and the
// layouts that use them, on one, two and all processors); the row-by-row paths
// (read_plane_rows, write_plane_rows) are what they are held to: the same
// floats, the same file bytes and the same lines, for pictures of several
// blocks with a last short block, in both PFM byte orders, with the gamma
// step, for files cut short in their middle or last block (single pictures
// and pictures of cells), and for a file system that takes no more after
// the first blocks.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "image_test_util.h"
#include "imageio/plane.h"
#include "layouts/cross.h"
#include "layouts/face_cells.h"
#include "layouts/twelve_faces.h"
#include "map_kinds.h"
#include "resample/workers.h"
#include "omniremap/omniremap.h"
#include "test_support.h"

using namespace testing_support;
using namespace image_test;

namespace {

// 1100 x 700 pixels: 2.3 MB as PPM, 9.2 MB as PFM, so several blocks of
// 1 MiB, the last one short.
constexpr int kWidth = 1100;
constexpr int kHeight = 700;

// Values that differ from pixel to pixel and from row to row, negative and
// above 1 among them, so that a row put in the wrong place, a missed byte
// swap or a skipped gamma step shows.
Plane varied_plane(int width, int height)
{
    Plane plane(static_cast<size_t>(width) * height * 3);
    uint32_t state = 12345;
    for (float& v : plane) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 16777216.0f * 1.4f - 0.2f;
    }
    return plane;
}

std::vector<float> rows_read(const std::string& path, const PanoramaInfo& info, bool& ok, std::string& lines)
{
    std::vector<float> got(static_cast<size_t>(info.width) * info.height * 3, -7.0f);
    const size_t row = static_cast<size_t>(info.width) * 3;
    lines = printed_by([&] {
        ok = read_plane_rows(path.c_str(), info, info.width, info.height, 3, [&](int y, const float* values) {
            std::memcpy(got.data() + static_cast<size_t>(y) * row, values, row * sizeof(float));
        });
    });
    return got;
}

bool same_bits(const Plane& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The file the row path writes for `plane`.
std::string rows_written(const Plane& plane, const PanoramaInfo& input, const PanoramaInfo& output,
                         const std::string& path)
{
    const size_t row = static_cast<size_t>(output.width) * 3;
    EXPECT_TRUE(write_plane_rows(input, output, path.c_str(), [&](int y, float* values) {
        std::memcpy(values, plane.data() + static_cast<size_t>(y) * row, row * sizeof(float));
    }));
    return read_file(path);
}

struct FormatCase {
    const char* name;
    Format input;   // the format the values come from (float: gamma applies to a PPM output)
    Format output;
};

const FormatCase kFormats[] = {
    {"ppm", Format::ppm, Format::ppm},
    {"ppm_with_gamma", Format::pfm, Format::ppm},
    {"pfm", Format::pfm, Format::pfm},
};

TEST(BlockFiles, WriteAndReadGiveTheRowPathsBytesAndFloats)
{
    TempDir dir;
    const Plane plane = varied_plane(kWidth, kHeight);
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        const PanoramaInfo input = single_info(c.input, kWidth, kHeight);
        const PanoramaInfo output = single_info(c.output, kWidth, kHeight);
        const std::string ext = c.output == Format::ppm ? ".ppm" : ".pfm";
        const std::string blocks = dir.file(std::string(c.name) + "_blocks" + ext);
        const std::string rows = dir.file(std::string(c.name) + "_rows" + ext);
        ASSERT_TRUE(write_plane(plane, input, output, blocks.c_str()));
        const std::string expected = rows_written(plane, input, output, rows);
        ASSERT_GT(expected.size(), size_t{2} << 20);
        EXPECT_TRUE(read_file(blocks) == expected) << "the written files differ";

        Plane got(plane.size(), -7.0f);
        ASSERT_TRUE(read_plane(got, blocks.c_str(), output));
        bool ok = false;
        std::string lines;
        const std::vector<float> want = rows_read(rows, output, ok, lines);
        ASSERT_TRUE(ok) << lines;
        EXPECT_TRUE(same_bits(got, want)) << "the floats read differ";
    }
}

TEST(BlockFiles, BigEndianPfmReadsAsTheRowPathReadsIt)
{
    TempDir dir;
    const Plane plane = varied_plane(kWidth, kHeight);
    // A big-endian file, bottom row first, written by hand.
    std::string bytes = "PF\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n1.0\n";
    const size_t row = static_cast<size_t>(kWidth) * 3;
    for (int y = kHeight - 1; y >= 0; --y)
        for (size_t i = 0; i < row; ++i) bytes += float_bytes_be(plane[static_cast<size_t>(y) * row + i]);
    const std::string path = dir.file("big.pfm");
    std::ofstream(path, std::ios::binary) << bytes;
    const PanoramaInfo info = single_info(Format::pfm, kWidth, kHeight);
    Plane got(plane.size(), -7.0f);
    ASSERT_TRUE(read_plane(got, path.c_str(), info));
    EXPECT_EQ(std::memcmp(got.data(), plane.data(), plane.size() * sizeof(float)), 0);
}

TEST(BlockFiles, AFileCutShortGivesTheRowPathsLineAndAZeroPlane)
{
    TempDir dir;
    const Plane plane = varied_plane(kWidth, kHeight);
    for (const FormatCase& c : kFormats) {
        if (c.input != c.output) continue;
        const PanoramaInfo info = single_info(c.output, kWidth, kHeight);
        const std::string whole = dir.file(std::string(c.name) + (c.output == Format::ppm ? ".ppm" : ".pfm"));
        ASSERT_TRUE(write_plane(plane, info, info, whole.c_str()));
        const std::string bytes = read_file(whole);
        // Cut in a middle block, and by one byte in the last one.
        for (const size_t keep : {bytes.size() / 2, bytes.size() - 1}) {
            SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(keep));
            const std::string path = dir.file("cut");
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, keep);
            Plane got(plane.size(), -7.0f);
            bool read = true;
            const std::string lines = printed_by([&] { read = read_plane(got, path.c_str(), info); });
            EXPECT_FALSE(read);
            bool rows_ok = true;
            std::string row_lines;
            rows_read(path, info, rows_ok, row_lines);
            EXPECT_FALSE(rows_ok);
            EXPECT_EQ(lines, row_lines);
            EXPECT_EQ(lines, "Image " + path + " ends before its pixel data does\n");
            EXPECT_TRUE(same_bits(got, std::vector<float>(plane.size(), 0.0f))) << "a stale or partial picture";
        }
    }
}

// The _concurrent row paths hand each row over once, from several threads,
// and give the row paths' floats and files; a format without blocks (TGA)
// takes the row path itself.
TEST(BlockFiles, ConcurrentRowPathsGiveTheRowPathsFilesAndFloats)
{
    TempDir dir;
    const Plane plane = varied_plane(kWidth, kHeight);
    std::vector<FormatCase> cases(std::begin(kFormats), std::end(kFormats));
    cases.push_back({"tga", Format::tga, Format::tga});
    const size_t row = static_cast<size_t>(kWidth) * 3;
    for (const FormatCase& c : cases) {
        for (const int threads : {0, 1, 3}) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
            const PanoramaInfo input = single_info(c.input, kWidth, kHeight);
            const PanoramaInfo output = single_info(c.output, kWidth, kHeight);
            const std::string ext = format_extension(c.output);
            const std::string blocks = dir.file(std::string(c.name) + "_blocks" + ext);
            const std::string rows = dir.file(std::string(c.name) + "_rows" + ext);
            std::vector<std::atomic<int>> asked(kHeight);
            ASSERT_TRUE(write_plane_rows_concurrent(input, output, blocks.c_str(), [&](int y, float* values) {
                ++asked[static_cast<size_t>(y)];
                std::memcpy(values, plane.data() + static_cast<size_t>(y) * row, row * sizeof(float));
            }, threads));
            for (int y = 0; y < kHeight; ++y) ASSERT_EQ(asked[static_cast<size_t>(y)], 1) << "row " << y;
            EXPECT_TRUE(read_file(blocks) == rows_written(plane, input, output, rows)) << "the written files differ";

            std::vector<float> got(plane.size(), -7.0f);
            std::vector<std::atomic<int>> given(kHeight);
            bool ok = false;
            const std::string lines = printed_by([&] {
                ok = read_plane_rows_concurrent(blocks.c_str(), output, kWidth, kHeight, 3,
                                                [&](int y, const float* values) {
                                                    ++given[static_cast<size_t>(y)];
                                                    std::memcpy(got.data() + static_cast<size_t>(y) * row, values,
                                                                row * sizeof(float));
                                                }, threads);
            });
            ASSERT_TRUE(ok) << lines;
            for (int y = 0; y < kHeight; ++y) ASSERT_EQ(given[static_cast<size_t>(y)], 1) << "row " << y;
            bool rows_ok = false;
            std::string row_lines;
            const std::vector<float> want = rows_read(rows, output, rows_ok, row_lines);
            ASSERT_TRUE(rows_ok) << row_lines;
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << "the floats read differ";
        }
    }
}

// Files may grow to 1 MiB: the first blocks go out, a later one fails. The
// write gives false with the row path's line, and the old file stays with
// no temporary beside it, whichever block failed first.
TEST(BlockFiles, AWriteThatFailsInALaterBlockKeepsTheOldFile)
{
    const Plane plane = varied_plane(kWidth, kHeight);
    for (const FormatCase& c : kFormats) {
        for (const bool rows : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rows ? ", rows" : ", plane"));
            TempDir dir;
            const std::string name = std::string("a") + format_extension(c.output);
            const std::string path = dir.file(name);
            write_file(path, "a good file");
            const PanoramaInfo input = single_info(c.input, kWidth, kHeight);
            const PanoramaInfo output = single_info(c.output, kWidth, kHeight);
            std::fflush(stdout);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{1 << 20, 1 << 20};
                setrlimit(RLIMIT_FSIZE, &limit);
                const size_t row = static_cast<size_t>(kWidth) * 3;
                bool ok = true;
                const std::string said = printed_by([&] {
                    ok = rows ? write_plane_rows_concurrent(input, output, path.c_str(), [&](int y, float* values) {
                        std::memcpy(values, plane.data() + static_cast<size_t>(y) * row, row * sizeof(float));
                    }) : write_plane(plane, input, output, path.c_str());
                });
                _exit(!ok && said == "Error writing file " + path + "\n" ? 0 : 1);
            }
            expect_good_file_kept_by(pid, dir.path, path);
        }
    }
}

// Runs the calling thread, and the threads it starts, on the first `count`
// processors it may use (as taskset would), so that the readers and
// writers share their work over that many threads; the mask is restored at
// the end.
struct ProcessorCap {
    explicit ProcessorCap(int count)
    {
        CPU_ZERO(&saved);
        sched_getaffinity(0, sizeof saved, &saved);
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (int c = 0, kept = 0; c < CPU_SETSIZE && kept < count; ++c)
            if (CPU_ISSET(c, &saved)) {
                CPU_SET(c, &fewer);
                ++kept;
            }
        sched_setaffinity(0, sizeof fewer, &fewer);
    }
    ~ProcessorCap() { sched_setaffinity(0, sizeof saved, &saved); }
    ProcessorCap(const ProcessorCap&) = delete;
    ProcessorCap& operator=(const ProcessorCap&) = delete;
    cpu_set_t saved;
};

// The layouts write and read their files in blocks: a picture of cells
// (cross, strips, cells, twelve faces) with each row assembled from or cut
// into the faces on the thread that converts it, the six face files side by
// side with the processors shared among them. On one processor, two and all
// of them the files are those of the row path, byte for byte, and the faces
// read back are those the row path cuts from them. Faces of 300 (600 for
// the six files) make files of several blocks in both formats.
TEST(BlockFiles, LayoutFilesAreTheRowPathsOnAnyNumberOfProcessors)
{
    struct LayoutCase {
        MapKind kind;
        int columns, rows;  // cells of its one picture; 0 for six files
        int faces;
        int n;
    };
    const LayoutCase kinds[] = {{MapKind::c, 0, 0, 6, 600},    {MapKind::cv, 3, 4, 6, 300},
                                {MapKind::ch, 4, 3, 6, 300},   {MapKind::cs, 6, 1, 6, 300},
                                {MapKind::ct, 1, 6, 6, 300},   {MapKind::eac, 3, 2, 6, 300},
                                {MapKind::h, 3, 4, 12, 300},   {MapKind::rd, 3, 4, 12, 300}};
    const int all = usable_cpu_count();
    TempDir dir;
    for (const LayoutCase& k : kinds) {
        for (const Format format : {Format::ppm, Format::pfm}) {
            SCOPED_TRACE(std::string(code_of(k.kind)) + " " + code_of(format));
            const int n = k.n;
            const size_t face_floats = static_cast<size_t>(n) * n * 3;
            Panorama panorama;
            panorama.kind = k.kind;
            panorama.linear = format == Format::pfm;
            const float* faces[12] = {};
            for (int f = 0; f < k.faces; ++f) {
                Image face;
                face.width = face.height = n;
                face.channels = 3;
                const Plane values = varied_plane(n, n + f);
                face.pixels.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(face_floats));
                panorama.faces.push_back(std::move(face));
            }
            for (int f = 0; f < k.faces; ++f) faces[f] = panorama.faces[static_cast<size_t>(f)].pixels.data();

            // The row path's files of the same faces, and the faces it cuts
            // out of them.
            const bool six_files = k.columns == 0;
            const int files = six_files ? 6 : 1;
            PanoramaInfo picture = six_files ? single_info(format, n, n)
                                             : single_info(format, k.columns * n, k.rows * n);
            picture.kind = k.kind;
            const int* cells = twelve_cell_faces(k.kind);
            std::vector<std::string> expected;
            std::vector<Plane> want(static_cast<size_t>(k.faces), Plane(face_floats, -7.0f));
            float* targets[12] = {};
            for (int f = 0; f < k.faces; ++f) targets[f] = want[static_cast<size_t>(f)].data();
            for (int file = 0; file < files; ++file) {
                const std::string rows = dir.file("rows") + format_extension(format);
                ASSERT_TRUE(write_plane_rows(picture, picture, rows.c_str(), [&](int y, float* row) {
                    if (six_files)
                        std::memcpy(row, faces[file] + static_cast<size_t>(y) * n * 3, sizeof(float) * n * 3);
                    else if (k.kind == MapKind::cv)
                        faces_to_cross_row(y, faces, n, 3, row);
                    else if (k.faces == 12)
                        faces_to_twelve_row(y, faces, n, 3, cells, row);
                    else
                        faces_to_cells_row(k.kind, y, faces, n, 3, row);
                }));
                expected.push_back(read_file(rows));
                ASSERT_GT(expected.back().size(), size_t{1} << 20);
                bool ok = false;
                const std::string lines = printed_by([&] {
                    ok = read_plane_rows(rows.c_str(), picture, picture.width, picture.height, 3,
                                         [&](int y, const float* row) {
                                             if (six_files)
                                                 std::memcpy(targets[file] + static_cast<size_t>(y) * n * 3, row,
                                                             sizeof(float) * n * 3);
                                             else if (k.kind == MapKind::cv)
                                                 cross_row_to_faces(y, row, n, 3, targets);
                                             else if (k.faces == 12)
                                                 twelve_row_to_faces(y, row, n, 3, cells, targets);
                                             else
                                                 cells_row_to_faces(k.kind, y, row, n, 3, targets);
                                         });
                });
                ASSERT_TRUE(ok) << lines;
            }

            for (const int processors : {1, 2, all}) {
                SCOPED_TRACE("on " + std::to_string(processors) + " processors");
                ProcessorCap cap(processors);
                ASSERT_EQ(usable_cpu_count(), std::min(processors, all));
                const std::string base = dir.file(std::string("pano_") + code_of(k.kind));
                for (const std::string& name : file_names(base, k.kind, format)) std::remove(name.c_str());
                const WriteReport wrote = write(panorama, base, format);
                ASSERT_TRUE(wrote.status.ok()) << wrote.status.message;
                ASSERT_EQ(wrote.files, file_names(base, k.kind, format));
                for (int file = 0; file < files; ++file)
                    EXPECT_TRUE(read_file(wrote.files[static_cast<size_t>(file)]) ==
                                expected[static_cast<size_t>(file)])
                        << "file " << wrote.files[static_cast<size_t>(file)] << " differs";

                const Result<Panorama> got = read(base, k.kind, format);
                ASSERT_TRUE(got.ok()) << got.status.message;
                ASSERT_EQ(got.value.faces.size(), static_cast<size_t>(k.faces));
                for (int f = 0; f < k.faces; ++f) {
                    const Pixels& face = got.value.faces[static_cast<size_t>(f)].pixels;
                    ASSERT_EQ(face.size(), face_floats);
                    EXPECT_EQ(std::memcmp(face.data(), want[static_cast<size_t>(f)].data(), face_floats * sizeof(float)),
                              0)
                        << "face " << f;
                }
            }
        }
    }
}

// A picture of cells cut short, read in blocks, is refused from the command
// line as the row path refuses it: status 1, the row path's one line, and
// no file written. Cut by one byte, the file still holds as many bytes as
// its pixels (the probe lets it through) and the last block meets the end;
// behind a PPM comment long enough to keep that length, it ends in a middle
// block.
TEST(BlockFiles, ACutLayoutPictureIsRefusedWithTheRowPathsLine)
{
    struct CutCase {
        MapKind kind;
        int columns, rows;
        int faces;
    };
    const CutCase kinds[] = {{MapKind::cv, 3, 4, 6}, {MapKind::ch, 4, 3, 6},  {MapKind::cs, 6, 1, 6},
                             {MapKind::ct, 1, 6, 6}, {MapKind::eac, 3, 2, 6}, {MapKind::h, 3, 4, 12},
                             {MapKind::rd, 3, 4, 12}};
    const int n = 400;  // the strips and cells too hold more than two blocks of 1 MiB
    TempDir dir;
    for (const CutCase& k : kinds) {
        for (const Format format : {Format::ppm, Format::pfm}) {
            Panorama panorama;
            panorama.kind = k.kind;
            panorama.linear = format == Format::pfm;
            for (int f = 0; f < k.faces; ++f) {
                Image face;
                face.width = face.height = n;
                face.channels = 3;
                const Plane values = varied_plane(n, n);
                face.pixels.assign(values.begin(), values.end());
                panorama.faces.push_back(std::move(face));
            }
            const std::string base = dir.file(std::string("src_") + code_of(k.kind));
            const WriteReport wrote = write(panorama, base, format);
            ASSERT_TRUE(wrote.status.ok()) << wrote.status.message;
            const std::string path = wrote.files.at(0);
            const std::string whole = read_file(path);
            const PanoramaInfo picture = single_info(format, k.columns * n, k.rows * n);
            const size_t pixel_bytes =
                static_cast<size_t>(picture.width) * picture.height * 3 * (format == Format::pfm ? 4 : 1);
            ASSERT_GT(pixel_bytes, size_t{2} << 20);
            const size_t header = whole.size() - pixel_bytes;
            std::vector<std::pair<const char*, std::string>> cuts = {{"one byte short", whole.substr(0, whole.size() - 1)}};
            if (format == Format::ppm)
                cuts.push_back({"in a middle block, behind a comment",
                                "P6\n#" + std::string(pixel_bytes / 2, 'c') + "\n" +
                                    whole.substr(3, header - 3 + pixel_bytes / 2)});
            for (const auto& [what, bytes] : cuts) {
                SCOPED_TRACE(std::string(code_of(k.kind)) + " " + code_of(format) + ", " + what);
                write_file(path, bytes);
                const std::string line = "Image " + path + " ends before its pixel data does\n";
                bool rows_ok = true;
                const std::string row_lines = printed_by([&] {
                    rows_ok = read_plane_rows(path.c_str(), picture, picture.width, picture.height, 3,
                                              [](int, const float*) {});
                });
                EXPECT_FALSE(rows_ok);
                EXPECT_EQ(row_lines, line);

                const std::string out = dir.file("out");
                std::filesystem::remove_all(out);
                std::filesystem::create_directory(out);
                const ProgramResult r = run_program({"/it", code_of(format), "/if", code_of(k.kind), "/ot", "ppm",
                                                     "/of", "p", "/w", "64", "/h", "32", "/i", base},
                                                    out);
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.output, line);
                // Beside it, on standard error, where the file ends.
                EXPECT_EQ(r.errors, "omniremap: " + path + " is cut short: it ends at byte " +
                                        std::to_string(bytes.size()) + "\n");
                EXPECT_TRUE(list_dir(out).empty());
            }
        }
    }
}

}  // namespace
