/*
 * Runs a stereo signal through two fully wet choruses with slightly different settings, then a
 * high shelf per side, a 9 ms delay blended into the right, a width control and soft-clip drive.
 * setControls only moves ramp targets; processBlock reads the ramps and cuts its block into pieces
 * so that chorus and shelf settings change on a piece's first sample. The stages of a piece pass
 * their results on in place through chorusIn1 (left) and chorusIn2 (right), so their order
 * matters. Until prepare has run, the output is silence.
 */
#include "WeaveChorusUnit.h"

#include <limits>

#include "DspUnits.h"
#include "RampRuns.h"

#include <cmath>

void WeaveChorusUnit::prepare (double newSampleRate)
{
    sampleRate = std::max (newSampleRate, 1000.0);
    // The choruses allocate their delay lines in prepare: only when the rate changed.
    if (chorusRate != sampleRate)
    {
        chorus1.prepare (sampleRate);
        chorus2.prepare (sampleRate);
        chorusRate = sampleRate;
    }

    struct Length
    {
        Ramp* ramp;
        double ms;
        float value;
    };
    // Ramp lengths in milliseconds with starting values, the same ones the members are declared
    // with; they hold until setControls gives new targets.
    const Length lengths[] { { &rateRamp, 20.0, 0.25f }, { &depthRamp, 20.0, 1.0f },   { &centreRamp, 25.0, 12.0f },
                             { &feedbackRamp, 25.0, 0.12f }, { &enableRamp, 20.0, 1.0f }, { &toneRamp, 35.0, 0.55f },
                             { &driveRamp, 35.0, 0.0f },   { &delayMixRamp, 20.0, 0.2f } };
    for (const auto& l : lengths)
    {
        setRampLengthMs (*l.ramp, sampleRate, l.ms);
        setRampValue (*l.ramp, l.value);
    }

    // At 48 kHz the 9 ms make about 432 samples, so the line is sized for 434.
    delayLineSamples = delayLineMs * 0.001f * (float) sampleRate;
    delayLine.setMaximumDelayInSamples ((int) std::ceil (delayLineSamples) + 2);

    // The corner is held below half the sample rate: 14 kHz at 44.1 kHz, but 9922.5 Hz at 22.05
    // kHz. updateShelf must use the same corner and Q, or the first update would change more than
    // the gain.
    const auto shelf = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (
        sampleRate, (float) std::min (0.45 * sampleRate, 14000.0), 0.707f, dbToGain (-2.5f));
    shelf1.setCoefficients (shelf);
    shelf2.setCoefficients (shelf);

    prepared = true;
    reset();
}

void WeaveChorusUnit::reset()
{
    chorus1.reset();
    chorus2.reset();
    shelf1.reset();
    shelf2.reset();
    delayLine.reset();
    // Ramps jump to their targets, so nothing glides on from before the reset.
    for (auto* ramp : { &rateRamp, &depthRamp, &centreRamp, &feedbackRamp, &enableRamp, &toneRamp, &driveRamp,
                        &delayMixRamp })
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    // Markers outside the real ranges make the next update push every chorus setting and the
    // shelf. Feedback may be negative within its limits, so its two entries use 999 instead of -1.
    // The zero counter puts that update on the very next sample.
    shelfGainDb = 999.0f;
    lastPushed = { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 999.0f, 999.0f };
    updateCounter = 0;
    mixSet = false;
}

