/*
 * Shows presets and their actions in a call-out that changes height as categories fold. allRows
 * keeps the full list; rebuildRows filters it by fold state into visibleRows, and the list box's
 * row numbers index that filtered list for both painting and clicks. A header click toggles the
 * fold and rebuilds, while a preset or action click runs its callback and then closes the call-out
 * if this object is still alive. Callbacks may delete the object, so the click path works on
 * copies and a SafePointer.
 */
#include "PresetCalloutContent.h"

#include "EmbeddedFonts.h"
#include "Palette.h"
#include "PanelStyle.h"
#include "state/FactoryPresets.h"

namespace OlvDialog
{
namespace
{
constexpr auto syncNoticeText = "Some factory presets couldn't be updated. If this continues, contact support.";

juce::uint8 alphaByte (float alpha) noexcept
{
    // Clamping comes before the cast, which would wrap out-of-range values; 0.45 gives 114.75 and
    // so 115.
    if (alpha <= 0.0f)
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (alpha * 255.0f);
}

void drawRowText (juce::Graphics& g, const juce::String& text, int x, int width, int height)
{
    // The last argument ends text that is too long with an ellipsis.
    g.drawText (text, x, 0, juce::jmax (width, 0), height, juce::Justification::centredLeft, true);
}
} // namespace

PresetCalloutContent::PresetCalloutContent (std::vector<PresetMenuRow> rows,
                                            std::function<void (const juce::String&)> load,
                                            std::function<void()> save,
                                            std::function<void()> remove,
                                            bool allowDelete,
                                            ExpansionMap* expansion,
                                            std::function<void()> close)
    : allRows (std::move (rows)),
      expandedCategories (expansion),
      onClose (std::move (close)),
      onLoad (std::move (load)),
      onSave (std::move (save)),
      onDelete (std::move (remove)),
      deleteAllowed (allowDelete)
{
    setOpaque (false);
    setWantsKeyboardFocus (true);

    // Added hidden, since resized decides whether the banner shows.
    addChildComponent (bannerLabel);

    presetList.setModel (this);
    presetList.setRowHeight (rowHeight);
    presetList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    presetList.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    presetList.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80FFFFFF));
    presetList.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, TarvoloPalette::buttonGreyColour);
    addAndMakeVisible (presetList);

    // emplace leaves existing entries alone, so folds stored in a caller's map survive reopening,
    // while new categories start expanded.
    auto& map = expansionMap();
    for (const auto& row : allRows)
        if (row.kind == PresetMenuRow::categoryHeader)
            map.emplace (row.categoryName(), true);

    rebuildRows();
    // Set after rebuildRows, whose setSize can already trigger resized and would use up the
    // request before the call-out has its final layout.
    scrollToSelectionPending = true;
    presetList.attachRowMouseListener();
}

PresetCalloutContent::~PresetCalloutContent()
{
    // presetList is destroyed after this body, so it is detached first and cannot call a model
    // that is partly gone.
    presetList.setModel (nullptr);
}

// A caller's map is used in place and must outlive this object; without one, the fold state is
// lost with the content.
PresetCalloutContent::ExpansionMap& PresetCalloutContent::expansionMap() noexcept
{
    return expandedCategories != nullptr ? *expandedCategories : ownExpandedCategories;
}

const PresetCalloutContent::ExpansionMap& PresetCalloutContent::expansionMap() const noexcept
{
    return expandedCategories != nullptr ? *expandedCategories : ownExpandedCategories;
}

bool PresetCalloutContent::isCategoryExpanded (const PresetMenuRow& header) const
{
    const auto& map = expansionMap();
    const auto found = map.find (header.categoryName());
    // A category with no entry counts as expanded.
    return found == map.end() || found->second;
}

int PresetCalloutContent::heightForVisibleRows (int rows) noexcept
{
    // Beyond maxVisibleRows the height stops growing and the list scrolls; both margins are added
    // even for zero rows.
    return rowHeight * juce::jlimit (0, maxVisibleRows, rows) + 2 * innerMargin;
}

int PresetCalloutContent::firstSelectedPresetRow() const
{
    // The first match wins. A selected preset inside a folded category is not in visibleRows, so
    // it also gives -1.
    for (size_t i = 0; i < visibleRows.size(); ++i)
        if (visibleRows[i].kind == PresetMenuRow::preset && visibleRows[i].selected)
            return (int) i;
    return -1;
}

