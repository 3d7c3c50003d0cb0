// The plan's vector gathers against the engine's own gather step
// (gather_texels), entry by entry: every unit this processor runs must sum
// each pixel's sub-samples to the same bits, whatever mix of codes a row
// holds (both axes, one, none, outside the source, skipped, in pairs and
// alone), on faces walked as stored and turned, of floats and of bytes, with
// three channels and four.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "library/plan_gather.h"
#include "omniremap/samples.h"
#include "resample/face_sampler.h"

namespace {

using namespace omniremap;
using namespace omniremap::plan_detail;

constexpr int kW = 7;
constexpr int kH = 5;
constexpr int kFaces = 3;

uint32_t next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// The steps of face f in a buffer of kW x kH texels of `channels` samples:
// the first as stored, the second a quarter turn (columns down the
// buffer), the third a half turn (both steps backwards).
void face_steps(int f, int channels, std::ptrdiff_t& origin, std::ptrdiff_t& di, std::ptrdiff_t& dj)
{
    const std::ptrdiff_t c = channels;
    switch (f) {
    case 0: origin = 0, di = c, dj = kW * c; break;
    case 1: origin = (kW - 1) * kH * c, di = -kH * c, dj = c; break;
    default: origin = (kW * kH - 1) * c, di = -c, dj = -kW * c; break;
    }
}

// The plain gather's sums for the row: each entry through gather_texels,
// added in order as the plan's plain row adds them.
template <int C, typename T>
std::vector<float> plain_sums(const GatherRow& row, const FaceView* views)
{
    std::vector<float> sums(4 * static_cast<size_t>(row.pixels), 0.0f);
    Sample sample;
    for (int q = 0; q < row.pixels; ++q) {
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            const int at = 4 * q + k;
            const uint8_t code = row.code[at];
            if (code == kGatherSkipped) continue;
            if (code == kGatherNotCovered) {
                for (int c = 0; c < C; ++c) sample.v[c] = 0.0f;
            } else {
                TexelPos p;
                p.x0 = static_cast<int>(row.texel[at] & 0xffffu);
                p.y0 = static_cast<int>(row.texel[at] >> 16);
                p.fx = row.fx[at];
                p.fy = row.fy[at];
                p.x_in = (code & kGatherXIn) != 0;
                p.y_in = (code & kGatherYIn) != 0;
                gather_texels<C, T>(views[code & kGatherFaceMask], p, sample);
            }
            for (int c = 0; c < C; ++c) acc[c] += sample.v[c];
        }
        for (int c = 0; c < C; ++c) sums[4 * static_cast<size_t>(q) + c] = acc[c];
    }
    return sums;
}

