#include "TarvChorus.h"

#include "PhaseSine.h"
#include "PhaseSteps.h"
#include "SimdLanes.h"

#include <cmath>
#include <type_traits>

namespace
{
constexpr double rampSeconds = 0.05;
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// A value per sample, or one for the whole chunk: the loops below take either.
inline float valueAt (const float* values, int k) noexcept { return values[k]; }
inline float valueAt (float value, int) noexcept { return value; }
// Straight lines between values spacing samples apart (the last stretch may be shorter): loops
// of a fixed length, with no remainder to handle; the slope of a whole stretch is an exact
// scaling of its rise.
template <int spacing>
void fillLines (const float* __restrict points, float* __restrict out, int numSamples) noexcept
{
    const int whole = numSamples / spacing;
    for (int j = 0; j < whole; ++j)
    {
        const float left = points[j];
        const float slope = (points[j + 1] - left) * (1.0f / (float) spacing);
        float* const line = out + j * spacing;
        for (int m = 0; m < spacing; ++m)
            line[m] = left + slope * (float) m;
    }
    const int from = whole * spacing;
    if (from < numSamples)
    {
        const int length = numSamples - from;
        const float left = points[whole];
        const float slope = (points[whole + 1] - left) / (float) length;
        for (int m = 0; m < length; ++m)
            out[from + m] = left + slope * (float) m;
    }
}
} // namespace

TarvChorus::TarvChorus()
{
    // The framework mixer starts at full wet before the chorus sets its mix.
    dryVolume.setCurrentAndTargetValue (0.0f);
    wetVolume.setCurrentAndTargetValue (1.0f);
}

void TarvChorus::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    oscSampleRate = (float) newSampleRate;
    const double perMs = sampleRate / 1000.0;
    const bool floatProductExact = sampleRate == std::floor (sampleRate) && sampleRate < 16777216.0
                                   && (double) (float) perMs == perMs;
    floatSamplesPerMs = floatProductExact ? (float) perMs : 0.0f;

    // The framework line holds max + 1 samples (at least 4) and reads up to max samples back.
    const auto maxPossibleDelay = std::ceil ((maximumDelayModulation * 1.0f * oscVolumeMultiplier + maxCentreDelayMs)
                                             * sampleRate / 1000.0);
    const int frameworkLength = std::max (4, (int) maxPossibleDelay + 1);
    maxDelay = (float) (frameworkLength - 1);
    // A read reaches one sample past the longest delay; the slack keeps a whole chunk too.
    const int ringLength = juce::nextPowerOfTwo (frameworkLength + chunkLength + 1);
    ringMask = ringLength - 1;
    for (auto& line : lines)
        line.assign ((size_t) ringLength, 0.0f);

    // The mixer settles at its own mix first, then takes the chorus's.
    dryVolume.reset (sampleRate, rampSeconds);
    wetVolume.reset (sampleRate, rampSeconds);
    frequency.reset (oscSampleRate, rampSeconds);
    update();
    reset();
}

void TarvChorus::reset() noexcept
{
    lastOutput.fill (0.0f);
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    phase = 0.0f;
    frequency.reset (oscSampleRate, rampSeconds);
    dryVolume.reset (sampleRate, rampSeconds);
    wetVolume.reset (sampleRate, rampSeconds);
    oscVolume.reset (sampleRate, rampSeconds);
    for (auto& volume : feedbackVolume)
        volume.reset (sampleRate, rampSeconds);
}

void TarvChorus::setRate (float newRateHz) noexcept
{
    // Unchanged, update() would leave every ramp as it is.
    if (newRateHz == rate)
        return;
    rate = newRateHz;
    update();
}

void TarvChorus::setDepth (float newDepth) noexcept
{
    if (newDepth == depth)
        return;
    depth = newDepth;
    update();
}

void TarvChorus::setCentreDelay (float newDelayMs) noexcept
{
    centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs);
}

