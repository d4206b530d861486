/*
 * Drives the preset menu, loading, saving and deleting for the processor's current slot. Both the
 * arrows and the menu rows end in loadPreset(), which loads the file, records the key in the slot
 * and then refreshes the display from that slot. Saving and deleting run through dialogs whose
 * answers arrive later, so their callbacks hold a weak reference and check it before touching the
 * browser. The cached listing is filled on first need and rebuilt after a save or delete. Slot
 * paths and loads are guarded by the processor's stateLock, which is re-entrant, so these methods
 * may nest.
 */
#include "PresetBrowser.h"

#include "MessageThreadHop.h"

#include "../processor/TarvoloAudioProcessor.h"
#include "../state/PresetLibrary.h"
#include "../ui/DialogPrompts.h"
#include "../ui/PresetCalloutContent.h"

namespace
{
const juce::String invalidNameMessage { "This preset name can't be used. Please choose another name." };
const juce::String saveFailedMessage { "We couldn't save your preset. Please try again." };
const juce::String deleteTitle { "Delete Preset" };

struct SaveFailureText
{
    juce::String title, message;
};

// The dialog for a failed save, chosen by the result's code alone.
SaveFailureText saveFailureText (int code)
{
    // Code 0 means success and is handled by writeUserPreset() before this is called. A code
    // outside 1 to 7 gives a title with an empty message.
    if (code == 1)
        return { "Invalid Name", invalidNameMessage };
    if (code >= 2 && code <= 6)
        return { "Preset not saved", saveFailedMessage };
    if (code == 7)
        return { "Save Failed", saveFailedMessage };
    return { "Save Failed", {} };
}
} // namespace

PresetBrowser::PresetBrowser (TarvoloAudioProcessor& processorToUse, juce::Component& hostComponent,
                              Controls controlsToUse, Hooks hooksToUse)
    : processor (processorToUse),
      library (processorToUse.getPresetLibrary()),
      host (hostComponent),
      controls (controlsToUse),
      hooks (std::move (hooksToUse))
{
}

PresetBrowser::~PresetBrowser()
{
    // Closing is set first so that closePresetMenu() only repaints the buttons and doesn't call
    // back into the owner. Clearing the master reference last makes callbacks still pending find
    // no browser. The header buttons must still exist here.
    beginClosing();
    closePresetMenu();
    masterReference.clear();
}

void PresetBrowser::beginClosing()
{
    closing = true;
}

juce::String PresetBrowser::currentPresetPath() const
{
    // The lock keeps the slot number and its path from the same moment.
    const juce::ScopedLock lock (processor.stateLock);
    return processor.getSlotPresetPath (processor.getCurrentSlot()).trim();
}

void PresetBrowser::ensurePresetCache()
{
    if (! presetCacheValid)
        refreshPresetCache();
}

void PresetBrowser::showMessage (const juce::String& title, const juce::String& message)
{
    OlvDialog::showConfirmDialog (&host, title, message, "OK", {}, nullptr);
}

//==============================================================================
void PresetBrowser::refreshPresetCache()
{
    // Without a library the cache stays invalid, so ensurePresetCache() tries again on the next
    // call.
    if (library == nullptr)
        return;
    // buildPresetCache() puts in a default entry when the listing is empty, so a valid cache has
    // at least one entry.
    presetCache = buildPresetCache (library->listPresets());
    presetCacheValid = true;
}

void PresetBrowser::refreshPresetDisplay()
{
    juce::String path;
    bool modified = false;
    {
        // Path and modified mark are copied together under the lock, so the text can't pair one
        // preset's name with another's mark.
        const juce::ScopedLock lock (processor.stateLock);
        const int slot = juce::jlimit (0, 1, processor.getCurrentSlot());
        path = processor.getSlotPresetPath (slot).trim();
        modified = processor.getSlotDirtyMask (slot) != 0;
    }
    if (path.isEmpty())
        path = defaultPresetKey;

    // A key found in the cache takes the cache's spelling. One that isn't listed is kept if its
    // file exists, and otherwise the default's name is shown; the slot's own path stays unchanged.
    // With no valid cache the path is shown as it is.
    if (presetCacheValid)
    {
        const auto cached = std::find_if (presetCache.begin(), presetCache.end(),
                                          [&path] (const PresetEntry& e) { return e.key.equalsIgnoreCase (path); });
        if (cached != presetCache.end())
            path = cached->key;
        else if (library == nullptr || ! library->resolvePresetFile (path).existsAsFile())
            path = defaultPresetKey;
    }

    controls.display.setButtonText (presetDisplayText (path, modified));
}

