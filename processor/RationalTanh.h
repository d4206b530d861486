#pragma once

#include <algorithm>

// tanh as a [7/6] Pade approximant, for arguments of modest size: within 1e-9 of tanh (before
// float rounding) for |x| <= 1.5, within 1e-6 for |x| <= 3. The argument is clamped to +-3, so the
// result always lies within +-0.99506. Branch-free, so block loops vectorise.
inline float rationalTanh (float x) noexcept
{
    const float c = std::min (std::max (x, -3.0f), 3.0f);
    const float c2 = c * c;
    return c * (135135.0f + c2 * (17325.0f + c2 * (378.0f + c2)))
         / (135135.0f + c2 * (62370.0f + c2 * (3150.0f + c2 * 28.0f)));
}