// `used` faces named by the entries (the gathers keep a lone face's steps
// aside), face f walked as face_steps(f + turn) gives.
template <int C, typename T>
void check_units(uint32_t seed, int used, int turn)
{
    constexpr bool bytes = std::is_same_v<T, uint8_t>;
    uint32_t state = seed;
    // Each face in a buffer of its own, exactly its texels: a load past a
    // texel at a buffer's end would be seen by the sanitizers.
    std::vector<std::vector<T>> buffers(kFaces, std::vector<T>(static_cast<size_t>(kW) * kH * C));
    for (auto& buffer : buffers)
        for (T& v : buffer) {
            if constexpr (bytes) v = static_cast<T>(next(state) & 0xff);
            else v = static_cast<float>(next(state)) / 4194304.0f - 1.0f;  // [-1, 3), signs and zeros both
        }
    FaceView views[12];
    GatherFace faces[12];
    for (int f = 0; f < kFaces; ++f) {
        std::ptrdiff_t origin, di, dj;
        face_steps((f + turn) % kFaces, C, origin, di, dj);
        const T* first = buffers[f].data() + origin;
        views[f].width = kW;
        views[f].height = kH;
        views[f].di = di;
        views[f].dj = dj;
        if constexpr (bytes) {
            views[f].texel = Texel::u8;
            views[f].samples = first;
            views[f].table = unorm8_floats();
        } else {
            views[f].origin = first;
        }
        faces[f] = {reinterpret_cast<const unsigned char*>(first), di * static_cast<std::ptrdiff_t>(sizeof(T)),
                    dj * static_cast<std::ptrdiff_t>(sizeof(T))};
    }
    // 37 pixels: runs of sub-samples that all blend along both axes (the
    // pairs of the eight-lane gather) and every other code mixed among them,
    // at every place in a pixel.
    constexpr int kPixels = 37;
    const size_t entries = 4 * kPixels;
    std::vector<uint8_t> code(entries);
    std::vector<uint32_t> texel(entries);
    std::vector<double> fx(entries), fy(entries);
    for (size_t at = 0; at < entries; ++at) {
        const uint32_t pick = next(state) % 16;
        const int face = static_cast<int>(next(state) % static_cast<uint32_t>(used));
        const bool x_in = pick < 10 || pick == 10 || pick == 12;
        const bool y_in = pick < 10 || pick == 11 || pick == 12;
        if (pick == 14) code[at] = kGatherSkipped;
        else if (pick == 15) code[at] = kGatherNotCovered;
        else code[at] = static_cast<uint8_t>(face | (x_in ? kGatherXIn : 0) | (y_in ? kGatherYIn : 0));
        // An axis that does not blend may start at the face's last texel.
        const uint32_t x0 = next(state) % (x_in ? kW - 1 : kW);
        const uint32_t y0 = next(state) % (y_in ? kH - 1 : kH);
        texel[at] = x0 | (y0 << 16);
        fx[at] = static_cast<double>(next(state)) / 16777216.0;
        fy[at] = static_cast<double>(next(state)) / 16777216.0;
    }
    GatherRow row;
    row.code = code.data();
    row.texel = texel.data();
    row.fx = fx.data();
    row.fy = fy.data();
    row.pixels = kPixels;
    row.ahead = static_cast<int>(entries);
    row.faces = faces;
    row.face_count = used;
    const std::vector<float> want = plain_sums<C, T>(row, views);
    struct Unit {
        const char* name;
        bool runs;
        void (*gather)(const GatherRow&, int);
    };
    __builtin_cpu_init();
    const Unit units[] = {
        {"avx2", __builtin_cpu_supports("avx2") != 0, bytes ? gather_bytes_avx2 : gather_floats_avx2},
        {"avx512", __builtin_cpu_supports("avx512f") != 0, bytes ? gather_bytes_avx512 : gather_floats_avx512},
    };
    for (const Unit& unit : units) {
        if (!unit.runs) continue;
        SCOPED_TRACE(unit.name);
        std::vector<float> got(4 * kPixels, 0.0f);
        row.sums = got.data();
        unit.gather(row, C);
        for (int q = 0; q < kPixels; ++q)
            for (int c = 0; c < C; ++c) {
                const size_t i = 4 * static_cast<size_t>(q) + c;
                EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(float)), 0)
                    << "pixel " << q << " channel " << c << ": " << got[i] << " against " << want[i];
            }
    }
}

TEST(PlanGather, EveryUnitSumsTheBitsOfThePlainGather)
{
    struct Faces {
        int used, turn;
    };
    // Three faces, each walked its own way; one face walked as stored, a
    // quarter turn and a half turn.
    const Faces cases[] = {{kFaces, 0}, {1, 0}, {1, 1}, {1, 2}};
    for (uint32_t seed : {1u, 77u, 4242u})
        for (const Faces& c : cases) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(c.used) + " faces, turn " +
                         std::to_string(c.turn));
            check_units<3, float>(seed, c.used, c.turn);
            check_units<4, float>(seed, c.used, c.turn);
            check_units<3, uint8_t>(seed, c.used, c.turn);
            check_units<4, uint8_t>(seed, c.used, c.turn);
        }
}

}  // namespace
