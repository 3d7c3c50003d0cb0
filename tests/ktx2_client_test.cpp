// KTX2 files read back by ktx-parse (tests/web, installed from its lock file
// by tests/web/install.sh, which the test runs first): every header field, the data format descriptor of
// each texel format as the Khronos data format document lays it out, the
// key/value data, and every level's bytes.
#include <gtest/gtest.h>

#include <cmath>

#include "format_clients.h"
#include "imageio/container_bytes.h"
#include "imageio/containers.h"
#include "test_support.h"

namespace {

using namespace omniremap;

// A cube of three levels, 4, 2 and 1 texels wide, with six RGBA faces each. The colours come from
// a fixed formula, so the test can encode the same texels again and compare them with what the
// reader found in the file.
Texture small_cube()
{
    Texture texture;
    texture.cube = true;
    for (int n : {4, 2, 1}) {
        std::vector<Image> faces;
        for (int f = 0; f < 6; ++f) {
            Image face{n, n, 4, {}};
            face.pixels.resize(size_t(n) * n * 4);
            // Alpha (i % 4 == 3) is 1. A colour takes one of eleven steps from 0.1 to 0.1 + 0.37 *
            // 10 = 3.8, so values above 1 occur. Face and level size enter the sum to tell them
            // apart: on the 4 texel level i = 0 gives step 4 (1.58) on face 0 and step 7 on face
            // 1.
            for (size_t i = 0; i < face.pixels.size(); ++i)
                face.pixels[i] = i % 4 == 3 ? 1.0f : static_cast<float>(0.1 + 0.37 * ((i * 7 + f * 3 + n) % 11));
            faces.push_back(std::move(face));
        }
        texture.levels.push_back(std::move(faces));
    }
    return texture;
}

// What the reader must report for one texel format. These numbers are written out instead of being
// asked of the library, so a wrong value there cannot agree with itself.
struct Expected {
    TexelFormat format;
    int vk_format;
    int type_size;
    int transfer;
    // bitOffset, bitLength - 1, channelType, sampleLower, sampleUpper
    const char* samples;
};

// The samples are compared as text with the reader's JSON, so their order and the lack of spaces
// count. In the rg11b10f row 22 + 9 + 1 = 32 bits fill the 4 bytes of a texel; rgb9e5 lists its
// exponent at bit 27 three times, once after each colour.
const Expected kFormats[] = {
    {TexelFormat::rgba16f, 97, 2, 1,
     "[[0,15,192,3212836864,1065353216],[16,15,193,3212836864,1065353216],[32,15,194,3212836864,1065353216],"
     "[48,15,207,3212836864,1065353216]]"},
    {TexelFormat::rgba32f, 109, 4, 1,
     "[[0,31,192,3212836864,1065353216],[32,31,193,3212836864,1065353216],[64,31,194,3212836864,1065353216],"
     "[96,31,207,3212836864,1065353216]]"},
    {TexelFormat::rgb9e5, 123, 4, 1,
     "[[0,8,0,0,256],[27,4,32,15,31],[9,8,1,0,256],[27,4,33,15,31],[18,8,2,0,256],[27,4,34,15,31]]"},
    {TexelFormat::rg11b10f, 122, 4, 1, "[[0,10,128,0,1065353216],[11,10,129,0,1065353216],[22,9,130,0,1065353216]]"},
    {TexelFormat::rgba8srgb, 43, 1, 2, "[[0,7,0,0,255],[8,7,1,0,255],[16,7,2,0,255],[24,7,31,0,255]]"},
};

TEST(Ktx2Client, KtxParseReadsEveryFieldBack)
{
    testing_support::TempDir dir;
    const std::string web = std::string(OMNIREMAP_SOURCE_DIR) + "/tests/web";
    bool installed = false;
    std::string install_errors;
    format_clients::run("sh '" + web + "/install.sh'", installed, &install_errors);
    // Fatal, since without the installed reader each later failure would look like a fault in the
    // written file.
    ASSERT_TRUE(installed) << "npm ci in tests/web failed: " << install_errors;
    const std::string reader = web + "/read_ktx2.js";
    const Texture texture = small_cube();
    for (const Expected& e : kFormats)
        for (int zstd : {0, 19}) {
            // A build without zstd still checks the plain files.
            if (zstd > 0 && !has_zstd()) continue;
            const std::string path = dir.file("cube.ktx2");
            ContainerWrite how;
            how.texels = e.format;
            how.zstd_level = zstd;
            Status status;
            ASSERT_TRUE(write_ktx2(path.c_str(), texture, how, status)) << status.message;
            bool ok = false;
            std::string errors;
            const std::string json = format_clients::run("node '" + reader + "' '" + path + "'", ok, &errors);
            ASSERT_TRUE(ok) << "ktx-parse failed: " << errors;

            const int bytes = texel_format_row(e.format).bytes;
            std::string levels;
            for (size_t l = 0; l < texture.levels.size(); ++l) {
                const int n = texture.levels[l][0].width;
                // One level as the file must hold it: six faces one after another without padding.
                // For rgba16f the first level is 6 * 4 * 4 * 8 = 768 bytes.
                std::vector<unsigned char> data(size_t(6) * n * n * bytes);
                for (int f = 0; f < 6; ++f) encode_face(texture.levels[l][f], e.format, data.data() + size_t(f) * n * n * bytes);
                uint32_t sum = 0;
                for (unsigned char b : data) sum += b;
                const std::string plain = std::to_string(data.size());
                // One entry of the list for the plain case, where stored and unpacked lengths
                // agree and the byte sum stands for the content. The last rgba8srgb level has 6 *
                // 1 * 1 * 4 = 24 bytes.
                levels += std::string(l ? "," : "") + "{\"byteLength\":" + (zstd ? "" : plain) +
                          (zstd ? "" : ",\"uncompressedByteLength\":" + plain + ",\"sum\":" + std::to_string(sum)) +
                          (zstd ? "" : "}");
            }
            if (zstd) {
                // Packed levels: their lengths are the packer's, their
                // unpacked length must be the level's.
                for (size_t l = 0; l < texture.levels.size(); ++l) {
                    const int n = texture.levels[l][0].width;
                    EXPECT_NE(json.find("\"uncompressedByteLength\":" + std::to_string(6 * n * n * bytes)), std::string::npos)
                        << json;
                }
                EXPECT_NE(json.find("\"supercompressionScheme\":2"), std::string::npos) << json;
            } else {
                // The brackets belong to the text searched for, so a missing, extra or reordered
                // level fails too.
                EXPECT_NE(json.find("\"levels\":[" + levels + "]"), std::string::npos) << json;
                EXPECT_NE(json.find("\"supercompressionScheme\":0"), std::string::npos) << json;
            }
            const std::string head = "{\"vkFormat\":" + std::to_string(e.vk_format) +
                                     ",\"typeSize\":" + std::to_string(e.type_size) +
                                     ",\"pixelWidth\":4,\"pixelHeight\":4,\"pixelDepth\":0,\"layerCount\":0,\"faceCount\":6,";
            // rfind from position 0 can match at the very start and nowhere else, so this asks
            // whether the JSON begins with head.
            EXPECT_EQ(json.rfind(head, 0), 0u) << json;
            const std::string dfd = "\"dfd\":{\"vendorId\":0,\"descriptorType\":0,\"versionNumber\":2,\"colorModel\":1,"
                                    "\"colorPrimaries\":1,\"transferFunction\":" +
                                    std::to_string(e.transfer) +
                                    ",\"flags\":0,\"texelBlockDimension\":[0,0,0,0],\"bytesPlane\":[" +
                                    std::to_string(bytes) + ",0,0,0,0,0,0,0],\"samples\":" + e.samples + "}";
            EXPECT_NE(json.find(dfd), std::string::npos) << texel_format_row(e.format).word << "\n" << json;
            // OMNIREMAP_VERSION has to be a string literal, because it is joined to its neighbours
            // at compile time.
            EXPECT_NE(json.find("\"keyValue\":{\"KTXorientation\":\"rd\",\"KTXwriter\":\"omniremap " OMNIREMAP_VERSION "\"}"),
                      std::string::npos)
                << json;
        }
}

}  // namespace
