// The output must be the same bits on every x86-64 machine. The C library
// picks its sine, cosine, arc tangent and power code by the processor's
// features; here the same conversions run once as this machine chooses and
// once with those features hidden, as on an older processor, and the files
// must agree byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace omniremap;

using namespace testing_support;

TEST(Determinism, OutputDoesNotDependOnTheProcessorsMathFeatures)
{
    TempDir dir;
    write_pfm_file(dir.file("src.pfm"), direction_latlong(192, 96));
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    const std::vector<std::string> rot = {"/x", "33", "/y", "-21", "/z", "7.5"};
    auto command = [&](const std::string& kind, const std::string& out_format, const std::string& size_key) {
        std::vector<std::string> a = {"/it", "pfm", "/if", "p", "/ot", out_format, "/of", kind, size_key, "24"};
        if (kind == "p") a.insert(a.end(), {"/h", "24"});
        a.insert(a.end(), {"/i", "src"});
        a.insert(a.end(), rot.begin(), rot.end());
        return a;
    };
    const std::vector<Case> cases = {
        {command("cv", "pfm", "/s"), "pano_cross.pfm"}, {command("uv", "pfm", "/s"), "pano_cross.pfm"},
        {command("iv", "ppm", "/s"), "pano_cross.ppm"}, {command("h", "pfm", "/s"), "pano.hp.pfm"},
        {command("rd", "pfm", "/s"), "pano.hp.pfm"},    {command("p", "tga", "/w"), "pano.tga"},
    };
    const std::vector<std::string> hidden = {"GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-SSE4_1"};
    for (const Case& c : cases) {
        const auto first = run_program(c.args, dir.path);
        ASSERT_EQ(first.status, 0) << first.output;
        const std::string bytes = read_file(dir.file(c.output));
        ASSERT_FALSE(bytes.empty());
        const auto second = run_program(c.args, dir.path, hidden);
        ASSERT_EQ(second.status, 0) << second.output;
        EXPECT_TRUE(read_file(dir.file(c.output)) == bytes) << c.args[7];
    }
}
