#pragma once

#include "SimdLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

// The main lines' per-sample arithmetic written once for a float and for FloatLanes4 (four
// consecutive samples), so a chunk runs four samples at a time and its last samples one by one
// with the same operations.
namespace mainLines
{

// std::min (x, high) and std::max (x, low): for lanes one min or max instruction each, with the
// operands in the order that gives std::min's and std::max's results for NaNs and signed zeros.
inline float lowerOf (float x, float high) noexcept { return std::min (x, high); }
inline float higherOf (float x, float low) noexcept { return std::max (x, low); }
inline FloatLanes4 lowerOf (FloatLanes4 x, FloatLanes4 high) noexcept { return xsimd::min (high, x); }
inline FloatLanes4 higherOf (FloatLanes4 x, FloatLanes4 low) noexcept { return xsimd::max (low, x); }

// clampBetween: a max, then a min.
template <typename Value>
inline Value clampLanes (Value x, Value low, Value high) noexcept
{
    return lowerOf (higherOf (x, low), high);
}

// Loads and stores of one float or of four consecutive ones.
template <typename Value>
inline Value loadOf (const float* p) noexcept
{
    if constexpr (std::is_same_v<Value, float>)
        return *p;
    else
        return Value::load_unaligned (p);
}
inline void storeOf (float x, float* p) noexcept { *p = x; }
inline void storeOf (FloatLanes4 x, float* p) noexcept { x.store_unaligned (p); }

// The sample numbers t = k + 1 of samples k (a float) or k..k+3 (lanes).
template <typename Value>
inline Value sampleNumbersFrom (int k) noexcept
{
    if constexpr (std::is_same_v<Value, float>)
        return (float) (k + 1);
    else
    {
        alignas (16) static constexpr float laneSteps[4] { 0.0f, 1.0f, 2.0f, 3.0f };
        return Value ((float) (k + 1)) + Value::load_aligned (laneSteps);
    }
}

inline float absoluteOf (float x) noexcept { return std::abs (x); }
inline FloatLanes4 absoluteOf (FloatLanes4 x) noexcept { return xsimd::abs (x); }

inline float chooseOf (bool condition, float whenTrue, float whenFalse) noexcept
{
    return condition ? whenTrue : whenFalse;
}
inline FloatLanes4 chooseOf (xsimd::batch_bool<float, FloatLanes4::arch_type> condition, FloatLanes4 whenTrue,
                             FloatLanes4 whenFalse) noexcept
{
    return xsimd::select (condition, whenTrue, whenFalse);
}

// softClip (EngineFunctions.h): the rational tanh-like clipper on [-3, 3]; |result| <= 1.
template <typename Value>
inline Value softClipOf (Value x) noexcept
{
    x = clampLanes (x, Value (-3.0f), Value (3.0f));
    const Value x2 = x * x;
    return x * (Value (27.0f) + x2) / (Value (27.0f) + Value (9.0f) * x2 + Value (0.000001f));
}

// The fixed gains and limits of the lines' feedback.
struct MainFeedbackTuning
{
    float maximumFeedback, driveLimit, peakLimit, directGain, crossGain;
};

// A chunk's feedback settings: each a straight line, value + step * t at sample t = 1..n.
struct MainFeedbackRun
{
    float feedback, feedbackStep;
    float thetaS, thetaSStep;
    float thetaC, thetaCStep;
    float drive, driveStep;

    // The largest feedback amount after its limits over samples 1..n: the line's ends hold the
    // extremes, rounding included (each operation rounds monotonically in t).
    float largestFeedback (const MainFeedbackTuning& tuning, int n) const noexcept
    {
        auto at = [&] (float t) { return clampLanes (feedback + feedbackStep * t, 0.0f, tuning.maximumFeedback); };
        return std::max (at (1.0f), at ((float) n));
    }

    // Whether no sample of n can reach the peak limit: |softClip| <= 1 (within rounding), so a
    // peak is at most the feedback amount.
    bool staysBelowPeakLimit (const MainFeedbackTuning& tuning, int n) const noexcept
    {
        return largestFeedback (tuning, n) * 1.0001f <= tuning.peakLimit;
    }
};

// The cross-rotated, soft-clipped feedback of the reads yL and yR at sample t with the dry inputs
// into both lines' inputs. Without limitPeaks the peak limit is left out: only where
// staysBelowPeakLimit says that it would scale by 1. Always inline: out of line, its lanes would go
// through memory.
template <bool limitPeaks, typename Value>
[[gnu::always_inline]] inline void mainLineInputs (const MainFeedbackRun& run, const MainFeedbackTuning& tuning, Value t,
                                                   Value yL, Value yR, Value inL, Value inR, Value& lineL,
                                                   Value& lineR) noexcept
{
    const Value phi = clampLanes (Value (run.feedback) + Value (run.feedbackStep) * t, Value (0.0f),
                                  Value (tuning.maximumFeedback));
    const Value thetaS = Value (run.thetaS) + Value (run.thetaSStep) * t;
    const Value thetaC = Value (run.thetaC) + Value (run.thetaCStep) * t;
    const Value G = Value (run.drive) + Value (run.driveStep) * t;
    const Value driveLimit (tuning.driveLimit);
    const Value uL = clampLanes ((yR * thetaS + yL * thetaC) * G, -driveLimit, driveLimit);
    const Value uR = clampLanes ((thetaC * yR - yL * thetaS) * G, -driveLimit, driveLimit);
    Value fL = softClipOf (uL);
    Value fR = softClipOf (uR);
    if constexpr (limitPeaks)
    {
        const Value peakLimit (tuning.peakLimit);
        const Value peak = higherOf (absoluteOf (fL), absoluteOf (fR)) * phi;
        const Value limited = peakLimit / higherOf (peak, Value (0.000001f));
        const Value scale = chooseOf (peak > peakLimit, limited, Value (1.0f));
        fL = fL * scale;
        fR = fR * scale;
    }
    const Value common = Value (tuning.crossGain) * (inL + inR);
    lineL = Value (tuning.directGain) * inL + common + phi * fL;
    lineR = Value (tuning.directGain) * inR + common + phi * fR;
}
} // namespace mainLines
