#pragma once
// A loaded front-end package: its objects, its own message responses and its place in the engine's
// package stack (skeleton: the fields and operations the object update needs so far).
//
// The per-object script step lives here: every engine update step, the package advances the current
// script of each object by the step's ticks, handles its end (play once, loop, ping-pong, follow-on),
// fires the events in the elapsed interval and evaluates its tracks into the object's data block.
// Events go through the engine: to the game at once (target -1), queued otherwise. With the
// package's execution flag off, clocks still run and tracks are evaluated, but there is no end
// handling and no events.
//
// Change bits of an object are cleared only through the hold mask `uHoldDirtyFlags`, which the
// engine sets before each update step: 0xFFFFFFFF keeps them (no frame was drawn since the last
// step), 0 lets them clear.
//
// Until the package code is complete, `FindObjectByGUID` looks only at the top-level objects and
// `SetCurrentButton` only changes the current button, recording its calls for tests.
// Main thread only.

#include "source/FEEngine/felist.h"
#include "source/FEEngine/feobject.h"

#include <vector>

class FEEngine;

// "Set Current Button": a script event that makes its target object the current button.
constexpr u32 FE_MSG_SET_CURRENT_BUTTON = 0x1B3909AA;

class FEPackage : public FENode {
public:
    FEPackage() = default;
    ~FEPackage() override;
    FEPackage(const FEPackage&) = delete;
    FEPackage& operator=(const FEPackage&) = delete;

    // The first object with that GUID, or null.
    FEObject* FindObjectByGUID(unsigned long guid) const;
    // Makes button (or none) the current button.
    void SetCurrentButton(FEEngine* engine, FEObject* button, bool notify);

    // The object's script step with the given ticks, using the engine and execution flag of the
    // package. An object without a current script is left alone.
    void UpdateObject(FEObject* object, long ticks);
    // The same; true when the script was a finished play-once script (clock at length + 1) before
    // and after the step.
    bool UpdateObjectScript(FEObject* object, long ticks);
    // Evaluates the script's tracks at its clock into the object's data block and keeps the
    // object's colour- and transform-animating flags.
    void UpdateObjectTracks(FEObject* object, FEScript* script);
    // Fires the script's events in [from, to), or [from, to] when to is the script length.
    void IssueScriptMessages(FEEngine* engine, FEObject* object, FEScript* script, long from, long to);

    // flags &= uHoldDirtyFlags | ~bits.
    static void ClearHeldFlags(FEObject* object, u32 bits) { object->flags &= uHoldDirtyFlags | ~bits; }
    static inline u32 uHoldDirtyFlags = 0xFFFFFFFF;

    s32 executing = 0;
    s32 keepLoaded = 0;
    s32 isLibrary = 0;
    s32 startActsAsAccept = 0;
    s32 level = 0;
    u32 controlMask = 255;
    FEEngine* engine = nullptr; // the engine of the update in progress
    s32 ticks = 0;              // the update step in progress
    char* fileName = nullptr;
    FEPackage* parent = nullptr;
    FEMinList objects;   // top-level objects in file order
    FEMinList responses; // the package's own FEMessageResponse lists
    FEObject* currentButton = nullptr;
    u8 port = 0xFF;

    // SetCurrentButton's calls (placeholder recording).
    struct ButtonChange {
        FEObject* button;
        bool notify;
    };
    std::vector<ButtonChange> buttonChanges;
};
