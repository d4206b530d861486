#pragma once

#include "ModalTransitionHost.h"

namespace OlvDialog
{
constexpr int defaultCardWidth = 480;
constexpr int defaultCardHeight = 180;

// The dialog host: centres its card and turns Escape into 0 and Return into 1.
class EmbeddedDialogHost : public Olvrin::ui::ModalTransitionHost
{
public:
    EmbeddedDialogHost (std::unique_ptr<juce::Component> card, std::function<void (int)> resultCallback);
    ~EmbeddedDialogHost() override;

    void setOnResult (std::function<void (int)> callback) { onResult = std::move (callback); }

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    void report (int code);

    std::function<void (int)> onResult;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedDialogHost)
};
} // namespace OlvDialog