void PresetBrowser::loadPreset (const juce::String& presetKey)
{
    if (closing || library == nullptr)
        return;

    // Held from here to the end, so the slot can't be switched by another holder of the lock
    // between loading the file and recording its key.
    const juce::ScopedLock lock (processor.stateLock);
    auto key = presetKey.trim();
    if (key.isEmpty())
        key = defaultPresetKey;
    const auto file = library->resolvePresetFile (key);

    // The menu closes before the load is tried, so it is gone even when loading fails.
    if (presetCallout != nullptr)
        closePresetMenu();

    // Bypass is remembered so that a preset can't switch it. The value is normalised from 0 to 1,
    // with more than 0.5 meaning bypassed.
    auto* bypass = processor.parameters.getParameter ("bypassOn");
    const bool wasBypassed = bypass != nullptr && bypass->getValue() > 0.5f;
    const int slot = processor.getCurrentSlot();

    // Comes before the load, because the load itself is what would otherwise mark the slot as
    // changed.
    processor.suppressDirtyTracking (250);
    if (! library->loadPresetFile (file))
    {
        showMessage ("Preset not loaded", "We couldn't load this preset. Please try again.");
        return;
    }

    // The host is notified only if the load really flipped bypass.
    if (bypass != nullptr && (bypass->getValue() > 0.5f) != wasBypassed)
        bypass->setValueNotifyingHost (wasBypassed ? 1.0f : 0.0f);

    flashLoadedPreset();
    // Must come before refreshPresetDisplay(), which reads the path back from the slot.
    processor.setSlotPreset (slot, key);

    if (hooks.presetLoaded)
        hooks.presetLoaded();
    controls.display.releaseHover();
    refreshPresetDisplay();
}

void PresetBrowser::flashLoadedPreset()
{
    auto& flash = controls.loadedFlash;
    // The flash covers the display exactly, so both need the same parent coordinates.
    flash.setBounds (controls.display.getBounds());
    flash.toFront (false);
    flash.flash (50, 300, 0.4f, 1);
    flash.toFront (false);
    if (hooks.layoutOverlays)
        hooks.layoutOverlays();
}

void PresetBrowser::stepPreset (int direction)
{
    if (closing)
        return;
    ensurePresetCache();
    if (library == nullptr || presetCache.empty())
        return;

    // The list has the same order as the menu, but folding plays no part: stepping also reaches
    // presets in folded categories.
    const auto keys = collectAllPresets (groupPresetsByCategory (presetCache));
    auto current = currentPresetPath();
    if (current.isEmpty())
        current = defaultPresetKey;

    // An unknown current key counts as the first entry, and both ends wrap round.
    const int index = stepPresetIndex (keys, current, direction);
    if (index >= 0)
        loadPreset (keys[(size_t) index]);
}

//==============================================================================
void PresetBrowser::openPresetMenu()
{
    if (closing)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    if (presetCallout != nullptr)
    {
        // A second press on the display closes the menu and starts the guard, so a further press
        // right after it doesn't open the menu again.
        closePresetMenu();
        presetMenuReopenBlockedUntil = now + reopenGuardMs;
        return;
    }

    // Wrap-safe "now is before the guard's end"; 0 means no guard was ever set.
    const auto ahead = presetMenuReopenBlockedUntil - now;
    // Closing at 1000 sets the end to 1220. At 1100 the difference is 120 and the press is
    // ignored; at 1300 the unsigned difference wraps to a huge number, beyond 220, and the menu
    // opens.
    if (presetMenuReopenBlockedUntil != 0 && ahead != 0 && ahead <= reopenGuardMs)
        return;
    showPresetMenu();
}

void PresetBrowser::setMenuHoverLocks (bool locked)
{
    for (auto* button : { &controls.previousButton, &controls.display, &controls.nextButton })
        button->getProperties().set ("menuHoverLock", locked);
}

