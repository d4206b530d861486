/*
 * Builds a column of waveform rows and reports the clicked one. Each row holds its index and a
 * safe pointer to the menu, and clicks go through one helper that picks first and closes second.
 */
#include "WaveformMenu.h"

#include "EmbeddedFonts.h"
#include "MenuRowStyle.h"

namespace OlvDialog
{
namespace
{
void pickWaveformMenuItem (juce::Component::SafePointer<WaveformMenu> menu, int index)
{
    if (menu == nullptr)
        return;

    if (auto pick = menu->onPick)
        pick (index);
    // The pick callback may have deleted the menu, in which case nothing is left to close.
    if (menu == nullptr)
        return;

    if (auto close = menu->onClose)
        close();
    else if (auto* box = menu->findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}
} // namespace

WaveformMenu::WaveformMenu (int currentIndex, std::function<void (int)> pick, std::function<void()> close)
    : selectedIndex (juce::jlimit (0, (int) waveformMenuNames.size() - 1, currentIndex)),
      onPick (std::move (pick)),
      onClose (std::move (close))
{
    for (int index = 0; index < (int) waveformMenuNames.size(); ++index)
    {
        auto row = std::make_unique<BarButton> (waveformMenuNames[(size_t) index], makeMontserratMediumFont (18.0f));
        styleMenuRow (*row);
        // The mark is set only here; a click does not move it.
        row->setSelected (index == selectedIndex);
        row->onClick = [menu = juce::Component::SafePointer<WaveformMenu> (this), index]
        {
            pickWaveformMenuItem (menu, index);
        };
        addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }
}

void WaveformMenu::resized()
{
    juce::Array<BarButton*> buttons;
    for (auto& row : rows)
        buttons.add (row.get());
    layoutMenuRows (buttons, getWidth(), getHeight());
}
} // namespace OlvDialog
