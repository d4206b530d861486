/*
 * Checks and repairs the XML and tree forms of a parameter preset, writes the XML out as bytes,
 * and turns typed text into a file name. A document is meant to go through validatePresetElement
 * while it is still XML, where repeated attributes can be seen, and then as a tree through
 * normalisePresetTree, which settles the values and fills the gaps. Both judge numbers by
 * isNumericText, so they agree on what a value is. The routines share nothing but constants, and a
 * refusal leaves the caller's tree as it was.
 */
#include "PresetFiles.h"

#include <cmath>
#include <map>

namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

bool isAsciiDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

// The parser keeps a repeated attribute, and the tree built from the element then holds two
// properties of that name: the validator would check one and the parameter take the other.
// A "base64:" attribute becomes a property of the name after the prefix.
bool hasRepeatedAttributeNames (const juce::XmlElement& element)
{
    // Names are compared with their case, so "id" and "ID" are two names here, while
    // "base64:value" next to "value" counts as a repeat.
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        auto name = element.getAttributeName (i);
        if (name.startsWith ("base64:"))
            name = name.substring (7);
        if (names.contains (name))
            return true;
        names.add (name);
    }
    return false;
}

bool isParamTypeIgnoringCase (const juce::ValueTree& child)
{
    return child.getType().toString().equalsIgnoreCase (paramType.toString());
}

// Every ranged parameter of the processor, in the order of its parameter list.
juce::Array<juce::RangedAudioParameter*> rangedParametersInOrder (const juce::AudioProcessorValueTreeState& parameters)
{
    juce::Array<juce::RangedAudioParameter*> result;
    // The pointer comparison leaves out a parameter that the tree does not manage under its own
    // id, so callers can look up by id whatever this list returns.
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (parameters.getParameter (ranged->paramID) == ranged)
                result.add (ranged);
    return result;
}

// Loops because removing a dot can uncover white space and the reverse: "Lead. ." becomes "Lead.",
// then "Lead". Text made only of dots and spaces ends up empty, which callers must test for.
juce::String stripTrailingDots (juce::String text)
{
    for (;;)
    {
        text = text.trimEnd();
        if (! text.endsWithChar ('.'))
            break;
        text = text.dropLastCharacters (1);
        if (text.isEmpty())
            break;
    }
    return text.trim();
}

bool isUnusableName (const juce::String& text)
{
    return text.isEmpty() || text == "." || text == ".." || isReservedDeviceName (text);
}
} // namespace

//==============================================================================
bool isNumericText (const juce::String& text, double& value)
{
    value = 0.0;
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    // Counted across both sides of the point, so "5." and ".5" pass while "." and "-" fail.
    int digits = 0;
    while (isAsciiDigit (*p))
    {
        ++p;
        ++digits;
    }

    if (*p == '.')
    {
        ++p;
        while (isAsciiDigit (*p))
        {
            ++p;
            ++digits;
        }
    }

    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;

        int exponentDigits = 0;
        while (isAsciiDigit (*p))
        {
            ++p;
            ++exponentDigits;
        }

        if (exponentDigits == 0)
            return false;
    }

    if (! p.isEmpty())
        return false;

    // The grammar says nothing about size: "1e999" is well formed but does not fit a double, which
    // the finite test catches.
    const auto parsed = trimmed.getDoubleValue();
    if (! std::isfinite (parsed))
        return false;

    value = parsed;
    return true;
}

bool isNumericText (const juce::String& text)
{
    double ignored = 0.0;
    return isNumericText (text, ignored);
}

//==============================================================================
bool validatePresetElement (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& parameters)
{
    if (! element.getTagName().equalsIgnoreCase (parameters.state.getType().toString())
        || hasRepeatedAttributeNames (element))
        return false;

    std::map<juce::String, double> seen;

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
        {
            if (child->getText().trim().isNotEmpty())
                return false;
            continue;
        }

        if (! child->getTagName().equalsIgnoreCase (paramType.toString()))
            return false;

        if (child->getFirstChildElement() != nullptr || hasRepeatedAttributeNames (*child))
            return false;

        if (! child->hasAttribute (idProperty.toString()) || ! child->hasAttribute (valueProperty.toString()))
            return false;

        const auto id = child->getStringAttribute (idProperty.toString());
        if (id.isEmpty() || parameters.getParameter (id) == nullptr)
            return false;

        double value = 0.0;
        if (! isNumericText (child->getStringAttribute (valueProperty.toString()), value))
            return false;

        // Repeats are compared as numbers, not as text: "0.5" and "5e-1" for one id agree, "0.5"
        // and "0.6" fail the document.
        const auto previous = seen.find (id);
        if (previous == seen.end())
            seen.emplace (id, value);
        else if (previous->second != value)
            return false;
    }

    return true;
}

