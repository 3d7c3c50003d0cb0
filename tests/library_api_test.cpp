// The library's public calls: convert in memory gives the command line's
// bits, read gives the files' pixels as they lie, write leaves the caller's
// panorama alone, errors come back with the command line's text, and the
// picture, name and code helpers.
#include "omniremap/omniremap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

// A longitude-latitude picture without symmetry, values above 1 too (HDR).
FloatImage varied_latlong(int width, int height)
{
    FloatImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    // The same numbers come out on each run, between 0 and 1012 / 400 = 2.53. Since 1013 is prime,
    // 1013 values in a row are all different: i = 0, 1, 2 give 0, 2.07 and 1.6075. A shifted,
    // mirrored or swapped pixel therefore shows up in a comparison.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<float>((i * 7919) % 1013) / 400.0f;
    return image;
}

// Turns the test helpers' picture into the library's own type. The pixels are copied, so changing
// the result leaves the source picture as it was.
omniremap::Image image_of(const FloatImage& file)
{
    omniremap::Image image;
    image.width = file.width;
    image.height = file.height;
    image.channels = 3;
    image.pixels.assign(file.pixels.begin(), file.pixels.end());
    return image;
}

template <typename A, typename B>
bool same_bits(const A& a, const B& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct KindCase {
    omniremap::MapKind kind;
    const char* code;
    int size;  // face size, or the height of a p map twice as wide
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.code << " of size " << c.size; }

// Empty on purpose: TEST_P needs a fixture class that carries the parameter.
class ConvertLikeTheCommandLine : public testing::TestWithParam<KindCase> {};

}  // namespace

// Two turned and weighted sources, converted by the program and in memory:
// the files written are the same bytes, in PFM and (gamma on the way out) PPM.
TEST_P(ConvertLikeTheCommandLine, SameBytesAsTheProgram)
{
    const KindCase& c = GetParam();
    TempDir dir;
    write_pfm_file(dir.file("a.pfm"), varied_latlong(96, 48));
    write_pfm_file(dir.file("b.pfm"), direction_latlong(96, 48));
    const bool faces = omniremap::has_square_faces(c.kind);
    // The same size has to reach the program as words and the library as a Target. Kinds with
    // square faces take /s; p takes /w and /h, so size 20 means 40 x 20.
    std::vector<std::string> size_args = faces ? std::vector<std::string>{"/s", std::to_string(c.size)}
                                               : std::vector<std::string>{"/w", std::to_string(2 * c.size), "/h",
                                                                          std::to_string(c.size)};
    omniremap::Target target;
    target.kind = c.kind;
    // The measure that does not apply to the kind stays 0, just as its option is absent from the
    // command line.
    target.face_size = faces ? c.size : 0;
    target.width = faces ? 0 : 2 * c.size;
    target.height = faces ? 0 : c.size;

    // The name goes in without its extension, as after /i on the command line.
    const omniremap::Result<omniremap::Panorama> a = omniremap::read(dir.file("a"), omniremap::MapKind::p,
                                                                     omniremap::Format::pfm);
    const omniremap::Result<omniremap::Panorama> b = omniremap::read(dir.file("b"), omniremap::MapKind::p,
                                                                     omniremap::Format::pfm);
    ASSERT_TRUE(a.ok() && b.ok()) << a.status.message << b.status.message;
    // The angles and weights here must match the option words below. The second source is given
    // only /y 180 there, so its other two angles are 0 here. The weights add up to 1.25, which
    // would expose a conversion that normalises them.
    const omniremap::Result<omniremap::Panorama> converted =
        omniremap::convert({{view_of(a.value), {30, -75, 10}, {}, 0.75}, {view_of(b.value), {0, 180, 0}, {}, 0.5}}, target);
    ASSERT_TRUE(converted.ok()) << converted.status.message;

    // One conversion serves both formats. The PPM round thus also relies on the PFM write having
    // left the converted panorama unchanged.
    for (const char* format : {"pfm", "ppm"}) {
        std::vector<std::string> args = {"/it", "pfm", "/if", "p", "/ot", format, "/of", c.code};
        args.insert(args.end(), size_args.begin(), size_args.end());
        // Rotation and weight words belong to the /i before them, so their place in this list
        // matters.
        for (const char* word : {"/o", "cli/pano", "/i", "a", "/x", "30", "/y", "-75", "/z", "10", "/a", "0.75",
                                 "/i", "b", "/y", "180", "/a", "0.5"})
            args.push_back(word);
        // Both sides write the same base name, so each gets a directory of its own. With -p the
        // second round finds them already there and still succeeds.
        ASSERT_EQ(std::system(("mkdir -p " + dir.file("cli") + " " + dir.file("lib")).c_str()), 0);
        const ProgramResult run = run_program(args, dir.path);
        ASSERT_EQ(run.status, 0) << run.output << run.errors;

        omniremap::Format out_format{};
        ASSERT_TRUE(omniremap::format_from_code(format, out_format));
        const omniremap::WriteReport wrote = omniremap::write(converted.value, dir.file("lib/pano"), out_format);
        ASSERT_TRUE(wrote.status.ok()) << wrote.status.message;
        // Both lists come from the same naming function and differ only in the directory, so index
        // i means the same face in each.
        const std::vector<std::string> program_files = omniremap::file_names(dir.file("cli/pano"), c.kind, out_format);
        ASSERT_EQ(wrote.files, omniremap::file_names(dir.file("lib/pano"), c.kind, out_format));
        // The program names the last file it wrote.
        EXPECT_EQ(run.output, "cli/pano" + program_files.back().substr(dir.file("cli/pano").size()) + "\n");
        for (size_t i = 0; i < wrote.files.size(); ++i) {
            const std::string mine = read_file(wrote.files[i]);
            // Two empty strings would compare equal and let the next check pass for nothing.
            ASSERT_FALSE(mine.empty()) << wrote.files[i];
            // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a mismatch from printing whole
            // binary files.
            EXPECT_TRUE(mine == read_file(program_files[i])) << c.code << " " << format << " file " << i;
        }
    }
}

