#pragma once
// The object factories of a level (placeholder of the game-object subsystem): the animated-object
// and static-object factories build their definitions and pools at the Objects fix-up phase, are
// reset by a restart in place and shut down with the level. No objects yet: they count what was
// asked. The fix-up phase runs on the background job thread; the rest on the main thread.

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

class CAnimObjectFactory : public CObjectFactoryPlaceholder {};
class CStaticObjectFactory : public CObjectFactoryPlaceholder {};

extern CAnimObjectFactory g_AnimObjectFactory;
extern CStaticObjectFactory g_StaticObjectFactory;
