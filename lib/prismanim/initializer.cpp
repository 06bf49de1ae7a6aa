// Library start-up: the default manager, its pool and the bank's registration with the loaders.

#include "lib/prism/dynamicloader.h"
#include "lib/prismanim/animbank.h"
#include "lib/prismanim/animprint.h"
#include "lib/prismanim/memorypool.h"

namespace PrismAnim {

// Starts and stops the library's shared state. Start-up makes the default memory manager, installs
// it as the current one unless another is already there, gives the current one the pool size, and
// then registers the bank type with the loaders. Shutdown unregisters the type, destroys the
// default manager and empties the scratch buffers.
void Initializer::InitInternal(unsigned poolSize, bool) {
    MemoryPoolManager* manager = new MemoryPoolManager;
    if (!manager) {
        Print("PrismAnim: no memory for the memory manager; the library is not started\n");
        return;
    }
    MemoryPoolManager::gDefaultMemoryManager = manager;
    if (!MemoryPoolManager::gMemoryManager) MemoryPoolManager::gMemoryManager = manager;
    MemoryPoolManager::gMemoryManager->InitAux(poolSize);
    if (!Prism::DynamicLoader::gConsPool.AddType(Prism::DynamicLoader::AnimBankType, AnimBank::Constructor,
                                                 AnimBank::Destructor, AnimBank::kRecordSize))
        Print("PrismAnim: the \"%s\" constructor cannot be registered\n", Prism::DynamicLoader::AnimBankType);
}

void Initializer::ShutdownInternal() {
    // Unregistered first, so no bank can be constructed through the pool once the manager is gone.
    Prism::DynamicLoader::gConsPool.RemoveType(Prism::DynamicLoader::AnimBankType);
    if (MemoryPoolManager* manager = MemoryPoolManager::gDefaultMemoryManager) {
        manager->CleanupAux();
        delete manager;
    }
    MemoryPoolManager::gDefaultMemoryManager = nullptr;
    MemoryPoolManager::gMemoryManager = nullptr;
    for (int i = 0; i < ScratchBufferHelper::kBuffers; ++i) {
        ScratchBuffer& b = ScratchBufferHelper::mScratchBuffers[i];
        // Zeroed on both sides of FreeBuffer, so leftover users are dropped beforehand and the
        // count ends at zero whatever the call does to it.
        b.mUsers = 0;
        b.FreeBuffer();
        b.mUsers = 0;
    }
}

} // namespace PrismAnim