void TarvChorus::setFeedback (float newFeedback) noexcept
{
    if (newFeedback == feedback)
        return;
    feedback = newFeedback;
    update();
}

void TarvChorus::setMix (float newMix) noexcept
{
    if (newMix == mix)
        return;
    mix = newMix;
    update();
}

void TarvChorus::update() noexcept
{
    frequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);
    dryVolume.setTargetValue (1.0f - mix);
    wetVolume.setTargetValue (mix);
    for (auto& volume : feedbackVolume)
        volume.setTargetValue (feedback);
}

int TarvChorus::controlSpacing() const noexcept
{
    // As far apart as keeps the straight line between two control points within 3e-8 of the sine:
    // (step spacing)^2 / 8.
    const float baseIncrement = twoPi / oscSampleRate;
    const float largestStep = baseIncrement * std::max (std::abs (frequency.getCurrentValue()),
                                                        std::abs (frequency.getTargetValue()));
    int spacing = maxControlSpacing;
    while (spacing > 1 && largestStep * (float) spacing > 4.9e-4f)
        spacing /= 2;
    return spacing;
}

bool TarvChorus::runOscillator (float* points, int numSamples, int& spacingUsed) noexcept
{
    // The phases first (each step depends on the last), then the sines: at control points
    // spacing samples apart, the next chunk's first phase closing the last stretch.
    const float baseIncrement = twoPi / oscSampleRate;
    const int spacing = controlSpacing();
    spacingUsed = spacing;
    const int count = (numSamples - 1) / spacing + 1;
    if (frequency.isSmoothing())
    {
        float p = phase;
        for (int i = 0; i < numSamples; ++i)
        {
            if (i % spacing == 0)
                points[i / spacing] = p;
            p = stepPhaseOnce (p, baseIncrement * frequency.getNextValue());
        }
        phase = p;
    }
    else
    {
        phase = stepPhases (phase, baseIncrement * frequency.getTargetValue(), points, numSamples, spacing);
    }

    if (spacing == 1)
    {
        for (int i = 0; i < numSamples; ++i)
            points[i] = 0.0f + sineOfAngle (points[i] - pi);
        return false;
    }
    points[count] = phase;
    for (int j = 0; j <= count; ++j)
        points[j] = sineOfAngle (points[j] - pi);
    // Points that rise (or fall) throughout give lines that do too: a line's last sample lies
    // short of the next point by the rounding of less than a whole rise.
    int risings = 0, fallings = 0;
    for (int j = 0; j < count; ++j)
    {
        risings += points[j + 1] >= points[j] ? 1 : 0;
        fallings += points[j + 1] <= points[j] ? 1 : 0;
    }
    return risings == count || fallings == count;
}

void TarvChorus::skipOscillator (int numSamples) noexcept
{
    const float baseIncrement = twoPi / oscSampleRate;
    if (frequency.isSmoothing())
    {
        float p = phase;
        for (int i = 0; i < numSamples; ++i)
            p = stepPhaseOnce (p, baseIncrement * frequency.getNextValue());
        phase = p;
    }
    else
    {
        phase = stepPhases (phase, baseIncrement * frequency.getTargetValue(), nullptr, numSamples);
    }
}

void TarvChorus::process (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - start);
        processChunk (left + start, right + start, left + start, right + start, length);
    }
}

void TarvChorus::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                          int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += chunkLength)
        processChunk (inLeft + start, inRight + start, outLeft + start, outRight + start,
                      std::min (chunkLength, numSamples - start));
}

