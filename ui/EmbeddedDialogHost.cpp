/*
 * Keeps a dialog card centred and turns Escape and Return into answers for the result function.
 * That function can be set after construction; until then the keys are consumed without an answer.
 */
#include "EmbeddedDialogHost.h"

#include "OlvModalContent.h"

namespace OlvDialog
{
EmbeddedDialogHost::EmbeddedDialogHost (std::unique_ptr<juce::Component> card, std::function<void (int)> resultCallback)
    : Olvrin::ui::ModalTransitionHost (std::move (card)), onResult (std::move (resultCallback))
{
}

EmbeddedDialogHost::~EmbeddedDialogHost()
{
    onResult = nullptr;
}

void EmbeddedDialogHost::report (int code)
{
    // The call may delete this host, so it runs on a copy.
    if (auto callback = onResult)
        callback (code);
}

bool EmbeddedDialogHost::keyPressed (const juce::KeyPress& key)
{
    // During the fade-out each key is consumed, so it neither answers again nor reaches a parent
    // component.
    if (isClosing())
        return true;

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        report (0);
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        auto* card = getContent();
        if (card == nullptr)
            return false;

        // A card that does not accept plain Return can still be confirmed with Command, or Ctrl
        // outside macOS. Otherwise the key is left unhandled and passes on to the parent.
        const auto* modal = dynamic_cast<const OlvModalContent*> (card);
        const bool plainReturnConfirms = modal != nullptr && modal->acceptsReturnKey();
        if (plainReturnConfirms || key.getModifiers().isCommandDown())
        {
            report (1);
            return true;
        }
        return false;
    }

    return false;
}

void EmbeddedDialogHost::resized()
{
    auto* card = getContent();
    if (card == nullptr)
        return;

    if (card->getWidth() <= 0 || card->getHeight() <= 0)
        card->setSize (defaultCardWidth, defaultCardHeight);

    // Moves the card without resizing it. A card of 480 in a host of 400 starts at -40 and
    // overhangs both sides equally.
    card->setTopLeftPosition ((getWidth() - card->getWidth()) / 2, (getHeight() - card->getHeight()) / 2);
}
} // namespace OlvDialog