void WeaveChorusUnit::setControls (float w, float r, bool isStereo) noexcept
{
    w = clamp01 (w);
    // m rises over weave 0.32 to 0.8 and l over 0.7 to 0.95, so the two overlap. The centre delay
    // therefore falls from 14 ms as m grows and turns back up with l, ending at 10 ms for full
    // weave, where feedback reaches 0.35 and drive 0.3.
    const float m = smoothstep (clamp01 ((w - 0.32f) / 0.48f));
    const float l = smoothstep (clamp01 ((w - 0.7f) * 4.0f));
    setRampTarget (rateRamp, juce::jlimit (0.01f, 5.0f, juce::jlimit (0.01f, 5.0f, r) * 0.42f + 0.12f + 0.22f * m + 0.1f * l));
    setRampTarget (depthRamp, clamp01 (0.32f * w + 0.78f));
    setRampTarget (centreRamp, 14.0f - 7.0f * m + 3.0f * l);
    setRampTarget (feedbackRamp, juce::jlimit (0.08f, 0.35f, 0.08f + 0.19f * m + 0.08f * l));
    setRampTarget (enableRamp, isStereo ? 1.0f : 0.0f);
    setRampTarget (toneRamp, 0.58f - 0.13f * l);
    setRampTarget (driveRamp, clamp01 (0.04f + 0.1f * m + 0.16f * l));
    setRampTarget (delayMixRamp, isStereo ? 0.12f + 0.08f * m : 0.0f);
    // The flag switches at once while the ramps take 20 ms: going mono joins the chorus inputs
    // immediately and the width fades out after it.
    stereo = isStereo;
}

void WeaveChorusUnit::updateChoruses (float rate, float depth, float centre, float feedback) noexcept
{
    // The second chorus is offset from the first so that the two don't move together: a rate of
    // 0.54 gives 0.594 Hz and about 0.65 Hz.
    const float rate1 = juce::jlimit (0.01f, 5.0f, 1.1f * rate);
    const float values[8] {
        rate1,
        juce::jlimit (0.01f, 5.0f, 1.04375f * rate1 + 0.03f),
        clamp01 (1.35f * depth),
        clamp01 (1.225f * clamp01 (1.35f * depth)),
        juce::jlimit (1.0f, 60.0f, centre),
        juce::jlimit (1.0f, 60.0f, centre + 1.125f),
        juce::jlimit (-0.95f, 0.95f, feedback),
        juce::jlimit (-0.95f, 0.95f, 1.18f * feedback),
    };
    constexpr float thresholds[8] { 0.001f, 0.001f, 0.0005f, 0.0005f, 0.001f, 0.001f, 0.0005f, 0.0005f };

    // Even entries belong to chorus1 and odd ones to chorus2, and i / 2 picks the setting. The
    // comparison is with the last value pushed, not the last one computed, so a slow drift still
    // gets through once it adds up past the threshold.
    for (int i = 0; i < 8; ++i)
    {
        if (std::abs (values[i] - lastPushed[(size_t) i]) <= thresholds[i])
            continue;
        lastPushed[(size_t) i] = values[i];
        auto& chorus = (i % 2 == 0) ? chorus1 : chorus2;
        switch (i / 2)
        {
            case 0: chorus.setRate (values[i]); break;
            case 1: chorus.setDepth (values[i]); break;
            case 2: chorus.setCentreDelay (juce::jlimit (1.0f, 100.0f, values[i])); break;
            default: chorus.setFeedback (values[i]); break;
        }
    }

    if (! mixSet)
    {
        chorus1.setMix (1.0f);
        chorus2.setMix (1.0f);
        mixSet = true;
    }
}

void WeaveChorusUnit::updateShelf (float gainDb) noexcept
{
    // Gains from processPiece stay within -8 to 2 dB, so only the reset marker can exceed 998.
    const bool first = shelfGainDb > 998.0f;
    const float appliedDb = first ? -2.5f : gainDb;
    const float gain = dbToGain (appliedDb);
    const auto shelf = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (
        sampleRate, (float) std::min (0.45 * sampleRate, 14000.0), 0.707f, gain);
    shelf1.setCoefficients (shelf);
    shelf2.setCoefficients (shelf);
    // The gain really applied, so a first update at another tone is corrected 32 samples later.
    shelfGainDb = appliedDb;
}

void WeaveChorusUnit::process (float inL, float inR, float& outL, float& outR) noexcept
{
    processBlock (&inL, &inR, &outL, &outR, 1);
}