namespace
{
// Milliseconds to samples as the framework converts them, in double: x * rate / 1000.
struct DoubleMsToSamples
{
    double rate;
    float operator() (float ms) const noexcept { return (float) (ms * rate / 1000.0); }
};

// The same where the rate is a whole number below 2^24 and rate / 1000 a float: then x * rate
// is exact in double and so is the division (the quotient x * (rate / 1000) has at most 48
// bits), so the float product rounds the same exact value once.
struct FloatMsToSamples
{
    float perMs;
    float operator() (float ms) const noexcept { return ms * perMs; }
};

// Delay in samples from the oscillator's value times its volume, clamped to the line as the
// framework line clamps it, split into its whole and fractional parts (truncation is floor: the
// delay is not negative). std::max and juce::jlimit are written as selects so that the loop
// vectorises.
template <typename Volume, typename MsToSamples>
void splitDelays (const float* __restrict oscillator, Volume volume, float modulationMs, float centre,
                  MsToSamples toSamples, float longest, int* __restrict delayInt, float* __restrict delayFrac,
                  int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float modulation = oscillator[i] * valueAt (volume, i);
        const float x = modulationMs * modulation + centre;
        float delay = toSamples (1.0f < x ? x : 1.0f);
        delay = delay < 0.0f ? 0.0f : delay;
        delay = longest < delay ? longest : delay;
        const int whole = (int) delay;
        delayInt[i] = whole;
        delayFrac[i] = delay - (float) whole;
    }
}

// Four samples' delays side by side, as splitDelays computes them where rate / 1000 is a float:
// the lanes' max and min take the selects' values (x > 1 ? x : 1, longest < d ? longest : d), and
// the delay is never negative or NaN after the first.
struct DelayLanes
{
    FloatLanes4 modulationMs, centre, perMs, longest;

    void split (FloatLanes4 oscillator, FloatLanes4 volume, int* delayInt, float* delayFrac) const noexcept
    {
        const FloatLanes4 modulation = oscillator * volume;
        const FloatLanes4 x = modulationMs * modulation + centre;
        const FloatLanes4 delay = xsimd::min (longest, xsimd::max (x, FloatLanes4 (1.0f)) * perMs);
        const auto whole = xsimd::to_int (delay);
        whole.store_unaligned (delayInt);
        (delay - xsimd::to_float (whole)).store_unaligned (delayFrac);
    }
};

// The delays of straight lines between oscillator points spacing samples apart (a multiple of
// four), with the same line values as fillLines, four samples at a time. Writes up to three
// values past numSamples (within a chunk's arrays); volumes, when not null, must hold as many.
template <int spacing, bool volumeMoving>
void splitLineDelays (const float* points, const float* volumes, float restingVolume, const DelayLanes& lanes,
                      int* delayInt, float* delayFrac, int numSamples) noexcept
{
    static_assert (spacing % 4 == 0, "whole groups of four in a stretch");
    const FloatLanes4 offsets { 0.0f, 1.0f, 2.0f, 3.0f };
    const FloatLanes4 resting (restingVolume);
    auto stretch = [&] (int j, int length, float slope) {
        const int from = j * spacing;
        const FloatLanes4 left (points[j]), slopes (slope);
        for (int m = 0; m < length; m += 4)
        {
            const FloatLanes4 oscillator = left + slopes * (offsets + FloatLanes4 ((float) m));
            const int i = from + m;
            lanes.split (oscillator, volumeMoving ? FloatLanes4::load_unaligned (volumes + i) : resting, delayInt + i,
                         delayFrac + i);
        }
    };
    // Whole stretches with a loop of known length, then the last, shorter one.
    const int whole = numSamples / spacing;
    for (int j = 0; j < whole; ++j)
        stretch (j, spacing, (points[j + 1] - points[j]) * (1.0f / (float) spacing));
    const int rest = numSamples - whole * spacing;
    if (rest > 0)
        stretch (whole, rest, (points[whole + 1] - points[whole]) / (float) rest);
}

// Both lines' reads over a stretch of one whole delay: newer points at the newer sample of the
// first read in each ring, the older one just before it.
void readStretch (const float* __restrict newerL, const float* __restrict newerR, const float* __restrict frac,
                  float* __restrict outL, float* __restrict outR, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        outL[k] = newerL[k] + frac[k] * (newerL[k - 1] - newerL[k]);
        outR[k] = newerR[k] + frac[k] * (newerR[k - 1] - newerR[k]);
    }
}

