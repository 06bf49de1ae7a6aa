#pragma once
// The object creators' pools without the whole scripting system: a block of script memory of their
// size, the pools laid into it, and everything put back at the end of the scope. For tests that make
// handles, volumes or game objects whose volumes come from the pools.

#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsutil.h"

#include <vector>

namespace shooter_test {

class ObjectPools {
public:
    ObjectPools() : m_memory(static_cast<size_t>(CreateObjectGetMemoryRequirements()) + 64) {
        m_savedMemory = g_pScriptMemory;
        m_savedSize = g_memSize;
        m_savedOffset = g_memOffset;
        g_pScriptMemory = m_memory.data();
        g_memSize = static_cast<int>(m_memory.size());
        g_memOffset = 0;
        InitObjectCreators();
    }
    ~ObjectPools() {
        ShutdownObjectCreators();
        g_pScriptMemory = m_savedMemory;
        g_memSize = m_savedSize;
        g_memOffset = m_savedOffset;
    }
    ObjectPools(const ObjectPools&) = delete;
    ObjectPools& operator=(const ObjectPools&) = delete;

private:
    std::vector<u8> m_memory;
    u8* m_savedMemory = nullptr;
    int m_savedSize = 0;
    int m_savedOffset = 0;
};

} // namespace shooter_test
