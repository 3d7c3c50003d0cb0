// The numbers of the Lanczos weights (filter_kernels.h), apart from any
// code: the kernels compiled for a wider vector unit include them without
// taking in inline functions built for the baseline.
#pragma once

namespace omniremap::lanczos_constants {

constexpr double kPi = 3.141592653589793;
constexpr double kRoot3Half = 0.8660254037844386;
// cos(k pi / 3) and sin(k pi / 3), k = -2 .. 3.
constexpr double kCos[6] = {-0.5, 0.5, 1.0, 0.5, -0.5, -1.0};
constexpr double kSin[6] = {-kRoot3Half, -kRoot3Half, 0.0, kRoot3Half, kRoot3Half, 0.0};
// 1 / ((2k) (2k + 1)) and 1 / ((2k - 1) (2k)), k = 1 .. 10: the series of
// the sine and the cosine of an angle in [0, pi / 3).
constexpr double kSine[10] = {1.0 / 6, 1.0 / 20, 1.0 / 42, 1.0 / 72, 1.0 / 110,
                              1.0 / 156, 1.0 / 210, 1.0 / 272, 1.0 / 342, 1.0 / 420};
constexpr double kCosine[10] = {1.0 / 2, 1.0 / 12, 1.0 / 30, 1.0 / 56, 1.0 / 90,
                                1.0 / 132, 1.0 / 182, 1.0 / 240, 1.0 / 306, 1.0 / 380};

}  // namespace omniremap::lanczos_constants
