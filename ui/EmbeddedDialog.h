#pragma once

#include "EmbeddedDialogHost.h"
#include "EmbeddedDialogParent.h"

#include <atomic>
#include <functional>
#include <memory>

namespace OlvDialog
{
// The fade-out's end: pops the host from its parent's stack when both still exist.
inline std::function<void()> popDialogAfterFade (juce::Component::SafePointer<juce::Component> parent,
                                                  juce::Component::SafePointer<juce::Component> host)
{
    return [parent, host]
    {
        if (parent == nullptr || host == nullptr)
            return;
        if (auto* dialogParent = dynamic_cast<EmbeddedDialogParent*> (parent.getComponent()))
            dialogParent->popEmbeddedDialog (host.getComponent());
    };
}

// The once-only answer of one dialog. Every copy shares the flag, so only the first call acts;
// it starts the fade-out and then reports the code while the card is still on screen.
template <typename T>
std::function<void (int)> makeDialogFinish (juce::Component::SafePointer<juce::Component> parent,
                                            juce::Component::SafePointer<T> card,
                                            juce::Component::SafePointer<Olvrin::ui::ModalTransitionHost> host,
                                            std::function<void (T*, int)> onResult)
{
    auto finishOnceFlag = std::make_shared<std::atomic<bool>> (false);
    return [parent, card, host, onResult = std::move (onResult), finishOnceFlag] (int code)
    {
        if (finishOnceFlag->exchange (true))
            return;
        if (host == nullptr || parent == nullptr)
            return;

        // Copies first: the calls below may delete the component that holds this function.
        auto cardNow = card;
        auto callback = onResult;
        host->dismiss (popDialogAfterFade (parent, juce::Component::SafePointer<juce::Component> (host.getComponent())));

        if (callback && cardNow != nullptr)
            callback (cardNow.getComponent(), code);
    };
}

// Shows a card of type T over `parent`, which must be an EmbeddedDialogParent (the editor);
// otherwise nothing is shown and no callback runs. `wire` connects the card's controls to the
// dialog's finish; `onResult` gets the card and 1 (confirm) or 0 (cancel), once.
template <typename T>
void showEmbeddedDialog (juce::Component* parent,
                         std::function<T*()> makeContent,
                         std::function<void (T*, juce::Component*, std::function<void (int)>)> wire,
                         std::function<void (T*, int)> onResult)
{
    auto* dialogParent = dynamic_cast<EmbeddedDialogParent*> (parent);
    if (dialogParent == nullptr || ! makeContent)
        return;

    auto* card = makeContent();
    if (card == nullptr)
        return;

    auto host = std::make_unique<EmbeddedDialogHost> (std::unique_ptr<juce::Component> (card), nullptr);
    juce::Component::SafePointer<juce::Component> parentRef (parent);
    juce::Component::SafePointer<T> cardRef (card);
    juce::Component::SafePointer<Olvrin::ui::ModalTransitionHost> hostRef (host.get());

    auto finish = makeDialogFinish<T> (parentRef, cardRef, hostRef, std::move (onResult));
    host->setOnResult (finish);

    auto* shown = dialogParent->pushEmbeddedDialog (std::move (host));
    if (hostRef == nullptr || shown == nullptr)
        return;
    hostRef->show();

    if (wire)
        wire (card, hostRef.getComponent(), finish);
}
} // namespace OlvDialog
