#pragma once
// Pads and the mouse as the front-end engine reads them, and the tables of the messages they send.
//
// The game reports each pad once per engine update as a mask of logical bits (its
// `GetJoyPadMask`): 0 up, 1 down, 2 left, 3 right, 4 Accept, 5 Back, 6 Start, 7 and 8 the left and
// right triggers, 9 to 18 buttons 0 to 9. `FEJoyPad` keeps the previous and current masks and how
// long each bit has been held, in ticks; `FEMouse` the same for the mouse's three buttons. The
// engine's dispatch (FEEngine::ProcessPadsForPackage) turns presses, holds and releases into the
// messages of the tables below, and directions into the eight direction messages, with
// auto-repeat. Plain values; main thread.

#include "source/FEEngine/femath.h"

struct FEMouseInfo;

constexpr int FE_NUM_PAD_BUTTONS = 19; // logical bits 0-18
constexpr int FE_PAD_ACCEPT = 4;
constexpr int FE_PAD_START = 6;
constexpr int FE_PAD_LTRIGGER = 7;
constexpr int FE_PAD_RTRIGGER = 8;

constexpr u32 FE_MSG_PAD_ACCEPT = 0x406415E3;      // "Pad_Accept"
constexpr u32 FE_MSG_BUTTON_PRESSED = 0x0C407210;  // "Button_Pressed"
constexpr u32 FE_MSG_BUTTON_RELEASED = 0x936A6A7F; // "Button_Released"
constexpr u32 FE_MSG_MOUSE_RIGHT = 0x14DD0705;     // "Mouse_Right"

// By logical bit: the pressed message (0 for the directions), the released message; the held
// messages of the two triggers.
extern const u32 PadButtonHash[FE_NUM_PAD_BUTTONS];
extern const u32 PadReleasedHash[FE_NUM_PAD_BUTTONS];
extern const u32 PadButtonHeldHash[2];

// Directions 0-7 clockwise from up: their messages ("Pad_Up", "Pad_UpRight", ...) and unit
// vectors in screen space (y down).
constexpr int FE_NUM_DIRECTIONS = 8;
extern const u32 FEDirection_Message[FE_NUM_DIRECTIONS];
extern const FEVector2 DirectionVectors[FE_NUM_DIRECTIONS];

// The direction entries in the order they are tried: pairs first.
struct FEImpulseDir {
    u8 first;
    u8 second; // 0xFF: none
    u8 direction;
};
constexpr u8 FE_NO_SECOND_BIT = 0xFF;
extern const FEImpulseDir ImpulseDir[FE_NUM_DIRECTIONS];

// Ticks a direction is held before it repeats, and between repeats.
constexpr u32 FE_REPEAT_FIRST_DELAY = 320;
constexpr u32 FE_REPEAT_DELAY = 120;

class FEJoyPad {
public:
    void Reset() { *this = FEJoyPad(); }
    // previous = current, current = mask; bits held before grow by ticks, new ones start at 0.
    void Update(unsigned long mask, unsigned long ticks);
    // Every bit held now and not every one held before.
    bool WasPressed(unsigned long buttons) const;
    // Every bit held now and before.
    bool WasHeld(unsigned long buttons) const;
    // Every bit held before and not every one now.
    bool WasReleased(unsigned long buttons) const;
    // The smallest hold time of the bits; 0xFFFFFFFF for none.
    unsigned long HeldFor(unsigned long buttons) const;
    // Each bit's hold time falls by amount, not below 0.
    void DecrementHold(unsigned long buttons, unsigned long amount);

    u32 previousMask = 0;
    u32 currentMask = 0;
    u32 holdTime[32] = {};
};

class FEMouse {
public:
    void Reset() { *this = FEMouse(); }
    // moved when x or y changed; buttons down now grow their hold time, new ones start at 0.
    void Update(const FEMouseInfo& info, unsigned long ticks);
    bool WasPressed(unsigned short mask) const;
    bool WasHeld(unsigned short mask) const;
    bool WasReleased(unsigned short mask) const;
    // The smallest hold time of buttons 0-2 in mask; 0xFFFFFFFF for none.
    unsigned long HeldFor(unsigned short mask) const;

    s32 x = 0, y = 0, z = 0;
    u16 previousButtons = 0;
    u16 currentButtons = 0;
    u32 heldTime[3] = {};
    s32 moved = 0;
};
