// Golden hashes: the program is run over a fixed set of conversions and every
// file it leaves, every byte it prints on standard output and its exit status
// must stay exactly what they were when the table below was made. Any change
// of the output, however small, is caught here; a deliberate one renews the
// table (see the comment above kSources and kCases).
//
// The sources are made here from fixed formulas. The longitude-latitude PFM,
// PPM and TGA pictures and the disc pictures use only + - * / on small whole
// numbers, so they are the same bits everywhere; the direction picture comes
// from test_support's direction_latlong. Their own hashes are checked first
// (kSources), so that a change in the test's sources is not mistaken for a
// change in the program. Every other input kind (six faces, crosses, twelve
// faces) is made by an earlier conversion of the table: each case runs in its
// own directory, named after the case, and a later case reads an earlier
// one's output as ../NAME/pano.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

// FNV-1a, 64 bits.
uint64_t fnv1a(const std::string& bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

struct FileHash {
    std::string name;
    uint64_t hash;
};

struct GoldenCase {
    std::string name;       // also the directory the case runs in
    std::string arguments;  // split at spaces
    int status;
    uint64_t stdout_hash;
    std::vector<FileHash> files;  // everything in the directory afterwards, sorted by name
};

struct GoldenGroup {
    std::string what;
    std::vector<GoldenCase> cases;
};

// ---------------------------------------------------------------------------
// The sources.

// A smooth colour field with a fine texture over a w x h picture, at pixel
// (x, y) counted from the top left: red and green rise above 1, blue dips a
// little below 0 in one corner.
void field(int w, int h, int x, int y, float rgb[3])
{
    const double u = (x + 0.5) / w;
    const double v = (y + 0.5) / h;
    rgb[0] = static_cast<float>(4 * u * (1 - u) * (0.4 + 1.8 * v));
    rgb[1] = static_cast<float>(0.1 + 2.4 * v * v * (1 - u));
    rgb[2] = static_cast<float>(1.2 - 1.3 * u * v + 0.05 * ((x * 7 + y * 3) % 5));
}

FloatImage field_image(int w, int h)
{
    FloatImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) field(w, h, x, y, image.at(x, y));
    return image;
}

// 8-bit red, green, blue and alpha of pixel (x, y): ramps across and down,
// a wrapping pattern and an alpha that never repeats along a row.
void byte_pixel(int w, int h, int x, int y, unsigned char p[4])
{
    p[0] = static_cast<unsigned char>(x * 255 / (w - 1));
    p[1] = static_cast<unsigned char>(y * 255 / (h - 1));
    p[2] = static_cast<unsigned char>((x * x + 3 * x * y + 17) % 256);
    p[3] = static_cast<unsigned char>(255 - (x * 3 + y * 5) % 200);
}

std::string ppm_bytes(int w, int h)
{
    std::string b = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char p[4];
            byte_pixel(w, h, x, y, p);
            b.append(reinterpret_cast<const char*>(p), 3);
        }
    return b;
}

// Uncompressed true-colour TGA, blue green red (alpha) a pixel; with alpha
// stored from the top row down, without from the bottom row up, so that both
// orders are read.
std::string tga_bytes(int w, int h, bool alpha)
{
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = static_cast<char>(w & 0xFF);
    b[13] = static_cast<char>(w >> 8);
    b[14] = static_cast<char>(h & 0xFF);
    b[15] = static_cast<char>(h >> 8);
    b[16] = static_cast<char>(alpha ? 32 : 24);
    b[17] = static_cast<char>(alpha ? 0x28 : 0x00);
    for (int r = 0; r < h; ++r) {
        const int y = alpha ? r : h - 1 - r;
        for (int x = 0; x < w; ++x) {
            unsigned char p[4];
            byte_pixel(w, h, x, y, p);
            b.push_back(static_cast<char>(p[2]));
            b.push_back(static_cast<char>(p[1]));
            b.push_back(static_cast<char>(p[0]));
            if (alpha) b.push_back(static_cast<char>(p[3]));
        }
    }
    return b;
}

// Writes the sources into `dir`: "lat" as PFM, PPM and TGA with alpha
// (64 x 32), "lat24" as TGA without alpha, "dir" the direction picture as
// PFM, "ball" a 32 x 32 disc picture as PFM, PPM and TGA, and "wide" a
// 64 x 32 PFM as cross and as twelve-face file, neither of which it can be.
void make_sources(const TempDir& dir)
{
    write_pfm_file(dir.file("lat.pfm"), field_image(64, 32));
    write_file(dir.file("lat.ppm"), ppm_bytes(64, 32));
    write_file(dir.file("lat.tga"), tga_bytes(64, 32, true));
    write_file(dir.file("lat24.tga"), tga_bytes(64, 32, false));
    write_pfm_file(dir.file("dir.pfm"), direction_latlong(64, 32));
    write_pfm_file(dir.file("ball.pfm"), field_image(32, 32));
    write_file(dir.file("ball.ppm"), ppm_bytes(32, 32));
    write_file(dir.file("ball.tga"), tga_bytes(32, 32, false));
    write_pfm_file(dir.file("wide_cross.pfm"), field_image(64, 32));
    write_pfm_file(dir.file("wide.hp.pfm"), field_image(64, 32));
}