// The last argument names each case by its code. Googletest wants these names to be unique, so a
// second size of the same kind would need a name with the size in it.
INSTANTIATE_TEST_SUITE_P(Kinds, ConvertLikeTheCommandLine,
                         testing::Values(KindCase{omniremap::MapKind::c, "c", 12},
                                         KindCase{omniremap::MapKind::cv, "cv", 9},
                                         KindCase{omniremap::MapKind::iv, "iv", 8},
                                         KindCase{omniremap::MapKind::rd, "rd", 7},
                                         KindCase{omniremap::MapKind::p, "p", 20}),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.code); });

TEST(LibraryConvert, ThreadCountDoesNotChangeTheBits)
{
    TempDir dir;
    write_pfm_file(dir.file("a.pfm"), varied_latlong(64, 32));
    const auto a = omniremap::read(dir.file("a"), omniremap::MapKind::p, omniremap::Format::pfm);
    ASSERT_TRUE(a.ok());
    omniremap::Target target;
    target.kind = omniremap::MapKind::h;
    target.face_size = 11;
    // One thread against seven. An 11 pixel face cannot be split evenly among seven threads, so
    // uneven shares are covered as well. The comparison is by bits, which leaves no room for sums
    // taken in another order.
    omniremap::ConvertOptions one;
    one.threads = 1;
    omniremap::ConvertOptions many;
    many.threads = 7;
    const auto x = omniremap::convert({{view_of(a.value), {10, 20, 30}, {}, 1}}, target, one);
    const auto y = omniremap::convert({{view_of(a.value), {10, 20, 30}, {}, 1}}, target, many);
    ASSERT_TRUE(x.ok() && y.ok());
    ASSERT_EQ(x.value.faces.size(), 12u);
    for (size_t f = 0; f < 12; ++f) EXPECT_TRUE(same_bits(x.value.faces[f].pixels, y.value.faces[f].pixels)) << f;
    EXPECT_TRUE(x.value.linear);  // that of the first source
}

