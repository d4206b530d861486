/*
 * Exercises the embedded dialog framework with a minimal two-button card: single answers, key
 * handling, stacking, fade timing, teardown and invalid input. openProbe shows a card and returns
 * guarded pointers to host and card along with a copy of the finish callback, through which a test
 * can answer by key, by click or directly. An answer is reported when the dialog starts to close;
 * the host stays in the window's stack until its fade-out is over and is then deleted, which turns
 * the guarded pointers null. Tests therefore pump messages and watch those pointers or the stack.
 * Only one host at a time paints the dim, and it is handed on when dialogs open or close.
 */
#include "DialogTestSupport.h"

#include "processor/EngineFunctions.h"
#include "ui/OlvModalContent.h"

#include <gtest/gtest.h>

using namespace tarvolo::test;

namespace
{
// The expected length of every fade. The curve check scales by it, and the timing checks use it as
// a lower limit.
constexpr double transitionMs = 250.0;

// A card with two plain buttons, wired like the real cards: each click answers through a copy of finish.
class ProbeCard : public OlvDialog::OlvModalContent
{
public:
    ProbeCard (bool plainReturnConfirms, int width, int height) : plainReturn (plainReturnConfirms)
    {
        addAndMakeVisible (confirm);
        addAndMakeVisible (cancel);
        // Comes after the buttons are added. A size of 0 by 0 is allowed and leaves the choice of
        // size to the framework.
        setSize (width, height);
    }

    bool acceptsReturnKey() const override { return plainReturn; }

    void resized() override
    {
        confirm.setBounds (10, 10, 80, 30);
        cancel.setBounds (100, 10, 80, 30);
    }

    juce::TextButton confirm { "yes" }, cancel { "no" };
    bool plainReturn;
};

// The pointers become null when their component is deleted, and tests use that as the sign that a
// dialog is gone. The finish copy has no such link and can be called after the window itself is
// destroyed.
struct OpenedDialog
{
    juce::Component::SafePointer<OlvDialog::EmbeddedDialogHost> host;
    juce::Component::SafePointer<ProbeCard> card;
    std::function<void (int)> finish;
};

struct ProbeOptions
{
    bool plainReturnConfirms = true;
    int width = 300;
    int height = 120;
};

OpenedDialog openProbe (DialogTestWindow& window, std::function<void (int)> onAnswer, ProbeOptions options = {})
{
    OpenedDialog opened;
    // The wiring callback writes into a local through a reference, so it has to run before this
    // call returns. If no dialog is shown, the pointers stay null, which is why tests assert on
    // them first.
    OlvDialog::showEmbeddedDialog<ProbeCard> (
        &window,
        [options] { return new ProbeCard (options.plainReturnConfirms, options.width, options.height); },
        [&opened] (ProbeCard* card, juce::Component* host, std::function<void (int)> finish)
        {
            // Answering may destroy the button and with it the lambda that is running. The copy on
            // the stack keeps the callable alive until the call returns.
            card->confirm.onClick = [finish] { auto f = finish; f (1); };
            card->cancel.onClick = [finish] { auto f = finish; f (0); };
            opened.host = dynamic_cast<OlvDialog::EmbeddedDialogHost*> (host);
            opened.card = card;
            opened.finish = finish;
        },
        [onAnswer] (ProbeCard* card, int code)
        {
            // The card has to exist still when the result arrives, because real callbacks read
            // their text from it.
            EXPECT_NE (card, nullptr);
            onAnswer (code);
        });
    return opened;
}

bool fullyShown (const OpenedDialog& d)
{
    // The card is tested first; once it is gone the host may be gone too and must not be
    // dereferenced.
    return d.card != nullptr && d.card->getAlpha() >= 1.0f && d.host->getDimLevel() >= 1.0f;
}

juce::Colour singleDimOver (juce::Colour background)
{
    // One black layer with alpha round(0.55 * 255) = 140 over the background. A channel of 200
    // becomes about 90; a second layer would bring it down to about 40, so a doubled dim cannot
    // pass as a single one.
    return background.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (0.55f * 255.0f)));
}