// Both lines' inputs of a run after its first: input minus the last output times its feedback gain.
template <typename Gain>
void feedLines (const float* __restrict inL, const float* __restrict inR, const float* __restrict lastL,
                const float* __restrict lastR, Gain gainsL, Gain gainsR, float* __restrict destL,
                float* __restrict destR, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        destL[k] = inL[k] - lastL[k] * valueAt (gainsL, k);
        destR[k] = inR[k] - lastR[k] * valueAt (gainsR, k);
    }
}

// readStretch over samples [begin, end) of a chunk, each output also feeding the next sample's
// line input as feedLines does: sample k reads the lines from ring[k + lineShift] back and feeds
// dest[k + destShift], the line slot of sample k + 1.
template <typename Gain>
void readAndFeedStretch (const float* __restrict ringL, const float* __restrict ringR, int lineShift,
                         const float* __restrict frac, const float* __restrict inL, const float* __restrict inR,
                         Gain gainsL, Gain gainsR, float* __restrict outL, float* __restrict outR,
                         float* __restrict destL, float* __restrict destR, int destShift, int begin, int end) noexcept
{
    for (int k = begin; k < end; ++k)
    {
        const int newer = k + lineShift;
        const float l = ringL[newer] + frac[k] * (ringL[newer - 1] - ringL[newer]);
        const float r = ringR[newer] + frac[k] * (ringR[newer - 1] - ringR[newer]);
        outL[k] = l;
        outR[k] = r;
        destL[k + destShift] = inL[k + 1] - l * valueAt (gainsL, k);
        destR[k + destShift] = inR[k + 1] - r * valueAt (gainsR, k);
    }
}

inline const float* fromSample (const float* values, int k) noexcept { return values + k; }
inline float fromSample (float value, int) noexcept { return value; }
} // namespace

void TarvChorus::splitChunkDelays (const float* points, int spacing, const float* volumes, int* delayInt,
                                   float* delayFrac, int numSamples) const noexcept
{
    const float restingVolume = oscVolume.getTargetValue();
    if (floatSamplesPerMs > 0.0f && spacing >= 4)
    {
        // The lines and delays together, four samples at a time.
        const DelayLanes lanes { FloatLanes4 (maximumDelayModulation), FloatLanes4 (centreDelay),
                                 FloatLanes4 (floatSamplesPerMs), FloatLanes4 (maxDelay) };
        auto split = [&] (auto spacingConstant, auto volumeMoving) {
            splitLineDelays<decltype (spacingConstant)::value, decltype (volumeMoving)::value> (
                points, volumes, restingVolume, lanes, delayInt, delayFrac, numSamples);
        };
        auto splitAtSpacing = [&] (auto volumeMoving) {
            switch (spacing)
            {
                case 32: split (std::integral_constant<int, 32> {}, volumeMoving); break;
                case 16: split (std::integral_constant<int, 16> {}, volumeMoving); break;
                case 8: split (std::integral_constant<int, 8> {}, volumeMoving); break;
                default: split (std::integral_constant<int, 4> {}, volumeMoving); break;
            }
        };
        if (volumes != nullptr)
            splitAtSpacing (std::true_type {});
        else
            splitAtSpacing (std::false_type {});
        return;
    }

    float lineValues[chunkLength];
    const float* oscillator = points;
    if (spacing > 1)
    {
        oscillator = lineValues;
        switch (spacing)
        {
            case 32: fillLines<32> (points, lineValues, numSamples); break;
            case 16: fillLines<16> (points, lineValues, numSamples); break;
            case 8: fillLines<8> (points, lineValues, numSamples); break;
            case 4: fillLines<4> (points, lineValues, numSamples); break;
            default: fillLines<2> (points, lineValues, numSamples); break;
        }
    }
    auto split = [&] (auto toSamples) {
        if (volumes != nullptr)
            splitDelays (oscillator, volumes, maximumDelayModulation, centreDelay, toSamples, maxDelay, delayInt,
                         delayFrac, numSamples);
        else
            splitDelays (oscillator, restingVolume, maximumDelayModulation, centreDelay, toSamples, maxDelay,
                         delayInt, delayFrac, numSamples);
    };
    if (floatSamplesPerMs > 0.0f)
        split (FloatMsToSamples { floatSamplesPerMs });
    else
        split (DoubleMsToSamples { sampleRate });
}