TEST(LibraryRead, SixFilesAreHeldAsTheFilesHoldThem)
{
    TempDir dir;
    // The order of the suffixes is the order of the faces in memory: index 0 is "xp" and index 5
    // is "yn".
    const char* suffixes[6] = {"xp", "zn", "xn", "zp", "yp", "yn"};
    std::vector<FloatImage> files;
    for (int f = 0; f < 6; ++f) {
        FloatImage face = varied_latlong(5, 5);
        // The pattern stays below 2.54, so steps of 10 keep the faces' values apart: face 3 lies
        // between 30 and 32.53. Two faces in the wrong order cannot pass for each other.
        for (float& v : face.pixels) v += static_cast<float>(f * 10);
        write_pfm_file(dir.file(std::string("room.") + suffixes[f] + ".pfm"), face);
        files.push_back(face);
    }
    const auto got = omniremap::read(dir.file("room"), omniremap::MapKind::c, omniremap::Format::pfm);
    ASSERT_TRUE(got.ok()) << got.status.message;
    EXPECT_EQ(got.value.kind, omniremap::MapKind::c);
    EXPECT_TRUE(got.value.linear);
    ASSERT_EQ(got.value.faces.size(), 6u);
    for (int f = 0; f < 6; ++f) {
        const omniremap::Image& face = got.value.faces[static_cast<size_t>(f)];
        EXPECT_EQ(face.width, 5);
        EXPECT_EQ(face.height, 5);
        EXPECT_EQ(face.channels, 3);
        // "yp" too: no half turn in memory.
        EXPECT_TRUE(same_bits(face.pixels, files[static_cast<size_t>(f)].pixels)) << suffixes[f];
    }
}

TEST(LibraryRead, CrossCellsAreHeldAsTheyAreShown)
{
    TempDir dir;
    const int n = 4;
    // A 12 x 16 picture of 3 x 4 cells. The pattern also fills the six cells that hold no face,
    // which matters when the picture is put together again below.
    const FloatImage cross = varied_latlong(3 * n, 4 * n);
    write_pfm_file(dir.file("room_cross.pfm"), cross);
    const auto got = omniremap::read(dir.file("room"), omniremap::MapKind::uv, omniremap::Format::pfm);
    ASSERT_TRUE(got.ok()) << got.status.message;
    ASSERT_EQ(got.value.faces.size(), 6u);
    // Face 1, for example, sits in column 1 of row 3, so its pixel (2, 1) must equal the cross at
    // (1 * 4 + 2, 3 * 4 + 1) = (6, 13). The plain offsets leave no room for a turned or mirrored
    // cell.
    const int cells[6][2] = {{0, 1}, {1, 3}, {2, 1}, {1, 1}, {1, 0}, {1, 2}};  // column, row of each face
    for (int f = 0; f < 6; ++f) {
        const omniremap::Image& face = got.value.faces[static_cast<size_t>(f)];
        ASSERT_EQ(face.width, n);
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(face.pixels[(static_cast<size_t>(r) * n + q) * 3 + k],
                              cross.at(cells[f][0] * n + q, cells[f][1] * n + r)[k])
                        << "face " << f << " (" << q << ", " << r << ")";
    }
    // The same as cutting the picture in memory, and assembling gives it back.
    const auto cut = omniremap::cut_picture(omniremap::MapKind::uv, image_of(cross), true);
    ASSERT_TRUE(cut.ok()) << cut.status.message;
    // Reading the file and cutting the same pixels in memory have to agree to the bit.
    for (size_t f = 0; f < 6; ++f) EXPECT_TRUE(same_bits(cut.value.faces[f].pixels, got.value.faces[f].pixels)) << f;
    const auto picture = omniremap::assemble_picture(got.value);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture.value.width, 3 * n);
    EXPECT_EQ(picture.value.height, 4 * n);
    for (int y = 0; y < 4 * n; ++y)
        for (int x = 0; x < 3 * n; ++x) {
            // The cells with a face are the middle column and the second row: 4 + 3 - 1 = 6. Pixel
            // (9, 5) lies in row 5 / 4 = 1 and keeps its value; pixel (1, 2) lies in neither and
            // must be 0. The unused cells of the source are not zero, so comparing whole pictures
            // would fail.
            const bool in_cell = x / n == 1 || y / n == 1;
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(picture.value.pixels[(static_cast<size_t>(y) * 3 * n + x) * 3 + k],
                          in_cell ? cross.at(x, y)[k] : 0.0f)
                    << x << ", " << y;
        }
}

