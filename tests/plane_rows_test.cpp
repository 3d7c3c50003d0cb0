// Pictures read and written row by row: the rows come and go in each
// format's file order, the files are those of the whole-plane calls byte for
// byte, the gamma step leaves the caller's rows alone, and a short file is
// refused with the same line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "imageio/plane.h"
#include "test_support.h"

using namespace omniremap;

using namespace testing_support;
using namespace image_test;

namespace {

// A plane whose values differ from pixel to pixel and channel to channel,
// some above 1 and some below 0, so a clamp or a swapped row shows.
Plane varied_plane(int width, int height, int channels)
{
    // The cast comes first so that the whole product is computed in size_t rather than int.
    Plane plane(static_cast<size_t>(width) * height * channels);
    // The step 37 shares no factor with 301, so values repeat only after 301 samples, and the
    // largest picture made here, 5 x 4 x 4 = 80 samples, has no two alike. Sample 0 is -0.03 and
    // sample 8 is 296 / 280 - 0.03, about 1.03, so both ends of a clamp are met early.
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<float>((i * 37) % 301) / 280.0f - 0.03f;
    return plane;
}

// Makes a source that copies row y out of the plane and, unless asked is null, notes y in that
// vector. The lambda holds the plane by reference and the vector by pointer, so both must outlive
// the source.
PlaneRowSource rows_of(const Plane& plane, int width, int channels, std::vector<int>* asked)
{
    const size_t row_floats = static_cast<size_t>(width) * channels;
    return [&plane, row_floats, asked](int y, float* row) {
        if (asked != nullptr) asked->push_back(y);
        // With 5 pixels of 3 channels, row 2 is samples 30 to 44 of the plane.
        for (size_t i = 0; i < row_floats; ++i) row[i] = plane[static_cast<size_t>(y) * row_floats + i];
    };
}

// The input format matters even though only the output format is written: the two together decide
// whether the gamma step applies.
struct RowCase {
    Format input_format;
    Format output_format;
    int channels;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RowCase; otherwise a failure shows the raw bytes of the struct.
void PrintTo(const RowCase& c, std::ostream* os)
{
    *os << code_of(c.input_format) << " to " << code_of(c.output_format) << ", " << c.channels << " channels";
}

class PlaneRows : public testing::TestWithParam<RowCase> {};

// The same samples are written twice, row by row and as a whole plane, so comparing the two files
// checks the row writer without spelling out any format here.
TEST_P(PlaneRows, WriteGivesTheBytesOfWritePlaneAskingRowsInFileOrder)
{
    const RowCase& c = GetParam();
    const int width = 5, height = 4;
    TempDir dir;
    const std::string ext = format_extension(c.output_format);
    const PanoramaInfo input = single_info(c.input_format, width, height, c.channels);
    const PanoramaInfo output = single_info(c.output_format, width, height, c.channels);

    const Plane original = varied_plane(width, height, c.channels);
    std::vector<int> asked;
    const std::string by_rows = dir.file("rows" + ext);
    ASSERT_TRUE(write_plane_rows(input, output, by_rows.c_str(), rows_of(original, width, c.channels, &asked)));
    Plane whole = original;
    const std::string by_plane = dir.file("plane" + ext);
    ASSERT_TRUE(write_plane(whole, input, output, by_plane.c_str()));
    EXPECT_EQ(read_file(by_rows), read_file(by_plane));

    std::vector<int> expected;
    // For height 4 this gives 0, 1, 2, 3 for PPM and 3, 2, 1, 0 for the others. Comparing whole
    // vectors also catches a row asked for twice or left out.
    for (int k = 0; k < height; ++k) expected.push_back(c.output_format == Format::ppm ? k : height - 1 - k);
    EXPECT_EQ(asked, expected);
}

// The two readers are compared with each other and not with the samples written, because a byte
// format clamps and rounds those, and the gamma step may change them too.
TEST_P(PlaneRows, ReadHandsOverTheRowsOfReadPlane)
{
    const RowCase& c = GetParam();
    const int width = 5, height = 4;
    TempDir dir;
    const std::string path = dir.file(std::string("a") + format_extension(c.output_format));
    Plane written = varied_plane(width, height, c.channels);
    const PanoramaInfo output = single_info(c.output_format, width, height, c.channels);
    ASSERT_TRUE(write_plane(written, single_info(c.input_format, width, height, c.channels), output,
                            path.c_str()));

    Plane whole(written.size());
    ASSERT_TRUE(read_plane(whole, path.c_str(), output));
    // No sample in these files comes near -7, so a row that is not handed over keeps the filler
    // and fails the comparison below.
    Plane by_rows(written.size(), -7.0f);
    std::vector<int> handed;
    const size_t row_floats = static_cast<size_t>(width) * c.channels;
    // Each row is copied out inside the callback, at the place its y gives, so a file stored
    // bottom row first still fills the plane top row first.
    ASSERT_TRUE(read_plane_rows(path.c_str(), output, width, height, c.channels, [&](int y, const float* row) {
        handed.push_back(y);
        for (size_t i = 0; i < row_floats; ++i) by_rows[static_cast<size_t>(y) * row_floats + i] = row[i];
    }));
    EXPECT_EQ(by_rows, whole);
    // Each row once; PPM top row first, PFM and these TGA files bottom row first.
    std::vector<int> expected;
    for (int k = 0; k < height; ++k) expected.push_back(c.output_format == Format::ppm ? k : height - 1 - k);
    EXPECT_EQ(handed, expected);
}

// Four channels are paired with TGA output alone, since the PPM and PFM writers refuse them.
INSTANTIATE_TEST_SUITE_P(Formats, PlaneRows,
                         testing::Values(RowCase{Format::ppm, Format::ppm, 3}, RowCase{Format::pfm, Format::ppm, 3},
                                         RowCase{Format::pfm, Format::pfm, 3}, RowCase{Format::tga, Format::tga, 3},
                                         RowCase{Format::pfm, Format::tga, 3}, RowCase{Format::tga, Format::tga, 4},
                                         RowCase{Format::pfm, Format::tga, 4}),
                         [](const testing::TestParamInfo<RowCase>& info) {
                             // Test names within a suite must differ; the channel count keeps the
                             // 3 and 4 channel cases of the same format pair apart.
                             return std::string(code_of(info.param.input_format)) + "To" +
                                    code_of(info.param.output_format) + std::to_string(info.param.channels);
                         });

TEST(WritePlaneRows, GammaStepLeavesTheCallersRowsAlone)
{
    TempDir dir;
    const std::string path = dir.file("a.ppm");
    const Plane plane(3, 0.5f);
    std::vector<float> seen;
    // PFM input to PPM output is a pair that takes the gamma step. The writer sees just the row
    // buffer that the callback fills, not the plane.
    ASSERT_TRUE(write_plane_rows(single_info(Format::pfm, 1, 1), single_info(Format::ppm, 1, 1), path.c_str(),
                                 [&](int, float* row) {
                                     for (int i = 0; i < 3; ++i) row[i] = plane[static_cast<size_t>(i)];
                                 }));
    const std::string bytes = read_file(path);
    ASSERT_GE(bytes.size(), 3u);
    // Without the gamma step the half would be written as 127, so 186 shows that the step did run.
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 186);
    EXPECT_EQ(plane, Plane(3, 0.5f));
}

TEST(WritePlaneRows, RefusalsPrintWhatWritePlanePrints)
{
    TempDir dir;
    // Leaves the row as it is; these calls are to be refused, so the row contents do not matter.
    const auto zero = [](int, float*) {};
    for (Format format : {Format::ppm, Format::pfm}) {
        const std::string path = dir.file(std::string("a") + format_extension(format));
        // Starts as true so that the refusal has to change it.
        bool ok = true;
        std::string said = printed_by([&] {
            ok = write_plane_rows(single_info(Format::pfm, 2, 1, 4), single_info(format, 2, 1, 4), path.c_str(), zero);
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(said, "Only support 3 channels!\n");
    }
    const std::string path = dir.file("b.ppm");
    // Both calls share one capture, yet a single line is expected: the channel mismatch prints it,
    // and the null path is refused silently, as write_plane does.
    const std::string said = printed_by([&] {
        EXPECT_FALSE(write_plane_rows(single_info(Format::ppm, 1, 1), single_info(Format::ppm, 1, 1, 2),
                                      path.c_str(), zero));
        EXPECT_FALSE(write_plane_rows(single_info(Format::ppm, 1, 1), single_info(Format::ppm, 1, 1), nullptr, zero));
    });
    EXPECT_EQ(said, "Image plane does not hold the 1x1 picture to write to " + path + "\n");
    // The directory served the loop above as well, so this covers every refused call: neither a
    // picture nor a temporary was left.
    EXPECT_TRUE(list_dir(dir.path).empty());
}

// A PPM picture of more bytes than one block the reader takes at a time.
std::string big_ppm(int width, int height)
{
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // The i / 977 term stretches the repeat of the pattern from 256 bytes to 977 * 64 = 62528, so
    // data misplaced by a small multiple of 256 does not match all through.
    for (long i = 0; i < static_cast<long>(width) * height * 3; ++i)
        bytes.push_back(static_cast<char>((i * 131 + i / 977) % 256));
    return bytes;
}

TEST(ReadPlaneRows, PpmReadInBlocksKeepsEveryByte)
{
    // A row is 701 * 3 = 2103 bytes and the picture 1289139, so a block boundary can fall inside a
    // row and even inside a pixel.
    const int width = 701, height = 613;  // about 1.3 MB of pixels, rows not a power of two
    TempDir dir;
    const std::string path = dir.file("big.ppm");
    const std::string file = big_ppm(width, height);
    write_file(path, file);
    const PanoramaInfo info = single_info(Format::ppm, width, height);
    Plane plane(static_cast<size_t>(width) * height * 3);
    ASSERT_TRUE(read_plane(plane, path.c_str(), info));
    // Each sample is one byte in the file, so the plane size is also the pixel byte count. What
    // remains is the header, 15 bytes here.
    const size_t header = file.size() - plane.size();
    // ASSERT stops at the first wrong sample and prints its index, instead of reporting up to 1.3
    // million failures.
    for (size_t i = 0; i < plane.size(); ++i)
        ASSERT_EQ(plane[i], byte_to_float(static_cast<unsigned char>(file[header + i]))) << i;
}

TEST(ReadPlaneRows, ShortPpmIsRefusedWithOneLine)
{
    const int width = 701, height = 613;
    TempDir dir;
    const std::string path = dir.file("short.ppm");
    // The 1000 bytes cut off are fewer than the 2103 of a row, so the first 612 rows are complete
    // and just the last one is short.
    const std::string file = big_ppm(width, height);
    // Cut in the second block, in the middle of a row.
    write_file(path, file.substr(0, file.size() - 1000));
    const PanoramaInfo info = single_info(Format::ppm, width, height);
    // Filled with ones so that the zeros expected below prove the plane was cleared, including the
    // rows whose data was present.
    Plane plane(static_cast<size_t>(width) * height * 3, 1.0f);
    bool ok = true;
    std::string said = printed_by([&] { ok = read_plane(plane, path.c_str(), info); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, "Image " + path + " ends before its pixel data does\n");
    EXPECT_EQ(plane, Plane(plane.size(), 0.0f));
    // The row reader may have handed over rows before it met the end, so its caller has to go by
    // the result and not by having received rows.
    said = printed_by([&] {
        ok = read_plane_rows(path.c_str(), info, width, height, 3, [](int, const float*) {});
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, "Image " + path + " ends before its pixel data does\n");
}

TEST(ReadPlaneRows, RefusalsPrintWhatReadPlanePrints)
{
    TempDir dir;
    const std::string path = dir.file("a.ppm");
    // A valid 2x1 file of six samples, so the refusals below come from the arguments and not from
    // the file.
    write_file(path, "P6\n2 1\n255\n" + std::string(6, '\x40'));
    const auto none = [](int, const float*) {};
    std::string said = printed_by([&] {
        EXPECT_FALSE(read_plane_rows(nullptr, single_info(Format::ppm, 2, 1), 2, 1, 3, none));
    });
    EXPECT_EQ(said, "No image file name given\n");
    said = printed_by([&] {
        EXPECT_FALSE(read_plane_rows(path.c_str(), single_info(Format::ppm, 2, 1), 2, 1, 5, none));
    });
    EXPECT_EQ(said, "Image plane for " + path + " does not match the picture it should hold\n");
    // 1x2 and 2x1 both need six bytes, so a check of the total size would let this pass. The
    // message names 1x2 as expected, which is the size passed as arguments, not the 2x1 of the
    // record.
    said = printed_by([&] {
        EXPECT_FALSE(read_plane_rows(path.c_str(), single_info(Format::ppm, 2, 1), 1, 2, 3, none));
    });
    EXPECT_EQ(said, "Image " + path + " is 2x1 with 3 channels, but 1x2 with 3 channels was expected\n");
}

}  // namespace
