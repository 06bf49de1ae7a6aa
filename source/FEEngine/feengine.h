#pragma once
// The front-end engine: owns the packages on screen (active, ascending level), the packages kept
// for reuse (idle) and the library packages, the pads' state, the message queue and the
// package-command queue, the type library, and the walk that hands objects to the game for drawing.
// A host (the shell manager, the in-game front-end interface) makes one, stores its
// `FEGameInterface` in `gameInterface`, turns execution on, and calls `Update` once per frame with
// the elapsed ticks (20 per 1/60 s) and `Render` once per frame. Main thread only; the engine holds
// no locks and reaches the game only through the interface (and the input manager for port
// numbers).
//
// Update: the pad phase (pads and the mouse turned into messages per active package, fepad.h),
// then steps of at most 20 ticks: every active package updated, the message queue delivered, the
// package commands carried out, the messages they queued delivered. With execution off the
// packages are updated once with all the ticks and nothing is delivered.
//
// Messages (`QueueMessage`) travel from an object (or none) of a package to a target: an object of
// that package, or a code (FEMessageTarget): 0 every active package (its own responses and its
// target list for the message), -1 the game, -2 every active package's own responses, -3 the
// message's package's own responses, -4 the message's package if active, -5 the game's sound
// handler, -6 the engine ("Enable_All_Inputs", "Disable_All_Inputs"). List kinds answer the four
// scroll messages themselves. Package commands (push, pop, switch, hand users to the parent or a
// child) are carried out after the messages of a step, so no package goes while its messages are
// handled; control masks flow with them (a push takes the users from the pusher, a pop gives them
// back to the parent).
//
// Unloading a package removes its queued commands, the queued messages whose package, sender or
// target belongs to it, the pressed-button entries that point into it, and the parent links of
// packages that named it (they get its parent). Libraries stay loaded unless the game agrees to
// unload one that nothing references.

#include "platform/types.h"
#include "source/FEEngine/febuttonmap.h"
#include "source/FEEngine/fegameinterface.h"
#include "source/FEEngine/felist.h"
#include "source/FEEngine/fepackage.h"
#include "source/FEEngine/fepad.h"
#include "source/FEEngine/fetypelib.h"

#include <bit>
#include <cstdint>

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
// True when the target is a code rather than an object.
inline bool FEIsTargetCode(const FEObject* target) {
    const intptr_t v = reinterpret_cast<intptr_t>(target);
    return v <= 0 && v >= FE_TARGET_ENGINE;
}

// Package command bits; a switch is remove and push.
constexpr u32 FE_PACKAGE_REMOVE = 1;
constexpr u32 FE_PACKAGE_PUSH = 2;
constexpr u32 FE_PACKAGE_USERS_TO_PARENT = 4;
constexpr u32 FE_PACKAGE_USERS_TO_CHILD = 8;

// Queued to a package that receives users from a transfer.
constexpr u32 FE_MSG_USERS_TRANSFERRED = 0x334C5493;
constexpr u32 FE_MSG_ENABLE_ALL_INPUTS = 0x59BED120;  // "Enable_All_Inputs"
constexpr u32 FE_MSG_DISABLE_ALL_INPUTS = 0x5D4CE32D; // "Disable_All_Inputs"

constexpr int FE_NUM_PACKAGE_MARKERS = 16;
constexpr int FE_PACKAGE_MARKER_SIZE = 256;
constexpr int FE_NUM_LAST_BUTTONS = 32;
// How deep libraries may name further libraries while one package loads.
constexpr int FE_MAX_LIBRARY_NESTING = 16;
// The longest update step, in ticks.
constexpr long FE_MAX_STEP = 20;

// A queued message.
class FEMessageNode final : public FEMinNode {
public:
    FEObject* from = nullptr;
    FEObject* target = nullptr; // an object or a target code
    FEPackage* package = nullptr;
    u32 message = 0;
    u32 controlMask = 0;
};

// A queued package command; the node's name is the package to push.
class FEPackageCommand final : public FENode {
public:
    u32 commands = 0; // FE_PACKAGE_* bits
    u32 controlMask = 0;
    FEPackage* package = nullptr; // the package the command comes from
};

// The draw list of one package: at most N objects, sorted nearest first by a stable four-pass
// byte radix sort of the (positive) depths' bit patterns.
template <int N> class FEObjectSorter {
public:
    void Clear() { count = 0; }
    // False (not listed) when the list is full.
    bool Add(FEObject* object, float depth) {
        if (count >= N) return false;
        entries[count++] = {object, depth};
        return true;
    }
    void SortObjects();

    u32 count = 0;
    FEObjectListEntry entries[N];
    FEObjectListEntry scratch[N];
};

