/*
 * Checks the ready-made dialog cards: their layout in pixels, button texts, answers, wiring and
 * rendered look. Layout tests build a card on its own, while the answer tests open it through the
 * public show functions on a backdrop window. There the path is the same each time: fetch the card
 * from the top host, wait until card and dim are fully shown, act on it, then pump until the
 * window's dialog count is back to 0. The fixture installs the embedded fonts before a test body
 * runs, since card text is measured and drawn with them.
 */
#include "DialogTestSupport.h"

#include "ui/DialogPrompts.h"
#include "ui/EmbeddedFonts.h"
#include "ui/Palette.h"
#include "ui/TarvoloLookAndFeel.h"

#include <gtest/gtest.h>

using namespace tarvolo::test;

namespace
{
struct DialogCardTest : ::testing::Test
{
    DialogCardTest() { installEmbeddedFontDefaultLookAndFeel(); }

    // Goes from the window's top dialog to its host and then to the host's content. The result is
    // null both when no dialog is open and when the card is of another type, and the golden test
    // uses the second case to pick out text prompts.
    template <typename Card>
    Card* topCard() const
    {
        auto* host = dynamic_cast<Olvrin::ui::ModalTransitionHost*> (window.getTopDialog());
        return host != nullptr ? dynamic_cast<Card*> (host->getContent()) : nullptr;
    }

    OlvDialog::EmbeddedDialogHost* topHost() const { return dynamic_cast<OlvDialog::EmbeddedDialogHost*> (window.getTopDialog()); }

    // Card alpha and dim level must both have reached 1; a picture taken earlier would depend on
    // timing.
    bool settled() const
    {
        auto* host = topHost();
        return host != nullptr && host->getContent()->getAlpha() >= 1.0f && host->getDimLevel() >= 1.0f;
    }

    BackdropWindow window;
};

// Thirty sentences are enough to push the card to its 360-pixel height and make the message
// scroll.
juce::String longMessage()
{
    juce::String text;
    for (int i = 0; i < 30; ++i)
        text << "Every word of this message has to fit inside the card somewhere. ";
    return text;
}

const juce::String deleteQuestion = "Are you sure you want to permanently delete\n\"Warm Strings\"?";
} // namespace

TEST_F (DialogCardTest, ConfirmCardTextsSizeAndButtons)
{
    struct Case
    {
        const char* what;
        juce::String message, confirmText, cancelText;
        juce::String shownConfirm, shownCancel;
        bool cancelVisible;
        int height;
        juce::Rectangle<int> confirmBounds;
    };
    // Two buttons of 128 with a gap of 20 take 276 pixels, so in a card of 480 they start at (480
    // - 276) / 2 = 102; a single button starts at (480 - 128) / 2 = 176. Their top lies 54 above
    // the card's bottom: 180 - 54 = 126 and 360 - 54 = 306. An empty confirm text becomes OK, and
    // an empty cancel text hides that button although it still reads CANCEL.
    const Case cases[] = {
        { "delete confirmation", deleteQuestion, "Delete", "Cancel", "DELETE", "CANCEL", true, 180, { 102, 126, 128, 32 } },
        { "one-button message", "Factory presets cannot be deleted.", "OK", "", "OK", "CANCEL", false, 180, { 176, 126, 128, 32 } },
        { "empty confirm text", "Saved.", "", "", "OK", "CANCEL", false, 180, { 176, 126, 128, 32 } },
        { "long message", longMessage(), "Overwrite", "cancel", "OVERWRITE", "CANCEL", true, 360, { 102, 306, 128, 32 } },
    };

    for (const auto& c : cases)
    {
        OlvDialog::ConfirmContent card ("Delete Preset", c.message, c.confirmText, c.cancelText);
        EXPECT_EQ (card.getWidth(), 480) << c.what;
        EXPECT_EQ (card.getHeight(), c.height) << c.what;
        EXPECT_EQ (card.confirmButton.getButtonText(), c.shownConfirm) << c.what;
        EXPECT_EQ (card.cancelButton.getButtonText(), c.shownCancel) << c.what;
        EXPECT_EQ (card.cancelButton.isVisible(), c.cancelVisible) << c.what;
        EXPECT_EQ (card.confirmButton.getBounds(), c.confirmBounds) << c.what;
        if (c.cancelVisible)
        {
            // The cancel button sits one button width plus the gap further right: 128 + 20 = 148.
            EXPECT_EQ (card.cancelButton.getBounds(), c.confirmBounds.translated (148, 0)) << c.what;
        }
        EXPECT_EQ (card.messageLabel.isScrollable(), c.height == 360) << c.what;
        EXPECT_TRUE (card.acceptsReturnKey()) << c.what;

        // The brand keeps its text's width plus 10; the title takes the rest of the row.
        const auto brandWidth = OlvDialog::measureTextWidth ("Olvrin  |", makeMontserratBoldFont (16.0f)) + 10;
        EXPECT_EQ (card.brandLabel.getText(), "Olvrin  |");
        EXPECT_EQ (card.brandLabel.getBounds(), juce::Rectangle<int> (12, 6, brandWidth, 28)) << c.what;
        // The title begins where the brand ends, at 12 + brandWidth, and its right edge is always
        // 468, which leaves the same margin of 12 on the right.
        EXPECT_EQ (card.titleLabel.getBounds(), juce::Rectangle<int> (brandWidth + 12, 6, 456 - brandWidth, 28)) << c.what;
        // The message takes the height that the header and buttons leave: 180 - 112 = 68 puts its
        // bottom at 114, 12 pixels above the buttons at 126. The tall card keeps the same gap,
        // with 294 and 306.
        EXPECT_EQ (card.messageLabel.getBounds(), juce::Rectangle<int> (14, 46, 452, c.height - 112)) << c.what;
    }
}