void expectColourNear (juce::Colour actual, juce::Colour expected, const juce::String& what)
{
    // Two steps per channel allow for the different rounding of the renderer and the formula
    // above.
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << what;
}
} // namespace

// The shared once-flag, the disabled card and the swallowed keys each stop a second answer.
TEST (DialogFramework, AnswersOnceWhateverArrivesInTheSameTick)
{
    struct Case
    {
        const char* what;
        std::function<void (OpenedDialog&)> act;
        int expected;
    };
    // triggerClick only posts its click, while keyPressed, a direct onClick call and finish act at
    // once. That is why Escape wins over a confirm click made just before it and the answer is 0,
    // whereas a cancel handler called directly beats the Return that follows.
    const Case cases[] = {
        { "Return, then a click on cancel", [] (OpenedDialog& d) { d.host->keyPressed (returnKey()); d.card->cancel.triggerClick(); }, 1 },
        { "a click on confirm, then Escape", [] (OpenedDialog& d) { d.card->confirm.triggerClick(); d.host->keyPressed (escapeKey()); }, 0 },
        { "cancel handled, then Return", [] (OpenedDialog& d) { d.card->cancel.onClick(); d.host->keyPressed (returnKey()); }, 0 },
        { "two clicks", [] (OpenedDialog& d) { d.card->confirm.triggerClick(); d.card->cancel.triggerClick(); }, 1 },
        { "two copies of finish", [] (OpenedDialog& d) { auto a = d.finish, b = d.finish; b (0); a (1); }, 0 },
        { "Escape, then Escape and Return", [] (OpenedDialog& d) { for (auto k : { escapeKey(), escapeKey(), returnKey() }) d.host->keyPressed (k); }, 0 },
    };

    for (const auto& c : cases)
    {
        DialogTestWindow window;
        std::vector<int> answers;
        auto dialog = openProbe (window, [&answers] (int code) { answers.push_back (code); });
        ASSERT_NE (dialog.host, nullptr) << c.what;
        ASSERT_TRUE (pumpUntil ([&] { return fullyShown (dialog); })) << c.what;

        c.act (dialog);
        ASSERT_TRUE (pumpUntil ([&] { return window.hosts().empty(); })) << c.what;
        // Gives a click that is still queued the time to arrive before the answers are counted.
        pumpMessages (40);

        EXPECT_EQ (answers, std::vector<int> { c.expected }) << c.what;
        EXPECT_EQ (window.getOpenDialogCount(), 0) << c.what;
        EXPECT_EQ (window.getTopDialog(), nullptr) << c.what;
    }
}

TEST (DialogFramework, KeysFollowTheCard)
{
    struct Case
    {
        const char* what;
        bool plainReturnConfirms;
        juce::KeyPress key;
        bool consumed;
        std::vector<int> answers;
    };
    // A key that is not consumed gives no answer and leaves the dialog open. Ctrl+Return confirms
    // even on a card that refuses plain Return.
    const Case cases[] = {
        { "Escape cancels", true, escapeKey(), true, { 0 } },
        { "Return confirms", true, returnKey(), true, { 1 } },
        { "Ctrl+Return confirms", true, ctrlReturnKey(), true, { 1 } },
        { "plain Return on a card that refuses it", false, returnKey(), false, {} },
        { "Ctrl+Return on a card that refuses plain Return", false, ctrlReturnKey(), true, { 1 } },
        { "Escape on a card that refuses plain Return", false, escapeKey(), true, { 0 } },
        { "another key", true, juce::KeyPress ('a'), false, {} },
    };

    for (const auto& c : cases)
    {
        DialogTestWindow window;
        std::vector<int> answers;
        auto dialog = openProbe (window, [&answers] (int code) { answers.push_back (code); },
                                 { c.plainReturnConfirms, 300, 120 });
        ASSERT_NE (dialog.host, nullptr) << c.what;

        // Sent straight after opening, with no message pumped, so keys already work while the card
        // is still invisible.
        EXPECT_EQ (dialog.host->keyPressed (c.key), c.consumed) << c.what;
        EXPECT_EQ (answers, c.answers) << c.what; // reported at once, before the fade-out
        EXPECT_EQ (dialog.host->isClosing(), ! c.answers.empty()) << c.what;

        if (dialog.host->isClosing())
        {
            // Keys during the fade-out are swallowed and change nothing.
            for (auto k : { returnKey(), escapeKey(), juce::KeyPress ('a') })
                EXPECT_TRUE (dialog.host->keyPressed (k)) << c.what;
            EXPECT_EQ (answers, c.answers) << c.what;
        }
    }
}