void PresetCalloutContent::selectCurrentPreset()
{
    const int row = firstSelectedPresetRow();
    // The first true tells the list not to scroll, so selecting never disturbs the view position
    // set elsewhere.
    if (row >= 0)
        presetList.selectRow (row, true, true);
    else
        presetList.deselectAllRows();
}

void PresetCalloutContent::rebuildRows()
{
    // Read before anything changes, because updating and resizing the list can move the view.
    const auto viewPosition = presetList.getViewport() != nullptr ? presetList.getViewport()->getViewPosition()
                                                                   : juce::Point<int>();

    visibleRows.clear();
    // The flag carries from a header to the presets after it: with A folded, the rows A, p1, p2,
    // B, p3 become A, B, p3. Separators and action rows are kept whatever the flag says.
    bool folded = false;
    for (const auto& row : allRows)
    {
        if (row.kind == PresetMenuRow::categoryHeader)
            folded = ! isCategoryExpanded (row);
        else if (row.kind == PresetMenuRow::preset && folded)
            continue;
        visibleRows.push_back (row);
    }

    // The list must take in the new row count and size before the old position is restored, as the
    // viewport limits a position to its current content.
    presetList.updateContent();
    resizeCallout();
    if (auto* viewport = presetList.getViewport())
        viewport->setViewPosition (viewPosition);

    // Folding shifts row numbers, so the selection is found again from the row data.
    selectCurrentPreset();
    repaint();
}

void PresetCalloutContent::toggleCategory (const PresetMenuRow& header)
{
    // Copied because header may refer to an element of visibleRows, which rebuildRows clears.
    const auto name = header.categoryName();
    auto& map = expansionMap();
    const auto found = map.find (name);
    const bool expanded = found == map.end() || found->second;
    map[name] = ! expanded;

    rebuildRows();
    // This has to follow rebuildRows, which puts the previous view position back.
    scrollToCategory (name);
}

void PresetCalloutContent::scrollToCategory (const juce::String& name)
{
    if (name.isEmpty() || visibleRows.empty())
        return;

    for (size_t i = 0; i < visibleRows.size(); ++i)
    {
        const auto& row = visibleRows[i];
        if (row.kind != PresetMenuRow::categoryHeader || row.categoryName() != name)
            continue;

        // Brings the header to the top of the view, as far as the content's end allows; the
        // fallback only makes it visible.
        if (auto* viewport = presetList.getViewport())
            viewport->setViewPosition (viewport->getViewPositionX(), (int) i * rowHeight);
        else
            presetList.scrollToEnsureRowIsOnscreen ((int) i);
        return;
    }
}

void PresetCalloutContent::resizeCallout()
{
    const int height = heightForVisibleRows ((int) visibleRows.size());
    // Without a fixed width the current width is kept.
    const int width = fixedWidth > 0 ? fixedWidth : getWidth();

    auto* box = findParentComponentOfClass<juce::CallOutBox>();
    if (box == nullptr)
    {
        // During construction there is no parent box yet, so only the content itself is sized.
        setSize (width, height);
        return;
    }

    // Taken before any resizing, so that the box's top left corner stays put while its height
    // changes.
    const auto topLeft = hasPinnedTopLeft ? pinnedTopLeft : box->getPosition();
    if (getWidth() != width || getHeight() != height)
        setSize (width, height);
    // The box gets exactly the content's size, with no room for a border.
    if (box->getWidth() != width || box->getHeight() != height)
        box->setSize (width, height);
    box->setTopLeftPosition (topLeft);

    // The box re-places itself against its target when its content changes size.
    juce::Timer::callAfterDelay (1, [safeBox = juce::Component::SafePointer<juce::CallOutBox> (box), topLeft]
    {
        // The box may be dismissed before the delay ends.
        if (safeBox != nullptr)
            safeBox->setTopLeftPosition (topLeft);
    });
}

void PresetCalloutContent::paint (juce::Graphics& g)
{
    auto style = panelStyleFromColour (TarvoloPalette::panelGreyColour);
    style.cornerRadius = 12.0f;
    drawShadowedPanel (g, getLocalBounds().toFloat(), style);
}