TEST_F (DialogCardTest, PresetNameCardLayout)
{
    OlvDialog::PresetNameContent card ("Save Preset", "Enter a name for the new preset", "Rubber Low End");
    EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (0, 0, 640, 224));
    EXPECT_EQ (card.titleLabel.getY(), 6);
    EXPECT_EQ (card.titleLabel.getBottom(), 42);
    EXPECT_EQ (card.messageLabel.getY(), 77);
    EXPECT_EQ (card.messageLabel.getBottom(), 101);
    EXPECT_EQ (card.textField.getBounds(), juce::Rectangle<int> (24, 115, 592, 32));
    // The same 276-pixel pair, centred in 640: (640 - 276) / 2 = 182, and the cancel button again
    // follows 148 further on.
    EXPECT_EQ (card.confirmButton.getBounds(), juce::Rectangle<int> (182, 170, 128, 32));
    EXPECT_EQ (card.cancelButton.getBounds(), juce::Rectangle<int> (330, 170, 128, 32));
    EXPECT_EQ (card.confirmButton.getButtonText(), "SAVE");
    EXPECT_EQ (card.cancelButton.getButtonText(), "CANCEL");
    EXPECT_EQ (card.textField.getText(), "Rubber Low End");
    EXPECT_FALSE (card.textField.isMultiLine());
    EXPECT_FLOAT_EQ (card.messageLabel.getFont().getHeight(), 15.0f);
}