TEST(LibraryPictures, TwelveFacePicturesAndRefusals)
{
    const int n = 3;
    const FloatImage picture = varied_latlong(3 * n, 4 * n);
    // Without the third argument the result is marked as not linear, which is checked below.
    const auto cut = omniremap::cut_picture(omniremap::MapKind::rd, image_of(picture));
    ASSERT_TRUE(cut.ok());
    ASSERT_EQ(cut.value.faces.size(), 12u);
    EXPECT_FALSE(cut.value.linear);
    const auto back = omniremap::assemble_picture(cut.value);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(same_bits(back.value.pixels, picture.pixels));  // every cell holds a face

    // The picture has a valid 3N x 4N shape, so the refusal is due to the kind.
    const auto not_cells = omniremap::cut_picture(omniremap::MapKind::c, image_of(picture));
    EXPECT_FALSE(not_cells.ok());
    EXPECT_EQ(not_cells.status.message, "A panorama of kind c is not stored as one picture of cells\n");
    // 12 is 4 * 3, but 10 is no multiple of 3, so no N fits both sides.
    const auto odd = omniremap::cut_picture(omniremap::MapKind::h, image_of(varied_latlong(10, 12)));
    EXPECT_FALSE(odd.ok());
    EXPECT_EQ(odd.status.message, "The picture is 10 x 12 pixels, not 3N x 4N\n");
    omniremap::Image short_picture = image_of(picture);
    // The width and height still promise 9 * 12 * 3 = 324 values and one is gone. The call has to
    // refuse this instead of reading past the end.
    short_picture.pixels.pop_back();
    EXPECT_FALSE(omniremap::cut_picture(omniremap::MapKind::cv, short_picture).ok());
}

TEST(LibraryWrite, GammaOnTheWayOutLeavesThePanoramaAlone)
{
    TempDir dir;
    omniremap::Panorama pano;
    pano.kind = omniremap::MapKind::p;
    pano.linear = true;
    pano.faces.push_back(image_of(varied_latlong(6, 3)));
    // A full copy taken before the write, to compare pixels and the linear flag with afterwards.
    const omniremap::Panorama before = pano;
    const omniremap::WriteReport wrote = omniremap::write(pano, dir.file("out"), omniremap::Format::ppm);
    ASSERT_TRUE(wrote.status.ok()) << wrote.status.message;
    EXPECT_EQ(wrote.files, std::vector<std::string>{dir.file("out.ppm")});
    EXPECT_TRUE(same_bits(pano.faces[0].pixels, before.faces[0].pixels));
    EXPECT_TRUE(pano.linear);
    // The file holds the gamma-raised values: 0.5 linear is byte 186, not 127.
    pano.faces[0].pixels.assign(pano.faces[0].pixels.size(), 0.5f);
    // 255 * 0.5^(1/2.2) is 186.08, and the file keeps 186. A second name is used, so out.ppm stays
    // as it was.
    ASSERT_TRUE(omniremap::write(pano, dir.file("half"), omniremap::Format::ppm).status.ok());
    const std::string bytes = read_file(dir.file("half.ppm"));
    // The header takes 11 bytes, then come 6 * 3 pixels of 3 bytes: 65 in all. With the size known
    // to be right, the last byte is sure to be a sample.
    ASSERT_EQ(bytes.size(), std::string("P6\n6 3\n255\n").size() + 6 * 3 * 3);
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 186);
    EXPECT_EQ(pano.faces[0].pixels, omniremap::Pixels(pano.faces[0].pixels.size(), 0.5f));
    // Not linear: no gamma step.
    pano.linear = false;
    // The same pixels with the flag off: 255 * 0.5 = 127.5 is cut down to 127.
    ASSERT_TRUE(omniremap::write(pano, dir.file("plain"), omniremap::Format::ppm).status.ok());
    EXPECT_EQ(static_cast<unsigned char>(read_file(dir.file("plain.ppm")).back()), 127);
}

TEST(LibraryWrite, ReadBackGivesTheSameFaces)
{
    TempDir dir;
    // 15 x 20 pixels give N = 5, so six faces of 5 x 5.
    const auto cut = omniremap::cut_picture(omniremap::MapKind::iv, image_of(varied_latlong(15, 20)), true);
    ASSERT_TRUE(cut.ok());
    for (omniremap::MapKind kind : {omniremap::MapKind::iv, omniremap::MapKind::i}) {
        omniremap::Panorama pano = cut.value;
        // Only the label changes and no pixel is moved, because both kinds hold the same six faces
        // in memory. They differ in how they are stored, and each way has to bring back the same
        // bits.
        pano.kind = kind;
        // The code in the name keeps the files of the two kinds apart.
        const std::string base = dir.file(std::string("pano_") + omniremap::code_of(kind));
        const omniremap::WriteReport wrote = omniremap::write(pano, base, omniremap::Format::pfm);
        ASSERT_TRUE(wrote.status.ok()) << wrote.status.message;
        EXPECT_EQ(wrote.files, omniremap::file_names(base, kind, omniremap::Format::pfm));
        const auto back = omniremap::read(base, kind, omniremap::Format::pfm);
        ASSERT_TRUE(back.ok()) << back.status.message;
        ASSERT_EQ(back.value.faces.size(), 6u);
        for (size_t f = 0; f < 6; ++f)
            EXPECT_TRUE(same_bits(back.value.faces[f].pixels, pano.faces[f].pixels)) << omniremap::code_of(kind) << f;
    }
}

