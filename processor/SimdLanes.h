#pragma once

// Four float lanes in one register, for recurrences that run side by side (channels, voices)
// and that the compiler will not vectorise across. Baseline x86-64 builds get SSE2; a build for
// a newer target gets the same four lanes with its own instructions.

#include <xsimd/xsimd.hpp>

using FloatLanes4 = xsimd::make_sized_batch_t<float, 4>;
static_assert (FloatLanes4::size == 4, "four float lanes");
