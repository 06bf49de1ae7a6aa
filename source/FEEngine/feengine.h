#pragma once
// The front-end engine (placeholder of the engine, which owns the packages on screen and their
// message and command queues).
//
// Built so far: the demo-screen flag that the attract-mode timer reads (pushing
// "Single_Multiplayer_selection.fng" or "MainMenu.fng" sets it; `StartCheckMovieDemoScreen` clears
// it), the object GUID counter, the inputs switch, the package-name markers and the last-button ring
// that responses use, and `ProcessResponses`, which runs a response list (feresponse.h).
//
// Until the queues exist, `QueueMessage`, `SendMessageToGame` and the four package-command entry
// points record their calls, in order, for the tests of the code that sends them; the command entry
// points already take the users from their package at once, as the queued commands will expect.
// Main thread.

#include "platform/types.h"

#include <cstdint>
#include <string>
#include <vector>

class FEObject;
class FEPackage;
class FEMessageResponse;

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

// Package command bits; a switch is remove and push.
constexpr u32 FE_PACKAGE_REMOVE = 1;
constexpr u32 FE_PACKAGE_PUSH = 2;
constexpr u32 FE_PACKAGE_USERS_TO_PARENT = 4;
constexpr u32 FE_PACKAGE_USERS_TO_CHILD = 8;

constexpr int FE_NUM_PACKAGE_MARKERS = 16;
constexpr int FE_PACKAGE_MARKER_SIZE = 256;
constexpr int FE_NUM_LAST_BUTTONS = 32;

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

    // Package commands. A push takes its users from `from` at once, a switch and a pop all of them;
    // a transfer hands on the users of controlMask that `from` has. A switch or pop without a
    // package is ignored.
    void QueuePackagePush(const char* name, FEPackage* from, unsigned long controlMask);
    void QueuePackageSwitch(const char* name, FEPackage* from);
    void QueuePackagePop(FEPackage* from);
    void QueuePackageUserTransfer(FEPackage* from, bool toChild, unsigned long controlMask);

    // Runs a response list for a responding object (null for a package's own list) in a package,
    // with the control mask of the message that triggered it. Button changes and the inputs switch
    // act at once; messages and package commands are queued.
    void ProcessResponses(FEMessageResponse* list, FEObject* object, FEPackage* package, unsigned long controlMask);

    // The marker stack of package names: false when 16 are stored (a name is cut to 255
    // characters); the newest name, removed (valid until the next record), or null; empty.
    bool RecordPackageMarker(const char* name);
    const char* RecallPackageMarker();
    void ClearPackageMarkers() { markerCount = 0; }
    // The ring of the last buttons of 32 packages: a package's older entry is forgotten; the button
    // GUID of the first entry from slot 0 for the package, or 0.
    void RecordLastPackageButton(unsigned long packageHash, unsigned long buttonGUID);
    unsigned long RecallLastPackageButton(unsigned long packageHash) const;

    s32 m_bMovieDemoScreen = 0;
    s32 inputsEnabled = 1; // pad and mouse input turn into messages
    s32 markerCount = 0;
    char markers[FE_NUM_PACKAGE_MARKERS][FE_PACKAGE_MARKER_SIZE] = {};
    s32 lastButtonIndex = 0;
    struct LastButton {
        u32 packageHash;
        u32 buttonGUID;
    };
    LastButton lastButtons[FE_NUM_LAST_BUTTONS] = {};

    // What the message and command entry points were given (placeholder recording).
    struct MessageRecord {
        u32 message;
        FEObject* from;
        FEPackage* package;
        FEObject* target; // null for SendMessageToGame
        u32 controlMask;
    };
    std::vector<MessageRecord> queuedMessages;
    std::vector<MessageRecord> gameMessages;
    struct CommandRecord {
        bool hasName;
        std::string name;
        u32 commands; // FE_PACKAGE_* bits
        u32 controlMask;
        FEPackage* package;
    };
    std::vector<CommandRecord> packageCommands;
};
