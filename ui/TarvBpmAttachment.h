#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The tempo-division index shown at each position of a tempo slider: straight, triplet and
// dotted divisions of one note value sit side by side.
inline constexpr std::array<int, 19> rateSliderOrder { 0, 2, 1, 3, 5, 4, 6, 8, 7, 9, 11, 10, 12, 14, 13, 15, 16, 17, 18 };

// The first slider position that shows the division, or 12 ("1/4") when none does.
int rateSliderPositionOfDivision (int divisionIndex) noexcept;

class TarvBpmAttachment;

void destroyBpmAttachment (TarvBpmAttachment* attachment) noexcept;

struct TarvBpmAttachmentDeleter
{
    void operator() (TarvBpmAttachment* attachment) const noexcept { destroyBpmAttachment (attachment); }
};

using TarvBpmAttachmentPtr = std::unique_ptr<TarvBpmAttachment, TarvBpmAttachmentDeleter>;

// Binds a slider to a tempo-division parameter (0..1 in steps of 1/18) through rateSliderOrder:
// the slider holds a position, the parameter a division.
TarvBpmAttachmentPtr makeBpmAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);

class TarvBpmAttachment : public juce::Slider::Listener
{
public:
    void sliderValueChanged (juce::Slider* changed) override;
    void sliderDragStarted (juce::Slider* changed) override;
    void sliderDragEnded (juce::Slider* changed) override;

private:
    TarvBpmAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~TarvBpmAttachment() override = default;

    void setSliderFromParameter (float divisionValue);

    friend TarvBpmAttachmentPtr makeBpmAttachment (juce::RangedAudioParameter&, juce::Slider&);
    friend void destroyBpmAttachment (TarvBpmAttachment*) noexcept;

    juce::Slider& slider;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE (TarvBpmAttachment)
};