TEST(LibraryErrors, StatusCarriesTheCommandLinesText)
{
    TempDir dir;
    // The program and the library say the same about a missing file.
    const auto missing = omniremap::read(dir.file("none"), omniremap::MapKind::p, omniremap::Format::pfm);
    EXPECT_FALSE(missing.ok());
    // The reader's own line, then the one naming the file.
    const std::string none = dir.file("none.pfm");
    EXPECT_EQ(missing.status.message, "Error reading file " + none + "\nNo such image:" + none + "!\n");
    // The program gets the full path as well, so that both messages name the same file and can be
    // compared as they are.
    const ProgramResult run = run_program(
        {"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "p", "/w", "8", "/h", "4", "/i", dir.file("none")}, dir.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, missing.status.message);

    const auto cube = omniremap::read(dir.file("none"), omniremap::MapKind::c, omniremap::Format::ppm);
    const std::string line = "No such image:" + dir.file("none.xp.ppm") + "!\n";
    // Only the end of the message is checked, as other lines may come before it. The length is
    // asserted first: with a shorter message the subtraction below would wrap around and substr
    // would throw.
    ASSERT_GE(cube.status.message.size(), line.size());
    EXPECT_EQ(cube.status.message.substr(cube.status.message.size() - line.size()), line);

    // A cross that is not 3N x 4N.
    write_pfm_file(dir.file("odd_cross.pfm"), varied_latlong(10, 10));
    // The kind cv makes the reader look for odd_cross.pfm under the name "odd". The file itself is
    // a good PFM; its 10 x 10 shape is what gets refused.
    const auto odd = omniremap::read(dir.file("odd"), omniremap::MapKind::cv, omniremap::Format::pfm);
    EXPECT_FALSE(odd.ok());
    EXPECT_EQ(odd.status.message, "The HDR image is not in vertical_cross format!\n");

    // Writing four channels to PFM, a source-only kind, a missing directory.
    omniremap::Panorama four;
    four.kind = omniremap::MapKind::p;
    // Two pixels of four channels, so 2 * 1 * 4 = 8 values.
    four.faces.push_back({2, 1, 4, omniremap::Pixels(8, 0.25f)});
    const omniremap::WriteReport refused = omniremap::write(four, dir.file("four"), omniremap::Format::pfm);
    EXPECT_FALSE(refused.status.ok());
    EXPECT_EQ(refused.status.message, "Only support 3 channels!\n");
    EXPECT_TRUE(refused.files.empty());
    // The same panorama under a source-only kind. The message speaks of the kind, not of the
    // channels.
    four.kind = omniremap::MapKind::b;
    EXPECT_EQ(omniremap::write(four, dir.file("ball"), omniremap::Format::tga).status.message,
              "A panorama of kind b cannot be written\n");
    // Neither refused write may leave a file behind; what remains is the cross written as input.
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"odd_cross.pfm"});
}

