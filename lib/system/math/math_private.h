#pragma once
// Helpers shared by the mathematics sources only.

#include <cmath>
#include <cstdint>

namespace math_private {

// Float to int truncating towards zero the way the console's conversion instruction does: values
// beyond the int range saturate, NaN gives INT32_MIN.
inline int32_t TruncateToInt(float f) {
    if (std::isnan(f)) return INT32_MIN;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

} // namespace math_private
