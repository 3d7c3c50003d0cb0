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

// Every output kind's projection with every filter, from a rotated
// longitude-latitude source and from a mirror ball: the same bytes on one
// thread, on two, on all of them, and with the vector math held to its
// plain one-lane code (OMNIREMAP_ISA=baseline) while the C library's
// processor-specific code is hidden too.
TEST(Determinism, EveryKindAndFilterGivesTheSameBytesOnAnyThreadCountAndVectorUnit)
{
    TempDir dir;
    write_pfm_file(dir.file("src.pfm"), direction_latlong(192, 96));
    write_pfm_file(dir.file("ball.pfm"), direction_latlong(64, 64));
    struct Kind {
        const char* code;
        const char* output;  // the file compared
        bool map;            // sized by /w /h, not /s
    };
    const Kind kinds[] = {{"c", "pano.xp.pfm", false}, {"cv", "pano_cross.pfm", false},
                          {"uv", "pano_cross.pfm", false}, {"iv", "pano_cross.pfm", false},
                          {"eac", "pano_eac.pfm", false}, {"h", "pano.hp.pfm", false},
                          {"rd", "pano.hp.pfm", false}, {"p", "pano.pfm", true}};
    const std::vector<std::vector<std::string>> filters = {
        {}, {"/filter", "nearest"}, {"/filter", "bilinear"}, {"/filter", "bicubic"},
        {"/filter", "lanczos"}, {"/samples", "3"}, {"/aa"}};
    const std::vector<std::vector<std::string>> thread_counts = {{"/threads", "1"}, {"/threads", "2"}, {}};
    const std::vector<std::string> plain = {"OMNIREMAP_ISA=baseline",
                                            "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-SSE4_1"};
    for (const char* source : {"p", "b"}) {
        for (const Kind& kind : kinds) {
            for (const auto& filter : filters) {
                std::vector<std::string> head = {"/it", "pfm", "/if", source, "/ot", "pfm", "/of", kind.code};
                if (kind.map) head.insert(head.end(), {"/w", "48", "/h", "24"});
                else head.insert(head.end(), {"/s", "12"});
                head.insert(head.end(), filter.begin(), filter.end());
                const std::vector<std::string> tail =
                    std::string(source) == "p"
                        ? std::vector<std::string>{"/i", "src", "/x", "33", "/y", "-21", "/z", "7.5"}
                        : std::vector<std::string>{"/i", "ball", "/y", "40"};
                std::string want;
                for (size_t t = 0; t <= thread_counts.size(); ++t) {
                    std::vector<std::string> args = head;
                    if (t < thread_counts.size())
                        args.insert(args.end(), thread_counts[t].begin(), thread_counts[t].end());
                    args.insert(args.end(), tail.begin(), tail.end());
                    SCOPED_TRACE(std::string(source) + " to " + kind.code + (filter.empty() ? "" : " " + filter[0]) +
                                 (filter.size() > 1 ? " " + filter[1] : "") + (t == thread_counts.size() ? ", plain units" : ""));
                    const auto run = t < thread_counts.size() ? run_program(args, dir.path)
                                                              : run_program(args, dir.path, plain);
                    ASSERT_EQ(run.status, 0) << run.output;
                    const std::string bytes = read_file(dir.file(kind.output));
                    ASSERT_FALSE(bytes.empty());
                    if (t == 0) want = bytes;
                    else EXPECT_TRUE(bytes == want);
                }
            }
        }
    }
}

