// The preset display and the A/B slot buttons' side of the editor. The preset browser, the
// previous/next walk and the A/B menu attach here; until they exist these entry points only
// keep the display and the call-out bookkeeping right.

#include "TarvoloAudioProcessorEditor.h"

#include "../processor/TarvoloAudioProcessor.h"

namespace
{
const juce::String defaultPresetKey { "Factory/Default" };

// The name part of a "Category/Name" key, or the whole key when it has no "/".
juce::String presetNameOfKey (const juce::String& key)
{
    const int slash = key.lastIndexOfChar ('/');
    return slash >= 0 && slash < key.length() - 1 ? key.substring (slash + 1) : key;
}

void dismissCallout (juce::Component::SafePointer<juce::CallOutBox>& callout)
{
    if (auto* box = callout.getComponent())
        box->dismiss();
    callout = nullptr;
}
} // namespace

void TarvoloAudioProcessorEditor::refreshPresetDisplay()
{
    juce::String path;
    int slot = 0;
    {
        const juce::ScopedLock lock (processor.stateLock);
        slot = processor.currentSlot.load();
        path = processor.getSlotPresetPath (slot).trim();
    }
    if (path.isEmpty())
        path = defaultPresetKey;

    auto shown = presetNameOfKey (path);
    if (processor.slotDirtyMasks[(size_t) juce::jlimit (0, 1, slot)].load() != 0)
        shown << " *";
    presetDisplay.setButtonText (" " + shown + " ");
}

void TarvoloAudioProcessorEditor::refreshPresetDisplayAndRepaint()
{
    refreshPresetDisplay();
    repaint();
}

// TODO(preset browser): walk the cached preset order and load the neighbour.
void TarvoloAudioProcessorEditor::stepPreset (int) {}

// TODO(preset browser): open the browser call-out under the header.
void TarvoloAudioProcessorEditor::openPresetMenu() {}

void TarvoloAudioProcessorEditor::closePresetMenu()
{
    dismissCallout (presetCallout);
}

// TODO(A/B menu): open the slot's state menu over its button.
void TarvoloAudioProcessorEditor::showStateMenu (int, BarButton&) {}

void TarvoloAudioProcessorEditor::closeStateMenu()
{
    dismissCallout (stateCallout);
}

void TarvoloAudioProcessorEditor::flashStateChange (unsigned int slot)
{
    const int current = processor.currentSlot.load();
    const int target = slot > 1 ? 1 - current : (int) slot;
    auto& button = target == 0 ? stateAButton : stateBButton;

    flashOverlay.setFillColour (juce::Colour (0xFFFFFFFF));
    flashOverlay.repaint();
    const auto corners = button.getCorners();
    flashOverlay.setCorners (button.getCornerRadius(), corners.topLeft, corners.topRight, corners.bottomLeft,
                             corners.bottomRight);
    flashOverlay.setBounds (button.getBounds());
    if (flashOverlay.getParentComponent() != this)
    {
        if (auto* oldParent = flashOverlay.getParentComponent())
            oldParent->removeChildComponent (&flashOverlay);
        flashOverlay.setVisible (true);
        addChildComponent (flashOverlay);
    }
    flashOverlay.toFront (false);
    flashOverlay.flash (60, 260, 0.4f, 2);
}