TEST (DialogFramework, StackedDialogsPaintOneDimAndHandItOver)
{
    DialogTestWindow window;
    std::vector<int> answers;
    auto lower = openProbe (window, [&answers] (int code) { answers.push_back (code); });
    ASSERT_TRUE (pumpUntil ([&] { return fullyShown (lower); }));

    // Adding 10 shows which dialog answered: Escape on the upper one records 10 + 0 = 10, Return
    // on the lower one records 1.
    auto upper = openProbe (window, [&answers] (int code) { answers.push_back (10 + code); });
    // Opening the second dialog moves the dim to it at once, at the level already reached, so the
    // backdrop neither brightens nor darkens twice.
    EXPECT_FALSE (lower.host->ownsTheDim());
    EXPECT_TRUE (upper.host->ownsTheDim());
    EXPECT_FLOAT_EQ (upper.host->getDimLevel(), 1.0f); // taken over at the level reached
    EXPECT_EQ (window.getOpenDialogCount(), 2);
    EXPECT_EQ (window.getTopDialog(), upper.host.getComponent());
    ASSERT_TRUE (pumpUntil ([&] { return fullyShown (upper); }));

    const auto dimmed = singleDimOver (window.background);
    // The point (4, 4) is far outside the centred 300 by 120 cards, so it shows just the
    // background and the dim.
    expectColourNear (renderComponent (window).getPixelAt (4, 4), dimmed, "two open dialogs");

    EXPECT_TRUE (upper.host->keyPressed (escapeKey()));
    // The dim goes back at the start of the upper fade-out, not at its end. Otherwise it would
    // fade away with the upper card although a dialog is still open.
    EXPECT_TRUE (lower.host->ownsTheDim());
    EXPECT_FALSE (upper.host->ownsTheDim());
    EXPECT_FLOAT_EQ (lower.host->getDimLevel(), 1.0f);

    bool sampledMidFade = false;
    // Runs until the upper host is deleted, and at every step exactly one host may own the dim.
    while (upper.host != nullptr)
    {
        EXPECT_EQ (window.dimOwners(), 1);
        EXPECT_FLOAT_EQ (lower.host->getDimLevel(), 1.0f);
        // Takes one picture while the card is clearly between its end states. The flag is checked
        // after the loop, so a fade that was never sampled fails the test.
        if (! sampledMidFade && upper.card != nullptr && upper.card->getAlpha() < 0.9f && upper.card->getAlpha() > 0.1f)
        {
            expectColourNear (renderComponent (window).getPixelAt (4, 4), dimmed, "while the top dialog fades out");
            sampledMidFade = true;
        }
        pumpMessages (5);
    }
    EXPECT_TRUE (sampledMidFade);
    EXPECT_EQ (window.getOpenDialogCount(), 1);
    EXPECT_EQ (window.getTopDialog(), lower.host.getComponent());
    expectColourNear (renderComponent (window).getPixelAt (4, 4), dimmed, "one dialog left");

    EXPECT_TRUE (lower.host->keyPressed (returnKey()));
    ASSERT_TRUE (pumpUntil ([&] { return window.hosts().empty(); }));
    EXPECT_EQ (answers, (std::vector<int> { 10, 1 }));
    EXPECT_EQ (window.getOpenDialogCount(), 0);
    EXPECT_EQ (window.aboutToOpenCalls, 2);
    // Two dialogs opened and two closed make four changes, while the call announced before opening
    // came twice.
    EXPECT_EQ (window.changedCalls, 4);
    expectColourNear (renderComponent (window).getPixelAt (4, 4), window.background, "all closed");
}