void WeaveChorusUnit::processBlock (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    if (! prepared)
    {
        juce::FloatVectorOperations::clear (outL, numSamples);
        juce::FloatVectorOperations::clear (outR, numSamples);
        return;
    }

    // The next update falls on the sample where the counter runs out; a piece starts there and
    // ends before the one after, so the choruses see their settings change at the same samples
    // as they would one sample at a time.
    for (int start = 0; start < numSamples;)
    {
        // A positive counter is the number of samples left before the next update. After an
        // update, a block of 10 leaves 22, so the next piece is at most 22 long.
        const int length = std::min (numSamples - start, updateCounter > 0 ? updateCounter : updatePeriod);
        processPiece (inL + start, inR + start, outL + start, outR + start, length);
        start += length;
    }
}

void WeaveChorusUnit::processShelves (int numSamples) noexcept
{
    float* __restrict left = chorusIn1.data();
    float* __restrict right = chorusIn2.data();
    int rightNotFinite = 0;
    // Only the right side is checked, because processPiece has already clamped the left.
    for (int n = 0; n < numSamples; ++n)
        rightNotFinite |= (int) ! std::isfinite (right[n]);

    if (rightNotFinite == 0)
    {
        // Both shelves side by side in lanes, as each steps alone: each sample's left and right
        // inputs zipped into the first two lanes (the buffers' padding keeps the loads inside).
        using Lanes = FloatLanes4;
        SecondOrderFilter* const shelves[] { &shelf1, &shelf2 };
        SecondOrderFilterLanes lanes (shelves, 2);
        // Each store writes four floats but only the first two count; the next store overwrites
        // the rest. The last one, at n = 31, reaches index 65, hence the two extra places.
        alignas (16) float outPairs[2 * updatePeriod + 2];
        for (int n = 0; n < numSamples; ++n)
            lanes.process (xsimd::zip_lo (Lanes::load_unaligned (left + n), Lanes::load_unaligned (right + n)))
                .store_unaligned (outPairs + 2 * n);
        // The next piece may take either path, so the filters' running state goes back into shelf1
        // and shelf2.
        lanes.storeState (shelves, 2);
        for (int n = 0; n < numSamples; ++n)
        {
            const float oL = outPairs[2 * n], oR = outPairs[2 * n + 1];
            left[n] = oL;
            right[n] = std::isfinite (oR) ? oR : oL;
        }
        return;
    }

    // A right input that is not finite takes the left output: sample by sample.
    for (int n = 0; n < numSamples; ++n)
    {
        // The left runs first because its output may replace the right's input or output in the
        // same sample.
        const float oL = shelf1.process (left[n]);
        const float c2 = right[n];
        float oR = shelf2.process (std::isfinite (c2) ? c2 : oL);
        if (! std::isfinite (oR))
            oR = oL;
        left[n] = oL;
        right[n] = oR;
    }
}

