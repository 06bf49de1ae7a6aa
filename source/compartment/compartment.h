#pragma once
// Compartments (placeholder of the world layer): the class calls the game loop makes, and the two
// fields the models' variable lookup reads (`source/system/modelvariables.h`): the compartment's
// models by number and its variable lookup table. Nothing fills them in this build. `InitClass`
// registers the compartment light table (lightcache.h) with the graphics library. Main thread.

#include "source/compartment/lightcache.h"
#include "source/system/modelvariables.h"

class CScreen;

class CCompartment : public CompartmentModelTable {
public:
    static void InitClass(CScreen* screen) {
        (void)screen;
        CLightCache::RegisterTable();
    }
    // Nothing in this build.
    static void GlobalReset() {}
    static void UnLoadShared() {}
};

template <>
inline bool GetVariableFromSymbolLookup<void*>(CCompartment& compartment, void*& out, const char* format,
                                               const char* argument, int modelIndex) {
    return GetVariableFromModelTable(compartment, out, format, argument, modelIndex);
}
