#pragma once
// The dynamic loader's shared tables: the global symbol pool, the constructor pool and the run-time
// allocation constructor pool, and the registration of named variables that model objects bind to
// by name (render methods, the global matrices, game variables). The loader that links model
// objects in memory builds on these.
//
// The pools are static members, constant-initialised, usable from static constructors. The device
// registers the library's types, render methods and matrices at start-up and removes them when it
// is destroyed; other subsystems register their variables before loading the objects that refer to
// them. Main thread (one registering or linking thread at a time).

#include "lib/prism/symbolpool.h"

namespace Prism {

class DynamicLoader {
public:
    // Adds name -> address to the global symbol pool; false when the entry cannot be allocated.
    static bool RegisterVar(const char* name, void* address);
    // Removes one entry of that name.
    static void UnRegisterVar(const char* name);
    static void* GetRegisteredVar(const char* name, bool& found);

    static SymbolPool gSymbolPool;
    static ConstructorPool gConsPool;
    static RuntimeAllocConstructorPool gRuntimeAllocConsPool;

    // Symbol types of model objects.
    static constexpr const char* ModelType = "Model";
    static constexpr const char* ShapeType = "SHAPE";
    static constexpr const char* AnimBankType = "AnimationBank";
    static constexpr const char* SkeletonType = "Skeleton";
    static constexpr const char* BoneType = "Bone";
    // An undefined symbol whose name starts with this is built at link time by its type's run-time
    // allocation constructor, from the text after it.
    static constexpr const char* gRuntimeAllocType = "RUNTIME_ALLOC::";
};

} // namespace Prism
