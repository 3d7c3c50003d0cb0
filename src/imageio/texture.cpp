/*
 * Converts single texels between four linear floats and the packed bytes of five GPU sample
 * formats, and looks those formats up by enumerator or by word. encode_texel picks the format,
 * turns each channel into its bit pattern and stores the result low byte first; decode_texel goes
 * the other way. One table feeds the lookups and the list of words. Nothing is kept between calls,
 * so a caller has only to bring four floats and a buffer of the row's byte count.
 */
#include "texture.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace omniremap {

namespace {

// Row 0 doubles as the fallback of texel_format_row, and the order here is the order
// texel_format_words lists, so moving a row changes both.
constexpr TexelFormatRow kRows[] = {
    {TexelFormat::rgba16f, "rgba16f", 8, 97, 10},
    {TexelFormat::rgba32f, "rgba32f", 16, 109, 2},
    {TexelFormat::rgb9e5, "rgb9e5", 4, 123, 67},
    {TexelFormat::rg11b10f, "rg11b10f", 4, 122, 26},
    {TexelFormat::rgba8srgb, "rgba8srgb", 4, 43, 0},
};

void put32(unsigned char* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t get32(const unsigned char* in)
{
    return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

// Nonnegative, finite, or 0: the unsigned float formats hold nothing else.
float unsigned_value(float v) { return std::isnan(v) || v < 0.0f ? 0.0f : v; }

// IEEE binary16, round to nearest even; overflow gives infinity.
uint16_t to_half(float value)
{
    const uint32_t f = std::bit_cast<uint32_t>(value);
    const uint32_t sign = (f >> 16) & 0x8000u;
    const uint32_t abs = f & 0x7fffffffu;
    if (abs >= 0x7f800000u) return static_cast<uint16_t>(sign | 0x7c00u | (abs > 0x7f800000u ? 0x200u : 0u));
    if (abs >= 0x477ff000u) return static_cast<uint16_t>(sign | 0x7c00u);  // rounds to beyond 65504
    if (abs < 0x38800000u) {
        // Subnormal half: value * 2^24 rounded to an integer.
        const float scaled = std::bit_cast<float>(abs) * 16777216.0f;
        // A value that rounds up to 1024 sets the lowest exponent bit and so reads as 2^-14, the
        // smallest normal half, with no special case.
        return static_cast<uint16_t>(sign | static_cast<uint32_t>(std::nearbyint(scaled)));
    }
    const uint32_t mantissa_odd = (abs >> 13) & 1u;
    // Adding 0xfff, or 0x1000 when the kept mantissa is odd, makes the shift by 13 round ties to
    // even. A carry out of the mantissa moves into the exponent, which is the right next value.
    const uint32_t rounded = abs + 0xfffu + mantissa_odd;
    // Subtracting 0x38000000 takes 112 from the exponent, the difference between the biases 127
    // and 15: 1.0 is 0x3f800000 and becomes 0x3c00.
    return static_cast<uint16_t>(sign | ((rounded - 0x38000000u) >> 13));
}

float from_half(uint16_t h)
{
    const uint32_t sign = uint32_t{h & 0x8000u} << 16;
    const uint32_t exponent = (h >> 10) & 0x1fu;
    const uint32_t mantissa = h & 0x3ffu;
    if (exponent == 0) {
        const float v = static_cast<float>(mantissa) / 16777216.0f;
        return sign ? -v : v;
    }
    if (exponent == 31) return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

// An unsigned float of `mantissa_bits` bits and a 5-bit exponent (bias 15),
// round to nearest even, largest finite value on overflow.
uint32_t to_small_float(float value, int mantissa_bits)
{
    value = unsigned_value(value);
    const uint32_t f = std::bit_cast<uint32_t>(value);
    // Exponent field 30 with a full mantissa, since field 31 stands for infinity and NaN. With 6
    // mantissa bits this is 0x7bf, or 65024.
    const uint32_t largest = (30u << mantissa_bits) | ((1u << mantissa_bits) - 1u);
    if (f >= 0x7f800000u) return largest;
    const int shift = 23 - mantissa_bits;
    if (f < 0x38800000u) {  // below 2^-14: subnormal
        const float scaled = value * std::ldexp(1.0f, 14 + mantissa_bits);
        return static_cast<uint32_t>(std::nearbyint(scaled));
    }
    const uint32_t half_ulp = (1u << (shift - 1)) - 1u + ((f >> shift) & 1u);
    const uint32_t rounded = (f + half_ulp - 0x38000000u) >> shift;
    // Rounding can carry a finite value into exponent field 31, which would read back as infinity;
    // the clamp stops that.
    return rounded > largest ? largest : rounded;
}

float from_small_float(uint32_t bits, int mantissa_bits)
{
    const uint32_t exponent = bits >> mantissa_bits;
    const uint32_t mantissa = bits & ((1u << mantissa_bits) - 1u);
    if (exponent == 0) return std::ldexp(static_cast<float>(mantissa), -14 - mantissa_bits);
    if (exponent == 31) return mantissa ? NAN : INFINITY;
    return std::ldexp(1.0f + static_cast<float>(mantissa) / static_cast<float>(1u << mantissa_bits),
                      static_cast<int>(exponent) - 15);
}

// The shared-exponent encoding: the exponent of the largest channel, each
// mantissa rounded at it, the exponent raised once when the rounding carries.
uint32_t to_rgb9e5(const float rgba[4])
{
    constexpr float kMax = 65408.0f;  // (511 / 512) * 2^16
    float c[3];
    for (int i = 0; i < 3; ++i) c[i] = std::fmin(unsigned_value(rgba[i]), kMax);
    const float largest = std::fmax(c[0], std::fmax(c[1], c[2]));
    int exponent = largest < std::ldexp(1.0f, -16) ? -16 : std::ilogb(largest);
    // The extra 1 puts the mantissa of the largest channel in [256, 512). For 1.0 the shared
    // exponent is 16, the scale 2^8 and the mantissa 256, which decode_texel reads back as 256 *
    // 2^-8.
    int shared = exponent + 1 + 15;
    if (shared < 0) shared = 0;
    double scale = std::ldexp(1.0, 9 + 15 - shared);
    // A largest channel of 1.999 scales to 511.7 and rounds to 512, one more than nine bits hold;
    // with exponent 17 and half the scale it is stored as 256. The kMax limit scales to exactly
    // 511, so the exponent cannot pass 31.
    if (std::nearbyint(largest * scale) >= 512.0) {
        ++shared;
        scale *= 0.5;
    }
    uint32_t word = static_cast<uint32_t>(shared) << 27;
    for (int i = 0; i < 3; ++i) {
        uint32_t m = static_cast<uint32_t>(std::nearbyint(c[i] * scale));
        if (m > 511) m = 511;
        word |= m << (9 * i);
    }
    return word;
}

uint8_t to_srgb8(float linear)
{
    const float v = std::isnan(linear) ? 0.0f : std::fmin(std::fmax(linear, 0.0f), 1.0f);
    // A straight line near black and a power curve above it; 0.5 gives 0.7354, stored as 188.
    const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(static_cast<double>(v), 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(s * 255.0));
}

float from_srgb8(uint8_t byte)
{
    const double s = byte / 255.0;
    return static_cast<float>(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
}

uint8_t to_unorm8(float v)
{
    const float c = std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, 0.0f), 1.0f);
    return static_cast<uint8_t>(std::lround(c * 255.0f));
}

}  // namespace

const TexelFormatRow& texel_format_row(TexelFormat format)
{
    for (const TexelFormatRow& row : kRows)
        if (row.format == format) return row;
    return kRows[0];
}

bool texel_format_from_word(const std::string& word, TexelFormat& format)
{
    for (const TexelFormatRow& row : kRows)
        if (word == row.word) {
            format = row.format;
            return true;
        }
    // The match is exact, case included, and format keeps its old value when no word fits.
    return false;
}

std::string texel_format_words()
{
    std::string words;
    for (const TexelFormatRow& row : kRows) words += std::string(words.empty() ? "" : ", ") + row.word;
    return words;
}

void encode_texel(TexelFormat format, const float rgba[4], unsigned char* out)
{
    switch (format) {
    case TexelFormat::rgba16f:
        for (int i = 0; i < 4; ++i) {
            const uint16_t h = to_half(rgba[i]);
            out[2 * i] = static_cast<unsigned char>(h);
            out[2 * i + 1] = static_cast<unsigned char>(h >> 8);
        }
        return;
    case TexelFormat::rgba32f:
        for (int i = 0; i < 4; ++i) put32(out + 4 * i, std::bit_cast<uint32_t>(rgba[i]));
        return;
    case TexelFormat::rgb9e5: put32(out, to_rgb9e5(rgba)); return;
    case TexelFormat::rg11b10f:
        // Red takes bits 0 to 10, green 11 to 21 and blue 22 to 31. Each pattern is at most the
        // largest finite one of its width, so it cannot spill into its neighbour and needs no
        // mask.
        put32(out, to_small_float(rgba[0], 6) | to_small_float(rgba[1], 6) << 11 | to_small_float(rgba[2], 5) << 22);
        return;
    case TexelFormat::rgba8srgb:
        for (int i = 0; i < 3; ++i) out[i] = to_srgb8(rgba[i]);
        out[3] = to_unorm8(rgba[3]);
        return;
    }
}

void decode_texel(TexelFormat format, const unsigned char* in, float rgba[4])
{
    switch (format) {
    case TexelFormat::rgba16f:
        for (int i = 0; i < 4; ++i)
            rgba[i] = from_half(static_cast<uint16_t>(in[2 * i] | in[2 * i + 1] << 8));
        return;
    case TexelFormat::rgba32f:
        for (int i = 0; i < 4; ++i) rgba[i] = std::bit_cast<float>(get32(in + 4 * i));
        return;
    case TexelFormat::rgb9e5: {
        const uint32_t w = get32(in);
        const int shared = static_cast<int>(w >> 27);
        for (int i = 0; i < 3; ++i)
            rgba[i] = std::ldexp(static_cast<float>((w >> (9 * i)) & 511u), shared - 15 - 9);
        rgba[3] = 1.0f;
        return;
    }
    case TexelFormat::rg11b10f: {
        const uint32_t w = get32(in);
        rgba[0] = from_small_float(w & 0x7ffu, 6);
        rgba[1] = from_small_float((w >> 11) & 0x7ffu, 6);
        rgba[2] = from_small_float(w >> 22, 5);
        rgba[3] = 1.0f;
        return;
    }
    case TexelFormat::rgba8srgb:
        for (int i = 0; i < 3; ++i) rgba[i] = from_srgb8(in[i]);
        rgba[3] = in[3] / 255.0f;
        return;
    }
}

}  // namespace omniremap
