/*
 * Finds the row under the mouse by listening to the viewport's content and computing the row from
 * the position. Moves and drags go through rowAtListPosition to setHoveredRow, which repaints just
 * the rows whose hover state changed. The listener is attached once, on the first resize that
 * finds the content, and removed in the destructor.
 */
#include "HoverListBox.h"

#include "JuceCompat.h"

namespace OlvDialog
{
HoverListBox::~HoverListBox()
{
    if (mouseListenerAdded && listenedContent != nullptr)
        listenedContent->removeMouseListener (this);
}

void HoverListBox::attachRowMouseListener()
{
    if (mouseListenerAdded)
        return;

    if (auto* view = getViewport())
    {
        if (auto* content = view->getViewedComponent())
        {
            // True includes events from nested children, which is where the row components live.
            content->addMouseListener (this, true);
            listenedContent = content;
            mouseListenerAdded = true;
        }
    }
}

int HoverListBox::rowAtListPosition (juce::Point<int> position)
{
    if (position.x < 0 || position.x >= getWidth())
        return -1;

    auto* view = getViewport();
    auto* rows = getModel();
    const int height = getRowHeight();
    if (view == nullptr || rows == nullptr || height <= 0)
        return -1;

    // Converts from list box to content coordinates. With rows 20 high, the viewport at y 10 and
    // scrolled by 50, a mouse y of 35 gives 75, which is row 3.
    const int y = position.y + view->getViewPositionY() - view->getY();
    if (y < 0)
        return -1;

    const int row = y / height;
    // The empty space below the last row counts as no row.
    return row < rows->getNumRows() ? row : -1;
}

void HoverListBox::setHoveredRow (int row)
{
    if (row == hoveredRow)
        return;

    const int previous = hoveredRow;
    hoveredRow = row;
    if (previous >= 0)
        repaintRow (previous);
    if (row >= 0)
        repaintRow (row);
}

void HoverListBox::mouseMove (const juce::MouseEvent& e)
{
    // The event may come from a row component, so its position is first made relative to the list
    // box.
    setHoveredRow (rowAtListPosition (e.getEventRelativeTo (this).getPosition()));
}

void HoverListBox::mouseDrag (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void HoverListBox::mouseExit (const juce::MouseEvent&)
{
    setHoveredRow (-1);
}

void HoverListBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The viewport scrolls wheel events over its own rows itself.
    if (auto* view = getViewport())
        if (auto* content = view->getViewedComponent())
            if (wheel.isSmooth && (e.eventComponent == content || content->isParentOf (e.eventComponent)))
                return;

    bool used = false;
    if (! olv::approximatelyEqual (wheel.deltaX, 0.0f) && getHorizontalScrollBar().isVisible())
    {
        getHorizontalScrollBar().mouseWheelMove (e, wheel);
        used = true;
    }

    if (! olv::approximatelyEqual (wheel.deltaY, 0.0f) && getVerticalScrollBar().isVisible())
    {
        getVerticalScrollBar().mouseWheelMove (e, wheel);
        return;
    }

    // The base class gets the event only when neither scroll bar took it.
    if (! used)
        juce::Component::mouseWheelMove (e, wheel);
}

void HoverListBox::resized()
{
    // The base lays out the viewport first; attaching does nothing once it has succeeded.
    juce::ListBox::resized();
    attachRowMouseListener();
}
} // namespace OlvDialog
