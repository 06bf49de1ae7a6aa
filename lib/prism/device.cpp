// The device: render-context list, current pointers, registrations with the dynamic loader.

#include "lib/prism/device.h"

#include "lib/prism/profiler.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/message.h"
#include "lib/prism/model.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/tar.h"
#include "lib/prism/viewport.h"

namespace PrismInternal {

// Tracks the current device and owns the render contexts made for it. Init publishes the device
// and fills the loader's pools with the matrices, types and render methods, and the destructor
// takes them down. Contexts form a singly linked list through their private parts with the newest
// at the head: creation links a context and makes it current, removal unlinks and deletes it. The
// two context pointers are separate globals that do not change together on each path, so code that
// removes a context has to consider both.
constinit Prism::Device* gpCurrentDevice = nullptr;
constinit Prism::RenderContext* gpCurrentRenderContext = nullptr;
constinit Prism::RenderContextBase* gpCurrentContext = nullptr;

void DevicePrivate::SetCurrentRenderContext(Prism::RenderContext* context) {
    gpCurrentRenderContext = context;
    gpCurrentContext = context;
}

} // namespace PrismInternal

namespace Prism {

namespace {

// The library's types, by pool; the device removes them all again.
const char* const kConstructorTypes[] = {"Prism::TAR", "Model"};
// Types are removed by name, so both lists must stay in step with the AddType calls in Init.
// "Prism::TAR" stands in each list because the two pools hold separate entries for it.
const char* const kRuntimeAllocTypes[] = {"Prism::GeoPrimState", "Prism::TAR"};

RenderContextBase* NextContext(RenderContextBase* context) {
    return context->mpPrivate->mpNextContext;
}

} // namespace

Device::Device() : mExtension(this) {
    PrismInternal::gpCurrentDevice = this;
}

int Device::Init() {
    mPrivate.mInitialised = 1;
    Profiler::StartUp();
    SymbolInit();
    PrismInternal::gpCurrentDevice = this;
    DynamicLoader::gConsPool.AddType("Prism::TAR", PrismInternal::TARConstructor, PrismInternal::TARDestructor,
                                     PrismInternal::kTARRecordSize);
    DynamicLoader::gConsPool.AddType("Model", PrismInternal::ModelConstructor, PrismInternal::ModelDestructor,
                                     PrismInternal::kModelRecordSize);
    DynamicLoader::gRuntimeAllocConsPool.AddType("Prism::GeoPrimState", PrismInternal::RuntimeAllocGeoPrimStateConstructor,
                                                 PrismInternal::RuntimeAllocGeoPrimStateDestructor);
    DynamicLoader::gRuntimeAllocConsPool.AddType("Prism::TAR", PrismInternal::RuntimeAllocTARConstructor,
                                                 PrismInternal::RuntimeAllocTARDestructor);
    // The method itself is the registered address, so a model that names a render method is linked
    // straight to the object.
    for (RenderMethod* method = PrismInternal::gpRenderMethodList; method; method = method->mpNext)
        DynamicLoader::RegisterVar(method->mName, method);
    return 1;
}

Device::~Device() {
    // RemoveRenderContext unlinks the head it is given, so the loop moves on to the next context
    // and ends with an empty list.
    while (mPrivate.mpContextList)
        RemoveRenderContext(mPrivate.mpContextList);
    // RemoveRenderContext clears just the base pointer, so this one would otherwise still point to
    // a deleted context.
    PrismInternal::gpCurrentRenderContext = nullptr;
    for (const char* type : kConstructorTypes)
        DynamicLoader::gConsPool.RemoveType(type);
    for (const char* type : kRuntimeAllocTypes)
        DynamicLoader::gRuntimeAllocConsPool.RemoveType(type);
    SymbolUnInit();
    DynamicLoader::gSymbolPool.FreeMemory();
    DynamicLoader::gRuntimeAllocConsPool.FreeMemory();
    DynamicLoader::gConsPool.FreeMemory();
    for (RenderMethod* method = PrismInternal::gpRenderMethodList; method; method = method->mpNext)
        DynamicLoader::UnRegisterVar(method->mName);
    // The interrupt callbacks find the device through this pointer.
    if (PrismInternal::gpCurrentDevice == this) PrismInternal::gpCurrentDevice = nullptr;
}

Device* Device::Get() {
    return PrismInternal::gpCurrentDevice;
}

RenderContext* Device::NewRenderContext() {
    RenderContext* context = new RenderContext(this);
    if (!context) {
        PrintMessage(0, "Prism::Device: could not allocate a render context\n");
        return nullptr;
    }
    AddRenderContext(context);
    PrismInternal::DevicePrivate::SetCurrentRenderContext(context);
    return context;
}

void Device::AddRenderContext(RenderContextBase* context) {
    context->mpPrivate->mpNextContext = mPrivate.mpContextList;
    mPrivate.mpContextList = context;
}

void Device::RemoveRenderContext(RenderContextBase* context) {
    if (!context) return;
    // The walk holds the address of the link instead of the context, so the head and a middle
    // entry are unlinked by the same assignment.
    for (RenderContextBase** link = &mPrivate.mpContextList; *link; link = &(*link)->mpPrivate->mpNextContext) {
        if (*link == context) {
            *link = NextContext(context);
            break;
        }
    }
    if (PrismInternal::gpCurrentContext == context) PrismInternal::gpCurrentContext = nullptr;
    delete context;
}

void Device::DeleteRenderContext(RenderContext* context) {
    // This has to be read before the removal, because afterwards the context is deleted.
    const bool wasCurrent = PrismInternal::gpCurrentRenderContext == context;
    RemoveRenderContext(context);
    if (!wasCurrent) return;
    RenderContext* next = nullptr;
    // The list runs from newest to oldest, so the most recently added context of kind 0 takes
    // over. The kind is tested first because the cast below is valid just for that kind. With none
    // left, the current render context becomes null.
    for (RenderContextBase* c = mPrivate.mpContextList; c; c = NextContext(c)) {
        if (c->mKind == 0) {
            next = static_cast<RenderContext*>(c);
            break;
        }
    }
    PrismInternal::gpCurrentRenderContext = next;
    if (next) PrismInternal::gpCurrentContext = next;
}

RenderContext* Device::GetCurrentRenderContext() const {
    return PrismInternal::gpCurrentRenderContext;
}

RenderContextBase* Device::GetCurrentContext() const {
    return PrismInternal::gpCurrentContext;
}

// Passing null puts the default allocator back. Blocks are released through PrismFree, so an
// override here needs a matching one in SetDeleteOverride before blocks change hands.
void Device::SetNewOverride(void* (*fn)(unsigned, const char*)) {
    PrismInternal::PrismMalloc = fn ? fn : PrismInternal::DefaultMalloc;
}

void Device::SetDeleteOverride(void (*fn)(void*, unsigned)) {
    PrismInternal::PrismFree = fn ? fn : PrismInternal::DefaultFree;
}

} // namespace Prism
