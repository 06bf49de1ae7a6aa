// Pad and mouse dispatch: button presses, holds and releases become messages to the current
// button or the package, directions fire with auto-repeat and move the current button.
#include "source/FEEngine/feengine.h"

#include <algorithm>

namespace fe_engine_input {

// Per logical bit, what the pads of a package's users did this update.
struct PadReading {
    // The three sets have one bit per logical button, while the Pads arrays have one bit per pad,
    // so an array entry can go out unchanged as a message's control mask.
    u32 pressedSet = 0, releasedSet = 0, heldSet = 0;
    u32 pressedPads[FE_NUM_PAD_BUTTONS] = {};
    u32 releasedPads[FE_NUM_PAD_BUTTONS] = {};
    u32 heldPads[FE_NUM_PAD_BUTTONS] = {};
    // Longest hold among the users' pads for each logical bit; it stays 0 while no pad holds the
    // bit.
    u32 heldFor[FE_NUM_PAD_BUTTONS] = {};

    // Reads a bit over the users' pads; with alsoBit (Start acting as Accept) its tests count too.
    void Read(const FEJoyPad* pads, u32 numPads, u32 users, int bit, int alsoBit) {
        for (u32 n = 0; n < numPads; ++n) {
            if (!(users >> n & 1)) continue;
            const FEJoyPad& pad = pads[n];
            // Whatever alsoBit reports is filed under bit, so with Start acting as Accept the
            // callers see one Accept button and need no case of their own. A negative alsoBit is
            // skipped.
            for (int b : {bit, alsoBit}) {
                if (b < 0) continue;
                const unsigned long m = 1ul << b;
                if (pad.WasPressed(m)) {
                    pressedSet |= 1u << bit;
                    pressedPads[bit] |= 1u << n;
                }
                if (pad.WasReleased(m)) {
                    releasedSet |= 1u << bit;
                    releasedPads[bit] |= 1u << n;
                }
                if (pad.WasHeld(m)) {
                    heldSet |= 1u << bit;
                    heldPads[bit] |= 1u << n;
                    // The longest hold wins: pads holding the same bit for 10 and 25 give 25.
                    heldFor[bit] = std::max(heldFor[bit], static_cast<u32>(pad.HeldFor(m)));
                }
            }
        }
    }
    bool Pressed(int bit) const { return pressedSet >> bit & 1; }
    bool Released(int bit) const { return releasedSet >> bit & 1; }
    bool Held(int bit) const { return heldSet >> bit & 1; }
};

} // namespace fe_engine_input

// The current button comes first, and the package is asked only when that button has no response
// to the message. The sound target gets a copy only if one of the two responds, with the button as
// sender in the first case and no sender in the second.
void FEEngine::DeliverPadMessage(FEPackage* package, u32 message, u32 mask) {
    FEObject* current = package->currentButton;
    if (current && current->FindResponse(message)) {
        QueueMessage(message, nullptr, package, current, mask);
        QueueMessage(message, current, package, FEMessageTarget(FE_TARGET_SOUND), mask);
    } else if (package->FindResponse(message)) {
        QueueMessage(message, nullptr, package, FEMessageTarget(FE_TARGET_OWN_PACKAGE), mask);
        QueueMessage(message, nullptr, package, FEMessageTarget(FE_TARGET_SOUND), mask);
    }
}

// Runs just before the selection moves, while current is still the outgoing button. Clearing each
// remembered press keeps a later physical release from being matched to the button selected next.
// The mouse path passes null for releasedPads, and the messages then carry mask 1.
void FEEngine::ReleasePressedObjects(FEObject* current, FEPackage* package, const u32* releasedPads) {
    for (int bit = FE_PAD_ACCEPT; bit < FE_NUM_PAD_BUTTONS; ++bit) {
        if (!pressedObject[bit]) continue;
        pressedObject[bit] = nullptr;
        const u32 message = bit == FE_PAD_ACCEPT ? FE_MSG_BUTTON_RELEASED : PadReleasedHash[bit];
        const u32 mask = releasedPads ? releasedPads[bit] : 1;
        if (current && current->FindResponse(message)) {
            QueueMessage(message, nullptr, package, current, mask);
            QueueMessage(message, current, package, FEMessageTarget(FE_TARGET_SOUND), mask);
        }
    }
}

