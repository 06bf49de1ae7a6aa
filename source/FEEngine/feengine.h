#pragma once
// The front-end engine (placeholder of the engine, which owns the packages on screen and their
// message and command queues).
//
// Built so far: the demo-screen flag that the attract-mode timer reads (pushing
// "Single_Multiplayer_selection.fng" or "MainMenu.fng" sets it; `StartCheckMovieDemoScreen` clears
// it), the object GUID counter, and the message entry points with their final signatures. Until the
// queues exist, `QueueMessage` and `SendMessageToGame` only record their calls, in order, for the
// tests of the code that sends messages. Main thread.

#include "platform/types.h"

#include <cstdint>
#include <vector>

class FEObject;
class FEPackage;

// Targets of QueueMessage besides an object: the code travels in the target pointer.
enum FEMessageTargetCode : s32 {
    FE_TARGET_ALL_PACKAGES = 0,  // every active package: its own responses and its target lists
    FE_TARGET_GAME = -1,         // the game's NotificationMessage
    FE_TARGET_ALL_OWN = -2,      // the own responses of every active package
    FE_TARGET_OWN_PACKAGE = -3,  // the own responses of the message's package
    FE_TARGET_PACKAGE = -4,      // the message's package, if it is active
    FE_TARGET_SOUND = -5,        // the game's sound handler
    FE_TARGET_ENGINE = -6,       // engine control ("Enable_All_Inputs", "Disable_All_Inputs")
};
inline FEObject* FEMessageTarget(s32 code) {
    return reinterpret_cast<FEObject*>(static_cast<intptr_t>(code));
}

class FEEngine {
public:
    // The next first GUID of a new object; starts at 1 and only grows.
    static inline u32 SysGUID = 1;

    void CheckMovieDemoScreen(const char* package);
    void StartCheckMovieDemoScreen() { m_bMovieDemoScreen = 0; }

    // Queues message from an object (or none) of a package to a target: an object or a target code
    // (FEMessageTarget), for the users in controlMask.
    void QueueMessage(unsigned long message, FEObject* from, FEPackage* package, FEObject* target,
                      unsigned long controlMask);
    // Hands a message to the game at once, without queueing.
    void SendMessageToGame(unsigned long message, FEObject* from, FEPackage* package, unsigned long controlMask);

    s32 m_bMovieDemoScreen = 0;

    // What the message entry points were given (placeholder recording).
    struct MessageRecord {
        u32 message;
        FEObject* from;
        FEPackage* package;
        FEObject* target; // null for SendMessageToGame
        u32 controlMask;
    };
    std::vector<MessageRecord> queuedMessages;
    std::vector<MessageRecord> gameMessages;
};