// ---------------------------------------------------------------------------
// The expected values.
//
// To renew kSources and kCases after a deliberate change of the output, run
//   OMNIREMAP_PRINT_GOLDEN=1 build/omniremap_tests --gtest_filter='GoldenHashes.*'
// which prints both tables, in this syntax, from the current program instead
// of comparing (the tests then pass whatever the values); paste them here and
// review the diff case by case. The comment above each row, the first line
// the run printed, is written by that same printout.

const std::vector<FileHash> kSources = {
    {"ball.pfm", 0x52fc22b6f91c992dull},
    {"ball.ppm", 0xf79dc17470278505ull},
    {"ball.tga", 0xf367f1d3cc67bdbbull},
    {"dir.pfm", 0x3e8f1264c9c23eccull},
    {"lat.pfm", 0x8840531f4b33c0a8ull},
    {"lat.ppm", 0x2d46b5f3a29d9c22ull},
    {"lat.tga", 0xfaa7f8b30d5ac833ull},
    {"lat24.tga", 0x455c44174de75513ull},
    {"wide.hp.pfm", 0x8840531f4b33c0a8ull},
    {"wide_cross.pfm", 0x8840531f4b33c0a8ull},
};

const std::vector<GoldenGroup> kCases = {
    {"Longitude-latitude PFM into every output kind; these are the sources of the other input kinds further down.",
     {
         // prints "pano.yn.pfm"
         {"lat_pfm_to_c_pfm", "/it pfm /if p /ot pfm /of c /s 16 /i ../lat",
          0, 0x637629b7c3768ea5ull,
          {{"pano.xn.pfm", 0x80539f985c3409d9ull}, {"pano.xp.pfm", 0x1413f0e33ea3cb42ull},
           {"pano.yn.pfm", 0xb0d3bab5d0512966ull}, {"pano.yp.pfm", 0x17d2ea45a009e5c8ull},
           {"pano.zn.pfm", 0x3a0c7f02782ee8dfull}, {"pano.zp.pfm", 0x0cc39ce236597a79ull}}},
         // prints "pano_cross.pfm"
         {"lat_pfm_to_cv_pfm", "/it pfm /if p /ot pfm /of cv /s 16 /i ../lat",
          0, 0x0bd449a1d56b6bf9ull,
          {{"pano_cross.pfm", 0x0e516370e3d9cb67ull}}},
         // prints "pano.yn.pfm"
         {"lat_pfm_to_u_pfm", "/it pfm /if p /ot pfm /of u /s 16 /i ../lat",
          0, 0x637629b7c3768ea5ull,
          {{"pano.xn.pfm", 0x85e20b92f6fad11aull}, {"pano.xp.pfm", 0x1b0161f1fc8c771eull},
           {"pano.yn.pfm", 0xc0e73d36c1095e1bull}, {"pano.yp.pfm", 0xea6f9049081eb061ull},
           {"pano.zn.pfm", 0x4627317dda557a97ull}, {"pano.zp.pfm", 0x0fd64c32a5fe4304ull}}},
         // prints "pano_cross.pfm"
         {"lat_pfm_to_uv_pfm", "/it pfm /if p /ot pfm /of uv /s 16 /i ../lat",
          0, 0x0bd449a1d56b6bf9ull,
          {{"pano_cross.pfm", 0x01f79fd2313917b1ull}}},
         // prints "pano.yn.pfm"
         {"lat_pfm_to_i_pfm", "/it pfm /if p /ot pfm /of i /s 16 /i ../lat",
          0, 0x637629b7c3768ea5ull,
          {{"pano.xn.pfm", 0x0d8ff60f6e43272full}, {"pano.xp.pfm", 0x2a3cc3d7173ae09cull},
           {"pano.yn.pfm", 0xd9f75e9e4f0d0ac1ull}, {"pano.yp.pfm", 0xae568659ef2334f6ull},
           {"pano.zn.pfm", 0x39a5b2e32557fa66ull}, {"pano.zp.pfm", 0xb02f24b9524cc1dfull}}},
         // prints "pano_cross.pfm"
         {"lat_pfm_to_iv_pfm", "/it pfm /if p /ot pfm /of iv /s 16 /i ../lat",
          0, 0x0bd449a1d56b6bf9ull,
          {{"pano_cross.pfm", 0xac89385e63299ce9ull}}},
         // prints "pano.hp.pfm"
         {"lat_pfm_to_h_pfm", "/it pfm /if p /ot pfm /of h /s 16 /i ../lat",
          0, 0xf12914d020637314ull,
          {{"pano.hp.pfm", 0x4b3ea5431bb93de4ull}}},
         // prints "pano.hp.pfm"
         {"lat_pfm_to_rd_pfm", "/it pfm /if p /ot pfm /of rd /s 16 /i ../lat",
          0, 0xf12914d020637314ull,
          {{"pano.hp.pfm", 0xb3762283727f074cull}}},
         // prints "pano.pfm"
         {"lat_pfm_to_p_pfm", "/it pfm /if p /ot pfm /of p /w 48 /h 24 /i ../lat",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0x268555f0d4f7488cull}}},
     }},
    {"Every input kind back to longitude-latitude.",
     {
         // prints "pano.pfm"
         {"c_pfm_to_p_pfm", "/it pfm /if c /ot pfm /of p /w 64 /h 32 /i ../lat_pfm_to_c_pfm/pano",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0xf1549021b7ad4ecaull}}},
         // prints "pano.pfm"
         {"cv_pfm_to_p_pfm", "/it pfm /if cv /ot pfm /of p /w 64 /h 32 /i ../lat_pfm_to_cv_pfm/pano",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0xf1549021b7ad4ecaull}}},
         // prints "pano.pfm"
         {"u_pfm_to_p_pfm", "/it pfm /if u /ot pfm /of p /w 64 /h 32 /i ../lat_pfm_to_u_pfm/pano",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0xda15c1caa65d5bdcull}}},
         // prints "pano.pfm"
         {"uv_pfm_to_p_pfm", "/it pfm /if uv /ot pfm /of p /w 64 /h 32 /i ../lat_pfm_to_uv_pfm/pano",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0xda15c1caa65d5bdcull}}},
         // prints "pano.pfm"
         {"i_pfm_to_p_pfm", "/it pfm /if i /ot pfm /of p /w 64 /h 32 /i ../lat_pfm_to_i_pfm/pano",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0x04ef64fcb8cdac31ull}}},
         // prints "pano.pfm"
         {"iv_pfm_to_p_pfm", "/it pfm /if iv /ot pfm /of p /w 64 /h 32 /i ../lat_pfm_to_iv_pfm/pano",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0x04ef64fcb8cdac31ull}}},
         // prints "pano.pfm"
         {"h_pfm_to_p_pfm", "/it pfm /if h /ot pfm /of p /w 64 /h 32 /i ../lat_pfm_to_h_pfm/pano",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0x2c00aa174079a2d6ull}}},
         // prints "pano.pfm"
         {"rd_pfm_to_p_pfm", "/it pfm /if rd /ot pfm /of p /w 64 /h 32 /i ../lat_pfm_to_rd_pfm/pano",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0xaa547bf4512f74aaull}}},
     }},
    {"Between the face kinds, at sizes that are not powers of two.",
     {
         // prints "pano.hp.pfm"
         {"cv_pfm_to_h_pfm", "/it pfm /if cv /ot pfm /of h /s 10 /i ../lat_pfm_to_cv_pfm/pano",
          0, 0xf12914d020637314ull,
          {{"pano.hp.pfm", 0x557abf687811ec81ull}}},
         // prints "pano_cross.pfm"
         {"h_pfm_to_uv_pfm", "/it pfm /if h /ot pfm /of uv /s 12 /i ../lat_pfm_to_h_pfm/pano",
          0, 0x0bd449a1d56b6bf9ull,
          {{"pano_cross.pfm", 0xe05d65afd358ef1dull}}},
         // prints "pano.yn.pfm"
         {"rd_pfm_to_i_pfm", "/it pfm /if rd /ot pfm /of i /s 9 /i ../lat_pfm_to_rd_pfm/pano",
          0, 0x637629b7c3768ea5ull,
          {{"pano.xn.pfm", 0xbf6c785fc0347bcbull}, {"pano.xp.pfm", 0x713df883b646ed38ull},
           {"pano.yn.pfm", 0x4e0eedbab96922b0ull}, {"pano.yp.pfm", 0xb5e9b404a92465b9ull},
           {"pano.zn.pfm", 0x4d21fe7ab780db71ull}, {"pano.zp.pfm", 0xfc733f788734305bull}}},
         // prints "pano.hp.pfm"
         {"iv_pfm_to_rd_pfm", "/it pfm /if iv /ot pfm /of rd /s 8 /i ../lat_pfm_to_iv_pfm/pano",
          0, 0xf12914d020637314ull,
          {{"pano.hp.pfm", 0xa1f10363065f41a9ull}}},
     }},
    {"PFM sources written as 8-bit files: the gamma step.",
     {
         // prints "pano.ppm"
         {"lat_pfm_to_p_ppm", "/it pfm /if p /ot ppm /of p /w 64 /h 32 /i ../lat",
          0, 0x5b356ee4799bd1ceull,
          {{"pano.ppm", 0xc442df74c59a8308ull}}},
         // prints "pano.tga"
         {"lat_pfm_to_p_tga", "/it pfm /if p /ot tga /of p /w 64 /h 32 /i ../lat",
          0, 0x184af9c0fee44457ull,
          {{"pano.tga", 0x7e46dae4ed7a2e65ull}}},
         // prints "pano_cross.ppm"
         {"lat_pfm_to_cv_ppm", "/it pfm /if p /ot ppm /of cv /s 12 /i ../lat",
          0, 0xa71bcba22d30b583ull,
          {{"pano_cross.ppm", 0xc4156b95a3829ad2ull}}},
         // prints "pano.hp.tga"
         {"lat_pfm_to_h_tga", "/it pfm /if p /ot tga /of h /s 8 /i ../lat",
          0, 0x78e4f5f3c1f2e223ull,
          {{"pano.hp.tga", 0x75f8b3dddd00888aull}}},
         // prints "pano.yn.tga"
         {"c_pfm_to_u_tga", "/it pfm /if c /ot tga /of u /s 8 /i ../lat_pfm_to_c_pfm/pano",
          0, 0xf99978db6c5afa2eull,
          {{"pano.xn.tga", 0x6aacc001bf674797ull}, {"pano.xp.tga", 0xf4a78cfab630bbb9ull},
           {"pano.yn.tga", 0x5ca3bb800e32fdb0ull}, {"pano.yp.tga", 0xa942141a1425c14aull},
           {"pano.zn.tga", 0xd526c8d48c40c081ull}, {"pano.zp.tga", 0x968baaab1fa63f45ull}}},
     }},
    {"PPM sources.",
     {
         // prints "pano.ppm"
         {"lat_ppm_to_p_ppm", "/it ppm /if p /ot ppm /of p /w 32 /h 16 /i ../lat",
          0, 0x5b356ee4799bd1ceull,
          {{"pano.ppm", 0x81cada8787c7c167ull}}},
         // prints "pano.yn.ppm"
         {"lat_ppm_to_c_ppm", "/it ppm /if p /ot ppm /of c /s 12 /i ../lat",
          0, 0xba1503b7f48695b7ull,
          {{"pano.xn.ppm", 0xcb0f600c1300e3a6ull}, {"pano.xp.ppm", 0xc74e78da6f7e0cdeull},
           {"pano.yn.ppm", 0x170e6d1db4815816ull}, {"pano.yp.ppm", 0xf5dcc46ad9a241b1ull},
           {"pano.zn.ppm", 0x73a486e7d7d8eb70ull}, {"pano.zp.ppm", 0xe2ae5b3bad353f06ull}}},
         // prints "pano_cross.pfm"
         {"c_ppm_to_cv_pfm", "/it ppm /if c /ot pfm /of cv /s 12 /i ../lat_ppm_to_c_ppm/pano",
          0, 0x0bd449a1d56b6bf9ull,
          {{"pano_cross.pfm", 0x2a6ac6bc4ef1cff4ull}}},
         // prints "pano.hp.tga"
         {"lat_ppm_to_rd_tga", "/it ppm /if p /ot tga /of rd /s 8 /i ../lat",
          0, 0x78e4f5f3c1f2e223ull,
          {{"pano.hp.tga", 0xdd2fb08013fbc065ull}}},
     }},
    {"TGA sources, with alpha (kept only in TGA output) and without.",
     {
         // prints "pano.tga"
         {"lat_tga_alpha_to_p_tga", "/it tga /if p /ot tga /of p /w 64 /h 32 /i ../lat /y 45",
          0, 0x184af9c0fee44457ull,
          {{"pano.tga", 0xe2c5813d23e0eff6ull}}},
         // prints "pano_cross.tga"
         {"lat_tga_alpha_to_uv_tga", "/it tga /if p /ot tga /of uv /s 8 /i ../lat",
          0, 0x307168831e4a3752ull,
          {{"pano_cross.tga", 0xac685fe899ff6efeull}}},
         // prints "pano.yn.tga"
         {"lat_tga_alpha_to_u_tga", "/it tga /if p /ot tga /of u /s 8 /i ../lat",
          0, 0xf99978db6c5afa2eull,
          {{"pano.xn.tga", 0x591e852b0fa7a000ull}, {"pano.xp.tga", 0x4b31bd77ca7be179ull},
           {"pano.yn.tga", 0xb0e90f3459594f3eull}, {"pano.yp.tga", 0xad4b814e4e63f8c9ull},
           {"pano.zn.tga", 0xddcc672d01b48bf7ull}, {"pano.zp.tga", 0x4842c67f0d520d20ull}}},
         // prints "pano.hp.tga"
         {"u_tga_alpha_to_h_tga", "/it tga /if u /ot tga /of h /s 8 /i ../lat_tga_alpha_to_u_tga/pano",
          0, 0x78e4f5f3c1f2e223ull,
          {{"pano.hp.tga", 0x86c0588b70ed53feull}}},
         // prints "pano.ppm"
         {"uv_tga_alpha_to_p_ppm", "/it tga /if uv /ot ppm /of p /w 32 /h 16 /i ../lat_tga_alpha_to_uv_tga/pano",
          0, 0x5b356ee4799bd1ceull,
          {{"pano.ppm", 0x675f6e4e85c82083ull}}},
         // prints "pano.yn.pfm"
         {"lat_tga_alpha_to_i_pfm", "/it tga /if p /ot pfm /of i /s 8 /i ../lat",
          0, 0x637629b7c3768ea5ull,
          {{"pano.xn.pfm", 0xff389f4da3a6040dull}, {"pano.xp.pfm", 0x4cb23283f78edd15ull},
           {"pano.yn.pfm", 0x4462be3ff89d0c96ull}, {"pano.yp.pfm", 0x412e11d42f7156dfull},
           {"pano.zn.pfm", 0x0ceefe810f53de6full}, {"pano.zp.pfm", 0x9f6b30972d065b1full}}},
         // prints "pano_cross.tga"
         {"lat24_tga_to_iv_tga", "/it tga /if p /ot tga /of iv /s 8 /i ../lat24",
          0, 0x307168831e4a3752ull,
          {{"pano_cross.tga", 0xdfb9a5c73e6ca83aull}}},
     }},
    {"Mirror ball, close-up and light probe sources.",
     {
         // prints "pano.pfm"
         {"ball_pfm_b_to_p_pfm", "/it pfm /if b /ot pfm /of p /w 64 /h 32 /i ../ball /x 180 /z 90",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0x9440f135a070fd73ull}}},
         // prints "pano.ppm"
         {"ball_ppm_m_to_p_ppm", "/it ppm /if m /ot ppm /of p /w 64 /h 32 /i ../ball",
          0, 0x5b356ee4799bd1ceull,
          {{"pano.ppm", 0x7dce7ec92ab4c2f0ull}}},
         // prints "pano.yn.tga"
         {"ball_tga_r_to_c_tga", "/it tga /if r /ot tga /of c /s 8 /i ../ball",
          0, 0xf99978db6c5afa2eull,
          {{"pano.xn.tga", 0x92cf00f142a7c15full}, {"pano.xp.tga", 0xbe599f932c675ab9ull},
           {"pano.yn.tga", 0x6f213630bbb29042ull}, {"pano.yp.tga", 0xa7ade24cb26108f3ull},
           {"pano.zn.tga", 0x769a0f12b9901e32ull}, {"pano.zp.tga", 0x723a10e21e918990ull}}},
         // prints "pano_cross.pfm"
         {"ball_pfm_r_to_cv_pfm", "/it pfm /if r /ot pfm /of cv /s 8 /i ../ball /y 30",
          0, 0x0bd449a1d56b6bf9ull,
          {{"pano_cross.pfm", 0x3e7727a9cb467af5ull}}},
         // prints "pano.hp.ppm"
         {"ball_pfm_m_to_h_ppm", "/it pfm /if m /ot ppm /of h /s 8 /i ../ball",
          0, 0x6b6272d065e32f92ull,
          {{"pano.hp.ppm", 0x2a23de7de06e0447ull}}},
     }},
    {"Rotations: all three axes at once, right angles, each axis alone.",
     {
         // prints "pano.pfm"
         {"dir_pfm_turned_xyz_to_p_pfm", "/it pfm /if p /ot pfm /of p /w 64 /h 32 /i ../dir /x 33 /y -21 /z 7.5",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0x6001dec0949d9831ull}}},
         // prints "pano_cross.pfm"
         {"dir_pfm_right_angles_to_cv_pfm", "/it pfm /if p /ot pfm /of cv /s 8 /i ../dir /x 90 /y 180 /z -90",
          0, 0x0bd449a1d56b6bf9ull,
          {{"pano_cross.pfm", 0x10909838745dc337ull}}},
         // prints "pano_cross.pfm"
         {"dir_pfm_turned_x_to_uv_pfm", "/it pfm /if p /ot pfm /of uv /s 8 /i ../dir /x 200",
          0, 0x0bd449a1d56b6bf9ull,
          {{"pano_cross.pfm", 0x3f8fef3688207861ull}}},
         // prints "pano.hp.pfm"
         {"dir_pfm_turned_y_to_h_pfm", "/it pfm /if p /ot pfm /of h /s 8 /i ../dir /y -135",
          0, 0xf12914d020637314ull,
          {{"pano.hp.pfm", 0x7d41f7fa4ddcb0a9ull}}},
         // prints "pano.hp.pfm"
         {"dir_pfm_turned_z_to_rd_pfm", "/it pfm /if p /ot pfm /of rd /s 8 /i ../dir /z 12.25",
          0, 0xf12914d020637314ull,
          {{"pano.hp.pfm", 0xd4efcc1ad7aca2b7ull}}},
     }},
    {"Blends: weights that sum to one, three sources of different sizes, a negative weight, and two four-channel sources.",
     {
         // prints "pano.pfm"
         {"blend_two_pfm_to_p_pfm", "/it pfm /if p /ot pfm /of p /w 64 /h 32 /i ../lat /a 0.3 /i ../dir /y 60 /a 0.7",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0x0ed9315edeed4caeull}}},
         // prints "pano.hp.pfm"
         {"blend_three_pfm_to_h_pfm", "/it pfm /if p /ot pfm /of h /s 8 /i ../lat /a 0.5 /i ../lat_pfm_to_p_pfm/pano /x 15 /a 0.25 /i ../dir /z -40 /a 0.25",
          0, 0xf12914d020637314ull,
          {{"pano.hp.pfm", 0x97fad301527ed4b8ull}}},
         // prints "pano.ppm"
         {"blend_two_c_pfm_to_p_ppm", "/it pfm /if c /ot ppm /of p /w 32 /h 16 /i ../lat_pfm_to_c_pfm/pano /a 2 /i ../lat_pfm_to_c_pfm/pano /y 90 /a -1",
          0, 0x5b356ee4799bd1ceull,
          {{"pano.ppm", 0xb41f5ff4992ed131ull}}},
         // prints "pano_cross.tga"
         {"blend_two_tga_alpha_to_cv_tga", "/it tga /if p /ot tga /of cv /s 8 /i ../lat /a 0.5 /i ../lat /z 180 /a 0.5",
          0, 0x307168831e4a3752ull,
          {{"pano_cross.tga", 0xc3747881901c62afull}}},
     }},
    {"Large enough to be split over several threads (one per 16384 output pixels, as the processors allow): the bytes must not depend on how many.",
     {
         // prints "pano.pfm"
         {"threads_dir_pfm_turned_to_p_pfm", "/it pfm /if p /ot pfm /of p /w 384 /h 192 /i ../dir /x 33 /y -21 /z 7.5",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0xa0ae104bacdd557bull}}},
         // prints "pano.hp.tga"
         {"threads_lat_pfm_to_rd_tga", "/it pfm /if p /ot tga /of rd /s 64 /i ../lat /y 10",
          0, 0x78e4f5f3c1f2e223ull,
          {{"pano.hp.tga", 0x4c7afd09ebce77e1ull}}},
     }},
    {"Refusals: what they print and their status stay too, and no file is left.",
     {
         // prints "No such image:../nothere.ppm!"
         {"missing_ppm_source", "/it ppm /if p /ot ppm /of p /w 8 /h 4 /i ../nothere",
          1, 0xc7d1ba2510fefed4ull,
          {}},
         // prints "Error reading file ../nothere.pfm" and 1 more lines
         {"missing_pfm_source", "/it pfm /if p /ot pfm /of p /w 8 /h 4 /i ../nothere",
          1, 0x20b02244cce48c9dull,
          {}},
         // prints "Error reading file ../lat_pfm_to_cv_pfm/pano.xp.pfm" and 1 more lines
         {"missing_face_files", "/it pfm /if c /ot pfm /of p /w 8 /h 4 /i ../lat_pfm_to_cv_pfm/pano",
          1, 0xeacb78a52c155b0bull,
          {}},
         // prints "The face size must be a whole number from 1 to 23170, not 0!"
         {"face_size_zero", "/it pfm /if p /ot pfm /of c /s 0 /i ../lat",
          1, 0x360c6e646c6cc65aull,
          {}},
         // prints "The face size must be a whole number from 1 to 6688, not abc!"
         {"face_size_not_a_number", "/it pfm /if p /ot pfm /of h /s abc /i ../lat",
          1, 0xaea1397b721695efull,
          {}},
         // prints "Width and height must be whole numbers from 1 to 65535, at most 536870912 pixels in all, not 70000 and 32!"
         {"width_too_large", "/it pfm /if p /ot pfm /of p /w 70000 /h 32 /i ../lat",
          1, 0x769c6d8cb19f2b4full,
          {}},
         // prints "The HDR image is not in vertical_cross format!"
         {"cross_of_wrong_shape", "/it pfm /if cv /ot pfm /of p /w 8 /h 4 /i ../wide",
          1, 0x90aff80924075968ull,
          {}},
         // prints "The image ../wide.hp.pfm is 64 x 32 pixels, not in twelve-face format (3N x 4N pixels)!"
         {"twelve_faces_of_wrong_shape", "/it pfm /if h /ot pfm /of p /w 8 /h 4 /i ../wide",
          1, 0x23f9c4b86ad7cfbaull,
          {}},
         // prints "Source ../lat24 has 3 channels, but ../lat has 4: all sources must agree!"
         {"sources_with_different_channels", "/it tga /if p /ot tga /of p /w 8 /h 4 /i ../lat /i ../lat24",
          1, 0x6b445e650cd97fa3ull,
          {}},
         // prints "Option /a needs a finite number, not inf!"
         {"weight_not_finite", "/it pfm /if p /ot pfm /of p /w 8 /h 4 /i ../lat /a inf",
          1, 0xa79f69ec3c74b32bull,
          {}},
         // prints "No source image!"
         {"no_source", "/it pfm /if p /ot pfm /of p /w 8 /h 4",
          1, 0x3439a413e3155d65ull,
          {}},
         // prints "Usage: omniremap /it [ppm/pfm/tga]" and 7 more lines
         {"read_only_output_kind", "/it pfm /if p /ot pfm /of b /s 8 /i ../lat",
          1, 0x6a28361bf9bfeb37ull,
          {}},
         // prints "Usage: omniremap /it [ppm/pfm/tga]" and 8 more lines
         {"too_few_arguments", "/it pfm",
          1, 0xa519539bb59d207aull,
          {}},
         // prints "Usage: omniremap /it [ppm/pfm/tga]" and 77 more lines; the
         // help names the camera kinds and their options (status 1 as before)
         {"help", "--help",
          1, 0x4036f4d325e74a18ull,
          {}},
     }},
    {"8- and 16-bit sources, held as their samples: every way of resampling, camera kinds, six files, crosses and twelve faces, blends with a float source, float outputs and /gamma.",
     {
         // prints "pano.yn.ppm"
         {"lat_ppm_lanczos_to_c_ppm", "/it ppm /if p /ot ppm /of c /s 12 /filter lanczos /i ../lat",
          0, 0xba1503b7f48695b7ull,
          {{"pano.xn.ppm", 0x4b954e95eb800a47ull}, {"pano.xp.ppm", 0x4345e7db9304cf3aull},
           {"pano.yn.ppm", 0x6b5b1820bdcebb56ull}, {"pano.yp.ppm", 0x13cf7988f0105d43ull},
           {"pano.zn.ppm", 0x2da74a2b9be2e0dbull}, {"pano.zp.ppm", 0xf1df85626d86f4ccull}}},
         // prints "pano.ppm"
         {"lat_ppm_aa_bicubic_to_p_ppm", "/it ppm /if p /ot ppm /of p /w 48 /h 24 /filter bicubic /samples 3 /aa /i ../lat /x 30",
          0, 0x5b356ee4799bd1ceull,
          {{"pano.ppm", 0xaf2105db77f7c5bfull}}},
         // prints "pano_cross.tga"
         {"lat_tga_alpha_flop_to_cv_tga", "/it tga /if p /ot tga /of cv /s 8 /i ../lat /flop /y 20",
          0, 0x307168831e4a3752ull,
          {{"pano_cross.tga", 0x958cdcaaceb5a070ull}}},
         // prints "pano.ppm"
         {"lat_ppm_to_persp_ppm", "/it ppm /if p /ot ppm /of persp /w 40 /h 30 /fov 90 /i ../lat /yaw 30 /pitch 10",
          0, 0x5b356ee4799bd1ceull,
          {{"pano.ppm", 0x800f24688c8e1f7aull}}},
         // prints "pano.ppm"
         {"lat_ppm_as_fish_to_p_ppm", "/it ppm /if fish /ot ppm /of p /w 64 /h 32 /i ../lat /fov 180",
          0, 0x5b356ee4799bd1ceull,
          {{"pano.ppm", 0xa4a4000d850a1ea4ull}}},
         // prints "pano.ppm"
         {"blend_pfm_and_ppm_to_p_ppm", "/if p /ot ppm /of p /w 32 /h 16 /i ../lat.pfm /a 0.5 /i ../lat.ppm /z 90 /a 0.5",
          0, 0x5b356ee4799bd1ceull,
          {{"pano.ppm", 0x63e36f803a86432eull}}},
         // prints "pano.yn.pfm"
         {"lat_ppm_to_c_pfm", "/it ppm /if p /ot pfm /of c /s 8 /i ../lat",
          0, 0x637629b7c3768ea5ull,
          {{"pano.xn.pfm", 0x5ee1bcc0c805c68full}, {"pano.xp.pfm", 0xb7ad3e4e7de93f5bull},
           {"pano.yn.pfm", 0x27af4e3bc8740630ull}, {"pano.yp.pfm", 0xe3babf1834268c50ull},
           {"pano.zn.pfm", 0xfcf04b7fd4ec89d4ull}, {"pano.zp.pfm", 0x3043ad08f7c36cfaull}}},
         // prints "pano.ppm"
         {"lat_ppm_gamma_to_p_ppm", "/it ppm /if p /ot ppm /of p /w 32 /h 16 /gamma 1.8 /i ../lat",
          0, 0x5b356ee4799bd1ceull,
          {{"pano.ppm", 0x81cada8787c7c167ull}}},
         // prints "pano.pfm"
         {"lat_ppm_gamma_to_p_pfm", "/it ppm /if p /ot pfm /of p /w 32 /h 16 /gamma 1.8 /i ../lat",
          0, 0xb1ef68e4aac2d6f8ull,
          {{"pano.pfm", 0xd518329345f8a91cull}}},
         // prints "pano.yn.tga"
         {"ball_ppm_b_to_c_tga", "/it ppm /if b /ot tga /of c /s 8 /i ../ball",
          0, 0xf99978db6c5afa2eull,
          {{"pano.xn.tga", 0xe7141a6b3614c556ull}, {"pano.xp.tga", 0x459cf01afde3a2d4ull},
           {"pano.yn.tga", 0x60f5c82e9f0b2782ull}, {"pano.yp.tga", 0x8223e47387be2037ull},
           {"pano.zn.tga", 0x7655a83f6736afe1ull}, {"pano.zp.tga", 0xe524e7b9fc530eb3ull}}},
         // prints "pano.ppm"
         {"rd_tga_lanczos_to_p_ppm", "/it tga /if rd /ot ppm /of p /w 32 /h 16 /filter lanczos /i ../lat_ppm_to_rd_tga/pano",
          0, 0x5b356ee4799bd1ceull,
          {{"pano.ppm", 0x7bb9c569037490caull}}},
         // prints "pano.yn.tga"
         {"iv_tga_aa_to_c_tga", "/it tga /if iv /ot tga /of c /s 8 /aa /i ../lat24_tga_to_iv_tga/pano",
          0, 0xf99978db6c5afa2eull,
          {{"pano.xn.tga", 0xee94e8124769a839ull}, {"pano.xp.tga", 0x3450953fa88a56dcull},
           {"pano.yn.tga", 0x56dc54fd907004a1ull}, {"pano.yp.tga", 0x5a86b19256eb8c60ull},
           {"pano.zn.tga", 0x9fe332948bcc625eull}, {"pano.zp.tga", 0x7887c80041013513ull}}},
         // prints "pano.ppm"
         {"c_ppm_flop_to_p_ppm", "/it ppm /if c /ot ppm /of p /w 32 /h 16 /i ../lat_ppm_to_c_ppm/pano /flop /x 20",
          0, 0x5b356ee4799bd1ceull,
          {{"pano.ppm", 0xad1d8f133a99ed6bull}}},
     }},
};

