#pragma once

#include "BarButton.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace OlvDialog
{
// Row texts, in the order of the waveform parameter's choices.
inline const std::array<const char*, 5> waveformMenuNames { "Sine", "Triangle", "Saw", "Square", "Random" };

// The waveform menu: five rows with the current waveform marked. A row click calls onPick with
// the row index, then onClose; without onClose the menu dismisses its call-out box itself.
class WaveformMenu : public juce::Component
{
public:
    WaveformMenu (int currentIndex, std::function<void (int)> onPick, std::function<void()> onClose);

    void resized() override;

    int selectedIndex = 0;
    std::function<void (int)> onPick;
    std::function<void()> onClose;
    std::vector<std::unique_ptr<BarButton>> rows;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformMenu)
};
} // namespace OlvDialog
