#pragma once
// The object factories of a level (placeholder of the game-object subsystem): the animated-object
// and static-object factories build their definitions and pools at the Objects fix-up phase, are
// reset by a restart in place and shut down with the level. No objects yet: they count what was
// asked. The animated-object factory already preloads the level's authored states: its `Init`
// loads every state a contents record of type 10 names (field 0), with a debug line per state
// loaded, into the state cache (a state that cannot be loaded is skipped), and its `Shutdown`
// empties that cache. The fix-up phase runs on the background job thread; the rest on the main
// thread.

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
};
class CStaticObjectFactory : public CObjectFactoryPlaceholder {};

extern CAnimObjectFactory g_AnimObjectFactory;
extern CStaticObjectFactory g_StaticObjectFactory;