void TarvChorus::processChunk (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                               int numSamples) noexcept
{
    float points[chunkLength + 1];
    int spacing = 1;
    const bool monotone = runOscillator (points, numSamples, spacing);

    int delayInt[chunkLength];
    float delayFrac[chunkLength];
    float volumes[chunkLength];
    const bool volumeMoving = fillRamp (oscVolume, volumes, numSamples);
    if (volumeMoving)
        for (int i = numSamples; i < std::min (chunkLength, (numSamples + 3) / 4 * 4); ++i)
            volumes[i] = volumes[numSamples - 1];
    splitChunkDelays (points, spacing, volumeMoving ? volumes : nullptr, delayInt, delayFrac, numSamples);
    // A monotone oscillator and a resting volume give monotone delays.
    findSegments (delayInt, numSamples, monotone && ! volumeMoving);

    // In place, the input is kept for the line writes and the mix.
    float dryCopy[2][chunkLength];
    const float* dry[2] { inLeft, inRight };
    float* const channels[2] { outLeft, outRight };
    for (int ch = 0; ch < 2; ++ch)
    {
        if (dry[ch] == channels[ch])
        {
            std::copy (dry[ch], dry[ch] + numSamples, dryCopy[ch]);
            dry[ch] = dryCopy[ch];
        }
    }
    runLines (dry, channels, delayInt, delayFrac, numSamples);
    writeIndex = (writeIndex + numSamples) & ringMask;

    // The mix: wet first, then the dry part added, each ramp stepped once per sample.
    float wetGains[chunkLength], dryGains[chunkLength];
    const bool wetMoving = fillRamp (wetVolume, wetGains, numSamples);
    const bool dryMoving = fillRamp (dryVolume, dryGains, numSamples);
    if (! wetMoving && ! dryMoving)
    {
        const float wet = wetVolume.getTargetValue();
        const float dryGain = dryVolume.getTargetValue();
        if (wet == 1.0f && dryGain == 0.0f)
            return; // all wet: the line output as it is
        for (int ch = 0; ch < 2; ++ch)
        {
            float* samples = channels[ch];
            const float* drySamples = dry[ch];
            for (int i = 0; i < numSamples; ++i)
                samples[i] = samples[i] * wet + drySamples[i] * dryGain;
        }
        return;
    }
    if (! wetMoving)
        std::fill (wetGains, wetGains + numSamples, (float) wetVolume.getTargetValue());
    if (! dryMoving)
        std::fill (dryGains, dryGains + numSamples, (float) dryVolume.getTargetValue());
    for (int ch = 0; ch < 2; ++ch)
    {
        float* samples = channels[ch];
        const float* drySamples = dry[ch];
        for (int i = 0; i < numSamples; ++i)
            samples[i] = samples[i] * wetGains[i] + drySamples[i] * dryGains[i];
    }
}

