// Numeric constants written as the program must use them: these exact
// doubles, not recomputed, so every machine gives the same bits.
#pragma once

namespace omniremap {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kInvPi = 0.3183098861837907;
constexpr double kInvTwoPi = 0.15915494309189535;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kDegToRad = 0.017453292519943295;  // pi / 180
constexpr double kGamma = 0.45454545454545453;      // the double nearest 1 / 2.2

}  // namespace omniremap
