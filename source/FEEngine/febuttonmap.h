#pragma once
// A package's navigable buttons (objects flagged as buttons in the package file), in file order.
// The package reader sizes the map from the file's button count and fills its slots as it reads
// the buttons; slots it leaves empty stay null and are skipped. Main thread only.

#include "platform/types.h"

class FEObject;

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

    FEObject** buttons = nullptr;
    u32 count = 0;
};
