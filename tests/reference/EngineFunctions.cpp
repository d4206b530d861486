#include "EngineFunctions.h"

namespace reference
{

void setupStateVariableFilter (juce::dsp::StateVariableTPTFilter<float>& filter, const juce::dsp::ProcessSpec& spec,
                               juce::dsp::StateVariableTPTFilterType type, float cutoffHz)
{
    filter.prepare (spec);
    filter.reset();
    filter.setType (type);
    // tan (pi f / fs) turns over at Nyquist; keep the cut-off below it at low sample rates.
    const float nyquistGuard = 0.49f * (float) std::max (spec.sampleRate, 1.0);
    filter.setCutoffFrequency (std::max (1.0e-3f, std::min (cutoffHz, nyquistGuard)));
    filter.setResonance (0.707f);
    filter.reset();
}
} // namespace reference
