// The output files are the same bytes whatever the processor offers: the
// program is run over conversions into every output kind and out of every
// source kind, once as it is and then with the C library's
// processor-specific code paths (GLIBC_TUNABLES: its fused multiply-add and
// wide-vector variants of the math functions and of memcpy and friends)
// hidden, and every file must match the first run's byte for byte. The
// parallel readers and writers of PPM and PFM files and the zeroing of the
// output planes on the threads are run too: their results must not depend
// on how the work fell over the threads either.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Each conversion runs in a directory of its own, named first; later ones
// read earlier ones' outputs as ../NAME/pano. Sizes are odd and small so
// that many positions fall near face edges and pixel boundaries.
struct Conversion {
    const char* name;
    const char* arguments;
};

const Conversion kConversions[] = {
    {"p_c", "/it pfm /if p /ot pfm /of c /s 23 /i ../dir /x 10 /y 20 /z 30"},
    {"p_cv", "/it pfm /if p /ot pfm /of cv /s 17 /i ../dir"},
    {"p_u", "/it pfm /if p /ot pfm /of u /s 23 /i ../dir /y 45"},
    {"p_uv", "/it pfm /if p /ot pfm /of uv /s 17 /i ../dir"},
    {"p_i", "/it pfm /if p /ot pfm /of i /s 23 /i ../dir /x -35"},
    {"p_iv", "/it pfm /if p /ot pfm /of iv /s 17 /i ../dir"},
    {"p_h", "/it pfm /if p /ot pfm /of h /s 19 /i ../dir /z 15"},
    {"p_rd", "/it pfm /if p /ot pfm /of rd /s 19 /i ../dir /y -60"},
    {"p_p", "/it pfm /if p /ot pfm /of p /w 96 /h 48 /i ../dir /x 30 /y 30"},
    {"p_cg", "/it pfm /if p /ot pfm /of cg /s 13 /i ../dir /yaw 20 /pitch -10 /roll 5"},
    {"p_cs", "/it pfm /if p /ot pfm /of cs /s 11 /i ../dir /flop"},
    {"p_ct", "/it pfm /if p /ot ppm /of ct /s 11 /i ../dir"},
    {"p_ch", "/it pfm /if p /ot pfm /of ch /s 11 /i ../dir /z 40"},
    {"p_eac", "/it pfm /if p /ot pfm /of eac /s 15 /i ../dir /x 25"},
    {"p_c_ppm", "/it pfm /if p /ot ppm /of c /s 23 /i ../dir /y 10"},
    {"p_h_bicubic", "/it pfm /if p /ot pfm /of h /s 13 /filter bicubic /samples 3 /i ../dir /z 10"},
    {"p_c_lanczos", "/it pfm /if p /ot pfm /of c /s 9 /filter lanczos /aa /i ../dir"},
    {"c_p", "/it pfm /if c /ot pfm /of p /w 80 /h 40 /i ../p_c/pano /z 5"},
    {"cv_h", "/it pfm /if cv /ot pfm /of h /s 11 /i ../p_cv/pano"},
    {"u_p", "/it pfm /if u /ot pfm /of p /w 80 /h 40 /i ../p_u/pano"},
    {"i_rd", "/it pfm /if i /ot pfm /of rd /s 11 /i ../p_i/pano"},
    {"h_c", "/it pfm /if h /ot pfm /of c /s 13 /i ../p_h/pano"},
    {"rd_p", "/it pfm /if rd /ot pfm /of p /w 80 /h 40 /i ../p_rd/pano"},
    {"cg_p", "/it pfm /if cg /ot pfm /of p /w 64 /h 32 /i ../p_cg/pano"},
    {"ct_eac", "/it ppm /if ct /ot ppm /of eac /s 9 /i ../p_ct/pano"},
    {"eac_p", "/it pfm /if eac /ot pfm /of p /w 64 /h 32 /filter bilinear /i ../p_eac/pano"},
    {"ch_cs", "/it pfm /if ch /ot pfm /of cs /s 9 /i ../p_ch/pano"},
    {"b_p", "/it pfm /if b /ot pfm /of p /w 80 /h 40 /i ../ball"},
    {"b_p_disc", "/it pfm /if b /ot pfm /of p /w 64 /h 32 /i ../ball /disc 17 16 14 /flop"},
    {"m_c", "/it pfm /if m /ot pfm /of c /s 13 /i ../ball"},
    {"r_h", "/it pfm /if r /ot ppm /of h /s 11 /i ../ball"},
};

// Every file every conversion left, by "case/file".
std::map<std::string, std::string> run_all(const std::vector<std::string>& env)
{
    TempDir dir;
    write_pfm_file(dir.file("dir.pfm"), direction_latlong(72, 36));
    write_pfm_file(dir.file("ball.pfm"), direction_latlong(33, 33));
    std::map<std::string, std::string> files;
    for (const Conversion& c : kConversions) {
        const std::string sub = dir.file(c.name);
        std::filesystem::create_directory(sub);
        const ProgramResult run = run_program(split(c.arguments), sub, env);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.output;
        for (const std::string& name : list_dir(sub)) files[std::string(c.name) + "/" + name] = read_file(sub + "/" + name);
    }
    return files;
}

TEST(MachineIndependence, EveryOutputIsTheSameBytesWhateverTheProcessorOffers)
{
    const std::map<std::string, std::string> normal = run_all({});
    ASSERT_FALSE(normal.empty());
    const std::vector<std::vector<std::string>> variants = {
        // The math functions' fused multiply-add and AVX variants hidden.
        {"GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX,-AVX512F"},
        // Down to the baseline: the string and memory functions too.
        {"GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX,-AVX512F,-AVX512VL,-AVX512BW,-SSE4_2,"
         "-SSE4_1,-SSSE3,-ERMS,-AVX_Fast_Unaligned_Load"},
    };
    for (const std::vector<std::string>& env : variants) {
        std::string what;
        for (const std::string& e : env) what += e + " ";
        SCOPED_TRACE(what);
        const std::map<std::string, std::string> got = run_all(env);
        ASSERT_EQ(got.size(), normal.size());
        for (const auto& [name, bytes] : normal) {
            const auto it = got.find(name);
            ASSERT_NE(it, got.end()) << name << " is missing";
            EXPECT_TRUE(it->second == bytes) << name << " differs";
        }
    }
}

}  // namespace