void PresetCalloutContent::resized()
{
    const int iw = juce::jmax (getWidth() - 2 * innerMargin, 0);
    const int ih = juce::jmax (getHeight() - 2 * innerMargin, 0);

    // The flag is read at each layout, so a failure reported later shows up at the next resize.
    if (shippedPresetSyncFailed.load())
    {
        bannerLabel.setVisible (true);
        bannerLabel.setFont (juce::Font (bannerFontHeight));
        bannerLabel.setColour (juce::Label::textColourId, juce::Colours::white);
        bannerLabel.setText (syncNoticeText, juce::dontSendNotification);
        // The banner gets at most half the inner height: if 200 is available and the text needs
        // 130, banner and list get 100 each.
        const int bannerHeight = juce::jmin (bannerLabel.getPreferredHeight (iw), ih / 2);
        bannerLabel.setBounds (innerMargin, innerMargin, iw, bannerHeight);
        presetList.setBounds (innerMargin, innerMargin + bannerHeight, iw, ih - bannerHeight);
    }
    else
    {
        bannerLabel.setVisible (false);
        presetList.setBounds (innerMargin, innerMargin, iw, ih);
    }

    if (scrollToSelectionPending)
    {
        // Cleared at once so that the jump happens a single time; later layouts, such as those
        // after a fold, leave the scroll position alone.
        scrollToSelectionPending = false;
        const int row = firstSelectedPresetRow();
        selectCurrentPreset();
        if (row >= 0)
        {
            // Leaves one row of context above the selection: row 7 scrolls to 6 row heights, row 0
            // stays at the top.
            if (auto* viewport = presetList.getViewport())
                viewport->setViewPosition (viewport->getViewPositionX(), juce::jmax (row - 1, 0) * rowHeight);
            else
                presetList.scrollToEnsureRowIsOnscreen (row);
        }
    }
}

int PresetCalloutContent::getNumRows()
{
    return (int) visibleRows.size();
}

void PresetCalloutContent::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // A list box may ask for rows past the end to fill spare space; those stay blank.
    if (! juce::isPositiveAndBelow (rowNumber, (int) visibleRows.size()))
        return;

    const auto& row = visibleRows[(size_t) rowNumber];
    const bool isAction = row.kind == PresetMenuRow::saveAction || row.kind == PresetMenuRow::deleteAction;

    if (row.kind == PresetMenuRow::preset || isAction)
    {
        // A preset is highlighted by its own selected flag, not by the list's selection, so the
        // fill marks the current preset. Actions follow the list's selection, and delete only when
        // it is allowed.
        const bool active = row.kind == PresetMenuRow::preset
                                ? row.selected
                                : rowIsSelected && (row.kind == PresetMenuRow::saveAction || deleteAllowed);
        const bool hovered = presetList.getHoveredRow() == rowNumber;
        if (active || hovered)
        {
            // When a row is both active and hovered, the active colour wins.
            g.setColour (active ? TarvoloPalette::backgroundDarkColour : TarvoloPalette::listTextColour.withAlpha ((juce::uint8) 0xD9));
            g.fillRoundedRectangle (4.0f, 2.0f, (float) juce::jmax (width - 8, 0), (float) juce::jmax (height - 4, 0), 12.0f);
        }
    }

    const int iw = juce::jmax (width - 20, 0);
    switch (row.kind)
    {
        case PresetMenuRow::categoryHeader:
        {
            g.setFont (makeMontserratBoldFont (18.0f));
            g.setColour (juce::Colours::white);
            // The text stops short of the folder icon: at width 300 iw is 280, so text spans 10 to
            // 264 and the icon 270 to 290.
            drawRowText (g, row.text, 10, iw - juce::jmin (iw, 26), height);
            drawFolderIcon (g, { (float) (iw - 10), 6.0f, 20.0f, (float) juce::jmax (height - 12, 0) },
                            isCategoryExpanded (row) ? 0.9f : 0.45f);
            break;
        }
        case PresetMenuRow::preset:
        {
            g.setFont (makeMontserratMediumFallbackFont (17.0f));
            g.setColour (juce::Colours::white);
            if (row.selected)
            {
                // The tick takes 12 to 24 and the text starts at 26. Its width shrinks by the same
                // 16, so it ends where an unselected row's text does.
                const int mark = juce::jmin (iw, 16);
                drawCheckMark (g, { 12.0f, 6.0f, (float) juce::jmax (mark - 4, 0), (float) juce::jmax (height - 12, 0) });
                drawRowText (g, "  " + row.text, mark + 10, iw - mark, height);
            }
            else
            {
                drawRowText (g, "       " + row.text, 10, iw, height);
            }
            break;
        }
        case PresetMenuRow::separator:
            g.setColour (juce::Colours::black);
            g.drawLine (8.0f, (float) height / 2.0f, (float) (width - 8), (float) height / 2.0f, 1.0f);
            break;
        case PresetMenuRow::saveAction:
            g.setFont (makeMontserratMediumFallbackFont (17.0f));
            g.setColour (juce::Colours::white);
            drawRowText (g, "Save Preset", 10, iw, height);
            break;
        case PresetMenuRow::deleteAction:
            g.setFont (makeMontserratMediumFallbackFont (17.0f));
            // A delete that is not allowed stays listed, but in a dark colour.
            g.setColour (deleteAllowed ? juce::Colours::white : TarvoloPalette::backgroundDarkColour);
            drawRowText (g, "Delete Current Preset", 10, iw, height);
            break;
        default:
            break;
    }
}