void FEEngine::ProcessPadsForPackage(FEPackage* package) {
    // Only pads that are in both masks count; everything below tests pads through this value.
    const u32 users = package->controlMask & joyPadMask;
    if (!users || !joyPads) return;
    bool any = false;
    // The previous mask counts too, because on the update in which the last button is let go the
    // current mask is already empty and the release must still be seen.
    for (u32 n = 0; n < numJoyPads; ++n)
        if ((users >> n & 1) && (joyPads[n].currentMask || joyPads[n].previousMask)) any = true;
    if (!any) return;

    fe_engine_input::PadReading r;
    // Messages are processed after each button, so a response to one button can disable inputs and
    // end the loop before the next is read.
    for (int bit = FE_PAD_ACCEPT; bit < FE_NUM_PAD_BUTTONS && inputsEnabled; ++bit) {
        r.Read(joyPads, numJoyPads, users, bit, bit == FE_PAD_ACCEPT && package->startActsAsAccept ? FE_PAD_START : -1);
        if (!r.Pressed(bit) && !r.Released(bit) && !r.Held(bit)) continue;
        // Fetched again for each button, since the responses to the one before may have changed
        // the selection.
        FEObject* current = package->currentButton;
        // A held trigger sends its message on each update, without the repeat delay that
        // directions have. The hash table starts at the left trigger, hence the subtraction.
        if ((bit == FE_PAD_LTRIGGER || bit == FE_PAD_RTRIGGER) && r.Held(bit))
            DeliverPadMessage(package, PadButtonHeldHash[bit - FE_PAD_LTRIGGER], r.heldPads[bit]);
        if (r.Pressed(bit)) {
            // Remembers where the press began, so that the release below is sent to the current
            // button only if the selection has not moved in between.
            pressedObject[bit] = current;
            if (bit == FE_PAD_ACCEPT) {
                const u32 mask = r.pressedPads[bit];
                if (current && current->FindResponse(FE_MSG_BUTTON_PRESSED)) {
                    QueueMessage(FE_MSG_BUTTON_PRESSED, nullptr, package, current, mask);
                    QueueMessage(FE_MSG_BUTTON_PRESSED, current, package, FEMessageTarget(FE_TARGET_SOUND), mask);
                } else if (package->FindResponse(FE_MSG_PAD_ACCEPT)) {
                    QueueMessage(FE_MSG_PAD_ACCEPT, nullptr, package, FEMessageTarget(FE_TARGET_OWN_PACKAGE), mask);
                    QueueMessage(FE_MSG_PAD_ACCEPT, nullptr, package, FEMessageTarget(FE_TARGET_SOUND), mask);
                }
                // Turns a single pad's mask into its number: 1, 2 and 4 shift to 0, 1 and 2, while
                // 8 shifts to 4 and is corrected to 3.
                const u32 index = mask >> 1;
                indexPadLastPressedAccept = static_cast<u8>(index == 4 ? 3 : index);
            } else {
                DeliverPadMessage(package, PadButtonHash[bit], r.pressedPads[bit]);
            }
        }
        if (r.Released(bit)) {
            u32 message = PadReleasedHash[bit];
            const u32 mask = r.releasedPads[bit];
            if (current && pressedObject[bit] == current) {
                pressedObject[bit] = nullptr;
                // The changed message also serves the package test below, so after an Accept that
                // began on the current button the package is asked for FE_MSG_BUTTON_RELEASED and
                // not for the pad release hash.
                if (bit == FE_PAD_ACCEPT) message = FE_MSG_BUTTON_RELEASED;
                if (current->FindResponse(message)) {
                    QueueMessage(message, nullptr, package, current, mask);
                    QueueMessage(message, current, package, FEMessageTarget(FE_TARGET_SOUND), mask);
                }
            }
            // Unlike a press, a release is offered to the package even when the button has already
            // taken it.
            if (package->FindResponse(message)) {
                QueueMessage(message, nullptr, package, FEMessageTarget(FE_TARGET_OWN_PACKAGE), mask);
                QueueMessage(message, nullptr, package, FEMessageTarget(FE_TARGET_SOUND), mask);
            }
        }
        // Responses act before the next button is looked at.
        if (messageQueue.GetHead()) ProcessMessageQueue();
    }

    // Bits 0 to 3 are the directions. They are read into the same PadReading after the buttons are
    // done, and the loop below needs all four, since a diagonal combines two.
    for (int bit = 0; bit < 4 && inputsEnabled; ++bit)
        r.Read(joyPads, numJoyPads, users, bit, -1);
    if (!inputsEnabled) return;

    // The order of ImpulseDir is the priority: the first entry that fires ends the function, so
    // later entries aren't looked at in this update.
    for (u32 k = 0; k < FE_NUM_DIRECTIONS; ++k) {
        const FEImpulseDir& entry = ImpulseDir[k];
        const int a = entry.first, b = entry.second;
        const bool pair = entry.second != FE_NO_SECOND_BIT;
        // A diagonal is only as old as its shorter hold: bits held for 30 and 5 give 5, so adding
        // a second direction late doesn't fire the diagonal at once.
        const u32 t = pair ? std::min(r.heldFor[a], r.heldFor[b]) : r.heldFor[a];
        // A diagonal is fresh only when both bits go down in the same update.
        const bool fresh = pair ? r.Pressed(a) && r.Pressed(b) : r.Pressed(a);
        // For a diagonal the mask names just the pads that pressed both bits or held both bits;
        // for a single direction either is enough.
        const u32 pads = pair ? (r.pressedPads[a] & r.pressedPads[b]) | (r.heldPads[a] & r.heldPads[b])
                              : r.pressedPads[a] | r.heldPads[a];
        // Reads repeatingDirections while changes go to repeatingDirectionsNext, so what happens
        // here doesn't alter the delay for entries still to be tested.
        const u32 delay = (repeatingDirections >> k & 1) ? FE_REPEAT_DELAY : FE_REPEAT_FIRST_DELAY;
        // Fires on a fresh press that has no hold time yet, or once the hold has reached the
        // delay; a hold in between does nothing.
        if (!(t >= delay || (fresh && t == 0))) {
            // Neither pressed nor held: the repeat has ended, and the next hold must wait for the
            // first delay again.
            if (!fresh && t == 0) repeatingDirectionsNext &= ~(1u << k);
            if (messageQueue.GetHead()) ProcessMessageQueue();
            if (!inputsEnabled) return;
            continue;
        }

        // The one direction of this package and update.
        if (t != 0) repeatingDirectionsNext |= 1u << k;
        // Both records are kept per logical bit, so a diagonal has to mark its two bits.
        holdAmount[a] = delay;
        consumedButtons |= 1u << a;
        if (pair) {
            holdAmount[b] = delay;
            consumedButtons |= 1u << b;
        }
        const u32 message = FEDirection_Message[entry.direction];
        FEObject* current = package->currentButton;
        // Without a current button there is nothing to navigate from, so only the package can
        // answer.
        if (!current) {
            if (package->FindResponse(message)) {
                QueueMessage(message, nullptr, package, FEMessageTarget(FE_TARGET_OWN_PACKAGE), pads);
                QueueMessage(message, nullptr, package, FEMessageTarget(FE_TARGET_SOUND), pads);
            }
            return;
        }
        // Stays null when navigation is off or finds no button, and the selection is then left
        // alone.
        FEObject* next = nullptr;
        const bool autoNavigation = !(current->flags & FE_OBJ_NO_AUTO_NAVIGATION);
        if (const FEMessageResponse* response = current->FindResponse(message)) {
            QueueMessage(message, nullptr, package, current, pads);
            // 0xFFFFFFFF is the result for a response type that isn't in the list. A button that
            // answers the direction itself still lets the selection move, unless its list has the
            // keep entry.
            if (autoNavigation && response->FindResponse(FE_RESPONSE_KEEP_SELECTION) == 0xFFFFFFFF)
                next = package->buttonMap.GetButtonFrom(current, entry.direction, gameInterface, wrapMode);
        } else {
            if (autoNavigation) next = package->buttonMap.GetButtonFrom(current, entry.direction, gameInterface, wrapMode);
            QueueMessage(message, nullptr, package, FEMessageTarget(FE_TARGET_OWN_PACKAGE), pads);
        }
        QueueMessage(message, current, package, FEMessageTarget(FE_TARGET_SOUND), pads);
        if (next) {
            // The old button's releases are queued before the selection changes, while it is still
            // the current one.
            ReleasePressedObjects(current, package, r.releasedPads);
            package->SetCurrentButton(this, next, true);
        }
        return;
    }
}

