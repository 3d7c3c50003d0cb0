/*
 * Builds the tables that turn 8 and 16 bit samples into floats, and converts rows of floats to
 * integers or to another channel count. Both tables are made together on first use and only read
 * afterwards, so threads can share them.
 */
#include "sample_convert.h"

#include <cmath>

#include "plane.h"

namespace omniremap {

namespace {

struct Tables {
    float unorm8[256];
    float unorm16[65536];

    Tables()
    {
        for (int b = 0; b < 256; ++b) unorm8[b] = byte_to_float(static_cast<unsigned char>(b));
        for (int v = 0; v < 65536; ++v) {
            // The division may round to just below v / 65535, and truncation on writing would then
            // give v - 1.
            float f = static_cast<float>(static_cast<double>(v) / 65535.0);
            // Products of a float and 65535 are exact in double precision.
            if (static_cast<double>(f) * 65535.0 < v) f = std::nextafter(f, 2.0f);
            unorm16[v] = f;
        }
    }
};

const Tables& tables()
{
    static const Tables made;
    return made;
}

}  // namespace

const float* unorm8_floats() { return tables().unorm8; }
const float* unorm16_floats() { return tables().unorm16; }

// Input is strided, output packed: count 2 with step 4 reads in[0] and in[4].
void encode_unorm8(const float* in, size_t count, size_t step, bool gamma, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i, in += step) out[i] = float_to_unorm8(gamma ? gamma_step(*in) : *in);
}

void encode_unorm16(const float* in, size_t count, size_t step, bool gamma, uint16_t* out)
{
    for (size_t i = 0; i < count; ++i, in += step) out[i] = float_to_unorm16(gamma ? gamma_step(*in) : *in);
}

void float_samples_to_floats(const float* in, int in_channels, size_t width, float* out,
                             int out_channels)
{
    const size_t oc = static_cast<size_t>(out_channels);
    const size_t ic = static_cast<size_t>(in_channels);
    for (size_t x = 0; x < width; ++x, in += ic, out += oc) {
        if (ic <= 2) {
            out[0] = out[1] = out[2] = in[0];
        } else {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
        // Grey 0.5 with alpha 0.25 gives 0.5, 0.5, 0.5, 0.25.
        if (oc == 4) out[3] = ic == 2 ? in[1] : ic == 4 ? in[3] : 1.0f;
    }
}

}  // namespace omniremap
