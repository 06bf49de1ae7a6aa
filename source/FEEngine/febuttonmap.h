#pragma once
// A package's navigable buttons (objects flagged as buttons in the package file), in file order,
// and the choice of the next button in a pad direction by screen geometry. The package reader sizes
// the map from the file's button count and fills its slots as it reads the buttons; slots it
// leaves empty stay null and are skipped, as are buttons flagged not selectable (0x04000000).
//
// Navigation scores every other button by how far it lies off the direction and how far away it
// is (the nearest within 60 degrees wins; ties keep the earlier button), optionally searching again
// from the origin moved by a screen width or height (wrap-around at the edges of the 640 x 480
// front-end screen). A button drawn inside a group is placed through the game's transform of its
// render context. Main thread only.

#include "platform/types.h"
#include "source/FEEngine/femath.h"

class FEObject;
class FEGameInterface;

// Bit 0 wrap horizontally, bit 1 vertically.
enum FEButtonWrapMode : u32 {
    FE_WRAP_NONE = 0,
    FE_WRAP_HORIZONTAL = 1,
    FE_WRAP_VERTICAL = 2,
    FE_WRAP_BOTH = 3,
};

class FEButtonMap {
public:
    FEButtonMap() = default;
    ~FEButtonMap();
    FEButtonMap(const FEButtonMap&) = delete;
    FEButtonMap& operator=(const FEButtonMap&) = delete;

    // Frees the array and makes one of n null entries (none for 0).
    void SetCount(unsigned long n);
    // The entry at index, or null past the end.
    FEObject* GetButton(unsigned long index) const { return index < count ? buttons[index] : nullptr; }

    // The button's position on screen: "Position" through the game's transform of its render
    // context when it has one and the game gives it, else as stored.
    static void ComputeButtonLocation(FEObject* button, FEGameInterface* game, FEVector2& out);
    // The best button from current in a direction (0-7, clockwise from up), or null.
    FEObject* GetButtonFrom(FEObject* current, long direction, FEGameInterface* game, FEButtonWrapMode wrap) const;

    FEObject** buttons = nullptr;
    u32 count = 0;
};
