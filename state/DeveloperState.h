#pragma once

#include <juce_core/juce_core.h>

// Expert tuning record kept with the host state (not shown in the editor).
struct DeveloperState
{
    float attackMs = 1.0f;
    float ratio = 6.0f;
    float kneeDb = 9.0f;
    float rmsBlend = 0.7f;
    float outputTrimDb = 0.0f;
    float tamerAmount = 50.0f;
    float tamerSpeed = 35.0f;
    float tamerSharpness = 50.0f;
    float silkDriveDb = 16.0f;
    float silkMix = 100.0f;
    int silkMode = 0;
    bool silkContain = false;
};

// Appends the record as a DEV_STATE child of the host state element.
void writeDeveloperStateElement (const DeveloperState& record, juce::XmlElement& stateElement);

// Reads the first DEV_STATE child (any letter case) into the record. Fields whose attribute is
// missing or not a finite number keep their values; the others are clamped to their ranges.
void readDeveloperStateElement (DeveloperState& record, const juce::XmlElement& stateElement);

// The processor's record behind its own lock (taken after stateLock, never before it).
class DeveloperRecord
{
public:
    DeveloperState get() const;
    void set (const DeveloperState& values);

    // Appends DEV_STATE to the host state element.
    void write (juce::XmlElement& stateElement) const;
    // Reads DEV_STATE of the host state element, when there is one.
    void restore (const juce::XmlElement& stateElement);

private:
    juce::CriticalSection lock;
    DeveloperState state;
};
