/*
 * Sends random mouse gestures and key presses to a JUCE window through its peer. Each event starts
 * by listing the components on show, picking one and a point inside it, then choosing a gesture.
 * The mouse gestures pass through one helper that remembers the last position and whether a button
 * was down, and releasing buttons later depends on that memory. Choices are drawn from the one
 * seeded generator, so adding or reordering a draw changes the sequence that follows for a given
 * seed.
 */
#include "MonkeyInput.h"

namespace tarvolo::test
{
namespace
{
using juce::KeyPress;
using juce::ModifierKeys;

constexpr auto mouseType = juce::MouseInputSource::InputSourceType::mouse;

juce::int64 now() { return juce::Time::currentTimeMillis(); }

// Walks the tree depth first and appends a parent before its children. A hidden or zero-sized
// child cuts off its whole subtree, because nothing inside it can be reached with the mouse.
void collectShowing (juce::Component& component, std::vector<juce::Component*>& found)
{
    for (auto* child : component.getChildren())
    {
        if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;
        found.push_back (child);
        collectShowing (*child, found);
    }
}
} // namespace

std::vector<juce::Component*> MonkeyInput::showingTargets (juce::Component& window)
{
    // The window itself is entry 0 even when it is not showing, so the result is never empty and
    // sendRandomEvent can index it without a check.
    std::vector<juce::Component*> found { &window };
    if (window.isShowing())
        collectShowing (window, found);
    return found;
}

juce::Point<float> MonkeyInput::randomPointIn (juce::Component& window, juce::Component& target)
{
    // nextFloat stays below 1, so a target 200 wide gives an x from 0 up to but not including 200.
    // The peer works in the window's coordinates, hence the conversion that follows.
    const auto local = juce::Point<float> (random.nextFloat() * (float) target.getWidth(),
                                           random.nextFloat() * (float) target.getHeight());
    return window.getLocalPoint (&target, local);
}

void MonkeyInput::mouse (juce::ComponentPeer& peer, juce::Point<float> at, ModifierKeys mods)
{
    peer.handleMouseEvent (mouseType, at, mods, juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, now());
    // Follows the modifiers of the latest event: an event without button flags clears it, which is
    // how click and drag end.
    buttonDown = mods.isAnyMouseButtonDown();
    lastPosition = at;
}

void MonkeyInput::click (juce::ComponentPeer& peer, juce::Point<float> at, ModifierKeys button, int count)
{
    // A move without buttons comes first, so the component is entered before it is pressed. With a
    // count of 2 the presses follow at the same spot and JUCE can take them as a double click.
    mouse (peer, at, {});
    for (int i = 0; i < count; ++i)
    {
        mouse (peer, at, button);
        mouse (peer, at, {});
    }
}

void MonkeyInput::drag (juce::ComponentPeer& peer, juce::Point<float> from, juce::Point<float> to, ModifierKeys button)
{
    mouse (peer, from, {});
    mouse (peer, from, button);
    // Gives 2 to 11 moves. With 4 steps the held button passes 25, 50, 75 and 100 percent of the
    // way, so the release lands where the last move already was.
    const int steps = 2 + random.nextInt (10);
    for (int i = 1; i <= steps; ++i)
        mouse (peer, from + (to - from) * ((float) i / (float) steps), button);
    mouse (peer, to, {});
}

KeyPress MonkeyInput::randomKey()
{
    const ModifierKeys shift (ModifierKeys::shiftModifier), command (ModifierKeys::commandModifier);
    // Cases 0 to 7 have one chance in ten each; printable text takes the remaining two.
    switch (random.nextInt (10))
    {
        case 0: return KeyPress (KeyPress::escapeKey);
        case 1: return KeyPress (KeyPress::returnKey);
        case 2:
        {
            // The editor's shortcuts and their shifted forms.
            static const char letters[] = "iabcnpmIABCNPM";
            // The array size counts the terminating null, so 1 is taken off to keep it from being
            // drawn.
            const auto c = (juce::juce_wchar) letters[random.nextInt ((int) sizeof (letters) - 1)];
            const auto upper = juce::CharacterFunctions::toUpperCase (c);
            // The key code is the capital in both cases and shift tells them apart: 'i' gives code
            // 'I' without modifiers, 'I' gives code 'I' with shift.
            return KeyPress ((int) upper, c == upper ? shift : ModifierKeys(), c);
        }
        case 3: return KeyPress (random.nextBool() ? KeyPress::rightKey : KeyPress::leftKey,
                                 random.nextBool() ? shift : ModifierKeys(), 0);
        case 4: return KeyPress (random.nextBool() ? KeyPress::upKey : KeyPress::downKey, {}, 0);
        case 5: return KeyPress (random.nextBool() ? KeyPress::backspaceKey : KeyPress::tabKey, {}, 0);
        case 6:
        {
            static const char commands[] = "acvxz";
            const auto c = (juce::juce_wchar) commands[random.nextInt ((int) sizeof (commands) - 1)];
            return KeyPress ((int) juce::CharacterFunctions::toUpperCase (c), command, c);
        }
        case 7: return KeyPress (KeyPress::returnKey, command, 0);
        default:
        {
            // Printable text: digits and signs for value entries, letters and a few others for names.
            static const auto chars = juce::String::fromUTF8 ("0123456789.-+ %abcxyzQ/\\:*?\"<>|_\xc3\xa9");
            // The two escaped bytes are one character in UTF-8. Decoding the text first makes
            // length and index count characters, so half a character can't be drawn.
            const auto c = chars[random.nextInt (chars.length())];
            return KeyPress ((int) c, {}, c);
        }
    }
}

bool MonkeyInput::sendRandomEvent (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;

    const auto targets = showingTargets (window);
    // Newer components (dialogs, call-outs, their contents) are at the end; favour them a little.
    const int pick = random.nextInt (10) < 3 ? (int) targets.size() - 1 - random.nextInt (juce::jmin (12, (int) targets.size()))
                                             : random.nextInt ((int) targets.size());
    // Three times in ten the pick comes from the last twelve entries: with 40 targets that is 28
    // to 39. With 5 targets the span shrinks to 5, giving 0 to 4.
    auto& target = *targets[(size_t) juce::jlimit (0, (int) targets.size() - 1, pick)];
    const auto at = randomPointIn (window, target);
    const ModifierKeys left (ModifierKeys::leftButtonModifier);
    ++events;

    // Out of 20 draws, 6 are single clicks, 2 double clicks, 1 a right click, 1 a command click, 3
    // drags, 2 wheel turns, 1 a hover and 4 key presses.
    switch (random.nextInt (20))
    {
        case 0: case 1: case 2: case 3: case 4: case 5:
            click (*peer, at, left, 1);
            break;
        case 6: case 7:
            click (*peer, at, left, 2);
            break;
        case 8:
            click (*peer, at, ModifierKeys (ModifierKeys::rightButtonModifier), 1);
            break;
        case 9:
            click (*peer, at, ModifierKeys (ModifierKeys::leftButtonModifier | ModifierKeys::commandModifier), 1);
            break;
        case 10: case 11: case 12:
        {
            // The range's end is exclusive, so each axis moves by -120 to 120 and the drag may end
            // outside the target.
            const juce::Point<float> offset ((float) random.nextInt ({ -120, 121 }), (float) random.nextInt ({ -120, 121 }));
            drag (*peer, at, at + offset, random.nextInt (4) == 0 ? left.withFlags (ModifierKeys::shiftModifier) : left);
            break;
        }
        case 13: case 14:
        {
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = (random.nextFloat() - 0.5f) * 1.2f;
            wheel.deltaX = random.nextInt (5) == 0 ? (random.nextFloat() - 0.5f) : 0.0f;
            wheel.isSmooth = random.nextBool();
            mouse (*peer, at, {});
            peer->handleMouseWheel (mouseType, at, now(), wheel);
            break;
        }
        case 15:
            mouse (*peer, at, {}); // hover
            break;
        default:
            peer->handleKeyPress (randomKey());
            break;
    }
    return true;
}

void MonkeyInput::releaseButtons (juce::Component& window)
{
    // Without a peer there is nothing to send to, but the flag is still cleared. The release uses
    // the last position so that it doesn't also act as a move.
    if (auto* peer = window.getPeer(); peer != nullptr && buttonDown)
        mouse (*peer, lastPosition, {});
    buttonDown = false;
}

void MonkeyInput::typeText (juce::Component& window, const juce::String& text, KeyPress then)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return;
    for (const auto c : text)
        peer->handleKeyPress (KeyPress ((int) c, {}, c));
    // A default KeyPress is invalid, so leaving the argument out sends the text alone.
    if (then.isValid())
        peer->handleKeyPress (then);
}
} // namespace tarvolo::test
