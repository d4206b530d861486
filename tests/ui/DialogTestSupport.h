#pragma once

// Shared set-up of the dialog tests: a window that dialogs can cover, and small helpers to
// wait for fades and to find the hosts it holds.

#include "GoldenImage.h"

#include "ui/EmbeddedDialog.h"
#include "ui/EmbeddedDialogParent.h"
#include "ui/ModalTransitionHost.h"

#include <functional>
#include <memory>
#include <vector>

namespace tarvolo::test
{
// A stand-in for the editor: an 848 x 640 window with the dialog stack.
class DialogTestWindow : public juce::Component,
                         public OlvDialog::EmbeddedDialogParent
{
public:
    DialogTestWindow() { setSize (848, 640); }

    void paint (juce::Graphics& g) override { g.fillAll (background); }

    std::vector<Olvrin::ui::ModalTransitionHost*> hosts() const
    {
        std::vector<Olvrin::ui::ModalTransitionHost*> result;
        for (auto* child : getChildren())
            if (auto* host = dynamic_cast<Olvrin::ui::ModalTransitionHost*> (child))
                result.push_back (host);
        return result;
    }

    int dimOwners() const
    {
        int owners = 0;
        for (auto* host : hosts())
            owners += host->ownsTheDim() ? 1 : 0;
        return owners;
    }

    juce::Colour background { 0xFF8090A0 };
    int aboutToOpenCalls = 0;
    int changedCalls = 0;

protected:
    juce::Component& getDialogLayer() override { return *this; }
    void embeddedDialogAboutToOpen() override { ++aboutToOpenCalls; }
    void embeddedDialogsChanged() override { ++changedCalls; }
};

// The test window with a stand-in for the editor's face behind the dialogs: header, two
// section panels with knobs, and a footer, so the goldens show the dim over real content.
class BackdropWindow : public DialogTestWindow
{
public:
    void paint (juce::Graphics& g) override;
};

// Pumps the message loop until the condition holds or the time runs out; returns the condition.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}

inline juce::KeyPress escapeKey() { return juce::KeyPress (juce::KeyPress::escapeKey); }
inline juce::KeyPress returnKey() { return juce::KeyPress (juce::KeyPress::returnKey); }
inline juce::KeyPress ctrlReturnKey() { return juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0); }
} // namespace tarvolo::test