void PresetBrowser::showPresetMenu()
{
    if (closing)
        return;
    // Closes the other menu first, so the two aren't open together.
    if (hooks.closeStateMenu)
        hooks.closeStateMenu();
    ensurePresetCache();

    const auto groups = groupPresetsByCategory (presetCache);
    const auto current = currentPresetPath();
    auto rows = buildPresetMenuRows (groups, current);
    const bool deleteAllowed = ! isFactoryPresetKey (current);
    // Counted before the rows are moved into the content. The same folding map is used here and in
    // the content, and as a member it keeps the folds for the next opening.
    const int height = presetBrowserHeight (countVisibleRows (rows, expandedPresetCategories));

    const auto& previous = controls.previousButton;
    const auto& next = controls.nextButton;
    // The menu spans from the left edge of the previous button to the right edge of the next one:
    // 100 to 400 gives a width of 300.
    const int width = next.getRight() - previous.getX();
    const juce::Rectangle<int> anchor (previous.getX(), controls.display.getBottom() + 6, width, 1);

    // The callbacks hold the weak reference because the call-out can outlive the browser.
    const auto self = selfReference;
    auto content = std::make_unique<OlvDialog::PresetCalloutContent> (
        std::move (rows),
        [self] (const juce::String& key) {
            if (auto* browser = self.get())
                browser->loadPreset (key);
        },
        [self] {
            if (auto* browser = self.get())
            {
                // The menu is closed before the dialog opens, so the two don't overlap.
                if (browser->presetCallout != nullptr)
                    browser->closePresetMenu();
                browser->savePresetFlow();
            }
        },
        [self] {
            if (auto* browser = self.get())
            {
                if (browser->presetCallout != nullptr)
                    browser->closePresetMenu();
                browser->deletePresetFlow();
            }
        },
        deleteAllowed, &expandedPresetCategories,
        [self] {
            if (auto* browser = self.get())
                browser->closePresetMenu();
        });
    content->setSize (width, height);
    // The content is moved into the call-out below, which then owns it. This plain pointer is kept
    // to set the width and position afterwards and is valid as long as the box is.
    auto* contentPointer = content.get();

    setMenuHoverLocks (true);
    for (auto* button : { &controls.previousButton, &controls.display, &controls.nextButton })
        button->animateHoverTo (1.0f);

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), anchor, &host);
    if (calloutLook != nullptr && &box.getLookAndFeel() != calloutLook)
        box.setLookAndFeel (calloutLook);
    box.setArrowSize (0.0f);
    contentPointer->fixedWidth = std::max (width, 1);
    if (calloutListener != nullptr)
        box.addComponentListener (calloutListener);

    // The anchor is in the host's coordinates, while a component is placed in its parent's, so the
    // point is converted if the box sits in another parent.
    auto pinned = anchor.getTopLeft();
    if (auto* parent = box.getParentComponent(); parent != nullptr && parent != &host)
        pinned = parent->getLocalPoint (&host, pinned);
    box.setSize (width, height);
    box.setTopLeftPosition (pinned);
    contentPointer->pinnedTopLeft = pinned;
    contentPointer->hasPinnedTopLeft = true;
    juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);
    // The position is set once more after the current message has been handled, in case the box
    // was moved meanwhile. The safe pointer covers a box deleted before then.
    juce::Timer::callAfterDelay (1, [safeBox, pinned] {
        if (safeBox != nullptr)
            safeBox->setTopLeftPosition (pinned);
    });

    box.setAlpha (0.0f);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, 250);

    // Stored before the hook runs, so getCallout() already returns the box while the overlays are
    // laid out.
    presetCallout = &box;
    if (hooks.layoutOverlays)
        hooks.layoutOverlays();
}

void PresetBrowser::closePresetMenu()
{
    // Off the message thread this call only posts itself and returns, because components may be
    // touched on the message thread only.
    if (! continueOnMessageThread (selfReference, &PresetBrowser::closePresetMenu, closing))
        return;

    if (auto* box = presetCallout.getComponent())
    {
        // Ends the fade-in at its final state, so the animator no longer works on a box that is
        // going away.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, true);
        // The listener and the look are taken off first, because dismiss() only posts a message
        // and the box lives on a little after this method returns.
        if (calloutListener != nullptr)
            box->removeComponentListener (calloutListener);
        box->setLookAndFeel (nullptr);
        box->dismiss();
    }
    presetCallout = nullptr;

    // Runs even without an open box, so the buttons are unlocked if the call-out has already been
    // deleted and forgotten.
    setMenuHoverLocks (false);
    if (closing)
    {
        for (auto* button : { &controls.previousButton, &controls.display, &controls.nextButton })
            button->repaint();
    }
    else if (hooks.releaseMenuHover)
    {
        hooks.releaseMenuHover();
    }
}

//==============================================================================
void PresetBrowser::savePresetFlow()
{
    if (closing)
        return;
    ensurePresetCache();

    const auto path = currentPresetPath();
    juce::String initialText ("My Preset");
    // A preset other than the default offers its own name: "User/Warm" suggests "Warm".
    if (path.isNotEmpty() && ! path.equalsIgnoreCase (defaultPresetKey))
        initialText = presetNamePart (path);

    const auto self = selfReference;
    OlvDialog::showPresetNameDialog (&host, "Save Preset", "Enter a name for the new preset", initialText,
                                     [self] (int result, const juce::String& typed)
                                     { confirmPresetOverwrite (self, result, typed); });
}

