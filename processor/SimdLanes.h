#pragma once

// Four float lanes in one register, for recurrences that run side by side (channels, voices)
// and that the compiler will not vectorise across. Baseline x86-64 builds get SSE2; a build for
// a newer target gets the same four lanes with its own instructions.

#include <cmath>

// Debian's xsimd 8.1 calls the C library's sincos unqualified inside its own namespace. When
// template bodies are parsed at the end of the file (clang's -fdelayed-template-parsing, which
// this framework's headers need), its own later sincos hides the library's; this makes it visible.
namespace xsimd::detail
{
using ::sincos;
}

#include <xsimd/xsimd.hpp>

using FloatLanes4 = xsimd::make_sized_batch_t<float, 4>;
static_assert (FloatLanes4::size == 4, "four float lanes");

// Four rows of four floats turned into their four columns.
inline void transposeLanes (FloatLanes4& r0, FloatLanes4& r1, FloatLanes4& r2, FloatLanes4& r3) noexcept
{
    using Pairs = xsimd::batch<double, FloatLanes4::arch_type>;
    auto pairs = [] (FloatLanes4 v) { return xsimd::bitwise_cast<Pairs> (v); };
    auto floats = [] (Pairs v) { return xsimd::bitwise_cast<FloatLanes4> (v); };
    const FloatLanes4 low01 = xsimd::zip_lo (r0, r1), low23 = xsimd::zip_lo (r2, r3);
    const FloatLanes4 high01 = xsimd::zip_hi (r0, r1), high23 = xsimd::zip_hi (r2, r3);
    r0 = floats (xsimd::zip_lo (pairs (low01), pairs (low23)));
    r1 = floats (xsimd::zip_hi (pairs (low01), pairs (low23)));
    r2 = floats (xsimd::zip_lo (pairs (high01), pairs (high23)));
    r3 = floats (xsimd::zip_hi (pairs (high01), pairs (high23)));
}