void TarvChorus::findSegments (const int* delayInt, int numSamples, bool monotone) noexcept
{
    auto& seg = segments;
    int count = 1;
    int d = delayInt[0];
    seg.start[0] = 0;
    seg.delay[0] = d;
    auto open = [&] (int at) {
        d = delayInt[at];
        seg.start[count] = at;
        seg.delay[count] = d;
        ++count;
    };
    if (monotone)
    {
        // Each whole delay holds one stretch: its end is found by halving.
        for (int position = 0; delayInt[numSamples - 1] != d;)
        {
            int low = position, high = numSamples - 1; // delayInt[low] == d, delayInt[high] != d
            while (high - low > 1)
            {
                const int middle = (low + high) / 2;
                (delayInt[middle] == d ? low : high) = middle;
            }
            position = high;
            open (position);
        }
    }
    else
    {
        for (int i = 1; i < numSamples; ++i)
            if (delayInt[i] != d)
                open (i);
    }
    seg.start[count] = numSamples;
    seg.count = count;
    seg.shortest = seg.delay[0];
    for (int k = 1; k < count; ++k)
        seg.shortest = std::min (seg.shortest, seg.delay[k]);
}

template <typename Gain>
void TarvChorus::readAndFeed (const float* const (&input)[2], float* const (&output)[2], const float* delayFrac,
                              Gain gainsL, Gain gainsR, float* const (&dest)[2], int from, int to, int numSamples,
                              int& segment) noexcept
{
    const int mask = ringMask;
    const float* const ringL = lines[0].data();
    const float* const ringR = lines[1].data();
    // Every sample but the chunk's last feeds the one after it: sample k into dest[k + 1 - from].
    const int lastFeeding = std::min (to, numSamples - 1);
    for (int i = from; i < to;)
    {
        while (segments.start[segment + 1] <= i)
            ++segment;
        // A segment of one whole delay reads consecutive samples.
        const int d = segments.delay[segment];
        const int end = std::min (to, segments.start[segment + 1]);
        const int newest = (writeIndex + i - d) & mask;
        const int count = end - i;
        const int feeding = std::max (0, std::min (end, lastFeeding) - i);
        if (newest >= 1 && newest + count - 1 <= mask)
        {
            // Indexed by the chunk's samples: only the lines' offset changes from one segment to the next.
            readAndFeedStretch (ringL, ringR, newest - i, delayFrac, input[0], input[1], gainsL, gainsR, output[0],
                                output[1], dest[0], dest[1], 1 - from, i, i + feeding);
            if (feeding < count)
                readStretch (ringL + newest + feeding, ringR + newest + feeding, delayFrac + i + feeding,
                             output[0] + i + feeding, output[1] + i + feeding, count - feeding);
        }
        else
        {
            // Round the ring's ends: index by index. Both lines are written in step, so one pair
            // of read positions serves both.
            for (int k = i; k < end; ++k)
            {
                const int index1 = (writeIndex + k - d) & mask;
                const int index2 = (index1 - 1) & mask;
                const float frac = delayFrac[k];
                const float l1 = ringL[index1], r1 = ringR[index1];
                output[0][k] = l1 + frac * (ringL[index2] - l1);
                output[1][k] = r1 + frac * (ringR[index2] - r1);
            }
            feedLines (input[0] + i + 1, input[1] + i + 1, output[0] + i, output[1] + i, fromSample (gainsL, i),
                       fromSample (gainsR, i), dest[0] + (i - from) + 1, dest[1] + (i - from) + 1, feeding);
        }
        i = end;
    }
}

