#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "KnobTextRules.h"

#include <functional>

class InlineInputCapsule;

// The editor's knob and fader. While touched it shows its value, in its own text over the
// control or by turning its name label into a value label (name fades out, value fades in, is
// held, fades out, name fades back). Drags are scaled, Shift drags finely. A double click opens
// typed entry: a capsule over the name label, or an in-place editor when there is no label.
class InteractiveSlider : public juce::Slider, private juce::Timer
{
public:
    // In-place typed entry of a slider without name label.
    class InlineEditLabel : public juce::Label
    {
    public:
        // Return confirms through onConfirm when it is set.
        class InlineConfirmTextEditor : public juce::TextEditor
        {
        public:
            std::function<void()> onConfirm;

            void returnPressed() override;
        };

        InlineEditLabel (juce::Colour textColour, float fontHeight, juce::String fontFamily, int fontStyle);

        juce::Font getEditorFont() const;

    protected:
        juce::TextEditor* createEditorComponent() override;

    private:
        juce::Colour textColour;
        float fontHeight;
        juce::String fontFamily;
        int fontStyle;
    };

    InteractiveSlider();
    ~InteractiveSlider() override;

    // The label whose text turns into the value while the slider is touched; the first name
    // it showed is kept.
    void setNameLabel (juce::Label* label);
    void setIntegerDisplay (bool shouldShowIntegers = true);
    void setDecimals (int decimalPlaces);
    int getDecimals() const noexcept { return decimals; }
    void setQuickLabelFades();

    void setTextFromValue (std::function<juce::String (double)> function);
    void setValueFromText (std::function<double (const juce::String&)> function);
    void setOnMouseDown (std::function<void (const juce::MouseEvent&)> hook);
    void setOnMouseUp (std::function<void()> hook);

    // Closes any typed entry without changing the value.
    void cancelInlineEdit();

    juce::Font getValueFont() const;
    juce::Rectangle<int> getValueTextArea (const juce::Font& font) const;
    void startValueReveal();
    void showValueNow();
    void restoreNameLabel();

    bool isEditing() const noexcept { return editing; }
    InlineInputCapsule* getInlineCapsule() const noexcept;
    InlineEditLabel* getInlineEditLabel() const noexcept;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void valueChanged() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

    bool showValueText = true;
    float valueAlpha = 0.0f;
    bool showAsPercent = false;
    float valueFontHeight = 26.0f;
    juce::String valueFontFamily { "Jost" };
    int valueFontStyle = juce::Font::bold;
    juce::String nameText;
    float dragExtentScale = 1.0f;
    int labelPhase = 0;

private:
    void timerCallback() override;
    void tickWithoutNameLabel();
    void tickNameLabel();
    void enterLabelPhase (int phase);
    void applyDragExtent (bool fine);
    KnobTextSettings textSettings() const;
    void showOnLabel (const juce::String& text, float alpha);

    void openInlineCapsule();
    void commitInlineCapsule (const juce::String& text);
    void cancelInlineCapsuleEntry();
    void openInlineEditLabel();
    static void commitInlineEditLabel (juce::Component::SafePointer<InteractiveSlider> slider,
                                       juce::Component::SafePointer<InlineEditLabel> label);
    static void closeInlineEditLabel (juce::Component::SafePointer<InteractiveSlider> slider,
                                      juce::Component::SafePointer<InlineEditLabel> label);

    bool fadeRunning = false;
    juce::int64 fadeStart = 0;
    bool editing = false;
    double valueBeforeEdit = 0.0;
    bool committed = false;
    bool mouseIsDown = false;
    int dragExtentNormal = 500;
    int dragExtentFine = 4000;
    int decimals = 2;
    bool integerDisplay = false;
    std::function<juce::String (double)> customTextFromValue;
    std::function<double (const juce::String&)> customValueFromText;
    std::function<void (const juce::MouseEvent&)> onMouseDownHook;
    std::function<void()> onMouseUpHook;
    juce::Component::SafePointer<juce::Label> nameLabel; // the owner may delete its label first
    juce::Component::SafePointer<InlineEditLabel> inlineEditLabel;
    juce::uint32 phaseStart = 0;
    bool released = false;
    int nameFadeOutMs = 100;
    int valueFadeInMs = 50;
    int holdMs = 2500;
    int valueFadeOutMs = 100;
    int nameFadeInMs = 50;
    juce::Component::SafePointer<InlineInputCapsule> capsule;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveSlider)
};
