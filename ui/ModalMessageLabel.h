#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Olvrin::ui
{
// A centred, wrapping message that scrolls (wheel and a thin scroll bar) when it is taller
// than the label.
class ModalMessageLabel : public juce::Label,
                          private juce::ScrollBar::Listener
{
public:
    static constexpr int textInset = 14;
    static constexpr int scrollBarWidth = 10;
    static constexpr int heightMargin = 4;

    ModalMessageLabel();
    ~ModalMessageLabel() override;

    // Height in pixels that the text needs at the given label width.
    int getPreferredHeight (int width) const;

    bool isScrollable() const noexcept { return scrollBar.isVisible(); }
    double getScrollPosition() const noexcept { return scrollBar.getCurrentRangeStart(); }
    float getTextHeight() const noexcept { return layout.getHeight(); }

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;

protected:
    void textWasChanged() override;

private:
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    juce::TextLayout makeLayout (int width) const;

    juce::TextLayout layout;
    juce::ScrollBar scrollBar { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalMessageLabel)
};
} // namespace Olvrin::ui
