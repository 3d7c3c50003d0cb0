// The gather of a plan's row on the processor's vector unit: each
// sub-sample's texels blended with the same double operations, in the same
// order, as the plain gather (gather_texels), channels side by side in the
// lanes, so the sums are the same bits. Declarations and plain structs
// only: plan_gather_avx2.cpp and
// plan_gather_avx512.cpp, built for their units, include this and nothing
// else with inline functions, so no code built for them can stand in for
// the baseline's copy of one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace omniremap::plan_detail {

// The codes of a plan's entries (SampleRecord's, checked against them
// where both are seen).
constexpr std::uint8_t kGatherXIn = 0x10;
constexpr std::uint8_t kGatherYIn = 0x20;
constexpr std::uint8_t kGatherFaceMask = 0x0f;
constexpr std::uint8_t kGatherNotCovered = 0xff;
constexpr std::uint8_t kGatherSkipped = 0xfe;

// A source face: texel (i, j) starts at origin + i di + j dj bytes.
struct GatherFace {
    const unsigned char* origin = nullptr;
    std::ptrdiff_t di = 0;
    std::ptrdiff_t dj = 0;
};

// `pixels` pixels of a plan, four entries each, and where their sums go:
// four floats a pixel, the four sub-samples added in their order (the
// fourth float unspecified when three channels are gathered).
struct GatherRow {
    const std::uint8_t* code = nullptr;
    const std::uint32_t* texel = nullptr;
    const double* fx = nullptr;
    const double* fy = nullptr;
    int pixels = 0;
    // The entries from code on that the gather may look at to ask for
    // texels ahead (the rest of the face's row), not fewer than 4 x pixels.
    int ahead = 0;
    const GatherFace* faces = nullptr;
    int face_count = 12;  // of faces: the entries name no other (1 for a source of one face)
    float* sums = nullptr;
};

// Texels of `channels` bytes (3: rgb, 4: rgba), each read as the float
// b times the float nearest 1/255, as an 8-bit file's bytes read.
void gather_bytes_avx2(const GatherRow& row, int channels);
// Texels of floats, `channels` of them gathered (3 or 4).
void gather_floats_avx2(const GatherRow& row, int channels);

// The same eight lanes wide (plan_gather_avx512.cpp): two sub-samples in
// one vector where both blend along both axes.
void gather_bytes_avx512(const GatherRow& row, int channels);
void gather_floats_avx512(const GatherRow& row, int channels);

// The widest of the gathers above that runs here: the eight-lane one when
// the processor has AVX-512F and the vector unit chosen (OMNIREMAP_ISA) is
// AVX-512, the four-lane one when it has AVX2 and the unit is AVX or
// wider. All give the plain gather's bits.
enum class GatherUnit { plain, avx2, avx512 };
GatherUnit gather_unit();
bool vector_gather_chosen();

// Each of `pixels` pixels' value from the sum of its four sub-samples
// (sums, four floats a pixel): weight x sum x 0.25 in doubles after 0, as
// the plain rows make it, rounded to a float, a NaN made the one quiet NaN;
// written `channels` floats a pixel, one pixel after the other, from `out`
// (any alignment). Every channel of a sum is a value (none filled in).
void put_float_sums(double weight, const float* sums, int pixels, unsigned char* out, int channels);

// The gathers of the chosen unit (not plain).
void gather_bytes_vector(const GatherRow& row, int channels);
void gather_floats_vector(const GatherRow& row, int channels);

}  // namespace omniremap::plan_detail
