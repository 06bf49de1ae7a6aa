#pragma once
// The object factories of a level (placeholder of the game-object subsystem): the animated-object
// and static-object factories build their definitions and pools at the Objects fix-up phase, are
// reset by a restart in place and shut down with the level. No objects yet: they count what was
// asked. The animated-object factory already preloads the level's authored states: its `Init`
// loads every state a contents record of type 10 names (field 0), with a debug line per state
// loaded, into the state cache (a state that cannot be loaded is skipped), and its `Shutdown`
// empties that cache. It also keeps the model objects that character meshes loaded
// (`AddDynamicLoaderToRelease`) until `ReleaseDynamicLoaders`, the last step of its `Init`, releases
// their dynamic loaders' link-time tables, newest first; the list holds a reference to each loader
// until then, so a mesh released early leaves nothing dangling. The fix-up phase runs on the
// background job thread; the rest on the main thread.

#include "source/system/prismloader.h"

#include <vector>

class CObjectFactoryPlaceholder {
public:
    void Init() {
        m_bInitialised = true;
        ++m_initCount;
    }
    void Reset() { ++m_resetCount; }
    void Shutdown() { m_bInitialised = false; }
    bool IsInitialised() const { return m_bInitialised; }

    bool m_bInitialised = false;
    int m_initCount = 0;
    int m_resetCount = 0;
};

class CAnimObjectFactory : public CObjectFactoryPlaceholder {
public:
    void Init();
    void Shutdown();

    void AddDynamicLoaderToRelease(Norv::PrismLoader::Ptr loader);
    void ReleaseDynamicLoaders();
    size_t GetDynamicLoadersToRelease() const { return m_loadersToRelease.size(); }

private:
    std::vector<Norv::PrismLoader::Ptr> m_loadersToRelease;
};
class CStaticObjectFactory : public CObjectFactoryPlaceholder {};

extern CAnimObjectFactory g_AnimObjectFactory;
extern CStaticObjectFactory g_StaticObjectFactory;
