/*
 * Tests typing a value into a slider: a double click opens an entry, keys fill it, and Return,
 * Escape, a focus change, a click elsewhere or a cancel closes it. With a name label the entry is
 * a capsule laid over that label in the slider's parent; without one it is a label with an editor
 * inside the slider. BoundKnob ties a bench slider to a real parameter, and the small configure
 * functions choose how texts are read and written. Closing and fading finish in later messages, so
 * the tests pump or wait before they look. The last two delete the knob or its label while an
 * entry is open.
 */
#include "KnobTestSupport.h"

#include "ui/InlineInputCapsule.h"
#include "ui/KnobValueTexts.h"
#include "ui/TarvBpmAttachment.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarvolo::test;

namespace
{
using Configure = void (*) (InteractiveSlider&);

// Sets no reader or writer, so the slider's own parsing is what gets tested.
void knobRulesOnly (InteractiveSlider&) {}
void percentKnob (InteractiveSlider& s) { s.showAsPercent = true; }
void highPassKnob (InteractiveSlider& s)
{
    // The property decides what off means: the cases below expect "OFF" to give 0 here and 20001
    // on the "lpf" knob.
    s.getProperties().set ("filterParam", "hpf");
    s.setIntegerDisplay();
}
void lowPassKnob (InteractiveSlider& s)
{
    s.getProperties().set ("filterParam", "lpf");
    s.setIntegerDisplay();
}
void editorPercentKnob (InteractiveSlider& s)
{
    // Keeps decimals, so 12.5 becomes 0.125, whereas showAsPercent alone rounds 37.6% to 0.38.
    s.setTextFromValue ([] (double v) { return percentValueText (v, 100); });
    s.setValueFromText ([] (const juce::String& t) { return percentTextToValue (t, 100, 0, 1); });
    s.setDecimals (1);
}
void editorDbKnob (InteractiveSlider& s)
{
    s.setTextFromValue ([] (double v) { return formatNumber (v, 2); });
    // Accepts a unit after the number, so "-3.5 dB" is read as -3.5, which the slider's own rules
    // refuse.
    s.setValueFromText ([] (const juce::String& t) { return parseValueText (t, 0); });
}
void editorSpaceKnob (InteractiveSlider& s)
{
    // The writer adds a unit, so the reader has to cope with one: "12ms" is read as 12.
    s.setTextFromValue ([] (double v) { return formatNumber (v, 1) + " ms"; });
    s.setValueFromText ([] (const juce::String& t) { return parseValueText (t, 0); });
    s.setDecimals (1);
}
void syncedRateKnob (InteractiveSlider& s)
{
    // Reader and writer get the same flag, so that both use the same names for the divisions.
    s.setTextFromValue ([] (double v) { return rateValueText (v, true); });
    s.setValueFromText ([] (const juce::String& t) { return rateTextToValue (t, true); });
}

// A knob on one parameter of the real layout, bound as the editor binds it.
struct BoundKnob
{
    BoundKnob (const char* parameterId, bool withNameLabel, Configure configure, bool tempoDivision = false)
        : bench (withNameLabel), parameter (*processor.tree.getParameter (parameterId))
    {
        // Exactly one of the two attachments is made; the other pointer stays null.
        if (tempoDivision)
            bpmAttachment = makeBpmAttachment (parameter, bench.slider);
        else
            attachment = std::make_unique<juce::SliderParameterAttachment> (parameter, bench.slider);
        // Comes after the attachment, whose constructor puts text functions of its own on the
        // slider; those set here have to be the later ones.
        configure (bench.slider);
    }

    // In the parameter's own units, such as -3.5 for a level, not the normalised 0 to 1 that
    // getValue returns.
    float value() const { return parameter.convertFrom0to1 (parameter.getValue()); }
    // Goes through the parameter, as automation would, and reaches the slider through the
    // attachment.
    void setValue (float plain) { parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain)); }
    juce::Point<float> centre() const { return bench.slider.getLocalBounds().getCentre().toFloat(); }

    // The order matters: parameter refers into processor, and the attachments come last so that
    // they let go of the slider and the parameter before either is destroyed.
    ParameterOnlyProcessor processor;
    KnobBench bench;
    juce::RangedAudioParameter& parameter;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    TarvBpmAttachmentPtr bpmAttachment;
};

