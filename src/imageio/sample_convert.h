// Integer samples to floats and back for the codecs of the format table.
//
// 8 bits: b reads as byte_to_float(b) (b times the float nearest 1/255).
// 16 bits: v reads as the smallest float not below v / 65535, within one
// step of the nearest; the nearest would not survive the write rule below
// for about half of the values, this one always does, and 65535 reads 1.0.
// Writing takes v * maximum truncated toward zero, 0 below and for NaN, the
// maximum above: the rule of to_byte for every integer width.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "../constants.h"
#include "omniremap/samples.h"

namespace omniremap {

// unorm8_floats() and unorm16_floats(), the float each sample value reads
// as, are declared with the public calls (omniremap/samples.h).

// Without branches, so that a row's loop is vectorised; NaN fails the
// first comparison. For 8 bits the float product, rounded, truncates to
// the same integer as the exact one for every float (checked over all
// floats up to 1.001; beyond, both clamp to 255); for 16 bits it would not,
// so the product is taken in double precision, where it is exact.
inline uint8_t float_to_unorm8(float v)
{
    float scaled = v * 255.0f;
    scaled = scaled > 0.0f ? scaled : 0.0f;
    scaled = scaled < 255.0f ? scaled : 255.0f;
    return static_cast<uint8_t>(static_cast<int>(scaled));
}

inline uint16_t float_to_unorm16(float v)
{
    // Products of a float and 65535 are exact in double precision.
    double scaled = static_cast<double>(v) * 65535.0;
    scaled = scaled > 0.0 ? scaled : 0.0;
    scaled = scaled < 65535.0 ? scaled : 65535.0;
    return static_cast<uint16_t>(static_cast<int>(scaled));
}

// A row of `width` pixels of `in_channels` samples (1 grey, 2 grey and
// alpha, 3 RGB, 4 RGBA) to `out_channels` floats per pixel (3, or 4 with
// alpha; an alpha the input lacks reads 1, one the output lacks is
// dropped). `table` maps each sample to its float.
template <typename Sample>
void samples_to_floats(const Sample* in, int in_channels, size_t width, const float* table,
                       float* out, int out_channels)
{
    const size_t oc = static_cast<size_t>(out_channels);
    switch (in_channels) {
    case 1:
        for (size_t x = 0; x < width; ++x, out += oc) {
            out[0] = out[1] = out[2] = table[in[x]];
            if (oc == 4) out[3] = 1.0f;
        }
        break;
    case 2:
        for (size_t x = 0; x < width; ++x, in += 2, out += oc) {
            out[0] = out[1] = out[2] = table[in[0]];
            if (oc == 4) out[3] = table[in[1]];
        }
        break;
    case 3:
        for (size_t x = 0; x < width; ++x, in += 3, out += oc) {
            out[0] = table[in[0]];
            out[1] = table[in[1]];
            out[2] = table[in[2]];
            if (oc == 4) out[3] = 1.0f;
        }
        break;
    default:
        for (size_t x = 0; x < width; ++x, in += 4, out += oc) {
            out[0] = table[in[0]];
            out[1] = table[in[1]];
            out[2] = table[in[2]];
            if (oc == 4) out[3] = table[in[3]];
        }
        break;
    }
}

// The same for float samples kept as they are.
void float_samples_to_floats(const float* in, int in_channels, size_t width, float* out,
                             int out_channels);

// The gamma step from a float source to an integer file: v raised to
// kGamma in double precision, rounded once.
inline float gamma_step(float v) { return static_cast<float>(std::pow(static_cast<double>(v), kGamma)); }

// The exponent of the step into an integer file for a run's gamma G: 1/G,
// and for 2.2 the writers' own kGamma, so the step gives their bits.
inline double gamma_exponent(double gamma) { return gamma == 2.2 ? kGamma : 1.0 / gamma; }

// A row of width x channels floats to as many integer samples.
inline void floats_to_unorm8(const float* in, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i) out[i] = float_to_unorm8(in[i]);
}

inline void floats_to_unorm16(const float* in, size_t count, uint16_t* out)
{
    for (size_t i = 0; i < count; ++i) out[i] = float_to_unorm16(in[i]);
}

}  // namespace omniremap
