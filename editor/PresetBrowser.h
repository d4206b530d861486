#pragma once

#include "PresetBrowserModel.h"

#include "../ui/BarButton.h"
#include "../ui/EphemeralOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

class TarvoloAudioProcessor;
class PresetLibrary;

// The editor's side of presets: the display text, the cached listing, previous/next, loading into
// the current slot, the browser call-out under the header, and the save and delete dialog flows.
// Runs on the message thread; only closePresetMenu may be called from another thread.
class PresetBrowser
{
public:
    // The header buttons the browser hangs under and the flash shown over the display after a load.
    struct Controls
    {
        BarButton& previousButton;
        BarButton& display;
        BarButton& nextButton;
        EphemeralOverlay& loadedFlash;
    };

    // What the owner does around the browser; any may be empty.
    struct Hooks
    {
        std::function<void()> closeStateMenu;
        std::function<void()> presetLoaded;        // refresh the buttons that show loaded values
        std::function<void()> layoutOverlays;
        std::function<void()> releaseMenuHover;    // fade the header buttons the mouse is not over
    };

    // host is the component the call-out and the in-window dialogs cover (an EmbeddedDialogParent).
    PresetBrowser (TarvoloAudioProcessor& processor, juce::Component& host, Controls controls, Hooks hooks);
    ~PresetBrowser();

    // Called once the owner starts closing: every entry point does nothing from then on.
    void beginClosing();

    void setCalloutLookAndFeel (juce::LookAndFeel* look) noexcept { calloutLook = look; }
    void setCalloutListener (juce::ComponentListener* listener) noexcept { calloutListener = listener; }

    void refreshPresetCache();
    void refreshPresetDisplay();
    void loadPreset (const juce::String& key);
    void stepPreset (int direction);
    void openPresetMenu();
    void showPresetMenu();
    void closePresetMenu();

    void savePresetFlow();
    void deletePresetFlow();

    // The owner heard that this component is being deleted.
    void forgetCallout (const juce::Component& component) noexcept
    {
        if (&component == presetCallout.getComponent())
            presetCallout = nullptr;
    }
    juce::CallOutBox* getCallout() const noexcept { return presetCallout.getComponent(); }
    const std::vector<PresetEntry>& getPresetCache() const noexcept { return presetCache; }
    bool isPresetCacheValid() const noexcept { return presetCacheValid; }
    std::map<juce::String, bool>& getExpandedCategories() noexcept { return expandedPresetCategories; }

    static constexpr juce::uint32 reopenGuardMs = 220;

private:
    juce::String currentPresetPath() const;
    void ensurePresetCache();
    void showMessage (const juce::String& title, const juce::String& message);
    void flashLoadedPreset();
    void setMenuHoverLocks (bool locked);

    static void confirmPresetOverwrite (juce::WeakReference<PresetBrowser> browser, int result,
                                        const juce::String& typedName);
    void writeUserPreset (const juce::String& cleanName);
    static void deleteUserPreset (juce::WeakReference<PresetBrowser> browser, int result);

    TarvoloAudioProcessor& processor;
    PresetLibrary* const library;
    juce::Component& host;
    Controls controls;
    Hooks hooks;
    juce::LookAndFeel* calloutLook = nullptr;
    juce::ComponentListener* calloutListener = nullptr;

    std::vector<PresetEntry> presetCache;
    bool presetCacheValid = false;
    std::map<juce::String, bool> expandedPresetCategories;
    juce::Component::SafePointer<juce::CallOutBox> presetCallout;
    juce::uint32 presetMenuReopenBlockedUntil = 0;
    std::atomic<bool> closing { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBrowser)

public:
    // Made at construction so another thread can copy it without touching the master.
    const juce::WeakReference<PresetBrowser> selfReference { this };

    JUCE_DECLARE_NON_COPYABLE (PresetBrowser)
};
