#pragma once

#include "RoundedCorners.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A click-through, rounded, translucent layer that flashes (in, out, repeated) or fades to a
// level and holds it (a veil), counted in 16 ms ticks of 1/60 s each.
class EphemeralOverlay : public juce::Component, private juce::Timer
{
public:
    EphemeralOverlay();
    ~EphemeralOverlay() override;

    void setFillColour (juce::Colour colour);
    void setCornerRadius (float radius);
    void setCorners (float radius, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight);
    void usePanelStyle();

    void flash (int fadeInMs, int fadeOutMs, float peakAlpha, int count);
    void fadeTo (float alpha);
    void fadeOut();

    enum class Mode
    {
        flash,
        fadeToLevel,
        fadeOut
    };
    Mode getMode() const noexcept { return mode; }
    bool isFading() const noexcept { return isTimerRunning(); }
    int getRemainingCount() const noexcept { return remainingCount; }

    void paint (juce::Graphics& g) override;
    // One 16 ms step, also called directly by tests.
    void timerCallback() override;

    static constexpr int tickMs = 16;

private:
    void applyAlpha (float alpha);
    void show();

    Mode mode = Mode::flash;
    int fadeInMs = 50;
    int fadeOutMs = 300;
    float peakAlpha = 0.2f;
    float startLevel = 0.0f;
    float elapsed = 0.0f;
    bool falling = false;
    int remainingCount = 0;
    float cornerRadius = 12.0f;
    CornerFlags corners;
    bool panelStyle = false;
    juce::Colour fillColour = juce::Colours::white.withAlpha ((juce::uint8) 0x33);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EphemeralOverlay)
};