// Static with a weak reference, since the dialog may answer after the browser has gone. Only
// result 1 goes on; any other answer just repaints the host.
void PresetBrowser::confirmPresetOverwrite (juce::WeakReference<PresetBrowser> self, int result,
                                            const juce::String& typedName)
{
    auto* browser = self.get();
    if (browser == nullptr || browser->closing)
        return;

    if (result != 1)
    {
        browser->host.repaint();
        return;
    }

    if (browser->library == nullptr)
    {
        browser->showMessage ("Invalid Name", invalidNameMessage);
        browser->host.repaint();
        return;
    }

    juce::String cleanName, error;
    if (! sanitisePresetName (typedName, cleanName, error))
    {
        browser->showMessage ("Invalid Name", error.isNotEmpty() ? error : invalidNameMessage);
        browser->host.repaint();
        return;
    }

    // Used at once when the name is free, or later from the overwrite dialog. It owns copies of
    // the name and the reference, so it doesn't depend on this call's locals.
    const auto write = [self, cleanName] {
        if (auto* b = self.get(); b != nullptr && ! b->closing)
        {
            b->writeUserPreset (cleanName);
            // Looked up again, because the write can run owner hooks and show a dialog before it
            // returns.
            if (auto* still = self.get())
                still->host.repaint();
        }
    };

    // Compares the cleaned name, not the typed one, since that is what gets written: "Warm" is
    // looked for as "Warm.olv" in the user folder.
    if (browser->library->userFolder.getChildFile (cleanName + ".olv").existsAsFile())
    {
        OlvDialog::showConfirmDialog (&browser->host, "Overwrite Preset",
                                      "\"" + cleanName + "\" already exists. Overwrite it?", "OVERWRITE", "CANCEL",
                                      [write] (int answer) {
                                          if (answer == 1)
                                              write();
                                      });
        return;
    }
    write();
}

void PresetBrowser::writeUserPreset (const juce::String& cleanName)
{
    if (closing || library == nullptr)
        return;

    const juce::ScopedLock lock (processor.stateLock);
    juce::String savedKey;
    const auto result = library->saveUserPreset (cleanName, savedKey);
    if (result.code == 0)
    {
        // The listing is rebuilt first so that it contains the new key when loadPreset() updates
        // the display. Loading the saved file also makes it the slot's preset.
        refreshPresetCache();
        loadPreset (savedKey);
        return;
    }

    const auto text = saveFailureText (result.code);
    showMessage (text.title, text.message);
}

//==============================================================================
void PresetBrowser::deletePresetFlow()
{
    if (closing)
        return;
    ensurePresetCache();

    const auto path = currentPresetPath();
    if (path.isEmpty())
    {
        showMessage (deleteTitle, "No preset selected. Select a preset to delete.");
        return;
    }
    if (isFactoryPresetKey (path))
    {
        showMessage (deleteTitle, "Factory presets cannot be deleted.");
        return;
    }

    const auto self = selfReference;
    OlvDialog::showConfirmDialog (&host, deleteTitle,
                                  "Are you sure you want to permanently delete\n\"" + presetNamePart (path) + "\"?",
                                  "Delete", "Cancel", [self] (int result) { deleteUserPreset (self, result); });
}

void PresetBrowser::deleteUserPreset (juce::WeakReference<PresetBrowser> self, int result)
{
    auto* browser = self.get();
    if (browser == nullptr || browser->closing)
        return;

    auto& host = browser->host;
    const auto path = browser->processor.getSlotPresetPath (browser->processor.getCurrentSlot()).trim();
    if (result != 1 || path.isEmpty() || isFactoryPresetKey (path))
    {
        host.repaint();
        return;
    }

    // May capture the plain pointer, as it is only called before this function returns.
    const auto failed = [browser] { browser->showMessage (deleteTitle, "We couldn't delete this preset. Please try again."); };
    auto* library = browser->library;
    if (library == nullptr)
    {
        failed();
        return;
    }

    const auto file = library->resolvePresetFile (path);
    // A file that is already gone isn't an error: the flow goes on to rebuild the listing and load
    // the default.
    if (file != juce::File() && file.existsAsFile())
    {
        // The tests run from left to right, so deleteFile() is reached only for a file inside the
        // user folder and outside the factory folder.
        if (file.isAChildOf (library->factoryFolder) || ! file.isAChildOf (library->userFolder) || ! file.deleteFile())
        {
            failed();
            return;
        }
    }

    // The deleted entry has to leave the cache before the default is loaded and the display looks
    // its key up.
    browser->refreshPresetCache();
    browser->loadPreset (defaultPresetKey);
    host.repaint();
}