void PresetCalloutContent::listBoxItemClicked (int rowNumber, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (rowNumber, (int) visibleRows.size()))
        return;

    // Copied because toggling a category rebuilds visibleRows, and a callback may delete this
    // object with it.
    const auto row = visibleRows[(size_t) rowNumber];
    const juce::Component::SafePointer<PresetCalloutContent> self (this);

    switch (row.kind)
    {
        case PresetMenuRow::categoryHeader:
            toggleCategory (row);
            // rebuildRows has just selected the current preset again; clearing this leaves its
            // fill and tick, which come from the row data.
            presetList.deselectAllRows();
            break;
        case PresetMenuRow::separator:
            presetList.deselectAllRows();
            break;
        case PresetMenuRow::preset:
        {
            presetList.selectRow (rowNumber, true, true);
            // A local copy keeps the function alive if loading deletes this object.
            if (auto load = onLoad)
                load (row.key);
            closeIfAlive (self);
            break;
        }
        case PresetMenuRow::saveAction:
        {
            if (auto save = onSave)
                save();
            closeIfAlive (self);
            break;
        }
        case PresetMenuRow::deleteAction:
        {
            // When deletion is not allowed the click removes nothing, but the call-out still
            // closes.
            if (deleteAllowed)
                if (auto remove = onDelete)
                    remove();
            closeIfAlive (self);
            break;
        }
        default:
            break;
    }
}

void PresetCalloutContent::closeIfAlive (const juce::Component::SafePointer<PresetCalloutContent>& self)
{
    // The callback that ran before may already have closed the call-out; self is then null and
    // onClose must not be read.
    if (self == nullptr)
        return;
    if (auto close = self->onClose)
        close();
}

void drawCheckMark (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Path path;
    // The points are fractions of the area: in a 20 by 20 box the tick runs from (3, 11) through
    // (8, 16) to (17, 4).
    path.startNewSubPath (x + 0.15f * w, y + 0.55f * h);
    path.lineTo (x + 0.4f * w, y + 0.8f * h);
    path.lineTo (x + 0.85f * w, y + 0.2f * h);
    g.setColour (juce::Colours::white);
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawFolderIcon (juce::Graphics& g, juce::Rectangle<float> area, float alpha)
{
    // The icon is drawn in a centred square as wide as the area's shorter side, so it keeps its
    // shape. Corners scale with it up to 3 pixels: a side of 10 gives 1.8, a side of 20 is capped
    // at 3.
    const float m = juce::jmin (area.getWidth(), area.getHeight());
    const float c = juce::jmin (0.18f * m, 3.0f);
    const auto origin = area.getCentre() - juce::Point<float> (m / 2.0f, m / 2.0f);

    juce::Path path;
    path.startNewSubPath (c, 0.33f * m);
    path.lineTo (0.1f * m, 0.33f * m);
    path.lineTo (0.2f * m, 0.18f * m);
    path.lineTo (0.65f * m, 0.18f * m);
    path.lineTo (0.75f * m, 0.33f * m);
    path.lineTo (m - c, 0.33f * m);
    path.quadraticTo (m, 0.33f * m, m, 0.33f * m + c);
    path.lineTo (m, m - c);
    path.quadraticTo (m, m, m - c, m);
    path.lineTo (c, m);
    path.quadraticTo (0.0f, m, 0.0f, m - c);
    path.lineTo (0.0f, 0.33f * m + c);
    path.quadraticTo (0.0f, 0.33f * m, c, 0.33f * m);
    // The path is built from (0, 0) and moved into place only here.
    path.applyTransform (juce::AffineTransform::translation (origin));

    g.setColour (juce::Colours::white.withAlpha (alphaByte (alpha)));
    g.strokePath (path, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace OlvDialog
