#pragma once
// The graphics device: the root object of the graphics library, one per program, created by the
// screen at start-up. It keeps the list of render contexts (newest first) and the two current
// pointers that the frame pipeline's interrupt callbacks read, and it registers with the dynamic
// loader what model objects bind to by name: the six global matrices (`Prism::SymbolInit`), the
// library's types (texture references over stored 88-byte records in the constructor pool; primitive
// states and texture-reference arrays in the run-time allocation pool) and every render method on
// the library's list, under its own name. Its destructor deletes the
// contexts that are left and removes those registrations again, then frees the loader's pools.
//
// The console loads the processor's quantisation registers here; the host has none (code that
// stores quantised values converts explicitly).
//
// Main thread. `Get`, `GetCurrentRenderContext` and `GetCurrentContext` are also read at interrupt
// level, so a device and its current context stay valid while a frame is in flight; the destructor
// clears the current-device pointer.

#include "lib/prism/prism_memory.h"

namespace Prism {

class Device;
class RenderContext;
class RenderContextBase;

class DeviceExtension {
public:
    explicit DeviceExtension(Device* owner) : mpDevice(owner) {}
    virtual ~DeviceExtension() = default;
    Device* mpDevice;
};

} // namespace Prism

namespace PrismInternal {

class DevicePrivate {
public:
    DevicePrivate() = default;
    virtual ~DevicePrivate() = default;
    // Both current pointers.
    static void SetCurrentRenderContext(Prism::RenderContext* context);

    Prism::RenderContextBase* mpContextList = nullptr; // linked through each context's private part
    int mInitialised = 0;
};

extern Prism::Device* gpCurrentDevice;
extern Prism::RenderContext* gpCurrentRenderContext; // the context that draws
extern Prism::RenderContextBase* gpCurrentContext;   // the same, as a base; cleared when it is removed

} // namespace PrismInternal

namespace Prism {

class Device : public PrismInternal::PrismAllocated {
public:
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Registers the matrices and render methods (and the library's types) with the loader; 1.
    int Init();
    static Device* Get();

    // A new screen context at the head of the list, made current; its frame buffers are not set up.
    // Null when it cannot be allocated.
    RenderContext* NewRenderContext();
    // Removes and deletes it; when it was current, the first screen context left becomes current.
    void DeleteRenderContext(RenderContext* context);
    void AddRenderContext(RenderContextBase* context);
    // Unlinks and deletes it (a context not in the list leaves the list unchanged).
    void RemoveRenderContext(RenderContextBase* context);

    RenderContext* GetCurrentRenderContext() const;
    RenderContextBase* GetCurrentContext() const;

    static void SetNewOverride(void* (*fn)(unsigned, const char*));
    static void SetDeleteOverride(void (*fn)(void*, unsigned));

    DeviceExtension mExtension;
    PrismInternal::DevicePrivate mPrivate;
};

} // namespace Prism
