#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace OlvDialog
{
// A list box that tracks the row under the mouse, for hover fills painted by its model.
class HoverListBox : public juce::ListBox
{
public:
    using juce::ListBox::ListBox;
    ~HoverListBox() override;

    // The row under the mouse, or -1.
    int getHoveredRow() const noexcept { return hoveredRow; }

    // Listens to the rows' mouse movement once the viewport's content exists.
    void attachRowMouseListener();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;

private:
    void setHoveredRow (int row);
    int rowAtListPosition (juce::Point<int> position);

    int hoveredRow = -1;
    bool mouseListenerAdded = false;
    juce::Component::SafePointer<juce::Component> listenedContent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverListBox)
};
} // namespace OlvDialog