TEST_F (DialogCardTest, ConfirmDialogAnswers)
{
    struct Case
    {
        const char* what;
        std::function<void (OlvDialog::EmbeddedDialogHost&, OlvDialog::ConfirmContent&)> act;
        int expected;
    };
    const Case cases[] = {
        { "Return", [] (auto& host, auto&) { host.keyPressed (returnKey()); }, 1 },
        { "Escape", [] (auto& host, auto&) { host.keyPressed (escapeKey()); }, 0 },
        { "confirm button", [] (auto&, auto& card) { card.confirmButton.triggerClick(); }, 1 },
        { "cancel button", [] (auto&, auto& card) { card.cancelButton.triggerClick(); }, 0 },
    };

    for (const auto& c : cases)
    {
        // A vector and not a single value, so a second answer would show up as a second entry.
        std::vector<int> answers;
        OlvDialog::showConfirmDialog (&window, "Delete Preset", deleteQuestion, "Delete", "Cancel",
                                      [&answers] (int code) { answers.push_back (code); });
        auto* card = topCard<OlvDialog::ConfirmContent>();
        ASSERT_NE (card, nullptr) << c.what;
        // Compares addresses: the host has to use the very look object that the card owns, not an
        // equal one.
        EXPECT_EQ (&topHost()->getLookAndFeel(), &card->lookAndFeel) << c.what;
        ASSERT_TRUE (pumpUntil ([&] { return settled(); })) << c.what;

        c.act (*topHost(), *card);
        // Each round must end with an empty stack, as the next one fetches its card from the top
        // dialog.
        ASSERT_TRUE (pumpUntil ([&] { return window.getOpenDialogCount() == 0; })) << c.what;
        EXPECT_EQ (answers, std::vector<int> { c.expected }) << c.what;
    }

    // A confirmation without a result callback still closes.
    OlvDialog::showConfirmDialog (&window, "Delete Preset", "Factory presets cannot be deleted.", "OK", "", nullptr);
    // With no callback the dialog still has to consume Return and finish its fade-out.
    ASSERT_NE (topHost(), nullptr);
    EXPECT_TRUE (topHost()->keyPressed (returnKey()));
    EXPECT_TRUE (pumpUntil ([&] { return window.getOpenDialogCount() == 0; }));
}

TEST_F (DialogCardTest, PresetNameDialogReturnsTheTypedName)
{
    struct Case
    {
        const char* what;
        juce::String typed;
        std::function<void (OlvDialog::EmbeddedDialogHost&, OlvDialog::PresetNameContent&)> act;
        int expectedCode;
        juce::String expectedText;
    };
    // The text is delivered with the cancel code as well, so callers have to look at the code
    // before they use the name. In the last row Escape goes to the field and the save click still
    // answers 1, which shows that the field did not pass on a cancel.
    const Case cases[] = {
        { "typing replaces the name, Return in the field saves", "Bass Warm",
          [] (auto&, auto& card) { card.textField.keyPressed (returnKey()); }, 1, "Bass Warm" },
        { "SAVE button", "", [] (auto&, auto& card) { card.confirmButton.triggerClick(); }, 1, "My Preset" },
        { "CANCEL button", "Other", [] (auto&, auto& card) { card.cancelButton.triggerClick(); }, 0, "Other" },
        { "Escape at the host", "", [] (auto& host, auto&) { host.keyPressed (escapeKey()); }, 0, "My Preset" },
        { "Escape in the field does not cancel", "",
          [] (auto&, auto& card) { card.textField.keyPressed (escapeKey()); card.confirmButton.triggerClick(); }, 1, "My Preset" },
    };

    for (const auto& c : cases)
    {
        std::vector<std::pair<int, juce::String>> answers;
        OlvDialog::showPresetNameDialog (&window, "Save Preset", "Enter a name for the new preset", "My Preset",
                                         [&answers] (int code, const juce::String& text) { answers.emplace_back (code, text); });
        auto* card = topCard<OlvDialog::PresetNameContent>();
        ASSERT_NE (card, nullptr) << c.what;
        // "My Preset" has 9 characters, so the whole name is selected on opening. This is why text
        // inserted at the caret replaces the old name and is not added to it.
        EXPECT_EQ (card->textField.getHighlightedRegion(), juce::Range<int> (0, 9)) << c.what;
        ASSERT_TRUE (pumpUntil ([&] { return settled(); })) << c.what;

        // An empty entry means that nothing is typed and the suggested name has to come back
        // unchanged.
        if (c.typed.isNotEmpty())
            card->textField.insertTextAtCaret (c.typed);
        c.act (*topHost(), *card);
        ASSERT_TRUE (pumpUntil ([&] { return window.getOpenDialogCount() == 0; })) << c.what;
        // Stops here unless there is exactly one answer, because the next lines index the first
        // element.
        ASSERT_EQ (answers.size(), 1u) << c.what;
        EXPECT_EQ (answers[0].first, c.expectedCode) << c.what;
        EXPECT_EQ (answers[0].second, c.expectedText) << c.what;
    }
}

