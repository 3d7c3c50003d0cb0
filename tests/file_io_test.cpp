// One file by its exact path and the same file's bytes in memory: the
// names are used as given, the bytes are those of the files write() makes,
// and reading them back gives what read() gives from the file.
#include "omniremap/file_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "omniremap/format_guess.h"
#include "omniremap/omniremap.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// A panorama of `kind` whose values differ from pixel to pixel and face to
// face, within [0, 1] so that every format keeps their order.
omniremap::Panorama varied(omniremap::MapKind kind, int size)
{
    omniremap::Panorama panorama;
    panorama.kind = kind;
    const bool square = omniremap::has_square_faces(kind);
    for (int f = 0; f < omniremap::face_count(kind); ++f) {
        omniremap::Image face;
        face.width = square ? size : 2 * size;
        face.height = size;
        face.channels = 3;
        face.pixels.resize(static_cast<size_t>(face.width) * face.height * 3);
        for (size_t i = 0; i < face.pixels.size(); ++i)
            face.pixels[i] = static_cast<float>((i * 37 + static_cast<size_t>(f) * 101) % 251) / 250.0f;
        panorama.faces.push_back(std::move(face));
    }
    return panorama;
}

void expect_same_pixels(const omniremap::Panorama& a, const omniremap::Panorama& b)
{
    ASSERT_EQ(a.kind, b.kind);
    ASSERT_EQ(a.faces.size(), b.faces.size());
    EXPECT_EQ(a.linear, b.linear);
    for (size_t f = 0; f < a.faces.size(); ++f) {
        EXPECT_EQ(a.faces[f].width, b.faces[f].width);
        EXPECT_EQ(a.faces[f].height, b.faces[f].height);
        EXPECT_EQ(a.faces[f].channels, b.faces[f].channels);
        EXPECT_TRUE(a.faces[f].pixels == b.faces[f].pixels) << "face " << f;
    }
}

std::vector<unsigned char> bytes_of(const std::string& path)
{
    const std::string text = testing_support::read_file(path);
    return {text.begin(), text.end()};
}

}  // namespace

// The name is the file: no suffix and no extension are added, whatever the
// name ends in, for one picture and for a picture of cells alike; the
// format is the name's extension when none is given.
TEST(ExactFile, TheNameIsTheFileAndReadsBackAsWritten)
{
    TempDir dir;
    struct Case {
        omniremap::MapKind kind;
        const char* name;
        std::optional<omniremap::Format> format;
    };
    const Case cases[] = {
        {omniremap::MapKind::p, "plain.pfm", std::nullopt},
        {omniremap::MapKind::p, "no_extension", omniremap::Format::ppm},
        {omniremap::MapKind::p, "other.v2", omniremap::Format::pfm},
        {omniremap::MapKind::cv, "cross.pfm", std::nullopt},
        {omniremap::MapKind::h, "twelve.PPM", std::nullopt},
        {omniremap::MapKind::eac, "youtube.tga", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const omniremap::Panorama panorama = varied(c.kind, 8);
        const omniremap::WriteReport written = omniremap::write_file(panorama, path, c.format);
        ASSERT_TRUE(written.status.ok()) << written.status.message;
        ASSERT_EQ(written.files, std::vector<std::string>{path});
        // Nothing but the file itself: no suffixed or extended name beside it.
        EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{c.name});
        // Read back exactly from that name, the format from the bytes.
        auto again = omniremap::read_file(path, c.kind);
        ASSERT_TRUE(again.ok()) << again.status.message;
        // And the same pixels as write() and read() by base name give.
        TempDir other;
        const omniremap::Format format = c.format ? *c.format : omniremap::Format::ppm;
        omniremap::Format named = format;
        if (!c.format) {
            ASSERT_TRUE(omniremap::format_from_name(c.name, named));
        }
        ASSERT_TRUE(omniremap::write(panorama, other.file("base"), named).status.ok());
        auto by_base = omniremap::read(other.file("base"), c.kind, named);
        ASSERT_TRUE(by_base.ok()) << by_base.status.message;
        expect_same_pixels(again.value, by_base.value);
        EXPECT_EQ(bytes_of(path), bytes_of(omniremap::file_names(other.file("base"), c.kind, named)[0]));
        std::remove(path.c_str());
    }
}