// ---------------------------------------------------------------------------

bool print_mode()
{
    const char* v = std::getenv("OMNIREMAP_PRINT_GOLDEN");
    return v && std::string(v) == "1";
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string hex(uint64_t v)
{
    char b[32];
    std::snprintf(b, sizeof b, "0x%016" PRIx64 "ull", v);
    return b;
}

std::vector<FileHash> hashes_of(const TempDir& dir, const std::string& sub, const std::vector<std::string>& names)
{
    std::vector<FileHash> got;
    for (const std::string& name : names) got.push_back({name, fnv1a(read_file(dir.file(sub + name)))});
    return got;
}

std::string file_list_text(const std::vector<FileHash>& files)
{
    std::string s = "{";
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0) s += i % 2 == 0 ? ",\n           " : ", ";
        s += "{\"" + files[i].name + "\", " + hex(files[i].hash) + "}";
    }
    return s + "}";
}

// The first line a run printed, for the comment above its row, and how many
// more followed.
std::string first_line_said(const std::string& output)
{
    const size_t end = output.find('\n');
    std::string s = "prints \"" + output.substr(0, end) + "\"";
    const size_t more = end == std::string::npos ? 0 : std::count(output.begin() + end + 1, output.end(), '\n');
    if (more > 0) s += " and " + std::to_string(more) + " more lines";
    return s;
}