TEST (DialogFramework, FollowUpDialogFadesInOverTheAnsweredOneWithoutDroppingTheDim)
{
    DialogTestWindow window;
    std::vector<int> answers;
    OpenedDialog followUp;
    // The second dialog is opened from inside the first one's answer callback, while the first is
    // only beginning to close. followUp is declared earlier so that the callback can fill it.
    auto first = openProbe (window, [&] (int code)
    {
        answers.push_back (code);
        followUp = openProbe (window, [&answers] (int c) { answers.push_back (10 + c); });
    });
    ASSERT_TRUE (pumpUntil ([&] { return fullyShown (first); }));

    // Calling the handler directly answers before it returns, so the follow-up can be checked on
    // the next line without pumping.
    first.card->confirm.onClick();
    ASSERT_NE (followUp.host, nullptr);
    // The answered dialog still counts as open while it fades out.
    EXPECT_EQ (window.getOpenDialogCount(), 2);

    bool sawCrossFade = false;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 3000.0;
    while ((first.host != nullptr || ! fullyShown (followUp)) && juce::Time::getMillisecondCounterHiRes() < end)
    {
        ASSERT_EQ (window.dimOwners(), 1);
        for (auto* host : window.hosts())
        {
            if (host->ownsTheDim())
            {
                // Whichever host owns the dim must hold it at full level in every step; a dip
                // would show as a flash between the two dialogs.
                EXPECT_GE (host->getDimLevel(), 0.999f);
            }
        }
        if (first.card != nullptr)
        {
            const auto a = first.card->getAlpha(), b = followUp.card->getAlpha();
            // Needs one moment at which both cards are partly transparent, which rules out the
            // second waiting for the first to finish.
            sawCrossFade = sawCrossFade || (a > 0.0f && a < 1.0f && b > 0.0f && b < 1.0f);
        }
        pumpMessages (5);
    }
    EXPECT_TRUE (sawCrossFade);
    EXPECT_EQ (first.host, nullptr);
    EXPECT_EQ (window.getOpenDialogCount(), 1);
    EXPECT_EQ (window.getTopDialog(), followUp.host.getComponent());
    EXPECT_EQ (answers, std::vector<int> { 1 });
}

namespace
{
// Pumps in short steps and checks every new card alpha against the eased curve, bounded by
// the times around the step in which it changed. Returns the number of values between the ends.
int expectEasedFade (const juce::Component::SafePointer<juce::Component>& card, double startedAfter, double startedBefore,
                     float fromAlpha, bool fadingOut, const std::function<bool()>& done)
{
    // JUCE keeps a component's alpha in 8 bits, so a value read back can be off by a step of
    // 1/255.
    constexpr float tolerance = 1.0f / 255.0f;
    // Scales elapsed time so that 250 ms becomes 1; 125 ms, for example, enters the curve as 0.5.
    const auto curve = [] (double elapsed) { return smoothstep ((float) (elapsed / transitionMs)); };
    float last = fromAlpha;
    int intermediate = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 3000.0;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
    {
        const auto p0 = juce::Time::getMillisecondCounterHiRes();
        pumpMessages (6);
        const auto p1 = juce::Time::getMillisecondCounterHiRes();
        // The card is deleted at the end of a fade-out, possibly inside the pump just made, so
        // this check has to come before its alpha is read.
        if (card == nullptr)
            break;
        const auto a = card->getAlpha();
        // An unchanged value belongs to an earlier step and would look too slow against the later
        // time limits.
        if (a == last)
            continue;
        // The true start lies between the two given times and the change happened between p0 and
        // p1. The least progress pairs p0 with the latest start, the greatest pairs p1 with the
        // earliest. With a start between 0 and 2 ms and a step from 100 to 106 ms, the elapsed
        // time is 98 to 106 ms.
        const auto early = curve (p0 - startedBefore), late = curve (p1 - startedAfter);
        if (fadingOut)
        {
            // Fading out scales the starting alpha by the part of the curve that is left, so more
            // progress means a lower bound: from 0.4 with the curve at 0.5 the expected alpha is
            // 0.2.
            EXPECT_GE (a, (1.0f - late) * fromAlpha - tolerance) << "faded out too fast at " << (p1 - startedAfter) << " ms";
            EXPECT_LE (a, (1.0f - early) * fromAlpha + tolerance) << "faded out too slowly at " << (p0 - startedBefore) << " ms";
        }
        else
        {
            EXPECT_LE (a, late + tolerance) << "faded in too fast at " << (p1 - startedAfter) << " ms";
            EXPECT_GE (a, early - tolerance) << "faded in too slowly at " << (p0 - startedBefore) << " ms";
        }
        // The end values 0 and 1 are left out, so a jump between them counts as no step at all.
        intermediate += (a > 0.0f && a < 1.0f) ? 1 : 0;
        last = a;
    }
    return intermediate;
}
} // namespace

