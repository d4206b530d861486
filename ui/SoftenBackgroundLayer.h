#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The opaque, click-through layer at the back of the editor that paints its background image.
class SoftenBackgroundLayer : public juce::Component
{
public:
    SoftenBackgroundLayer();

    void setImages (const juce::Image& backgroundImage);
    void paint (juce::Graphics& g) override;

private:
    juce::Image background;
};

std::unique_ptr<SoftenBackgroundLayer> makeSoftenBackgroundLayer();