// The camera kinds, each as a target of a rotated panorama and as a source
// turned back into one: the same bytes on one thread, on two, on all, and
// with the vector math held to its one-lane code and the C library's
// processor-specific code hidden. Mercator's logarithm and exponential are
// the ones most at risk, so it is run at its default and a narrow limit.
TEST(Determinism, CameraKindsGiveTheSameBytesOnAnyThreadCountAndVectorUnit)
{
    TempDir dir;
    write_pfm_file(dir.file("src.pfm"), direction_latlong(192, 96));
    struct Kind {
        const char* code;
        std::vector<std::string> size;  // its size and own options
    };
    const std::vector<Kind> kinds = {
        {"merc", {"/w", "48", "/h", "40"}},
        {"merc", {"/w", "48", "/h", "24", "/fov", "60"}},
        {"persp", {"/w", "40", "/h", "30", "/fov", "100"}},
        {"fish", {"/s", "32", "/fov", "200", "/lens", "equisolid"}},
        {"dfish", {"/w", "48", "/h", "24"}},
        {"cyl", {"/w", "48", "/h", "24"}},
        {"sg", {"/w", "40", "/h", "30"}},
        {"oct", {"/s", "24"}},
    };
    const std::vector<std::vector<std::string>> thread_counts = {{"/threads", "1"}, {"/threads", "2"}, {}};
    const std::vector<std::string> plain = {"OMNIREMAP_ISA=baseline",
                                            "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-SSE4_1"};
    for (const Kind& kind : kinds) {
        for (const bool as_source : {false, true}) {
            std::vector<std::string> head = {"/it", "pfm", "/if", as_source ? kind.code : "p",
                                             "/ot", "pfm", "/of", as_source ? "p" : kind.code};
            std::vector<std::string> tail;
            if (as_source) {
                head.insert(head.end(), {"/w", "48", "/h", "24"});
                tail = {"/i", "src"};
                // The source's own options follow its /i; its size is the picture's.
                for (size_t i = 0; i < kind.size.size(); i += 2)
                    if (kind.size[i] != "/w" && kind.size[i] != "/h" && kind.size[i] != "/s")
                        tail.insert(tail.end(), {kind.size[i], kind.size[i + 1]});
                tail.insert(tail.end(), {"/y", "25"});
            } else {
                head.insert(head.end(), kind.size.begin(), kind.size.end());
                tail = {"/i", "src", "/x", "33", "/y", "-21", "/z", "7.5"};
            }
            std::string want;
            for (size_t t = 0; t <= thread_counts.size(); ++t) {
                std::vector<std::string> args = head;
                if (t < thread_counts.size()) args.insert(args.end(), thread_counts[t].begin(), thread_counts[t].end());
                args.insert(args.end(), tail.begin(), tail.end());
                SCOPED_TRACE(std::string(kind.code) + (as_source ? " as source" : " as target") +
                             (kind.size.size() > 4 ? " " + kind.size[4] + " " + kind.size[5] : "") +
                             (t == thread_counts.size() ? ", plain units" : ""));
                const auto run = t < thread_counts.size() ? run_program(args, dir.path) : run_program(args, dir.path, plain);
                ASSERT_EQ(run.status, 0) << run.output;
                const std::string bytes = read_file(dir.file("pano.pfm"));
                ASSERT_FALSE(bytes.empty());
                if (t == 0) want = bytes;
                else EXPECT_TRUE(bytes == want);
            }
        }
    }
}

// /aa from every source kind whose texel density is taken in closed form
// (made from the rotated longitude-latitude panorama first), with each
// filter's prefiltering, reduced onto a small cube: the same bytes on one
// thread, on two, on all of them, and with the vector units held to one
// lane and the C library's processor-specific code hidden.
TEST(Determinism, PrefilteringFromEachClosedFormSourceIsTheSameOnAnyThreadCountAndVectorUnit)
{
    TempDir dir;
    write_pfm_file(dir.file("src.pfm"), direction_latlong(192, 96));
    struct Source {
        const char* code;
        const char* size;  // the face size made
    };
    const Source sources[] = {{"cv", "32"}, {"eac", "32"}, {"uv", "32"}, {"iv", "32"}, {"h", "24"}};
    const std::vector<std::vector<std::string>> filters = {{}, {"/filter", "nearest"}, {"/filter", "lanczos"}};
    const std::vector<std::vector<std::string>> thread_counts = {{"/threads", "1"}, {"/threads", "2"}, {}};
    const std::vector<std::string> plain = {"OMNIREMAP_ISA=baseline",
                                            "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-SSE4_1"};
    for (const Source& source : sources) {
        const auto made = run_program({"/it", "pfm", "/if", "p", "/ot", "pfm", "/of", source.code, "/s", source.size,
                                       "/o", "s", "/i", "src", "/x", "33", "/y", "-21", "/z", "7.5"},
                                      dir.path);
        ASSERT_EQ(made.status, 0) << made.output;
        for (const auto& filter : filters) {
            std::vector<std::string> head = {"/it", "pfm", "/if", source.code, "/ot", "pfm", "/of", "c", "/s", "7"};
            head.insert(head.end(), filter.begin(), filter.end());
            head.push_back("/aa");
            std::string want;
            for (size_t t = 0; t <= thread_counts.size(); ++t) {
                std::vector<std::string> args = head;
                if (t < thread_counts.size())
                    args.insert(args.end(), thread_counts[t].begin(), thread_counts[t].end());
                args.insert(args.end(), {"/i", "s", "/y", "12"});
                SCOPED_TRACE(std::string(source.code) + " to c /aa" + (filter.empty() ? "" : " " + filter[1]) +
                             (t == thread_counts.size() ? ", plain units" : ""));
                const auto run = t < thread_counts.size() ? run_program(args, dir.path)
                                                          : run_program(args, dir.path, plain);
                ASSERT_EQ(run.status, 0) << run.output;
                std::string bytes;
                for (const char* face : {"xp", "xn", "yp", "yn", "zp", "zn"})
                    bytes += read_file(dir.file(std::string("pano.") + face + ".pfm"));
                ASSERT_EQ(bytes.size(), 6u * (read_file(dir.file("pano.xp.pfm")).size()));
                ASSERT_GT(bytes.size(), 6u * 7 * 7 * 3 * 4);
                if (t == 0) want = bytes;
                else EXPECT_TRUE(bytes == want);
            }
        }
    }
}
