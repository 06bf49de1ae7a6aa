// Pad and mouse states and the message tables.
#include "source/FEEngine/fepad.h"

#include "source/FEEngine/fegameinterface.h"

#include <algorithm>

// Derives press, hold and release answers for pads and the mouse by comparing two successive
// button masks, and defines the constant tables that map logical bits and directions to message
// numbers. Each Update moves the current mask into the previous one and ages the buttons still
// down. The queries only read that state, so their answers stay the same until the next Update,
// and a second Update with an unchanged mask turns a press into a hold.
const u32 PadButtonHash[FE_NUM_PAD_BUTTONS] = {
    0,          0,          0,          0,          0x406415E3, 0x911AB364, 0xB5AF2461,
    0x5073EF13, 0xD9FEEC59, 0xC519BFBF, 0xC519BFC0, 0xC519BFC1, 0xC519BFC2, 0xC519BFC3,
    0xC519BFC4, 0xC519BFC5, 0xC519BFC6, 0xC519BFC7, 0xC519BFC8,
};
const u32 PadReleasedHash[FE_NUM_PAD_BUTTONS] = {
    0,          0,          0,          0,          0xC12E9E27, 0xC2F8FCC8, 0xEBFCDA65,
    0x091DCD57, 0x7A39195D, 0xD4671F83, 0xD871B0A4, 0xDC7C41C5, 0xE086D2E6, 0xE4916407,
    0xE89BF528, 0xECA68649, 0xF0B1176A, 0xF4BBA88B, 0xF8C639AC,
};
const u32 PadButtonHeldHash[2] = {0x447315AF, 0x20AD4EB5};

const u32 FEDirection_Message[FE_NUM_DIRECTIONS] = {0x72619778, 0x6FD81B16, 0xB5971BF1, 0xAB1A49C9,
                                                    0x911C0A4B, 0x79891376, 0x9120409E, 0x6FFB6F23};
const FEVector2 DirectionVectors[FE_NUM_DIRECTIONS] = {
    {0, -1}, {0.70710677f, -0.70710677f}, {1, 0},  {0.70710677f, 0.70710677f},
    {0, 1},  {-0.70710677f, 0.70710677f}, {-1, 0}, {-0.70710677f, -0.70710677f},
};
// Pairs stand before single bits so that a first-match search finds the diagonal: up and left
// together (bits 0 and 2) give direction 7, where a single entry tried earlier would give 0 or 6.
const FEImpulseDir ImpulseDir[FE_NUM_DIRECTIONS] = {
    {0, 2, 7}, {0, 3, 1}, {1, 2, 5}, {1, 3, 3},
    {0, FE_NO_SECOND_BIT, 0}, {2, FE_NO_SECOND_BIT, 6}, {1, FE_NO_SECOND_BIT, 4}, {3, FE_NO_SECOND_BIT, 2},
};

// --- FEJoyPad ----------------------------------------------------------------------------------

void FEJoyPad::Update(unsigned long mask, unsigned long ticks) {
    previousMask = currentMask;
    currentMask = static_cast<u32>(mask);
    for (int bit = 0; bit < 32; ++bit) {
        // A released bit keeps its last hold time, so HeldFor can still tell how long it was down;
        // the next press sets it back to 0.
        if (!(currentMask >> bit & 1)) continue;
        // With 16 ticks per update, a bit that stays down reads 0, then 16, then 32.
        holdTime[bit] = (previousMask >> bit & 1) ? holdTime[bit] + static_cast<u32>(ticks) : 0;
    }
}

bool FEJoyPad::WasPressed(unsigned long buttons) const {
    const u32 b = static_cast<u32>(buttons);
    // For a combination, completing it counts as the press: with bits 4 and 5 asked for and 4
    // already down, adding 5 answers true. An empty mask is never pressed.
    return (currentMask & b) == b && (previousMask & b) != b;
}

bool FEJoyPad::WasHeld(unsigned long buttons) const {
    const u32 b = static_cast<u32>(buttons);
    // An empty mask passes both tests and so counts as held.
    return (currentMask & b) == b && (previousMask & b) == b;
}

bool FEJoyPad::WasReleased(unsigned long buttons) const {
    const u32 b = static_cast<u32>(buttons);
    return (previousMask & b) == b && (currentMask & b) != b;
}

unsigned long FEJoyPad::HeldFor(unsigned long buttons) const {
    // Taking the minimum makes a combination as old as its latest bit: hold times of 300 and 40
    // give 40.
    u32 least = 0xFFFFFFFF;
    for (int bit = 0; bit < 32; ++bit)
        if (buttons >> bit & 1) least = std::min(least, holdTime[bit]);
    return least;
}

void FEJoyPad::DecrementHold(unsigned long buttons, unsigned long amount) {
    // Hold times are unsigned, so the comparison stops a wrap to a huge value: 350 less 120 leaves
    // 230, while 50 less 120 leaves 0.
    for (int bit = 0; bit < 32; ++bit)
        if (buttons >> bit & 1) holdTime[bit] = holdTime[bit] > amount ? holdTime[bit] - static_cast<u32>(amount) : 0;
}

// --- FEMouse -----------------------------------------------------------------------------------

void FEMouse::Update(const FEMouseInfo& info, unsigned long ticks) {
    // Compared before x and y are overwritten below; a change in z alone does not count as
    // movement.
    moved = info.x != x || info.y != y;
    previousButtons = currentButtons;
    x = info.x;
    y = info.y;
    z = info.z;
    currentButtons = info.buttons;
    for (int b = 0; b < 3; ++b) {
        if (!(currentButtons >> b & 1)) continue;
        heldTime[b] = (previousButtons >> b & 1) ? heldTime[b] + static_cast<u32>(ticks) : 0;
    }
}

bool FEMouse::WasPressed(unsigned short mask) const {
    return (currentButtons & mask) == mask && (previousButtons & mask) != mask;
}

bool FEMouse::WasHeld(unsigned short mask) const {
    return (currentButtons & mask) == mask && (previousButtons & mask) == mask;
}

bool FEMouse::WasReleased(unsigned short mask) const {
    return (currentButtons & mask) != mask && (previousButtons & mask) == mask;
}

unsigned long FEMouse::HeldFor(unsigned short mask) const {
    u32 least = 0xFFFFFFFF;
    // Mask bits above 2 have no timer and are skipped, so a mask holding only such bits returns
    // 0xFFFFFFFF.
    for (int b = 0; b < 3; ++b)
        if (mask >> b & 1) least = std::min(least, heldTime[b]);
    return least;
}
