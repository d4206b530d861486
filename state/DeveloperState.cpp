/*
 * Saves and restores the tuning record as attributes of one XML child element. The float fields go
 * through a table of attribute name, member and range that serves both directions, while silkMode
 * and silkContain are handled separately. DeveloperRecord wraps the same two functions and guards
 * its single state object with a lock, so a restore on one thread cannot mix with a read on
 * another.
 */
#include "DeveloperState.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
struct FloatField
{
    const char* name;
    float DeveloperState::*field;
    float lowest;
    float highest;
};

// The names are the stored attribute names, so after changing one, values saved under the old name
// are no longer read. The defaults in DeveloperState lie within these ranges.
constexpr FloatField floatFields[] = {
    { "attackMs", &DeveloperState::attackMs, 0.05f, 50.0f },
    { "ratio", &DeveloperState::ratio, 1.0f, 30.0f },
    { "kneeDb", &DeveloperState::kneeDb, 0.0f, 30.0f },
    { "rmsBlend", &DeveloperState::rmsBlend, 0.0f, 1.0f },
    { "outputTrimDb", &DeveloperState::outputTrimDb, -24.0f, 24.0f },
    { "tamerAmount", &DeveloperState::tamerAmount, 0.0f, 100.0f },
    { "tamerSpeed", &DeveloperState::tamerSpeed, 0.0f, 100.0f },
    { "tamerSharpness", &DeveloperState::tamerSharpness, 0.0f, 100.0f },
    { "silkDriveDb", &DeveloperState::silkDriveDb, 0.0f, 24.0f },
    { "silkMix", &DeveloperState::silkMix, 0.0f, 100.0f },
};

// The C library's integer reading (leading white space, sign, digits), saturated to int.
int readInteger (const juce::String& text)
{
    // Text without a leading number gives 0 and "12abc" gives 12. Limiting happens while the value
    // is still 64-bit, so the cast to int cannot change it.
    const long long value = std::strtoll (text.toRawUTF8(), nullptr, 10);
    return (int) juce::jlimit ((long long) std::numeric_limits<int>::min(),
                               (long long) std::numeric_limits<int>::max(), value);
}

const juce::XmlElement* findDeveloperElement (const juce::XmlElement& stateElement)
{
    for (auto* child : stateElement.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("DEV_STATE"))
            return child;
    return nullptr;
}
} // namespace

void writeDeveloperStateElement (const DeveloperState& record, juce::XmlElement& stateElement)
{
    auto* element = stateElement.createNewChildElement ("DEV_STATE");
    for (const auto& f : floatFields)
        element->setAttribute (f.name, (double) (record.*(f.field)));
    element->setAttribute ("silkMode", record.silkMode);
    element->setAttribute ("silkContain", record.silkContain ? "1" : "0");
}

void readDeveloperStateElement (DeveloperState& record, const juce::XmlElement& stateElement)
{
    const auto* element = findDeveloperElement (stateElement);
    if (element == nullptr)
        return;

    for (const auto& f : floatFields)
    {
        auto& field = record.*(f.field);
        // Without an attribute the current value stands in, so it is clamped too. For ratio, a
        // stored 100 becomes 30, and text that is no number reads as 0 and becomes 1, while 1e300
        // is skipped and the field stays as it was.
        const double value = element->hasAttribute (f.name)
                                 ? element->getStringAttribute (f.name).getDoubleValue()
                                 : (double) field;

        // Outside the float range the value would not be finite once converted.
        if (std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max())
            field = juce::jlimit (f.lowest, f.highest, (float) value);
    }

    if (element->hasAttribute ("silkMode"))
        record.silkMode = juce::jlimit (0, 1, readInteger (element->getStringAttribute ("silkMode")));
    else
        record.silkMode = juce::jlimit (0, 1, record.silkMode);

    // Any non-zero integer counts as true; a word such as "true" reads as 0 and so as false.
    if (element->hasAttribute ("silkContain"))
        record.silkContain = readInteger (element->getStringAttribute ("silkContain")) != 0;
}

//==============================================================================
DeveloperState DeveloperRecord::get() const
{
    const juce::ScopedLock scoped (lock);
    return state;
}

void DeveloperRecord::set (const DeveloperState& values)
{
    const juce::ScopedLock scoped (lock);
    state = values;
}

void DeveloperRecord::write (juce::XmlElement& stateElement) const
{
    const juce::ScopedLock scoped (lock);
    writeDeveloperStateElement (state, stateElement);
}

void DeveloperRecord::restore (const juce::XmlElement& stateElement)
{
    // The lock is held for the whole read, so get never returns a half-restored record.
    const juce::ScopedLock scoped (lock);
    readDeveloperStateElement (state, stateElement);
}
