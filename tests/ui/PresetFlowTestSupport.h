#pragma once

// An editor with its processor for the preset and A/B flow tests, and helpers that find, wait
// for and answer the in-window dialogs and the call-outs.

#include "DialogTestSupport.h"
#include "SyntheticMouse.h"
#include "EditorTestSupport.h"

#include "editor/StateClipboard.h"
#include "state/PresetLibrary.h"
#include "ui/ConfirmContent.h"
#include "ui/OlvStateMenu.h"
#include "ui/PresetCalloutContent.h"
#include "ui/TextInputContent.h"

#include <gtest/gtest.h>

namespace tarvolo::test
{
struct PresetFlowEditor
{
    PresetFlowEditor() { open(); }

    // On the desktop and in front, as in a host: a call-out box closes itself after 200 ms in
    // a process that has no active window.
    void open()
    {
        editor = &fixture.openEditor();
        editor->addToDesktop (0);
        editor->toFront (true);
        pumpMessages (20);
    }

    TarvoloAudioProcessor& processor() { return *fixture.processor; }
    PresetBrowser& browser() { return editor->getPresetBrowser(); }
    StateMenuController& stateMenu() { return editor->getStateMenu(); }
    PresetLibrary& library() { return *processor().getPresetLibrary(); }

    juce::String displayText() { return EditorTestAccess::presetDisplay (*editor).getButtonText(); }
    juce::String currentPath() { return processor().getSlotPresetPath (processor().getCurrentSlot()); }
    juce::uint64 currentMask() { return processor().getSlotDirtyMask (processor().getCurrentSlot()); }

    template <typename Card>
    Card* topCard() const
    {
        auto* host = dynamic_cast<Olvrin::ui::ModalTransitionHost*> (editor->getTopDialog());
        return host != nullptr ? dynamic_cast<Card*> (host->getContent()) : nullptr;
    }

    // Waits until a card of this type and title is on top and faded in.
    template <typename Card>
    Card* waitForCard (const juce::String& title, int timeoutMs = 3000)
    {
        Card* found = nullptr;
        pumpUntil ([&] {
            auto* host = dynamic_cast<Olvrin::ui::ModalTransitionHost*> (editor->getTopDialog());
            found = topCard<Card>();
            return found != nullptr && found->titleLabel.getText() == title && host->getContent()->getAlpha() >= 1.0f
                   && host->getDimLevel() >= 1.0f;
        }, timeoutMs);
        return found;
    }

    bool waitForNoDialog() { return pumpUntil ([this] { return editor->getOpenDialogCount() == 0; }); }

    // Clicks a dialog button and lets the dialog's answer run.
    static void press (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages (30);
    }

    juce::CallOutBox* presetCallout() { return browser().getCallout(); }
    OlvDialog::PresetCalloutContent* browserContent()
    {
        auto* box = presetCallout();
        return box != nullptr ? dynamic_cast<OlvDialog::PresetCalloutContent*> (box->getChildComponent (0)) : nullptr;
    }
    OlvDialog::OlvStateMenu* stateMenuContent()
    {
        auto* box = stateMenu().getCallout();
        return box != nullptr ? dynamic_cast<OlvDialog::OlvStateMenu*> (box->getChildComponent (0)) : nullptr;
    }

    EditorFixture fixture;
    TarvoloAudioProcessorEditor* editor = nullptr;
};

// Removes every user preset of the (temporary) HOME's preset folders.
inline void clearUserPresets (PresetLibrary& library)
{
    for (const auto& entry : juce::RangedDirectoryIterator (library.userFolder, false, "*",
                                                              juce::File::findFilesAndDirectories))
        entry.getFile().deleteRecursively();
}

// One editor over preset folders without user presets, emptied again afterwards.
struct PresetFlowFixture : ::testing::Test
{
    PresetFlowFixture()
    {
        clearUserPresets (e.library());
        e.browser().refreshPresetCache();
    }
    ~PresetFlowFixture() override
    {
        e.fixture.closeEditor();
        clearUserPresets (e.library());
    }

    juce::File userFile (const juce::String& name) { return e.library().userFolder.getChildFile (name + ".olv"); }

    PresetFlowEditor e;
};
} // namespace tarvolo::test
