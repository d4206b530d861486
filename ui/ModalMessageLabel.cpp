/*
 * Draws a label's text from a cached, centred layout and scrolls it when it does not fit.
 * resized() is the hub: it rebuilds the layout and derives the scroll bar's limits, range and
 * visibility from the text height. Text and colour changes go through it too, because the layout
 * holds both. paint() only places the cached layout, using the bar's range start as the scroll
 * position.
 */
#include "ModalMessageLabel.h"

#include <cmath>

namespace Olvrin::ui
{
ModalMessageLabel::ModalMessageLabel()
{
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80FFFFFF));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    scrollBar.setSingleStepSize (20.0);
    addChildComponent (scrollBar);
    scrollBar.addListener (this);
}

ModalMessageLabel::~ModalMessageLabel()
{
    scrollBar.removeListener (this);
}

juce::TextLayout ModalMessageLabel::makeLayout (int width) const
{
    juce::AttributedString text;
    text.append (getText(), getFont(), findColour (juce::Label::textColourId));
    text.setJustification (juce::Justification::centred);
    text.setWordWrap (juce::AttributedString::byChar);
    text.setLineSpacing (0.0f);

    juce::TextLayout result;
    // The huge height leaves the text uncut, so the layout reports its full height. Measuring and
    // drawing share this method and so wrap alike at the same width.
    result.createLayout (text, (float) juce::jmax (width - textInset, 1), 1.0e7f);
    return result;
}

int ModalMessageLabel::getPreferredHeight (int width) const
{
    if (getText().isEmpty())
        return heightMargin;
    // Rounding up and adding the margin keeps the bar hidden at exactly this height: text of 50.3
    // gives 55, and 54.3 does not exceed it in resized().
    return (int) std::ceil (makeLayout (width).getHeight()) + heightMargin;
}

void ModalMessageLabel::resized()
{
    layout = makeLayout (getWidth());
    const auto textHeight = (double) layout.getHeight();
    const auto height = getHeight();

    scrollBar.setBounds (getWidth() - scrollBarWidth, 0, scrollBarWidth, height);
    // The limits come before the current range, which the bar confines to them. Text of 100 in a
    // height of 60 gives a limit of 104, so the start can reach 44.
    scrollBar.setRangeLimits (0.0, juce::jmax (textHeight + heightMargin, (double) height), juce::dontSendNotification);
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart(), (double) height, juce::dontSendNotification);
    scrollBar.setVisible (textHeight + heightMargin > height);
}

void ModalMessageLabel::paint (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (0, 0, juce::jmax (getWidth() - textInset, 0), getHeight());

    const auto textHeight = layout.getHeight();
    // Text that fits is centred vertically, 40 in a height of 60 starting at 10; scrolled text is
    // moved up by the range start.
    const auto top = scrollBar.isVisible() ? (float) -scrollBar.getCurrentRangeStart()
                                           : juce::jmax (((float) getHeight() - textHeight) / 2.0f, 0.0f);
    layout.draw (g, { 0.0f, top, (float) juce::jmax (getWidth() - textInset, 1), textHeight });
}

void ModalMessageLabel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! scrollBar.isVisible())
        return;

    const auto step = wheel.isSmooth ? 512.0 : 140.0;
    // A positive deltaY moves towards the top: 0.25 on a stepped wheel lowers the start by 35. The
    // bar pulls any overshoot back within its limits.
    const auto newStart = scrollBar.getCurrentRangeStart() - wheel.deltaY * step;
    const auto length = scrollBar.getCurrentRangeSize();
    scrollBar.setCurrentRange ({ newStart, juce::jmax (newStart + length, newStart) });
}

void ModalMessageLabel::textWasChanged()
{
    // A new message starts at the top; this goes first so that resized() does not carry over the
    // old scroll position.
    scrollBar.setCurrentRange (0.0, scrollBar.getCurrentRangeSize(), juce::dontSendNotification);
    resized();
    repaint();
}

void ModalMessageLabel::colourChanged()
{
    resized();
    repaint();
}

void ModalMessageLabel::scrollBarMoved (juce::ScrollBar*, double)
{
    repaint();
}
} // namespace Olvrin::ui