// Compares one list of files with its expected list, name by name.
void expect_same_files(const std::vector<FileHash>& want, const std::vector<FileHash>& got)
{
    std::vector<std::string> want_names, got_names;
    for (const FileHash& f : want) want_names.push_back(f.name);
    for (const FileHash& f : got) got_names.push_back(f.name);
    ASSERT_EQ(got_names, want_names) << "the files left differ";
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(hex(got[i].hash), hex(want[i].hash)) << "bytes of " << want[i].name << " changed";
}

}  // namespace

TEST(GoldenHashes, TheTestsOwnSourcesStayTheSame)
{
    TempDir dir;
    make_sources(dir);
    const std::vector<FileHash> got = hashes_of(dir, "", list_dir(dir.path));
    if (print_mode()) {
        std::printf("const std::vector<FileHash> kSources = {\n");
        for (const FileHash& f : got) std::printf("    {\"%s\", %s},\n", f.name.c_str(), hex(f.hash).c_str());
        std::printf("};\n");
        return;
    }
    expect_same_files(kSources, got);
}

TEST(GoldenHashes, EveryOutputFileStandardOutputAndStatusStayTheSame)
{
    const auto start = std::chrono::steady_clock::now();
    TempDir dir;
    make_sources(dir);
    std::string table;
    size_t count = 0;
    // OMNIREMAP_GOLDEN_KEEP=DIR keeps every case's files in DIR, for comparing
    // the outputs of two builds value by value (tools/bit_diff.cpp); with
    // OMNIREMAP_GOLDEN_INPUTS=OLD (the KEEP directory of another build) each
    // case reads the earlier cases' files from OLD instead of its own, so a
    // difference is not carried from one conversion into the next.
    const char* keep = std::getenv("OMNIREMAP_GOLDEN_KEEP");
    const char* inputs = std::getenv("OMNIREMAP_GOLDEN_INPUTS");
    for (const GoldenGroup& group : kCases) {
        table += "    {\"" + group.what + "\",\n     {\n";
        for (const GoldenCase& c : group.cases) {
            ++count;
            SCOPED_TRACE(c.name + ": omniremap " + c.arguments);
            const std::string sub = c.name + "/";
            ASSERT_TRUE(std::filesystem::create_directory(dir.file(c.name))) << "case names must differ";
            const ProgramResult run = run_program(split(c.arguments), dir.file(c.name));
            const std::vector<FileHash> files = hashes_of(dir, sub, list_dir(dir.file(c.name)));
            if (inputs != nullptr) {
                // Later cases read the files the other build made here, so
                // each conversion is compared on the same inputs.
                namespace fs = std::filesystem;
                if (keep != nullptr)
                    fs::copy(dir.file(c.name), fs::path(keep) / c.name,
                             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
                fs::remove_all(dir.file(c.name));
                fs::copy(fs::path(inputs) / c.name, dir.file(c.name), fs::copy_options::recursive);
            }
            if (print_mode()) {
                table += "         // " + first_line_said(run.output) + "\n";
                table += "         {\"" + c.name + "\", \"" + c.arguments + "\",\n          " +
                         std::to_string(run.status) + ", " + hex(fnv1a(run.output)) + ",\n          " +
                         file_list_text(files) + "},\n";
                continue;
            }
            EXPECT_EQ(run.status, c.status);
            EXPECT_EQ(hex(fnv1a(run.output)), hex(c.stdout_hash)) << "standard output changed; it is now:\n"
                                                                  << run.output;
            expect_same_files(c.files, files);
        }
        table += "     }},\n";
    }
    if (keep != nullptr && inputs == nullptr)
        std::filesystem::copy(dir.path, keep,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (print_mode())
        std::printf("const std::vector<GoldenGroup> kCases = {\n%s};\n// %zu conversions in %.2f s\n",
                    table.c_str(), count, seconds);
}