void FEEngine::ProcessMouseForPackage(FEPackage* package) {
    // The mouse acts as pad 0: it drives only packages with control bit 0, and its messages carry
    // mask 1.
    if (!(package->controlMask & 1) || !inputsEnabled) return;
    const float x = static_cast<float>(mouse.x), y = static_cast<float>(mouse.y);
    // Without a game interface nothing is touched, so presses fall through to the package and
    // hovering selects nothing.
    const auto touches = [&](FEObject* object) {
        return gameInterface ? gameInterface->DoesPointTouchObject(x, y, object) : 0;
    };
    constexpr u32 kMask = 1;
    for (int button = 0; button < 2 && inputsEnabled; ++button) {
        FEObject* current = package->currentButton;
        const u16 bit = static_cast<u16>(1u << button);
        if (button == 1 && mouse.WasPressed(bit)) {
            if (current && current->FindResponse(FE_MSG_MOUSE_RIGHT) && touches(current) == 1) {
                QueueMessage(FE_MSG_MOUSE_RIGHT, nullptr, package, current, kMask);
                QueueMessage(FE_MSG_MOUSE_RIGHT, current, package, FEMessageTarget(FE_TARGET_SOUND), kMask);
            } else if (package->FindResponse(FE_MSG_MOUSE_RIGHT)) {
                QueueMessage(FE_MSG_MOUSE_RIGHT, nullptr, package, FEMessageTarget(FE_TARGET_OWN_PACKAGE), kMask);
                QueueMessage(FE_MSG_MOUSE_RIGHT, nullptr, package, FEMessageTarget(FE_TARGET_SOUND), kMask);
            }
        }
        if (button == 0 && mouse.WasPressed(bit)) {
            // Shares the Accept slot with the pads, so a move of the selection by either device
            // drops a press begun by the other.
            pressedObject[FE_PAD_ACCEPT] = current;
            if (current && current->FindResponse(FE_MSG_BUTTON_PRESSED) && touches(current) == 1) {
                QueueMessage(FE_MSG_BUTTON_PRESSED, nullptr, package, current, kMask);
                QueueMessage(FE_MSG_BUTTON_PRESSED, current, package, FEMessageTarget(FE_TARGET_SOUND), kMask);
            } else if (package->FindResponse(FE_MSG_PAD_ACCEPT)) {
                QueueMessage(FE_MSG_PAD_ACCEPT, nullptr, package, FEMessageTarget(FE_TARGET_OWN_PACKAGE), kMask);
                QueueMessage(FE_MSG_PAD_ACCEPT, nullptr, package, FEMessageTarget(FE_TARGET_SOUND), kMask);
            }
        }
        if (button == 0 && mouse.WasReleased(bit)) {
            if (current && pressedObject[FE_PAD_ACCEPT] == current) {
                pressedObject[FE_PAD_ACCEPT] = nullptr;
                if (current->FindResponse(FE_MSG_BUTTON_RELEASED)) {
                    QueueMessage(FE_MSG_BUTTON_RELEASED, nullptr, package, current, kMask);
                    QueueMessage(FE_MSG_BUTTON_RELEASED, current, package, FEMessageTarget(FE_TARGET_SOUND), kMask);
                }
            }
            if (package->FindResponse(FE_MSG_BUTTON_RELEASED)) {
                QueueMessage(FE_MSG_BUTTON_RELEASED, nullptr, package, FEMessageTarget(FE_TARGET_OWN_PACKAGE), kMask);
                QueueMessage(FE_MSG_BUTTON_RELEASED, nullptr, package, FEMessageTarget(FE_TARGET_SOUND), kMask);
            }
        }
        if (messageQueue.GetHead()) ProcessMessageQueue();
    }

    FEObject* current = package->currentButton;
    // Hovering needs actual movement, so a resting pointer doesn't pull the selection back after
    // the pads have moved it. It also never makes a first selection when there is no current
    // button.
    if (!mouse.moved || !current || touches(current) == 1) return;
    const FEButtonMap& map = package->buttonMap;
    for (u32 i = 0; i < map.count; ++i) {
        FEObject* button = map.buttons[i];
        // Any touch result other than 0 is enough here, while the tests against the current button
        // ask for exactly 1. The first match in map order wins.
        if (!button || (button->flags & FE_OBJ_NOT_SELECTABLE) || touches(button) == 0) continue;
        ReleasePressedObjects(current, package, nullptr);
        package->SetCurrentButton(this, button, true);
        return;
    }
}