TEST (DialogFramework, FadesFollowTheEasedCurveAndTheHostLeavesAfterFadingOut)
{
    DialogTestWindow window;
    std::vector<int> answers;
    const auto beforeShow = juce::Time::getMillisecondCounterHiRes();
    auto dialog = openProbe (window, [&answers] (int code) { answers.push_back (code); });
    // The times before and after the call bracket the unknown moment at which the fade started.
    const auto afterShow = juce::Time::getMillisecondCounterHiRes();
    juce::Component::SafePointer<juce::Component> card (dialog.card.getComponent());

    EXPECT_EQ (dialog.card->getAlpha(), 0.0f);
    EXPECT_EQ (dialog.host->getDimLevel(), 0.0f);
    const auto steps = expectEasedFade (card, beforeShow, afterShow, 0.0f, false, [&] { return fullyShown (dialog); });
    EXPECT_TRUE (fullyShown (dialog));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - beforeShow, transitionMs);
    // At least two values between the ends show that the card really faded.
    EXPECT_GE (steps, 2);

    const auto beforeDismiss = juce::Time::getMillisecondCounterHiRes();
    dialog.host->keyPressed (escapeKey());
    const auto afterDismiss = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (answers, std::vector<int> { 0 }); // at the start of the fade-out, not after it
    // The disabled card cannot take another click during the fade-out, yet the dialog still counts
    // as open.
    EXPECT_FALSE (dialog.card->isEnabled());
    EXPECT_EQ (window.getOpenDialogCount(), 1);

    expectEasedFade (card, beforeDismiss, afterDismiss, 1.0f, true, [&] { return dialog.host == nullptr; });
    EXPECT_EQ (dialog.host, nullptr);
    EXPECT_EQ (card, nullptr);
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - beforeDismiss, transitionMs);
    EXPECT_EQ (window.getOpenDialogCount(), 0);
    EXPECT_TRUE (window.hosts().empty());
}

TEST (DialogFramework, EscapeEarlyInTheFadeInFadesOutFromTheAlphaReached)
{
    DialogTestWindow window;
    std::vector<int> answers;
    auto dialog = openProbe (window, [&answers] (int code) { answers.push_back (code); });
    juce::Component::SafePointer<juce::Component> card (dialog.card.getComponent());
    // Stops at the first visible alpha, so the dismissal comes very early in the fade-in.
    ASSERT_TRUE (pumpUntil ([&] { return dialog.card->getAlpha() > 0.0f; }));

    const auto reached = dialog.card->getAlpha();
    const auto dimReached = dialog.host->getDimLevel();
    ASSERT_LT (reached, 1.0f);
    const auto beforeDismiss = juce::Time::getMillisecondCounterHiRes();
    dialog.host->keyPressed (escapeKey());
    const auto afterDismiss = juce::Time::getMillisecondCounterHiRes();
    // Dismissing must not make the dim jump; it carries on from the level it had.
    EXPECT_EQ (dialog.host->getDimLevel(), dimReached);

    expectEasedFade (card, beforeDismiss, afterDismiss, reached, true, [&] { return dialog.host == nullptr; });
    EXPECT_EQ (dialog.host, nullptr);
    // The way out takes the full 250 ms although the card had only just begun to appear.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - beforeDismiss, transitionMs);
    EXPECT_EQ (answers, std::vector<int> { 0 });
}