void TarvChorus::runLines (const float* const (&input)[2], float* const (&output)[2], const int* delayInt,
                           const float* delayFrac, int numSamples) noexcept
{
    const int shortestDelay = segments.shortest;
    float* const ringL = lines[0].data();
    float* const ringR = lines[1].data();
    float* const outL = output[0];
    float* const outR = output[1];
    const int mask = ringMask;
    const int start = writeIndex;
    const bool feedbackMoving = feedbackVolume[0].isSmoothing() || feedbackVolume[1].isSmoothing();
    float feedbackGains[2][chunkLength];
    if (feedbackMoving || shortestDelay < 1)
    {
        fillRampOrConstant (feedbackVolume[0], feedbackGains[0], numSamples);
        fillRampOrConstant (feedbackVolume[1], feedbackGains[1], numSamples);
    }
    const float restingGains[2] { feedbackVolume[0].getTargetValue(), feedbackVolume[1].getTargetValue() };
    float lastL = lastOutput[0], lastR = lastOutput[1];

    if (shortestDelay < 1)
    {
        // A delay under one sample reads the sample just written: one sample at a time.
        for (int i = 0; i < numSamples; ++i)
        {
            const int position = (start + i) & mask;
            ringL[position] = input[0][i] - lastL;
            ringR[position] = input[1][i] - lastR;
            const int index1 = (position - delayInt[i]) & mask;
            const int index2 = (index1 - 1) & mask;
            outL[i] = ringL[index1] + delayFrac[i] * (ringL[index2] - ringL[index1]);
            outR[i] = ringR[index1] + delayFrac[i] * (ringR[index2] - ringR[index1]);
            lastL = outL[i] * feedbackGains[0][i];
            lastR = outR[i] * feedbackGains[1][i];
        }
        lastOutput = { lastL, lastR };
        return;
    }

    // In runs no longer than the shortest delay, every read is of a sample written before the run.
    float written[2][chunkLength + 1];
    float last[2] { lastL, lastR };
    int segment = 0;
    for (int from = 0; from < numSamples; from += shortestDelay)
    {
        const int to = std::min (numSamples, from + shortestDelay);

        // The run's writes, straight into the rings unless they wrap round their ends. They reach
        // one sample past the run (unless it ends the chunk): the next run's first input, which
        // that run writes again with the same value, and which no read of this run or the next
        // one reaches.
        const int position = (start + from) & mask;
        const int count = to - from;
        const bool wraps = position + count + 1 > mask + 1;
        float* const dest[2] { wraps ? written[0] : ringL + position, wraps ? written[1] : ringR + position };
        for (int ch = 0; ch < 2; ++ch)
            dest[ch][0] = input[ch][from] - last[ch];
        if (feedbackMoving)
        {
            readAndFeed (input, output, delayFrac, (const float*) feedbackGains[0], (const float*) feedbackGains[1],
                         dest, from, to, numSamples, segment);
            for (int ch = 0; ch < 2; ++ch)
                last[ch] = output[ch][to - 1] * feedbackGains[ch][to - 1];
        }
        else
        {
            readAndFeed (input, output, delayFrac, restingGains[0], restingGains[1], dest, from, to, numSamples,
                         segment);
            for (int ch = 0; ch < 2; ++ch)
                last[ch] = output[ch][to - 1] * restingGains[ch];
        }
        if (wraps)
        {
            const int firstPart = mask + 1 - position;
            for (int ch = 0; ch < 2; ++ch)
            {
                float* const ring = lines[(size_t) ch].data();
                std::copy (written[ch], written[ch] + firstPart, ring + position);
                std::copy (written[ch] + firstPart, written[ch] + count, ring);
            }
        }
    }
    lastOutput = { last[0], last[1] };
}

void TarvChorus::writeLine (int channel, const float* samples, int numSamples) noexcept
{
    float* const ring = lines[(size_t) channel].data();
    for (int done = 0; done < numSamples;)
    {
        const int position = (writeIndex + done) & ringMask;
        const int count = std::min (numSamples - done, ringMask + 1 - position);
        std::copy (samples + done, samples + done + count, ring + position);
        done += count;
    }
}

void TarvChorus::idle (const float* left, const float* right, int numSamples) noexcept
{
    skipOscillator (numSamples);
    oscVolume.skip (numSamples);
    dryVolume.skip (numSamples);
    wetVolume.skip (numSamples);

    const float* channels[2] { left, right };
    for (int ch = 0; ch < 2; ++ch)
    {
        writeLine (ch, channels[ch], numSamples);
        feedbackVolume[(size_t) ch].skip (numSamples);
        lastOutput[(size_t) ch] = 0.0f;
    }
    writeIndex = (writeIndex + numSamples) & ringMask;
}