// Shows the knob, double clicks it and types into the entry that opened (nullptr: none did).
juce::TextEditor* openEntryAndType (BoundKnob& knob, const juce::String& text)
{
    // A window is needed first, because the entry takes the keyboard focus.
    knob.bench.showOnDesktop();
    doubleClick (knob.bench.slider, knob.centre());
    auto* field = openEntryField (knob.bench.slider);
    if (field != nullptr)
        typeText (*field, text);
    // The field belongs to the entry, so the pointer is good only until the entry closes.
    return field;
}

// Double click, type, then Return; the entry must have closed.
void typeIntoKnob (BoundKnob& knob, const juce::String& text)
{
    // ASSERT_ macros return from the function they stand in, so this one returns void. After such
    // a failure the caller still carries on with its own checks.
    auto* field = openEntryAndType (knob, text);
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (knob.bench.slider.isEditing());
    pumpMessages (20);
    // Looked up again after pumping, because the earlier pointer would dangle if a message had
    // closed the entry.
    field = openEntryField (knob.bench.slider);
    ASSERT_NE (field, nullptr) << "the entry closed while typing";
    EXPECT_EQ (field->getText(), text);
    pressKey (*field, juce::KeyPress::returnKey);
    EXPECT_TRUE (pumpUntil ([&] { return openEntryField (knob.bench.slider) == nullptr; }));
    EXPECT_FALSE (knob.bench.slider.isEditing());
}
} // namespace

