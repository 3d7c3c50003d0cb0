/*
 * Checks the conversion between float samples and bytes, and what whole-plane reads and writes do
 * with real files in temporary directories. Most file tests build a picture record, call
 * write_plane or read_plane while capturing what is printed, then compare the result, the exact
 * text and the directory listing. Parameterized suites run one body over several formats or format
 * pairs. The failing writes are provoked through the file system itself, and the one that needs a
 * process-wide limit runs in a forked child so that the other tests are not affected.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <limits>
#include <string>

#include "image_test_util.h"
#include "imageio/plane.h"
#include "test_support.h"

using namespace omniremap;

using namespace testing_support;
using namespace image_test;

// Values are scaled by 255 and the fraction is dropped, not rounded: 0.999 gives 254.745 and so
// 254, and 0.5 gives 127.5 and so 127. Anything below 0 ends at 0, anything above 1 at 255, and
// NaN at 0.
TEST(ToByte, Figures)
{
    const float inf = std::numeric_limits<float>::infinity();
    // 8421504 * 255 is 2147483520, the largest float below 2 to the 31st, so that product still
    // fits an int, while those of 1e30 and infinity do not. Both sides of that border must clamp.
    // The float just below 1 has to give 254, which fails if the product is rounded up to 255.
    const struct {
        float value;
        int byte;
    } cases[] = {
        {1.0f, 255}, {0.999f, 254}, {2.5f, 255}, {0.0f, 0}, {0.5f, 127},
        {-0.0f, 0}, {-0.5f, 0}, {-1e30f, 0}, {-inf, 0}, {inf, 255},
        {1e30f, 255}, {8421504.0f, 255}, {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::nextafter(1.0f, 0.0f), 254}, {1.0f / 255.0f, 1},
    };
    // The int cast makes a failure print a number; an unsigned char would be shown as a character
    // too.
    for (const auto& c : cases) EXPECT_EQ(int(to_byte(c.value)), c.byte) << c.value;
}

TEST(ByteToFloat, ScaleIsTheFloatNearestOneOver255)
{
    // Comparing bit patterns pins the exact float, so even the neighbouring value fails.
    EXPECT_EQ(bits(byte_to_float(1)), 0x3B808081u);
    EXPECT_EQ(byte_to_float(0), 0.0f);
    EXPECT_EQ(byte_to_float(255), 1.0f);
    // Multiplying by 128 changes just the exponent, so this product is exact and shows the scale
    // without rounding.
    EXPECT_EQ(byte_to_float(128), 128.0f * 0.003921568859368563f);
}

// Because to_byte drops the fraction, a product even slightly under b would come back as b - 1.
// The scale lies just above 1/255, which works against that, and the loop confirms it for all 256
// values.
TEST(ByteToFloat, EveryByteComesBack)
{
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(int(to_byte(byte_to_float(static_cast<unsigned char>(b)))), b);
}

// PFM samples going to a byte format take the gamma step, so a half is written as 186. Between
// byte formats there is no step and it is plain 0.5 * 255, cut to 127.
struct GammaCase {
    Format input_format;
    Format output_format;
    int byte;  // the byte written for a plane value 0.5
};

void PrintTo(const GammaCase& c, std::ostream* os)
{
    *os << code_of(c.input_format) << " to " << code_of(c.output_format) << " writes " << c.byte;
}

class GammaStep : public testing::TestWithParam<GammaCase> {};

// One grey pixel is enough: its three samples are equal, so the different channel orders of PPM
// and TGA do not matter.
TEST_P(GammaStep, HalfBecomesTheExpectedByte)
{
    const GammaCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(std::string("a") + format_extension(c.output_format));
    Plane plane(3, 0.5f);
    ASSERT_TRUE(write_plane(plane, single_info(c.input_format, 1, 1),
                            single_info(c.output_format, 1, 1), path.c_str()));
    const std::string bytes = read_file(path);
    ASSERT_GE(bytes.size(), 3u);
    // The pixel is the last thing in either format, so counting from the end avoids needing the
    // header length.
    for (size_t i = bytes.size() - 3; i < bytes.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(bytes[i]), c.byte);
    // The gamma step is applied on the way out only: the caller's plane is
    // left as it was.
    EXPECT_EQ(plane, Plane(3, 0.5f));
}

INSTANTIATE_TEST_SUITE_P(Formats, GammaStep,
                         testing::Values(GammaCase{Format::pfm, Format::tga, 186},
                                         GammaCase{Format::pfm, Format::ppm, 186},
                                         GammaCase{Format::ppm, Format::ppm, 127},
                                         GammaCase{Format::tga, Format::tga, 127},
                                         GammaCase{Format::ppm, Format::tga, 127}),
                         [](const testing::TestParamInfo<GammaCase>& info) {
                             // Each format pair occurs once in the table, so the pair alone makes
                             // a unique test name.
                             return std::string(code_of(info.param.input_format)) + "To" +
                                    code_of(info.param.output_format);
                         });

TEST(WritePlane, PfmToPfmKeepsValues)
{
    TempDir dir;
    const std::string path = dir.file("a.pfm");
    // 2 and -3 lie outside 0 to 1, so a clamp or a gamma step between two PFM files would change
    // them.
    Plane plane = {0.5f, 2.0f, -3.0f};
    ASSERT_TRUE(write_plane(plane, single_info(Format::pfm, 1, 1), single_info(Format::pfm, 1, 1),
                            path.c_str()));
    EXPECT_EQ(plane[0], 0.5f);
    const FloatImage back = read_pfm_file(path);
    // Stops before the pixels are indexed if the file did not read back as expected.
    ASSERT_EQ(back.width, 1);
    EXPECT_EQ(back.pixels[0], 0.5f);
    EXPECT_EQ(back.pixels[2], -3.0f);
}

TEST(WritePlane, FourChannelsRefusedForPpmAndPfm)
{
    for (Format format : {Format::ppm, Format::pfm}) {
        TempDir dir;
        const std::string path = dir.file(std::string("a") + format_extension(format));
        // Eight samples are exactly 2 x 1 x 4, so the plane fits its record and the channel count
        // is the sole reason to refuse.
        Plane plane(8, 0.25f);
        bool ok = true;
        const std::string said = printed_by([&] {
            ok = write_plane(plane, single_info(Format::pfm, 2, 1, 4), single_info(format, 2, 1, 4),
                             path.c_str());
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(said, "Only support 3 channels!\n");
        EXPECT_TRUE(list_dir(dir.path).empty());
    }
}

TEST(WritePlane, MissingPlaneOrPathGivesFalseSilently)
{
    TempDir dir;
    Plane empty;
    Plane plane(3, 0.0f);
    const PanoramaInfo info = single_info(Format::ppm, 1, 1);
    const std::string said = printed_by([&] {
        // An empty plane counts as no plane at all and is refused without a message, even though
        // the path is usable.
        EXPECT_FALSE(write_plane(empty, info, info, dir.file("a.ppm").c_str()));
        EXPECT_FALSE(write_plane(plane, info, info, nullptr));
    });
    EXPECT_EQ(said, "");
    EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(WritePlane, EveryByteSurvivesReadWrite)
{
    // 16 x 16 pixels of 3 channels hold every byte value at least once.
    TempDir dir;
    std::string pixels;
    // 7 is odd, so i * 7 runs through all 256 byte values in every 256 steps, and the 768 bytes
    // hold each of them three times.
    for (int i = 0; i < 16 * 16 * 3; ++i) pixels.push_back(static_cast<char>((i * 7) % 256));
    const std::string ppm = dir.file("in.ppm");
    write_file(ppm, "P6\n16 16\n255\n" + pixels);
    Plane plane(16 * 16 * 3);
    const PanoramaInfo info = single_info(Format::ppm, 16, 16);
    ASSERT_TRUE(read_plane(plane, ppm.c_str(), info));
    const std::string out = dir.file("out.ppm");
    ASSERT_TRUE(write_plane(plane, info, info, out.c_str()));
    // Whole files are compared, so the writer's header must match the one typed above. PPM to PPM
    // takes no gamma step, which is what lets the bytes survive.
    EXPECT_EQ(read_file(out), read_file(ppm));
}

// The plane is the record's width x height, one file's picture, whatever
// the kind (the image layer knows no kinds); a file of another size is
// refused and leaves the plane cleared.
TEST(ReadPlane, ThePlaneIsTheRecordsWidthAndHeight)
{
    TempDir dir;
    const std::string path = dir.file("a.ppm");
    std::string pixels;
    // 3 x 4 pixels of 3 channels are 36 samples, each byte equal to its index, so sample 35
    // checked below is the last one.
    for (int i = 0; i < 36; ++i) pixels.push_back(static_cast<char>(i));
    write_file(path, "P6\n3 4\n255\n" + pixels);
    for (MapKind kind : {MapKind::p, MapKind::cv, MapKind::c}) {
        // Names the kind in any failure message from this pass of the loop.
        SCOPED_TRACE(code_of(kind));
        PanoramaInfo info = single_info(Format::ppm, 3, 4);
        info.kind = kind;
        info.face_size = 1;  // not what sizes the plane
        Plane plane(36);
        ASSERT_TRUE(read_plane(plane, path.c_str(), info));
        EXPECT_EQ(plane[35], byte_to_float(35));
        // The record now fits the three-sample plane below, so just the file has the wrong size.
        info.width = info.height = 1;
        Plane face(3, 1.0f);
        const std::string said = printed_by([&] { EXPECT_FALSE(read_plane(face, path.c_str(), info)); });
        EXPECT_EQ(said, "Image " + path + " is 3x4 with 3 channels, but 1x1 with 3 channels was expected\n");
        EXPECT_EQ(face, Plane(3, 0.0f));
    }
}

// Where a write cannot succeed: the write gives false, leaves no temporary
// behind and leaves a good file of the same name as it was.
struct FailedWrite {
    // Used both as the printed parameter and as the test name, so it may hold letters, digits and
    // underscores only.
    const char* name;
    Format format;
};

void PrintTo(const FailedWrite& c, std::ostream* os) { *os << c.name; }

class SafeWrite : public testing::TestWithParam<FailedWrite> {};

// The directory around the target takes files, so this is reported as an error while writing, not
// with the "Cannot write image" line of the three tests that follow, where no file can be created.
TEST_P(SafeWrite, PathIsADirectory)
{
    TempDir dir;
    const std::string path = dir.file(std::string("a") + format_extension(GetParam().format));
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    Plane plane(3, 0.5f);
    const PanoramaInfo info = single_info(GetParam().format, 1, 1);
    bool ok = true;
    const std::string said = printed_by([&] { ok = write_plane(plane, info, info, path.c_str()); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, "Error writing file " + path + "\n");
    // The directory standing at the path is the sole entry, so it was not replaced and no
    // temporary was left beside it.
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{std::string("a") + format_extension(GetParam().format)});
}

TEST_P(SafeWrite, DirectoryThatCannotBeWritten)
{
    // /proc takes no new files, not even from root.
    const std::string path = std::string("/proc/omniremap-test") + format_extension(GetParam().format);
    Plane plane(3, 0.5f);
    const PanoramaInfo info = single_info(GetParam().format, 1, 1);
    bool ok = true;
    const std::string said = printed_by([&] { ok = write_plane(plane, info, info, path.c_str()); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, "Cannot write image: " + path + "\n");
}

TEST_P(SafeWrite, DirectoryWithoutWritePermission)
{
    // Permissions do not stop root, and CI runs as root: there the directory
    // that takes no files is a plain file standing where the directory
    // should be, which stops everyone.
    TempDir dir;
    const std::string sub = dir.file("ro");
    // The effective user is the one whose permissions the kernel checks when a file is created.
    const bool root = geteuid() == 0;
    if (root)
        write_file(sub, "a file, not a directory");
    else
        ASSERT_EQ(mkdir(sub.c_str(), 0555), 0);
    const std::string path = sub + "/a" + format_extension(GetParam().format);
    Plane plane(3, 0.5f);
    const PanoramaInfo info = single_info(GetParam().format, 1, 1);
    bool ok = true;
    const std::string said = printed_by([&] { ok = write_plane(plane, info, info, path.c_str()); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, "Cannot write image: " + path + "\n");
    if (root) {
        EXPECT_EQ(read_file(sub), "a file, not a directory");
    } else {
        EXPECT_TRUE(list_dir(sub).empty());
        // Gives back the write permission, without which an ordinary user could not add or remove
        // entries in it.
        chmod(sub.c_str(), 0755);
    }
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"ro"});
}

// The writer does not create parent directories: the write fails and the listing stays empty.
TEST_P(SafeWrite, DirectoryThatDoesNotExist)
{
    TempDir dir;
    const std::string path = dir.file("missing/a") + format_extension(GetParam().format);
    Plane plane(3, 0.5f);
    const PanoramaInfo info = single_info(GetParam().format, 1, 1);
    bool ok = true;
    const std::string said = printed_by([&] { ok = write_plane(plane, info, info, path.c_str()); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, "Cannot write image: " + path + "\n");
    EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST_P(SafeWrite, WriteFailingMidwayKeepsTheGoodFile)
{
    TempDir dir;
    const std::string name = std::string("a") + format_extension(GetParam().format);
    const std::string path = dir.file(name);
    write_file(path, "a good file");
    // 64 * 64 * 3 is 12288 samples of at least one byte each, far beyond the 100 bytes allowed
    // below.
    const PanoramaInfo info = single_info(GetParam().format, 64, 64);
    // A child process whose files may grow to 100 bytes at most: the pixel
    // data cannot be written.
    std::fflush(stdout);
    // The limit holds for a whole process and an ordinary user cannot raise the hard one again,
    // hence the child. Standard output is flushed beforehand because buffered text would be copied
    // into the child and could be printed twice.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default this signal ends the process. Ignored, it lets the write call fail with an
        // error that write_plane can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        Plane plane(64 * 64 * 3, 0.5f);
        bool ok = true;
        const std::string said = printed_by([&] { ok = write_plane(plane, info, info, path.c_str()); });
        // The parent does not see assertion failures made in the child, so the verdict travels as
        // the exit status, 0 for the expected refusal. _exit runs no destructors, so the child's
        // copy of dir does not act on the directory while the parent still uses it.
        _exit(!ok && said == "Error writing file " + path + "\n" ? 0 : 1);
    }
    expect_good_file_kept_by(pid, dir.path, path);
}

// The counterpart of the failing cases: the old content is gone and the listing holds exactly the
// one name, so any temporary used on the way was renamed or removed.
TEST_P(SafeWrite, GoodWriteReplacesTheOldFileAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string name = std::string("a") + format_extension(GetParam().format);
    const std::string path = dir.file(name);
    write_file(path, "an old file");
    Plane plane(3, 0.5f);
    const PanoramaInfo info = single_info(GetParam().format, 1, 1);
    ASSERT_TRUE(write_plane(plane, info, info, path.c_str()));
    EXPECT_NE(read_file(path), "an old file");
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(Formats, SafeWrite,
                         testing::Values(FailedWrite{"Ppm", Format::ppm}, FailedWrite{"Pfm", Format::pfm},
                                         FailedWrite{"Tga", Format::tga}),
                         [](const testing::TestParamInfo<FailedWrite>& info) {
                             return std::string(info.param.name);
                         });
