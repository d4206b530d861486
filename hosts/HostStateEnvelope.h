#pragma once

#include "HostedPlugin.h"

// The plug-in's own state chunk (the framework's binary XML block: "VC2!", a 32-bit length, the
// XML text and a zero byte) located inside the state blob a host keeps, and put back into the
// same wrapping.
//
// VST3: the framework's host keeps a binary XML "VST3PluginState" element whose "IComponent"
// child holds the component's stream as base64 text; the framework's VST3 plug-in writes the
// chunk at the start of that stream, followed by its own private data (8 zero bytes, a value
// tree, a 64-bit size and "JUCEPrivateData").
// LV2: the framework's host keeps the Turtle text of an LV2 state; the framework's LV2 plug-in
// stores the chunk in one string property, "<plug-in URI>:StateString", as base64 text.
class HostStateEnvelope
{
public:
    // Finds the chunk in a host state saved in the given format; false with an error text when
    // the blob is not laid out as expected.
    bool unwrap (HostedPlugin::Format format, const juce::MemoryBlock& hostState, juce::String& error);

    // The host state with `newChunk` in place of the chunk found, everything around it unchanged.
    juce::MemoryBlock wrap (const juce::MemoryBlock& newChunk) const;

    const juce::MemoryBlock& chunk() const noexcept { return pluginChunk; }

    // Where the chunk was found, for test output.
    juce::String describe() const;

    // The base64 text (the framework's "count.data" form) of a block, and back; decoding fails on
    // text that is not such a form.
    static juce::String toBase64 (const juce::MemoryBlock& block) { return block.toBase64Encoding(); }
    static bool fromBase64 (const juce::String& text, juce::MemoryBlock& block);

    // Offset of the binary XML block in `bytes` and its total length; false when there is none.
    static bool findBinaryXml (const juce::MemoryBlock& bytes, size_t& offset, size_t& length);

private:
    bool unwrapVst3 (const juce::MemoryBlock& hostState, juce::String& error);
    bool unwrapLv2 (const juce::MemoryBlock& hostState, juce::String& error);
    bool splitAroundChunk (const juce::MemoryBlock& carrier, juce::String& error);

    HostedPlugin::Format format = HostedPlugin::Format::vst3;
    std::unique_ptr<juce::XmlElement> vst3State; // the host's element (VST3)
    juce::String lv2Before, lv2After;            // the Turtle text around the base64 literal (LV2)
    juce::MemoryBlock before, pluginChunk, after; // the carrier's bytes around the chunk
};