// What has no one file, or no format, is refused with its cause; a missing
// file is an I/O failure.
TEST(ExactFile, RefusalsSayWhy)
{
    TempDir dir;
    struct Case {
        const char* what;
        omniremap::Status status;
        omniremap::ErrorCode code;
        const char* line;
    };
    const Case cases[] = {
        {"six files", omniremap::write_file(varied(omniremap::MapKind::c, 4), dir.file("c.pfm")).status,
         omniremap::ErrorCode::invalid_argument, "A panorama of kind c is six files: it has no one file to name\n"},
        {"six files read", omniremap::read_file(dir.file("c.pfm"), omniremap::MapKind::cg).status,
         omniremap::ErrorCode::invalid_argument, "A panorama of kind cg is six files: it has no one file to name\n"},
        {"no format", omniremap::write_file(varied(omniremap::MapKind::p, 4), dir.file("pano")).status,
         omniremap::ErrorCode::invalid_argument, nullptr},
        {"missing", omniremap::read_file(dir.file("missing.pfm"), omniremap::MapKind::p).status,
         omniremap::ErrorCode::io, nullptr},
        {"memory, six files", omniremap::write_memory(varied(omniremap::MapKind::u, 4), omniremap::Format::pfm).status,
         omniremap::ErrorCode::invalid_argument, "A panorama of kind u is six files: it has no one file to name\n"},
        {"memory, no format", omniremap::read_memory("not an image", 12, omniremap::MapKind::p).status,
         omniremap::ErrorCode::format, "The bytes in memory are of no image format this build reads\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.status.ok());
        EXPECT_EQ(c.status.error(), c.code) << c.status.message;
        if (c.line != nullptr) {
            EXPECT_EQ(c.status.message, c.line);
        }
    }
    EXPECT_TRUE(list_dir(dir.path).empty());
}

// In memory, every format of this build: write_memory's bytes are the
// file's that write_file makes, read_memory gives what read_file gives
// from them, the format from the bytes when none is named.
TEST(MemoryFile, BytesAreTheFilesAndReadBackAsTheFileDoes)
{
    TempDir dir;
    for (omniremap::Format format : omniremap::all_formats()) {
        if (!omniremap::has_format(format)) continue;
        SCOPED_TRACE(omniremap::code_of(format));
        for (omniremap::MapKind kind : {omniremap::MapKind::p, omniremap::MapKind::ct}) {
            const omniremap::Panorama panorama = varied(kind, 8);
            auto bytes = omniremap::write_memory(panorama, format);
            ASSERT_TRUE(bytes.ok()) << bytes.status.message;
            const std::string path = dir.file(std::string("file.") + omniremap::code_of(format));
            ASSERT_TRUE(omniremap::write_file(panorama, path, format).status.ok());
            EXPECT_EQ(bytes.value, bytes_of(path));
            auto from_file = omniremap::read_file(path, kind, format);
            ASSERT_TRUE(from_file.ok()) << from_file.status.message;
            auto from_memory = omniremap::read_memory(bytes.value.data(), bytes.value.size(), kind);
            ASSERT_TRUE(from_memory.ok()) << from_memory.status.message;
            expect_same_pixels(from_memory.value, from_file.value);
        }
    }
}

// Bytes cut short fail as the file cut short does, with the same cause,
// and the line names the bytes as "(memory)", not the name they were read
// under.
TEST(MemoryFile, ShortBytesFailAsTheShortFile)
{
    TempDir dir;
    auto bytes = omniremap::write_memory(varied(omniremap::MapKind::p, 8), omniremap::Format::pfm);
    ASSERT_TRUE(bytes.ok()) << bytes.status.message;
    bytes.value.resize(bytes.value.size() / 2);
    const std::string path = dir.file("short.pfm");
    write_file(path, std::string(bytes.value.begin(), bytes.value.end()));
    auto from_file = omniremap::read_file(path, omniremap::MapKind::p);
    auto from_memory = omniremap::read_memory(bytes.value.data(), bytes.value.size(), omniremap::MapKind::p);
    ASSERT_FALSE(from_file.ok());
    ASSERT_FALSE(from_memory.ok());
    EXPECT_EQ(from_memory.status.error(), from_file.status.error());
    std::string expected = from_file.status.message;
    for (size_t at = expected.find(path); at != std::string::npos; at = expected.find(path))
        expected.replace(at, path.size(), "(memory)");
    EXPECT_EQ(from_memory.status.message, expected);
    EXPECT_EQ(from_memory.status.message.find("/proc/"), std::string::npos);
}

// The read options reach one file's read as they reach read(): checked the
// same way, and for one file (its samples all of one kind) changing nothing.
TEST(ExactFile, ReadOptionsAreCheckedAsReadChecksThem)
{
    TempDir dir;
    const omniremap::Panorama panorama = varied(omniremap::MapKind::p, 8);
    const std::string path = dir.file("pano.ppm");
    ASSERT_TRUE(omniremap::write_file(panorama, path).status.ok());
    auto bytes = omniremap::write_memory(panorama, omniremap::Format::ppm);
    ASSERT_TRUE(bytes.ok()) << bytes.status.message;
    const auto plain = omniremap::read_file(path, omniremap::MapKind::p);
    ASSERT_TRUE(plain.ok()) << plain.status.message;

    omniremap::ReadOptions stepped;
    stepped.integer_gamma = 2.2;
    const auto by_path = omniremap::read_file(path, omniremap::MapKind::p, std::nullopt, stepped);
    ASSERT_TRUE(by_path.ok()) << by_path.status.message;
    expect_same_pixels(by_path.value, plain.value);
    const auto by_bytes =
        omniremap::read_memory(bytes.value.data(), bytes.value.size(), omniremap::MapKind::p, std::nullopt, stepped);
    ASSERT_TRUE(by_bytes.ok()) << by_bytes.status.message;
    expect_same_pixels(by_bytes.value, plain.value);

    omniremap::ReadOptions both;
    both.integer_gamma = 2.2;
    both.float_gamma = 2.2;
    omniremap::ReadOptions too_steep;
    too_steep.float_gamma = 11;
    for (const omniremap::ReadOptions& wrong : {both, too_steep}) {
        const auto refused_by_read = omniremap::read(dir.file("pano"), omniremap::MapKind::p, omniremap::Format::ppm, wrong);
        const auto refused_by_path = omniremap::read_file(path, omniremap::MapKind::p, std::nullopt, wrong);
        const auto refused_by_bytes = omniremap::read_memory(bytes.value.data(), bytes.value.size(),
                                                             omniremap::MapKind::p, omniremap::Format::ppm, wrong);
        ASSERT_FALSE(refused_by_read.ok());
        EXPECT_FALSE(refused_by_path.ok());
        EXPECT_FALSE(refused_by_bytes.ok());
        EXPECT_EQ(refused_by_path.status.message, refused_by_read.status.message);
        EXPECT_EQ(refused_by_bytes.status.message, refused_by_read.status.message);
        EXPECT_EQ(refused_by_path.status.error(), omniremap::ErrorCode::invalid_argument);
        EXPECT_EQ(refused_by_bytes.status.error(), omniremap::ErrorCode::invalid_argument);
    }
}

// A write into memory makes its bytes in memory: for every format of the
// build and every sample size it writes, three and four channels, a
// longitude-latitude picture (JPEG's panorama marking), a picture of cells
// and one big enough for the blocks the PPM and PFM writers place from
// several threads, the bytes are the file's, byte for byte, while no file
// is made anywhere: not in TMPDIR (which here cannot be written at all),
// not in the working directory.
TEST(MemoryFile, EveryFormatWritesItsBytesInMemoryAsItsFile)
{
    TempDir dir;
    TempDir unused_tmp;
    const std::string missing_tmp = unused_tmp.file("no_such_directory");
    const char* old_tmp = std::getenv("TMPDIR");
    const std::string kept_tmp = old_tmp != nullptr ? old_tmp : "";
    ::setenv("TMPDIR", missing_tmp.c_str(), 1);
    const std::vector<std::string> here_before = list_dir(".");
    struct Shape {
        omniremap::MapKind kind;
        int size;
        int channels;
    };
    const Shape shapes[] = {{omniremap::MapKind::p, 8, 3},
                            {omniremap::MapKind::p, 8, 4},
                            {omniremap::MapKind::eac, 8, 3},
                            {omniremap::MapKind::p, 320, 3}};
    int compared = 0;
    for (omniremap::Format format : omniremap::all_formats()) {
        if (!omniremap::has_format(format)) continue;
        for (int bits : {0, 8, 16, 32}) {
            if (bits != 0 && !omniremap::format_writes_bits(format, bits)) continue;
            for (const Shape& shape : shapes) {
                if (shape.channels == 4 && (format == omniremap::Format::ppm || format == omniremap::Format::pfm))
                    continue;  // refused alike below
                SCOPED_TRACE(std::string(omniremap::code_of(format)) + " " + std::to_string(bits) + " bits, " +
                             omniremap::code_of(shape.kind) + " " + std::to_string(shape.size) + ", " +
                             std::to_string(shape.channels) + " channels");
                omniremap::Panorama panorama = varied(shape.kind, shape.size);
                if (shape.channels == 4)
                    for (omniremap::Image& face : panorama.faces) {
                        omniremap::Pixels rgba;
                        for (size_t i = 0; i < face.pixels.size(); i += 3)
                            rgba.insert(rgba.end(), {face.pixels[i], face.pixels[i + 1], face.pixels[i + 2],
                                                     face.pixels[i] * 0.5f});
                        face.pixels = std::move(rgba);
                        face.channels = 4;
                    }
                panorama.linear = bits == 32 || format == omniremap::Format::pfm;
                omniremap::WriteOptions options;
                options.bits = bits;
                options.quality = 80;
                const auto bytes = omniremap::write_memory(panorama, format, options);
                ASSERT_TRUE(bytes.ok()) << bytes.status.message;
                const std::string path = dir.file("file");
                ASSERT_TRUE(omniremap::write_file(panorama, path, format, options).status.ok());
                EXPECT_TRUE(bytes.value == bytes_of(path)) << bytes.value.size() << " bytes in memory";
                ++compared;
            }
        }
    }
    EXPECT_GE(compared, 24);
    // A refusal in memory is the file's refusal, named "(memory)".
    omniremap::Panorama rgba = varied(omniremap::MapKind::p, 8);
    for (omniremap::Image& face : rgba.faces) {
        face.channels = 4;
        face.pixels.resize(face.pixels.size() / 3 * 4, 0.5f);
    }
    const auto refused = omniremap::write_memory(rgba, omniremap::Format::ppm);
    const auto refused_file = omniremap::write_file(rgba, dir.file("four.ppm"), omniremap::Format::ppm);
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused_file.status.ok());
    EXPECT_EQ(refused.status.error(), refused_file.status.error());

    EXPECT_EQ(list_dir("."), here_before);
    EXPECT_TRUE(list_dir(unused_tmp.path).empty());
    if (old_tmp != nullptr) ::setenv("TMPDIR", kept_tmp.c_str(), 1);
    else ::unsetenv("TMPDIR");
}

// Writes into memory on several threads at once each get their own bytes.
TEST(MemoryFile, ThreadsWritingIntoMemoryAtOnceKeepTheirBytesApart)
{
    std::vector<omniremap::Panorama> panoramas;
    std::vector<std::vector<unsigned char>> alone;
    for (int i = 0; i < 6; ++i) {
        panoramas.push_back(varied(omniremap::MapKind::p, 16 + 8 * i));
        const auto bytes = omniremap::write_memory(panoramas.back(), omniremap::Format::tga);
        ASSERT_TRUE(bytes.ok()) << bytes.status.message;
        alone.push_back(bytes.value);
    }
    std::vector<std::vector<unsigned char>> together(panoramas.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < panoramas.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                const auto bytes = omniremap::write_memory(panoramas[i], omniremap::Format::tga);
                if (!bytes.ok() || (round > 0 && bytes.value != together[i])) {
                    together[i].clear();
                    return;
                }
                together[i] = bytes.value;
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < panoramas.size(); ++i) EXPECT_TRUE(together[i] == alone[i]) << i;
}