//==============================================================================
bool normalisePresetTree (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                          const juce::StringArray& excludedIds)
{
    if (! tree.isValid() || tree.getType() != parameters.state.getType())
        return false;

    // An unreadable value can stop the loop below after entries were already removed; on a copy
    // that leaves the caller's tree whole.
    auto copy = tree.createCopy();
    juce::StringArray handled;

    // No increment in the loop head: a removal moves the next child to index i, and stepping on
    // would skip it.
    for (int i = 0; i < copy.getNumChildren();)
    {
        auto child = copy.getChild (i);

        if (child.getType() != paramType)
        {
            if (! isParamTypeIgnoringCase (child))
            {
                ++i;
                continue;
            }

            // The framework binds every child that carries an id, whatever its type; a PARAM
            // spelled in another case is therefore taken as a PARAM rather than left as a second,
            // unchecked entry for the same parameter.
            juce::ValueTree renamed (paramType);
            // A tree's type is fixed when it is made, so changing it takes a new node; it goes
            // back at the same index because the first entry of an id wins.
            renamed.copyPropertiesAndChildrenFrom (child, nullptr);
            copy.removeChild (i, nullptr);
            copy.addChild (renamed, i, nullptr);
            child = renamed;
        }

        const auto id = child.getProperty (idProperty).toString();
        auto* parameter = parameters.getParameter (id);

        // Tested before the value, so a repeated, unknown or excluded entry with unreadable text
        // is just dropped, while the same text in the entry to be kept fails the whole tree.
        if (id.isEmpty() || parameter == nullptr || excludedIds.contains (id) || handled.contains (id))
        {
            copy.removeChild (i, nullptr);
            continue;
        }

        double value = 0.0;
        if (! isNumericText (child.getProperty (valueProperty).toString(), value))
            return false;

        // A value of 1e300 saturates to the largest float and then clamps to the top of the range.
        child.setProperty (valueProperty, (double) snapToParameterRange (*parameter, saturatingFloat (value)), nullptr);
        handled.add (id);
        ++i;
    }

    for (auto* parameter : rangedParametersInOrder (parameters))
    {
        const auto& id = parameter->paramID;
        if (excludedIds.contains (id) || handled.contains (id))
            continue;
        setParamValue (copy, id, (double) defaultValueInUnits (*parameter));
    }

    // Fills the existing node rather than assigning a new one, so other references to the same
    // tree see the result.
    tree.copyPropertiesAndChildrenFrom (copy, nullptr);
    return true;
}

//==============================================================================
bool findParamEntry (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
    {
        if (child.getType() == paramType && child.getProperty (idProperty).toString() == id)
            return true;
        if (findParamEntry (child, id))
            return true;
    }
    return false;
}

void setParamValue (juce::ValueTree& tree, const juce::String& id, double value)
{
    auto child = tree.getChildWithProperty (idProperty, id);
    if (! child.isValid())
    {
        child = juce::ValueTree (paramType);
        child.setProperty (idProperty, id, nullptr);
        tree.appendChild (child, nullptr);
    }
    child.setProperty (valueProperty, value, nullptr);
}

float snapToParameterRange (const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (juce::jlimit (range.start, range.end, value));
}

//==============================================================================
bool isReservedDeviceName (const juce::String& text)
{
    // "com1.backup" gives the stem "COM1" and is reserved; "COM0", "COM10" and "CONSOLE" are not.
    const auto stem = text.toUpperCase().upToFirstOccurrenceOf (".", false, false);

    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;

    if (stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")))
    {
        const auto digit = stem[3];
        return digit >= '1' && digit <= '9';
    }

    return false;
}

bool sanitisePresetName (const juce::String& text, juce::String& cleanName, juce::String& error)
{
    cleanName.clear();
    error.clear();

    auto name = text.trim();
    if (name.isEmpty())
    {
        error = PresetMessages::nameEmpty;
        return false;
    }

    // ".olv" typed on its own leaves nothing and is reported as unusable, not as empty.
    if (name.endsWithIgnoreCase (".olv"))
        name = name.dropLastCharacters (4).trimEnd();

    static const juce::String forbidden ("\"*/:<>?\\|");
    juce::String replaced;
    replaced.preallocateBytes (name.getNumBytesAsUTF8() + 1);
    // Each forbidden character becomes a space instead of vanishing, so "Bass/Lead" turns into
    // "Bass Lead"; "A / B" gives three spaces, which the next loop reduces to one.
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        replaced += (c < 32 || c == 127 || forbidden.containsChar (c)) ? juce::juce_wchar (' ') : c;
    }
    name = replaced;

    while (name.contains ("  "))
        name = name.replace ("  ", " ");

    name = stripTrailingDots (name.trim());

    if (isUnusableName (name))
    {
        error = PresetMessages::nameUnusable;
        return false;
    }

    constexpr int maxNameLength = 36;
    if (name.length() > maxNameLength)
    {
        // The cut can leave a space or dot at the end, so stripping and the unusable test run
        // again; with a letter at 35 and a space at 36 the result has 35 characters.
        name = stripTrailingDots (name.substring (0, maxNameLength));
        if (isUnusableName (name))
        {
            error = PresetMessages::nameUnusable;
            return false;
        }
    }

    cleanName = name;
    return true;
}

//==============================================================================
juce::MemoryBlock serialisePresetXml (const juce::XmlElement& element)
{
    // The whole text is built in memory, so its bytes and length are known before a file is
    // opened.
    juce::MemoryOutputStream stream;
    element.writeTo (stream, juce::XmlElement::TextFormat());
    return stream.getMemoryBlock();
}