void WeaveChorusUnit::processPiece (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    // The settings update, if any, falls on the piece's first sample.
    const float rate = advanceRamp (rateRamp, numSamples);
    const float depth = advanceRamp (depthRamp, numSamples);
    const float centre = advanceRamp (centreRamp, numSamples);
    const float feedback = advanceRamp (feedbackRamp, numSamples);
    const float tone = advanceRamp (toneRamp, numSamples);
    fillRampOrConstant (enableRamp, pieceEnable.data(), numSamples);
    fillRampOrConstant (driveRamp, pieceDrive.data(), numSamples);
    if (--updateCounter < 0)
    {
        updateCounter = updatePeriod - 1;
        updateChoruses (rate, depth, centre, feedback);
        const float q = juce::jlimit (-8.0f, 2.0f, (tone - 0.55f) * 10.0f - 2.5f);
        if (std::abs (q - shelfGainDb) > 0.02f)
            updateShelf (q);
    }
    // The decrement above counted the first sample and this counts the rest. A full piece with an
    // update goes from 31 to 0, which makes the next piece start with one.
    updateCounter -= numSamples - 1;

    // clampFinite as a select, so that the loop vectorises.
    auto clampOrZero = [] (float x) noexcept
    {
        // An infinite sample becomes 0, not 8, since the finite test looks at the unclamped input.
        const float clamped = juce::jlimit (-8.0f, 8.0f, x);
        return std::isfinite (x) ? clamped : 0.0f;
    };
    // In mono the threshold is infinite, so no enable value can split the inputs and both choruses
    // get the average.
    const float splitFrom = stereo ? 0.001f : std::numeric_limits<float>::infinity();
    const float* __restrict enableValues = pieceEnable.data();
    float* __restrict in1 = chorusIn1.data();
    float* __restrict in2 = chorusIn2.data();
    for (int n = 0; n < numSamples; ++n)
    {
        const float mono = 0.5f * (inL[n] + inR[n]);
        const bool split = enableValues[n] > splitFrom;
        in1[n] = clampOrZero (split ? inL[n] : mono);
        in2[n] = clampOrZero (split ? inR[n] : mono);
    }

    chorus1.process (chorusIn1.data(), numSamples);
    chorus2.process (chorusIn2.data(), numSamples);

    // The left shelf's input clamp as a pass of its own, so that it vectorises.
    for (int n = 0; n < numSamples; ++n)
        chorusIn1[(size_t) n] = clampOrZero (chorusIn1[(size_t) n]);

    // Shelves (the filters recur), then the short delay over the piece; the results go back into
    // the chorus buffers: left, then right after the delay blend.
    processShelves (numSamples);

    std::array<float, updatePeriod> delayed, delayMix;
    // A full piece of 32 needs at least 33 samples of delay, which 9 ms gives from about 3.7 kHz
    // up. At the lowest rate, 1000 Hz, the line is only about 9 samples long, so reads reach into
    // the same piece and must alternate with the pushes.
    if (delayLineSamples >= (float) numSamples + 1.0f)
    {
        // Every read lies before the piece's pushes: read the piece first, then push it.
        delayLine.popFixedBlock (delayLineSamples, delayed.data(), numSamples);
        delayLine.pushBlock (chorusIn2.data(), numSamples);
    }
    else
    {
        for (int n = 0; n < numSamples; ++n)
        {
            delayLine.pushSample (chorusIn2[(size_t) n]);
            delayed[(size_t) n] = delayLine.popSample (delayLineSamples);
        }
    }
    fillRampOrConstant (delayMixRamp, delayMix.data(), numSamples);
    for (int n = 0; n < numSamples; ++n)
    {
        // The line was fed before this blend, so the delay never feeds back into itself. A delayed
        // value that is not finite is replaced even at zero mix, since zero times it would still
        // not be a number.
        const float oR = chorusIn2[(size_t) n];
        const float d = delayed[(size_t) n];
        const float v = clamp01 (delayMix[(size_t) n]);
        chorusIn2[(size_t) n] = (1.0f - v) * oR + v * (std::isfinite (d) ? d : oR);
    }

    // Width and drive over the piece, a loop that vectorises.
    const float* __restrict left = chorusIn1.data();
    const float* __restrict right = chorusIn2.data();
    const float* __restrict enable = pieceEnable.data();
    const float* __restrict driveValues = pieceDrive.data();
    for (int n = 0; n < numSamples; ++n)
    {
        const float oL = left[n], oR2 = right[n];
        const float drive = driveValues[n];

        const float mid = 0.5f * (oL + oR2);
        // With left 0.6, right 0.2 and enable 0.5, mid is 0.4 and side 0.1, giving 0.5 and 0.3. At
        // enable 0 both sides equal mid.
        const float side = 0.5f * (oL - oR2) * enable[n];
        const float yL = clampFinite (mid + side, 0.0f);
        const float yR = clampFinite (mid - side, 0.0f);

        // Dividing by k undoes the gain put in before the clipper. At drive 0.3, k is 1.84 and the
        // clipped signal makes up 12.6 percent of the mix.
        const float k = 1.0f + 2.8f * drive;
        auto shape = [k, drive] (float o) noexcept
        {
            const float y = o + 0.42f * drive * (softClip (k * o) / k - o);
            return std::isfinite (y) ? y : 0.0f;
        };
        const bool driven = drive > 0.0001f;
        outL[n] = driven ? shape (yL) : yL;
        outR[n] = driven ? shape (yR) : yR;
    }
}
