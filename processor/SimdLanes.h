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