// Each failure names its cause next to its text, so that a caller can
// react by kind of fault without reading the words.
TEST(LibraryErrors, EachFailureNamesItsCause)
{
    TempDir dir;
    write_file(dir.file("garbage.pfm"), "not a picture at all\n");
    write_pfm_file(dir.file("odd_cross.pfm"), varied_latlong(10, 10));
    omniremap::Panorama four;
    four.kind = omniremap::MapKind::p;
    four.faces.push_back({2, 1, 4, omniremap::Pixels(8, 0.25f)});
    omniremap::Panorama ball = four;
    ball.kind = omniremap::MapKind::b;
    omniremap::Panorama three;
    three.kind = omniremap::MapKind::p;
    three.faces.push_back({2, 1, 3, omniremap::Pixels(6, 0.25f)});
    // No size is set, so the last two cases differ only in their source: one has none, the other
    // has a good one and fails on the missing size.
    omniremap::Target no_size;
    no_size.kind = omniremap::MapKind::c;

    using omniremap::ErrorCode;
    using omniremap::Format;
    using omniremap::MapKind;
    struct Case {
        const char* what;
        omniremap::Status status;
        ErrorCode code;
    };
    // All these calls run while the table is being built, so the input files above have to exist
    // by now. Each row keeps its own Status, and the loop merely looks at the outcomes.
    const Case cases[] = {
        {"a missing file", omniremap::read(dir.file("none"), MapKind::p, Format::pfm).status, ErrorCode::io},
        {"a missing face file", omniremap::read(dir.file("none"), MapKind::c, Format::ppm).status, ErrorCode::io},
        {"a file of other bytes", omniremap::read(dir.file("garbage"), MapKind::p, Format::pfm).status,
         ErrorCode::format},
        {"a cross of the wrong shape", omniremap::read(dir.file("odd"), MapKind::cv, Format::pfm).status,
         ErrorCode::format},
        {"four channels to PFM", omniremap::write(four, dir.file("four"), Format::pfm).status,
         ErrorCode::unsupported},
        {"a source-only kind written", omniremap::write(ball, dir.file("ball"), Format::tga).status,
         ErrorCode::invalid_argument},
        {"a missing directory", omniremap::write(three, dir.file("no/such/dir/x"), Format::pfm).status,
         ErrorCode::io},
        {"bits the format lacks", omniremap::write(three, dir.file("deep"), Format::ppm, {16, 95}).status,
         ErrorCode::unsupported},
        {"no source", omniremap::convert({}, no_size).status, ErrorCode::invalid_argument},
        {"no face size", omniremap::convert({{view_of(three)}}, no_size).status, ErrorCode::invalid_argument},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.status.ok()) << c.what;
        EXPECT_FALSE(c.status.message.empty()) << c.what;
        // Comparing the names makes a failure print words instead of numbers. One side has to be a
        // std::string, or two pointers would be compared in place of their text.
        EXPECT_EQ(omniremap::code_name(c.status.error()), std::string(omniremap::code_name(c.code))) << c.what;
    }
    // The file refused above as a cross reads well as a single picture, so the fault lay in its
    // shape, not its bytes. Success must also report the code none.
    const omniremap::Result<omniremap::Panorama> fine = omniremap::read(dir.file("odd_cross"), MapKind::p, Format::pfm);
    ASSERT_TRUE(fine.ok());
    EXPECT_EQ(fine.status.error(), ErrorCode::none);
}

// A longitude-latitude JPEG says it is a whole panorama (the photo-sphere
// fields); the same faces as a cubemap cross do not claim to be one.
TEST(LibraryWrite, OnlyALongitudeLatitudeJpegIsMarkedAsAPanorama)
{
    // JPEG support depends on the build, so its absence skips the test and does not fail it.
    if (!omniremap::has_format(omniremap::Format::jpg)) GTEST_SKIP() << "this build has no JPEG";
    TempDir dir;
    omniremap::Panorama pano;
    pano.kind = omniremap::MapKind::p;
    pano.faces.push_back(image_of(varied_latlong(32, 16)));
    ASSERT_TRUE(omniremap::write(pano, dir.file("pano"), omniremap::Format::jpg).status.ok());
    omniremap::Target target;
    target.kind = omniremap::MapKind::cv;
    target.face_size = 8;
    // The cross is made from the very panorama written above, so the two files differ in kind and
    // size but not in where their content comes from.
    const auto cross = omniremap::convert({{view_of(pano)}}, target);
    ASSERT_TRUE(cross.ok());
    ASSERT_TRUE(omniremap::write(cross.value, dir.file("cube"), omniremap::Format::jpg).status.ok());
    EXPECT_NE(read_file(dir.file("pano.jpg")).find("GPano:ProjectionType"), std::string::npos);
    // The cross layout adds "_cross" to the name. The search is for the bare prefix, so no field
    // of that group may appear at all.
    EXPECT_EQ(read_file(dir.file("cube_cross.jpg")).find("GPano"), std::string::npos);
}