TEST (InteractiveSliderEntry, TypedTextsLandOnTheParameter)
{
    struct Case
    {
        const char* what;
        const char* parameterId;
        Configure configure;
        bool nameLabel;
        // Differs from expected where the text should change the value and equals it where the
        // text should be refused, so an entry that does nothing cannot pass for one that worked.
        float start;
        const char* typed;
        float expected;
        // Has a default, so just the rows that need the tempo attachment name it.
        bool tempoDivision = false;
    };
    // Divisions are counted in eighteenths: the start at 12 / 18 makes "1/4T" one step down, at 11
    // / 18, and "2 bar" the last step, 18 / 18 = 1. For the filters, 15.4 rounds to 15, 5 falls
    // below 10 and turns the high-pass off at 0, and 30000 lies above the range and turns the
    // low-pass off at 20001.
    const Case cases[] = {
        { "percent with sign", "mix", percentKnob, true, 0.2f, "50%", 0.5f },
        { "percent without sign", "mix", percentKnob, false, 0.2f, "50", 0.5f },
        { "percent rounds to whole percent", "mix", percentKnob, true, 0.2f, "37.6%", 0.38f },
        { "editor percent keeps a decimal", "mix", editorPercentKnob, true, 0.2f, "12.5", 0.125f },
        { "high-pass OFF", "hpf", highPassKnob, false, 500.0f, "OFF", 0.0f },
        { "high-pass below 10 is off", "hpf", highPassKnob, true, 500.0f, "5", 0.0f },
        { "high-pass rounds", "hpf", highPassKnob, false, 500.0f, "15.4", 15.0f },
        { "low-pass off", "lpf", lowPassKnob, true, 500.0f, "off", 20001.0f },
        { "low-pass above the top is off", "lpf", lowPassKnob, false, 500.0f, "30000", 20001.0f },
        { "level with its unit", "levelOne", editorDbKnob, true, 2.0f, "-3.5 dB", -3.5f },
        { "level number", "levelOne", knobRulesOnly, false, 2.0f, "-3.5", -3.5f },
        { "space with its unit", "spaceOne", editorSpaceKnob, false, 5.0f, "12ms", 12.0f },
        { "tempo division by name", "rateBpmOne", syncedRateKnob, true, 12.0f / 18, "1/4T", 11.0f / 18, true },
        { "tempo division, short bar name", "rateBpmOne", syncedRateKnob, false, 12.0f / 18, "2 bar", 1.0f, true },
        // Without the editor's reader a unit makes the text rubbish.
        { "unit on a plain knob is rubbish", "levelOne", knobRulesOnly, false, 2.0f, "-3.5 dB", 2.0f },
        { "rubbish on a plain knob", "depth", knobRulesOnly, true, 1.5f, "loud", 1.5f },
        { "rubbish on a filter knob", "hpf", highPassKnob, false, 500.0f, "1 kHz", 500.0f },
        { "nothing typed", "mix", percentKnob, true, 0.2f, "", 0.2f },
        { "blank typed", "mix", percentKnob, false, 0.2f, "   ", 0.2f },
        // The editor's readers read a text without a number as 0.
        { "rubbish on an editor dB knob", "levelOne", editorDbKnob, false, 2.0f, "loud", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BoundKnob knob (c.parameterId, c.nameLabel, c.configure, c.tempoDivision);
        knob.setValue (c.start);
        typeIntoKnob (knob, c.typed);
        // Near 20001 neighbouring floats are about 0.002 apart, so the low-pass cases have to hit
        // the value exactly.
        EXPECT_NEAR (knob.value(), c.expected, 1e-4f);
    }
}

TEST (InteractiveSliderEntry, CapsuleSitsOnTheNameLabelAndFadesOut)
{
    BoundKnob knob ("mix", true, percentKnob);
    knob.bench.showOnDesktop();
    doubleClick (knob.bench.slider, knob.centre());
    auto* capsule = knob.bench.slider.getInlineCapsule();
    ASSERT_NE (capsule, nullptr);
    // The capsule is a child of the bench and not of the slider, so the slider's bounds do not
    // clip it.
    EXPECT_EQ (capsule->getParentComponent(), &knob.bench);
    EXPECT_EQ (capsule->getBounds().getCentre(), knob.bench.name.getBounds().getCentre());
    EXPECT_EQ (capsule->getWidth(), 64);
    EXPECT_EQ (capsule->getHeight(), 32);
    // The name is hidden as soon as the capsule opens, even though the capsule itself still has to
    // fade in.
    EXPECT_FLOAT_EQ (knob.bench.name.getAlpha(), 0.0f);
    EXPECT_TRUE (capsule->getTextEditor().hasKeyboardFocus (false));
    EXPECT_TRUE (pumpUntil ([&] { return capsule->getAlpha() >= 1.0f; })) << "fades in";

    // A second double click while it is open changes nothing.
    doubleClick (knob.bench.slider, knob.centre());
    // The same pointer shows that the open capsule was kept and not replaced by a new one.
    EXPECT_EQ (knob.bench.slider.getInlineCapsule(), capsule);

    typeText (capsule->getTextEditor(), "25");
    pressKey (capsule->getTextEditor(), juce::KeyPress::returnKey);
    // Return acts through a posted message, so the value is waited for and not read at once.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (knob.value() - 0.25f) < 1e-4f; }));
    // The value fades into the label, is held, and the capsule has gone.
    EXPECT_TRUE (pumpUntil ([&] { return knob.bench.slider.getInlineCapsule() == nullptr && knob.bench.slider.labelPhase == 4; }));
    EXPECT_EQ (knob.bench.name.getText(), "25%");
    EXPECT_FLOAT_EQ (knob.bench.name.getAlpha(), 1.0f);
    EXPECT_EQ (knob.bench.slider.labelPhase, 4);
}

TEST (InteractiveSliderEntry, EscapeInTheCapsuleKeepsTheValueAndBringsTheNameBack)
{
    BoundKnob knob ("mix", true, percentKnob);
    knob.setValue (0.4f);
    ASSERT_NE (openEntryAndType (knob, "90"), nullptr);
    auto* capsule = knob.bench.slider.getInlineCapsule();
    ASSERT_NE (capsule, nullptr);
    pressKey (capsule->getTextEditor(), juce::KeyPress::escapeKey);
    // The capsule's removal and the label's return are awaited together, since either may finish
    // first.
    EXPECT_TRUE (pumpUntil ([&] { return knob.bench.slider.getInlineCapsule() == nullptr && knob.bench.slider.labelPhase == 0; }));
    EXPECT_NEAR (knob.value(), 0.4f, 1e-6f);
    EXPECT_FALSE (knob.bench.slider.isEditing());
    EXPECT_EQ (knob.bench.name.getText(), "DEPTH");
    EXPECT_FLOAT_EQ (knob.bench.name.getAlpha(), 1.0f);
    EXPECT_EQ (knob.bench.slider.labelPhase, 0);
}

TEST (InteractiveSliderEntry, ClickOutsideTheCapsuleCommitsAndInsideDoesNot)
{
    BoundKnob knob ("mix", true, percentKnob);
    knob.setValue (0.4f);
    ASSERT_NE (openEntryAndType (knob, "70"), nullptr);
    auto* capsule = knob.bench.slider.getInlineCapsule();
    ASSERT_NE (capsule, nullptr);

    const auto inside = capsule->getScreenBounds().getCentre();
    // The real pointer is moved as well, so that the desktop's mouse position agrees with the
    // position in the event.
    juce::Desktop::setMousePosition (inside);
    pumpMessages (20);
    capsule->mouseDown (mouseEventAt (*capsule, capsule->getLocalBounds().getCentre().toFloat(),
                                      juce::ModifierKeys::leftButtonModifier, {}));
    EXPECT_FALSE (capsule->isFadingOut());
    EXPECT_NEAR (knob.value(), 0.4f, 1e-6f);

    juce::Desktop::setMousePosition (knob.bench.getScreenBounds().getTopLeft() + juce::Point<int> (2, 2));
    pumpMessages (20);
    // The event comes from the bench but is handed to the capsule's mouseDown, which has to tell a
    // press elsewhere in the window from one on itself.
    capsule->mouseDown (mouseEventAt (knob.bench, { 2, 2 }, juce::ModifierKeys::leftButtonModifier, { 2, 2 }));
    // Read without pumping: the value is committed during the call, and just the capsule's removal
    // has to be waited for.
    EXPECT_NEAR (knob.value(), 0.7f, 1e-4f);
    EXPECT_TRUE (pumpUntil ([&] { return knob.bench.slider.getInlineCapsule() == nullptr; }));
}

TEST (InteractiveSliderEntry, EscapeInPlaceRestoresTheValueFromBeforeTheEdit)
{
    BoundKnob knob ("levelOne", false, editorDbKnob);
    knob.setValue (2.0f);
    auto* field = openEntryAndType (knob, "-9");
    ASSERT_NE (field, nullptr);
    // Leaves three candidates: -9 typed, 6 from outside, and 2 from before the edit. Escape has to
    // bring back the 2.
    knob.setValue (6.0f); // automation moves the parameter while the entry is open
    pressKey (*field, juce::KeyPress::escapeKey);
    EXPECT_TRUE (pumpUntil ([&] { return knob.bench.slider.getNumChildComponents() == 0; }))
        << "the label is removed once its editor closed";
    EXPECT_NEAR (knob.value(), 2.0f, 1e-4f);
    EXPECT_FALSE (knob.bench.slider.isEditing());
    EXPECT_EQ (knob.bench.slider.getInlineEditLabel(), nullptr);
    EXPECT_FLOAT_EQ (knob.bench.slider.valueAlpha, 1.0f) << "the value is shown after the entry";
}

TEST (InteractiveSliderEntry, FocusLossCommitsTheCapsuleButDiscardsInPlace)
{
    struct Case
    {
        bool nameLabel;
        float expected;
    };
    // Both cases type 66 over a value of 0.4: the capsule takes it over as 0.66, the in-place
    // entry drops it.
    for (const auto& c : { Case { true, 0.66f }, Case { false, 0.4f } })
    {
        SCOPED_TRACE (c.nameLabel ? "capsule" : "in place");
        BoundKnob knob ("mix", c.nameLabel, percentKnob);
        // Declared after knob, so it is destroyed first and takes itself out of the bench while
        // that still exists.
        juce::TextButton elsewhere ("elsewhere");
        elsewhere.setBounds (0, 0, 10, 10);
        knob.bench.addAndMakeVisible (elsewhere);
        knob.setValue (0.4f);
        ASSERT_NE (openEntryAndType (knob, "66"), nullptr);
        // Lets the focus changes from opening the entry settle before the focus is moved away.
        pumpMessages (20);
        elsewhere.grabKeyboardFocus();
        EXPECT_TRUE (pumpUntil ([&] { return openEntryField (knob.bench.slider) == nullptr; }));
        EXPECT_NEAR (knob.value(), c.expected, 1e-4f);
        EXPECT_FALSE (knob.bench.slider.isEditing());
    }
}

TEST (InteractiveSliderEntry, CancelInlineEditClosesEitherEntryWithoutChange)
{
    for (bool nameLabel : { true, false })
    {
        SCOPED_TRACE (nameLabel ? "capsule" : "in place");
        BoundKnob knob ("mix", nameLabel, percentKnob);
        knob.setValue (0.4f);
        ASSERT_NE (openEntryAndType (knob, "10"), nullptr);
        knob.bench.slider.cancelInlineEdit();
        // Checked before any pumping, because the cancel has to close the entry within the call.
        EXPECT_EQ (openEntryField (knob.bench.slider), nullptr);
        EXPECT_FALSE (knob.bench.slider.isEditing());
        // Gives late messages a chance to arrive; none of them may still write the typed 10 to the
        // parameter.
        pumpMessages (150);
        EXPECT_NEAR (knob.value(), 0.4f, 1e-6f);
        EXPECT_EQ (knob.bench.name.getText(), "DEPTH");
        // The two are the bench's own slider and name label, which are there in both cases.
        EXPECT_EQ (knob.bench.getNumChildComponents(), 2) << "no capsule left in the window";
        EXPECT_EQ (knob.bench.slider.getNumChildComponents(), 0) << "no label left in the knob";
    }
}

TEST (InteractiveSliderEntry, KnobDeletedWithAnEntryOpenLeavesNothingBehind)
{
    for (bool nameLabel : { true, false })
    {
        SCOPED_TRACE (nameLabel ? "capsule" : "in place");
        ParameterOnlyProcessor processor;
        KnobBench bench (nameLabel);
        // A second slider laid over the bench's own, since the bench's is a member and could not
        // be deleted on its own.
        auto knob = std::make_unique<InteractiveSlider>();
        knob->setBounds (bench.slider.getBounds());
        bench.addAndMakeVisible (*knob);
        if (nameLabel)
            knob->setNameLabel (&bench.name);
        auto attachment = std::make_unique<juce::SliderParameterAttachment> (*processor.tree.getParameter ("mix"), *knob);
        bench.showOnDesktop();
        doubleClick (*knob, knob->getLocalBounds().getCentre().toFloat());
        auto* field = openEntryField (*knob);
        ASSERT_NE (field, nullptr);
        typeText (*field, "10");
        pressKey (*field, juce::KeyPress::returnKey); // its message arrives after the knob is gone
        // The attachment refers to the slider and unregisters from it when destroyed, so it has to
        // go before the knob.
        attachment.reset();
        knob.reset();
        // Delivers what was queued for the deleted knob, including the Return pressed above.
        pumpMessages (150);
        EXPECT_EQ (bench.getNumChildComponents(), 2);
    }
}

TEST (InteractiveSliderEntry, NameLabelGoneBeforeTheKnobIsLeftAlone)
{
    // As in the editor, whose name labels go before its knobs, here with the entry still open.
    ParameterOnlyProcessor processor;
    KnobBench bench (false);
    // The label is built in the test's own memory, so that the bytes can be overwritten after its
    // destruction without touching freed memory. The alignas is needed because a char array alone
    // does not guarantee a Label's alignment.
    alignas (juce::Label) unsigned char storage[sizeof (juce::Label)];
    auto* label = new (storage) juce::Label ({}, "DEPTH");
    label->setBounds (bench.name.getBounds());
    bench.addAndMakeVisible (*label);
    auto knob = std::make_unique<InteractiveSlider>();
    knob->setBounds (bench.slider.getBounds());
    bench.addAndMakeVisible (*knob);
    knob->setNameLabel (label);
    auto attachment = std::make_unique<juce::SliderParameterAttachment> (*processor.tree.getParameter ("mix"), *knob);
    bench.showOnDesktop();
    doubleClick (*knob, knob->getLocalBounds().getCentre().toFloat());
    ASSERT_NE (openEntryField (*knob), nullptr);

    // An object made with placement new is destroyed by calling its destructor. As a component it
    // also takes itself out of the bench, so it is not among the children counted at the end.
    label->~Label();
    std::memset (storage, 0xA5, sizeof (storage)); // a stale pointer to the label now reads garbage
    attachment.reset();
    knob.reset();
    // Runs messages still queued for the entry, now that both the knob and its label are gone.
    pumpMessages (50);
    EXPECT_EQ (bench.getNumChildComponents(), 2) << "the capsule went with the knob";
}
