/*
 * Keeps the open dialog components in a vector that owns them, each one also a child of the layer
 * component. A push adds to the back, a pop may take an entry from anywhere, and topDialog then
 * follows the last entry left. Hosts are released from their look-and-feel, result callback and
 * parent before they are destroyed.
 */
#include "EmbeddedDialogParent.h"

#include "EmbeddedDialogHost.h"

#include <algorithm>

namespace OlvDialog
{
namespace
{
// Clearing the result callback first keeps the removal and deletion that follow from reporting a
// result.
void releaseHost (juce::Component& host)
{
    host.setLookAndFeel (nullptr);
    if (auto* dialogHost = dynamic_cast<EmbeddedDialogHost*> (&host))
        dialogHost->setOnResult (nullptr);
    if (auto* parent = host.getParentComponent())
        parent->removeChildComponent (&host);
}
} // namespace

EmbeddedDialogParent::~EmbeddedDialogParent()
{
    closeAllEmbeddedDialogs();
}

juce::Component* EmbeddedDialogParent::pushEmbeddedDialog (std::unique_ptr<juce::Component> host)
{
    if (host == nullptr)
        return nullptr;

    embeddedDialogAboutToOpen();

    auto& layer = getDialogLayer();
    // Taken before the move, which leaves the unique_ptr empty.
    auto* raw = host.get();
    dialogStack.hosts.push_back (std::move (host));
    layer.addAndMakeVisible (raw);
    raw->setBounds (layer.getLocalBounds());

    dialogStack.topDialog = raw;
    ++dialogStack.openDialogCount;

    embeddedDialogsChanged();

    // JUCE gives keyboard focus only to a component that is showing.
    if (raw->isShowing())
        raw->grabKeyboardFocus();
    return raw;
}

void EmbeddedDialogParent::popEmbeddedDialog (juce::Component* host)
{
    auto& hosts = dialogStack.hosts;
    const auto found = std::find_if (hosts.begin(), hosts.end(), [host] (const auto& h) { return h.get() == host; });
    if (host == nullptr || found == hosts.end())
        return;

    releaseHost (*host);
    hosts.erase (found);

    // Lowers the count by one but stops at zero: 2 becomes 1, 0 stays 0.
    auto count = dialogStack.openDialogCount.load();
    while (count > 0 && ! dialogStack.openDialogCount.compare_exchange_weak (count, count - 1))
    {
    }

    dialogStack.topDialog = hosts.empty() ? nullptr : hosts.back().get();
    embeddedDialogsChanged();
}

void EmbeddedDialogParent::closeAllEmbeddedDialogs()
{
    for (auto& host : dialogStack.hosts)
        releaseHost (*host);

    dialogStack.hosts.clear();
    dialogStack.topDialog = nullptr;
    dialogStack.openDialogCount = 0;
}
} // namespace OlvDialog
