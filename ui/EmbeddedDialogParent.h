#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace OlvDialog
{
// The open dialog hosts of a window, bottom first.
struct DialogStack
{
    std::vector<std::unique_ptr<juce::Component>> hosts;
    std::atomic<int> openDialogCount { 0 };
    juce::Component::SafePointer<juce::Component> topDialog;
};

// Mixed into the component that in-window dialogs cover (the editor): owns the dialog stack
// and lays each host over the whole of that component.
class EmbeddedDialogParent
{
public:
    virtual ~EmbeddedDialogParent();

    // Adds a host as the front-most child covering the whole window and gives it the keyboard
    // focus; returns it, or null for an empty pointer.
    juce::Component* pushEmbeddedDialog (std::unique_ptr<juce::Component> host);

    // Removes and deletes a host of the stack; anything else is left alone.
    void popEmbeddedDialog (juce::Component* host);

    // Deletes every open host without calling any of their callbacks.
    void closeAllEmbeddedDialogs();

    int getOpenDialogCount() const noexcept { return dialogStack.openDialogCount.load(); }
    bool isEmbeddedDialogOpen() const noexcept { return getOpenDialogCount() > 0; }
    juce::Component* getTopDialog() const noexcept { return dialogStack.topDialog.getComponent(); }

protected:
    // The component the dialogs cover.
    virtual juce::Component& getDialogLayer() = 0;
    // Runs before a new host is added (the editor closes its preset browser here).
    virtual void embeddedDialogAboutToOpen() {}
    // Runs after every push and pop (the editor restores its stacking order here).
    virtual void embeddedDialogsChanged() {}

    DialogStack dialogStack;
};
} // namespace OlvDialog
