/*
 * Fills the library's constructor pools and symbol table, so that model objects can be linked
 * without the game's graphics device running. One entry point starts GX and then calls the other;
 * a program that has started GX itself goes straight to the second. What the pools already hold
 * decides whether anything is registered.
 */
#include "tools/world/device_types.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/model.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/tar.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx.h"
#include "source/compartment/compartment.h"

namespace tools::world {

void RegisterLikeTheDevice() {
    // The static's initialiser runs on the first call only, so GX is started once and later calls
    // fall through to the registration. The FIFO is static too, because GX goes on using it after
    // this function returns.
    static const bool started = [] {
        alignas(32) static u8 fifo[256 * 1024];
        GXInit(fifo, sizeof fifo);
        return true;
    }();
    (void)started;
    RegisterDeviceTypes();
}

void RegisterDeviceTypes() {
    // Once for every start of the pools: a graphics device that goes empties them (and one made
    // since has filled them again).
    if (Prism::DynamicLoader::gConsPool.FindConstructor("Model")) return;
    {
        using Prism::DynamicLoader;
        DynamicLoader::gConsPool.AddType("Prism::TAR", PrismInternal::TARConstructor,
                                         PrismInternal::TARDestructor, PrismInternal::kTARRecordSize);
        DynamicLoader::gConsPool.AddType("Model", PrismInternal::ModelConstructor,
                                         PrismInternal::ModelDestructor, PrismInternal::kModelRecordSize);
        DynamicLoader::gRuntimeAllocConsPool.AddType("Prism::GeoPrimState",
                                                     PrismInternal::RuntimeAllocGeoPrimStateConstructor,
                                                     PrismInternal::RuntimeAllocGeoPrimStateDestructor);
        DynamicLoader::gRuntimeAllocConsPool.AddType("Prism::TAR", PrismInternal::RuntimeAllocTARConstructor,
                                                     PrismInternal::RuntimeAllocTARDestructor);
        Prism::SymbolInit();
        // Only methods already in the list get a name here. One linked in later stays unregistered
        // while the pools remain filled, since the check at the top then returns early.
        for (Prism::RenderMethod* m = PrismInternal::gpRenderMethodList; m; m = m->mpNext)
            DynamicLoader::RegisterVar(m->mName, m);
        CCompartment::InitClass(nullptr);
    }
}

} // namespace tools::world
