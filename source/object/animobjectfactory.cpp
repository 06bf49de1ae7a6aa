// The animated-object factory's part so far: the level's authored states and the release of the
// character meshes' link-time tables.
#include "source/Character/state.h"
#include "source/object/objectfactory.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

void CAnimObjectFactory::Init() {
    CObjectFactoryPlaceholder::Init();
    // Each state stays in the state cache after its reference here is dropped.
    for (LevelFileContentsStruct_* record = TLT_FindNextResourceByType(TLT_RES_STATE_GRAPH, nullptr); record;
         record = TLT_FindNextResourceByType(TLT_RES_STATE_GRAPH, record)) {
        const LevelFileFields_* field = TLT_GetField(record, 0);
        const char* name = field ? field->GetString(0) : nullptr;
        if (!name) continue;
        Norv::Resource::Pointer<Norv::Character::State> state = Norv::Character::State::Load(name);
        if (state)
            DebugMsg("CAnimObjectFactory: state \"%s\" loaded with %u substates\n", state->GetFileName().c_str(),
                     state->GetSubstateCount());
    }
    ReleaseDynamicLoaders();
}

void CAnimObjectFactory::AddDynamicLoaderToRelease(Norv::PrismLoader::Ptr loader) {
    if (loader && loader->mpLoader) m_loadersToRelease.push_back(std::move(loader));
}

void CAnimObjectFactory::ReleaseDynamicLoaders() {
    for (auto it = m_loadersToRelease.rbegin(); it != m_loadersToRelease.rend(); ++it)
        (*it)->mpLoader->Release();
    m_loadersToRelease.clear();
}

void CAnimObjectFactory::Shutdown() {
    Norv::Character::State::UnloadAll();
    m_loadersToRelease.clear();
    CObjectFactoryPlaceholder::Shutdown();
}