TEST(LibraryNames, FileNamesOfEachLayout)
{
    using omniremap::file_names;
    using omniremap::Format;
    using omniremap::MapKind;
    EXPECT_EQ(file_names("out/pano", MapKind::cv, Format::pfm), std::vector<std::string>{"out/pano_cross.pfm"});
    // The order of the names is the order of the faces, which the reading and writing tests above
    // depend on when they pair files by index.
    EXPECT_EQ(file_names("out/pano", MapKind::c, Format::tga),
              (std::vector<std::string>{"out/pano.xp.tga", "out/pano.zn.tga", "out/pano.xn.tga", "out/pano.zp.tga",
                                        "out/pano.yp.tga", "out/pano.yn.tga"}));
    // h and rd share the name "pano.hp.ppm", so writing both under one base name would replace the
    // first file with the second.
    EXPECT_EQ(file_names("pano", MapKind::h, Format::ppm), std::vector<std::string>{"pano.hp.ppm"});
    EXPECT_EQ(file_names("pano", MapKind::rd, Format::ppm), std::vector<std::string>{"pano.hp.ppm"});
    EXPECT_EQ(file_names("pano", MapKind::p, Format::pfm), std::vector<std::string>{"pano.pfm"});
    // r is not a kind that can be written, yet its file name is still given, as reading needs one.
    EXPECT_EQ(file_names("pano", MapKind::r, Format::pfm), std::vector<std::string>{"pano.pfm"});
}

TEST(LibraryCodes, EveryCodeBothWaysWhateverItsCase)
{
    // The position in this list is the enum value, so a kind inserted in the middle of the enum
    // has to be inserted here too, and the limits 8, 9 and 12 below moved along.
    const char* kinds[] = {"c", "cv", "u", "uv", "i", "iv", "h", "rd", "p", "b", "m", "r"};
    for (int k = 0; k < 12; ++k) {
        const auto kind = static_cast<omniremap::MapKind>(k);
        EXPECT_STREQ(omniremap::code_of(kind), kinds[k]);
        // Starting from the last kind shows up a conversion that reports success without setting
        // its result, for each kind but r itself.
        omniremap::MapKind back = omniremap::MapKind::r;
        std::string upper = kinds[k];
        // Works for the letters a to z, which is all the codes consist of.
        for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
        ASSERT_TRUE(omniremap::kind_from_code(upper, back)) << upper;
        EXPECT_EQ(back, kind);
        // The first nine kinds, c to p, can be targets. The first eight of them have square faces;
        // p, at index 8, is the one target that does not.
        EXPECT_EQ(omniremap::is_target_kind(kind), k < 9) << kinds[k];
        EXPECT_EQ(omniremap::has_square_faces(kind), k < 8) << kinds[k];
    }
    const char* formats[] = {"ppm", "pfm", "tga"};
    for (int f = 0; f < 3; ++f) {
        const auto format = static_cast<omniremap::Format>(f);
        EXPECT_STREQ(omniremap::code_of(format), formats[f]);
        omniremap::Format back = omniremap::Format::tga;
        // Mixed case is tried on pfm, while the other two go in as they are.
        ASSERT_TRUE(omniremap::format_from_code(std::string(formats[f]) == "pfm" ? "PfM" : formats[f], back));
        EXPECT_EQ(back, format);
        EXPECT_TRUE(omniremap::has_format(format));
        // Of these three formats, tga alone keeps alpha.
        EXPECT_EQ(omniremap::format_keeps_alpha(format), f == 2);
    }
    omniremap::MapKind kind = omniremap::MapKind::p;
    omniremap::Format format = omniremap::Format::ppm;
    // An empty word, unknown words, and known codes with something added, even a space. A match on
    // the first letters alone would let "cvv" or "ppm2" through.
    for (const char* word : {"", "x", "cvv", "c ", "pmm", "ppm2"}) {
        EXPECT_FALSE(omniremap::kind_from_code(word, kind)) << word;
        EXPECT_FALSE(omniremap::format_from_code(word, format)) << word;
    }
    // The refusals must leave the caller's variables as they were, so a default set beforehand
    // survives a bad word.
    EXPECT_EQ(kind, omniremap::MapKind::p);
    EXPECT_EQ(format, omniremap::Format::ppm);
    EXPECT_STREQ(omniremap::version(), "1.0.0");
}