// Whatever stage a dialog is in, deleting the window leaves nothing that calls back later.
TEST (DialogFramework, DeletingTheWindowWithAnOpenDialogCallsNothingAfterwards)
{
    struct Case
    {
        const char* what;
        bool waitUntilShown;
        std::function<void (OpenedDialog&)> beforeDelete;
        std::vector<int> answers;
    };
    // The posted click has not been delivered when the window is deleted, so it must never produce
    // an answer. In the last row the answer was already given when the fade-out began and has to
    // stay the only one.
    const Case cases[] = {
        { "during the fade-in", false, [] (OpenedDialog&) {}, {} },
        { "open, with a click posted", true, [] (OpenedDialog& d) { d.card->confirm.triggerClick(); }, {} },
        { "answered, during the fade-out", true, [] (OpenedDialog& d) { d.host->keyPressed (escapeKey()); }, { 0 } },
    };

    for (const auto& c : cases)
    {
        std::vector<int> answers;
        auto window = std::make_unique<DialogTestWindow>();
        auto dialog = openProbe (*window, [&answers] (int code) { answers.push_back (code); });
        // This copy outlives the window, as a callback held elsewhere could.
        auto lateFinish = dialog.finish;
        if (c.waitUntilShown)
        {
            ASSERT_TRUE (pumpUntil ([&] { return fullyShown (dialog); })) << c.what;
        }
        c.beforeDelete (dialog);
        EXPECT_EQ (answers, c.answers) << c.what;

        window.reset();
        // Deleting the window takes hosts and cards with it at once, with no fade.
        EXPECT_EQ (dialog.host, nullptr) << c.what;
        EXPECT_EQ (dialog.card, nullptr) << c.what;
        // Longer than a whole fade, so a timer or message left behind would fire in this span.
        // After that the late finish call must do nothing.
        pumpMessages (400);
        lateFinish (1);
        pumpMessages (40);
        EXPECT_EQ (answers, c.answers) << c.what;
    }
}

TEST (DialogFramework, NothingIsShownWithoutADialogParentOrACard)
{
    struct Case
    {
        const char* what;
        bool dialogParent;
        bool makesCard;
    };
    const Case cases[] = {
        { "no parent", false, true },
        { "a card that comes back null", true, false },
    };

    for (const auto& c : cases)
    {
        DialogTestWindow window;
        // Each callback captures a share. A count of 1 afterwards proves that the failed call kept
        // none of them.
        auto token = std::make_shared<int> (0);
        int made = 0, wired = 0, answered = 0;
        OlvDialog::showEmbeddedDialog<ProbeCard> (
            c.dialogParent ? &window : nullptr,
            [token, &made, c]() -> ProbeCard* { ++made; return c.makesCard ? new ProbeCard (true, 10, 10) : nullptr; },
            [token, &wired] (ProbeCard*, juce::Component*, std::function<void (int)>) { ++wired; },
            [token, &answered] (ProbeCard*, int) { ++answered; });

        EXPECT_EQ (token.use_count(), 1) << c.what << ": every callback is released";
        // Without a parent the card is not even created; with one, the factory runs once and its
        // null result ends the attempt.
        EXPECT_EQ (made, c.dialogParent ? 1 : 0) << c.what;
        EXPECT_EQ (wired + answered, 0) << c.what;
        EXPECT_EQ (window.getOpenDialogCount(), 0) << c.what;
        EXPECT_TRUE (window.hosts().empty()) << c.what;
    }

    // A plain component is no dialog parent either.
    juce::Component plain;
    plain.setSize (100, 100);
    int made = 0;
    OlvDialog::showEmbeddedDialog<ProbeCard> (&plain, [&made] { ++made; return new ProbeCard (true, 10, 10); }, nullptr, nullptr);
    EXPECT_EQ (made, 0);
    // No host may have been added to the component that was refused as a parent.
    EXPECT_EQ (plain.getNumChildComponents(), 0);
}