TEST_F (DialogCardTest, GoldenCardsOverADimmedWindow)
{
    struct Case
    {
        const char* golden;
        std::function<void()> open;
    };
    const Case cases[] = {
        { "dialog-confirm",
          [this] { OlvDialog::showConfirmDialog (&window, "Delete Preset", deleteQuestion, "Delete", "Cancel", nullptr); } },
        { "dialog-preset-name",
          [this] { OlvDialog::showPresetNameDialog (&window, "Save Preset", "Enter a name for the new preset", "Rubber Low End", nullptr); } },
        { "dialog-text-input",
          [this]
          {
              // This card is opened through the general template, with its wiring function passed
              // explicitly and no result callback.
              OlvDialog::showEmbeddedDialog<OlvDialog::TextInputContent> (
                  &window, [] { return new OlvDialog::TextInputContent ("Rename State", "Give this state a short name", "Chorus B"); },
                  OlvDialog::wireTextInputContent, nullptr);
          } },
    };

    for (const auto& c : cases)
    {
        c.open();
        ASSERT_TRUE (pumpUntil ([&] { return settled(); })) << c.golden;
        // The caret blinks; keep it out of the picture.
        if (auto* prompt = topCard<OlvDialog::TextInputContent>())
            prompt->textField.setCaretVisible (false);
        // The whole window is rendered, so the picture covers the dimmed backdrop as well as the
        // card.
        EXPECT_MATCHES_GOLDEN (renderComponent (window), c.golden, GoldenTolerance {});

        // Clears the stack before the next card opens, so that its picture holds one dialog and
        // one dim.
        window.closeAllEmbeddedDialogs();
    }
}

TEST_F (DialogCardTest, WiringNeedsBothCardAndHostAndOnlyReleasesFinishOtherwise)
{
    OlvDialog::ConfirmContent confirm ("Title", "Message", "OK", "Cancel");
    OlvDialog::PresetNameContent prompt ("Title", "Message", "Name");
    juce::Component host;
    struct Case
    {
        const char* what;
        std::function<void (std::function<void (int)>)> wire;
    };
    const Case cases[] = {
        { "confirmation without host", [&] (auto f) { OlvDialog::wireConfirmContent (&confirm, nullptr, f); } },
        { "confirmation without card", [&] (auto f) { OlvDialog::wireConfirmContent (nullptr, &host, f); } },
        { "name prompt without host", [&] (auto f) { OlvDialog::wirePresetNameContent (&prompt, nullptr, f); } },
        { "name prompt without card", [&] (auto f) { OlvDialog::wirePresetNameContent (nullptr, &host, f); } },
    };
    for (const auto& c : cases)
    {
        // The callback holds one share of the token. A count of 1 after the call means that
        // neither the card nor the host kept a copy of the finish callback.
        auto token = std::make_shared<int> (0);
        c.wire ([token] (int) {});
        EXPECT_EQ (token.use_count(), 1) << c.what;
    }
    // The cards were passed to the wiring too, each with a null host, and must come out with no
    // handlers set. The host likewise keeps the default look, as checked below.
    EXPECT_FALSE (confirm.confirmButton.onClick);
    EXPECT_FALSE (prompt.onReturn);
    EXPECT_EQ (&host.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
}

// The field draws its own rounded background through the card's look; no outline without focus.
TEST_F (DialogCardTest, TextFieldIsARoundedDarkCapsule)
{
    OlvDialog::PresetNameContent card ("Save Preset", "Enter a name for the new preset", "");
    // The field inherits its look from the card, so the card has to be given it before rendering.
    // The look is a member of the card and has to be detached again before it is destroyed, since
    // JUCE expects no component to be using a look that goes away.
    card.setLookAndFeel (&card.lookAndFeel);
    const auto image = renderComponent (card.textField);
    card.setLookAndFeel (nullptr);

    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "corner outside the radius";
    EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1).getAlpha(), 0);
    // Halfway down the 32-pixel field and near its left end. The name is empty, so no letter can
    // cover the sampled pixel.
    const auto inside = image.getPixelAt (14, 16);
    EXPECT_EQ (inside, TarvoloPalette::buttonDarkColour);
    EXPECT_EQ (image.getPixelAt (20, 1), TarvoloPalette::buttonDarkColour) << "no focus ring while unfocused";
}