template <int N> void FEObjectSorter<N>::SortObjects() {
    FEObjectListEntry* from = entries;
    FEObjectListEntry* to = scratch;
    for (int pass = 0; pass < 4; ++pass) {
        const int shift = 8 * pass;
        u32 start[257] = {};
        for (u32 i = 0; i < count; ++i)
            ++start[(std::bit_cast<u32>(from[i].depth) >> shift & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            start[b + 1] += start[b];
        for (u32 i = 0; i < count; ++i)
            to[start[std::bit_cast<u32>(from[i].depth) >> shift & 0xFF]++] = from[i];
        FEObjectListEntry* const sorted = to;
        to = from;
        from = sorted;
    }
    // An even number of passes ends in `entries`.
}

class FEEngine {
public:
    // The next first GUID of a new object; starts at 1 and only grows.
    static inline u32 SysGUID = 1;

    // No packages, no pads, execution on, the type library started; the host then stores its game
    // interface.
    FEEngine();
    // ReleaseAll.
    ~FEEngine();
    FEEngine(const FEEngine&) = delete;
    FEEngine& operator=(const FEEngine&) = delete;
    // Every active package shut down and destroyed, idle and library packages destroyed, the
    // queues emptied, the pads freed, markers, the ring, the render flag and repeats cleared.
    void ReleaseAll();

    // --- set-up ---
    // n pad states (none for 0), hold amounts cleared, joyPadMask = bits 0 to n - 1; nothing when
    // the count does not change.
    void SetNumJoyPads(unsigned char n);
    // No pads in use (their states are replaced by the next SetNumJoyPads).
    void ResetJoyPad();
    // joyPadMask AND the low 16 bits of every active package's mask that has any; joyPadMask when
    // that comes to 0.
    u32 GetCombinedJoyPadActiveMask() const;
    // Stores the switch and copies it into every active package.
    void SetExecution(bool on);
    // The mouse is read and dispatched (hosts leave it off).
    void SetMouseEnabled(bool on) { mouseEnabled = on ? 1 : 0; }
    // The game's debug notifications are called (hosts leave it off).
    void SetDebugHooks(bool on) { debugHooks = on ? 1 : 0; }

    // --- packages ---
    // Reads a package file of size bytes (FEPackageReader) with this engine's game interface and
    // name switches; the new package, not yet active, or null.
    FEPackage* LoadPackage(const void* data, unsigned long size, bool asLibrary);
    // The idle package of that name (or of the name after the last '/' or '\'), taken back to its
    // "Init" state; else the game's file, read and localized. Then active with that level and
    // mask, announced to the game. Null when nothing could be had.
    FEPackage* PushPackage(const char* name, unsigned char level, unsigned long controlMask);
    // False when the package is not active. The package leaves the active list and its queued
    // work (see above); parked in the idle list when it keeps itself loaded; otherwise its
    // library references are dropped, its resources unloaded and it is destroyed when the game's
    // PackageWillUnload answered true.
    bool UnloadPackage(FEPackage* package);
    // When the game agrees (UnloadUnreferencedLibrary): out of the library list, resources
    // unloaded, destroyed when PackageWillUnload says so. False when the game refuses.
    bool UnloadLibraryPackage(FEPackage* package);
    void AddToIdleList(FEPackage* package);
    // The idle package of that name (case ignored), or null.
    FEPackage* FindIdlePackage(const char* name) const;
    // The first library package for which FEHashUpper of its file name from the third character on
    // is hash, or null.
    FEPackage* FindLibraryPackage(unsigned long hash) const;
    void AddToLibraryList(FEPackage* package);
    void RemoveFromLibraryList(FEPackage* package);
    FEPackage* GetFirstLibrary() const;
    // The key libraries are known by: FEHashUpper of the file name from its third character (of
    // "" when the name is shorter).
    static u32 LibraryKey(const char* fileName);
    // The object with that name hash in the active package of that name, or with no package name
    // the first in any active package; null when none.
    FEObject* FindObject(unsigned long hash, const char* packageName) const;
    FEObject* FindObject(const char* name, const char* packageName) const {
        return FindObject(FEHashUpper(name), packageName);
    }
    FEPackage* GetFirstActivePackage() const { return activePackages.GetFirst(); }

    // --- per frame ---
    void Update(long ticks);
    void Render();
    void StartCheckMovieDemoScreen() { movieDemoScreen = 0; }
    // Sets the demo flag for "Single_Multiplayer_selection.fng" and "MainMenu.fng" (exact names).
    void CheckMovieDemoScreen(const char* packageName);

    // --- messages and commands ---
    // Queues message from an object (or none) of a package to a target (an object or a code).
    void QueueMessage(unsigned long message, FEObject* from, FEPackage* package, FEObject* target,
                      unsigned long controlMask);
    // Hands a message to the game at once.
    void SendMessageToGame(unsigned long message, FEObject* from, FEPackage* package, unsigned long controlMask);
    // Delivers and destroys messages from the head until the queue is empty (messages queued
    // meanwhile included).
    void ProcessMessageQueue();
    void ProcessObjectMessage(FEObject* object, FEPackage* package, unsigned long message, unsigned long controlMask);
    void ProcessGlobalMessage(FEPackage* package, unsigned long message, unsigned long controlMask);
    // The scroll messages of list kinds: true when the message was one.
    bool ProcessListBoxResponses(FEObject* object, FEPackage* package, unsigned long message);
    bool ProcessCodeListBoxResponses(FEObject* object, FEPackage* package, unsigned long message);
    // Package commands. A push takes its users from `from` at once, a switch and a pop all of them;
    // a transfer hands on the users of controlMask that `from` has. A switch, pop or transfer
    // without a package is ignored.
    void QueuePackagePush(const char* name, FEPackage* from, unsigned long controlMask);
    void QueuePackageSwitch(const char* name, FEPackage* from);
    void QueuePackagePop(FEPackage* from);
    void QueuePackageUserTransfer(FEPackage* from, bool toChild, unsigned long controlMask);
    void ProcessPackageCommands();

    // Runs a response list for a responding object (null for a package's own list) in a package,
    // with the control mask of the message that triggered it. Button changes and the inputs switch
    // act at once; messages and package commands are queued.
    void ProcessResponses(FEMessageResponse* list, FEObject* object, FEPackage* package, unsigned long controlMask);

    // --- pads ---
    void ProcessPadsForPackage(FEPackage* package);
    void ProcessMouseForPackage(FEPackage* package);

    // --- markers and the last-button ring ---
    // The marker stack of package names: false when 16 are stored (a name is cut to 255
    // characters); the newest name, removed (valid until the next record), or null; empty.
    bool RecordPackageMarker(const char* name);
    const char* RecallPackageMarker();
    void ClearPackageMarkers() { markerCount = 0; }
    // The ring of the last buttons of 32 packages: a package's older entry is forgotten; the button
    // GUID of the first entry from slot 0 for the package, or 0.
    void RecordLastPackageButton(unsigned long packageHash, unsigned long buttonGUID);
    unsigned long RecallLastPackageButton(unsigned long packageHash) const;

    s32 movieDemoScreen = 0;
    s32 executing = 1;
    s32 inputsEnabled = 1; // pad and mouse input turn into messages
    s32 mouseEnabled = 0;
    s32 keepObjectNames = 1; // the package reader keeps object and label names
    s32 keepScriptNames = 1; // the package reader keeps script names
    FEJoyPad* joyPads = nullptr;
    FEMouse mouse;
    u32 repeatingDirections = 0;     // direction entries auto-repeating, as read this update
    u32 repeatingDirectionsNext = 0; // the same, as written this update
    u32 consumedButtons = 0;         // bits whose hold time is wound back after the pad phase
    u32 holdAmount[FE_NUM_PAD_BUTTONS] = {};
    FEObject* pressedObject[FE_NUM_PAD_BUTTONS] = {}; // the current button when each went down
    FEButtonWrapMode wrapMode = FE_WRAP_NONE;
    u32 numJoyPads = 0;
    u16 joyPadMask = 0;
    u16 renderContextCount = 0;
    // The most packages on the stack at once; deeper pushes are refused.
    static constexpr long kMaxActivePackages = 32;
    FEPackageList activePackages;
    FEList idlePackages;
    FEList libraryPackages; // the level holds the reference count
    FEGameInterface* gameInterface = nullptr;
    FEObjectSorter<1024> objectSorter;
    FEMinList messageQueue; // FEMessageNode
    FEList commandQueue;    // FEPackageCommand
    FETypeLib typeLib;
    s32 markerCount = 0;
    char markers[FE_NUM_PACKAGE_MARKERS][FE_PACKAGE_MARKER_SIZE] = {};
    s32 lastButtonIndex = 0;
    struct LastButton {
        u32 packageHash;
        u32 buttonGUID;
    };
    LastButton lastButtons[FE_NUM_LAST_BUTTONS] = {};
    s32 renderedSinceUpdate = 0;
    s32 debugHooks = 0;
    u8 indexPadLastPressedAccept = 0;
    // The libraries being read, outermost first: a library reached again through its own chain of
    // libraries is refused instead of read without end.
    u32 loadingLibraries[FE_MAX_LIBRARY_NESTING] = {};
    s32 loadingLibraryCount = 0;

private:
    void RenderObject(FEObject* object, const FEMatrix4& matrix, u16 context);
    void RenderGroup(FEGroup* group, const FEMatrix4& parent, const FEMatrix4& view, u16 context);
    void DeliverToPackage(FEPackage* package, unsigned long message, unsigned long controlMask);
    // Removes everything queued or remembered that points into a package leaving the active list.
    void ForgetPackage(FEPackage* package);
    // A pad message to the current button when it answers, else to the package's own response,
    // each also to the sound target.
    void DeliverPadMessage(FEPackage* package, u32 message, u32 mask);
    void ReleasePressedObjects(FEObject* current, FEPackage* package, const u32* releasedPads);
};