TEST (DialogFramework, CardsAreCentredAndAnEmptyCardGetsTheDefaultSize)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> expected;
    };
    // The centres match a window of 848 by 640: (848 - 480) / 2 = 184 and (640 - 180) / 2 = 230.
    // Odd remainders round down, so 301 by 121 lands at 273, 259. If just one side is 0, both are
    // replaced by the default of 480 by 180.
    const Case cases[] = {
        { 0, 0, { 184, 230, 480, 180 } },
        { 300, 0, { 184, 230, 480, 180 } },
        { 301, 121, { 273, 259, 301, 121 } },
        { 640, 224, { 104, 208, 640, 224 } },
    };
    for (const auto& c : cases)
    {
        DialogTestWindow window;
        auto dialog = openProbe (window, [] (int) {}, { true, c.width, c.height });
        ASSERT_NE (dialog.card, nullptr);
        EXPECT_EQ (dialog.host->getBounds(), window.getLocalBounds());
        EXPECT_EQ (dialog.card->getBounds(), c.expected) << c.width << " x " << c.height;
    }
}

TEST (DialogFramework, StackIgnoresHostsItDoesNotHold)
{
    DialogTestWindow window;
    auto dialog = openProbe (window, [] (int) {});
    ASSERT_EQ (window.getOpenDialogCount(), 1);
    const auto changes = window.changedCalls;

    OlvDialog::EmbeddedDialogHost stranger (nullptr, nullptr);
    // The stranger lives on this test's stack and was never pushed, so the window must neither
    // delete it nor report a change.
    window.popEmbeddedDialog (&stranger);
    window.popEmbeddedDialog (nullptr);
    EXPECT_EQ (window.pushEmbeddedDialog (nullptr), nullptr);
    EXPECT_EQ (window.getOpenDialogCount(), 1);
    EXPECT_EQ (window.getTopDialog(), dialog.host.getComponent());
    EXPECT_EQ (window.changedCalls, changes);

    // A direct pop deletes the host immediately, without a fade, so the pointer is null with no
    // message pumped.
    window.popEmbeddedDialog (dialog.host.getComponent());
    EXPECT_EQ (dialog.host, nullptr);
    // The stack is already empty, so this passes null and must change nothing.
    window.popEmbeddedDialog (window.getTopDialog());
    EXPECT_EQ (window.getOpenDialogCount(), 0);
}

TEST (DialogFramework, ASecondDismissKeepsTheFirstOnDone)
{
    DialogTestWindow window;
    // Uses the host on its own with a plain component, outside the window's dialog stack, so the
    // test owns it and can still read it after the fade.
    auto host = std::make_unique<Olvrin::ui::ModalTransitionHost> (std::make_unique<juce::Component>());
    window.addAndMakeVisible (*host);
    host->setBounds (window.getLocalBounds());
    host->show();

    int first = 0, second = 0;
    auto token = std::make_shared<int> (0);
    host->dismiss ([&first] { ++first; });
    host->dismiss ([&second, token] { ++second; });
    // The second callback has to be released during the call and not kept for later.
    EXPECT_EQ (token.use_count(), 1);
    EXPECT_TRUE (host->isClosing());

    ASSERT_TRUE (pumpUntil ([&] { return first > 0; }));
    // Leaves time for a second completion to arrive before the two counters are compared.
    pumpMessages (60);
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 0);
    // Nothing deletes the host here, so it stays in its final state, with card and dim both fully
    // faded out.
    EXPECT_EQ (host->getContent()->getAlpha(), 0.0f);
    EXPECT_EQ (host->getDimLevel(), 0.0f);
}
