// Animated lights: the colour animation, the two pools and the manager that owns them.
#include "source/ai_script/lightrecords.h"
#include "source/display/light.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"

#include <new>
#include <type_traits>

namespace animlight_detail {

// The whole ticks of an update: truncated toward zero, none for a negative or undefined time, and
// bounded so that frame sums stay far inside an int.
int WholeTicks(float ticks) {
    if (!(ticks >= 1.0f)) return 0;
    if (ticks >= 65536.0f) return 65536;
    return static_cast<int>(ticks);
}

// One step of a back-and-forth animation over `count` frames.
void StepBackAndForth(int& frame, bool& backwards, int count) {
    if (backwards) {
        if (--frame <= 0) {
            frame = 1;
            backwards = false;
        }
    } else if (++frame >= count) {
        frame = count - 2;
        backwards = true;
    }
}

} // namespace animlight_detail

// --- colour animation ----------------------------------------------------------------------------

CPropertyAnimLight::CPropertyAnimLight(KVT_animatedLight_Struct* record) : m_pRecord(record) {
    m_transform.SetPos(CVector3(record->position[0], record->position[1], record->position[2]));
    m_radius = static_cast<float>(record->radius) / 16.0f;
}

CPropertyAnimLight::~CPropertyAnimLight() = default;

CInstancedAnimLight::~CInstancedAnimLight() = default;

unsigned CPropertyAnimLight::GetPropertyID() const {
    return static_cast<unsigned>(static_cast<s32>(m_pRecord->id));
}

void CPropertyAnimLight::Destroy() {
    CAnimLightManager::Destroy(this);
}

void CInstancedAnimLight::Destroy() {
    CAnimLightManager::Destroy(this);
}

void CPropertyAnimLight::BeginUpdate(float ticks) {
    using namespace animlight_detail;
    const KVT_animatedLight_Struct& record = *m_pRecord;
    const int count = record.frameCount;
    const u8* table = record.colourTable.get();
    const int n = WholeTicks(ticks);
    int frame = m_frame;
    bool backwards = IsPlayingBackwards();
    bool ended = false;

    if (count < 1 || !table) {
        // Nothing to play: the light keeps its colour; one played once is over at once.
        frame = 0;
        ended = record.playMode == KVT_animatedLight_Struct::PLAY_ONCE;
    } else {
        switch (record.playMode) {
        case KVT_animatedLight_Struct::PLAY_ONCE:
            frame += n;
            if (frame >= count) {
                frame = count - 1;
                ended = true;
            }
            break;
        case KVT_animatedLight_Struct::PLAY_LOOP:
            frame = (frame + n) % count;
            break;
        case KVT_animatedLight_Struct::PLAY_BACK_AND_FORTH: {
            if (count == 1) {
                frame = 0; // nowhere to go
                break;
            }
            int steps = n;
            if (steps > 0) {
                // After its first step the animation runs round one cycle of states: 2 x count - 3
                // steps long (2 for two frames), so only the remainder needs stepping.
                StepBackAndForth(frame, backwards, count);
                const int period = count > 2 ? 2 * count - 3 : 2;
                for (steps = (steps - 1) % period; steps > 0; --steps)
                    StepBackAndForth(frame, backwards, count);
            }
            break;
        }
        default:
            break; // any other mode keeps the frame
        }
        if (frame < 0) frame = 0;
        if (frame >= count) frame = count - 1;
        const u8* entry = table + 4 * frame;
        m_colour = CNormColor(entry[0], entry[1], entry[2], entry[3]);
    }
    m_frame = static_cast<s16>(frame);
    m_flags = static_cast<u16>(backwards ? (m_flags | FLAG_BACKWARDS) : (m_flags & ~FLAG_BACKWARDS));
    if (ended && !CDestructorQueue::IsQueued(*this)) MarkForDestruction(0);
}

// --- pools ---------------------------------------------------------------------------------------

// --- manager -------------------------------------------------------------------------------------

CAnimLightManager* CAnimLightManager::s_pInstance = nullptr;

CAnimLightManager::~CAnimLightManager() = default;

void CAnimLightManager::InitClass(CScene* scene) {
    if (s_pInstance) {
        ResetClass();
        s_pInstance->m_pScene = scene;
        return;
    }
    CAnimLightManager* manager = PVX_NEW(CAnimLightManager);
    manager->m_pScene = scene;
    if (!manager->m_instanced.Init() || !manager->m_property.Init())
        DebugMsg("CAnimLightManager::InitClass: no memory for the light pools; no lights will be made\n");
    s_pInstance = manager;
}

void CAnimLightManager::ShutdownClass() {
    CAnimLightManager* manager = s_pInstance;
    if (!manager) return;
    manager->EndAllLights();
    manager->m_instanced.Shutdown();
    manager->m_property.Shutdown();
    s_pInstance = nullptr;
    delete manager;
}

void CAnimLightManager::ResetClass() {
    CAnimLightManager* manager = s_pInstance;
    if (!manager) return;
    manager->EndAllLights();
    manager->m_instanced.Reset();
    manager->m_property.Reset();
}

void CAnimLightManager::EndAllLights() {
    // The slots are freed all at once by the pools' reset; each light still ends properly, so that
    // no parent keeps a link into a slot and neither the scene nor the destructor queue keeps one.
    auto end = [](auto& light) {
        if (CScene* scene = light.GetScene()) scene->Remove(light);
        using Light = std::remove_reference_t<decltype(light)>;
        light.~Light();
    };
    m_instanced.ForEachUsed(end);
    m_property.ForEachUsed(end);
}

void CAnimLightManager::Register(KVT_animatedLight_Struct* table, int count) {
    CAnimLightManager* manager = s_pInstance;
    if (!manager) return;
    manager->m_pRecords = count > 0 ? table : nullptr;
    manager->m_numRecords = table && count > 0 ? count : 0;
}

CInstancedAnimLight* CAnimLightManager::Create(unsigned typeId) {
    CAnimLightManager* manager = s_pInstance;
    if (!manager) return nullptr;
    for (int i = 0; i < manager->m_numRecords; ++i) {
        KVT_animatedLight_Struct* record = &manager->m_pRecords[i];
        if (record->lightTypeId != typeId) continue;
        CInstancedAnimLight* light = manager->m_instanced.Take(record);
        if (light && manager->m_pScene) manager->m_pScene->Add(*light);
        return light;
    }
    return nullptr;
}

CPropertyAnimLight* CAnimLightManager::Create(KVT_animatedLight_Struct* record) {
    CAnimLightManager* manager = s_pInstance;
    if (!manager || !record) return nullptr;
    CPropertyAnimLight* light = manager->m_property.Take(record);
    if (light && manager->m_pScene) manager->m_pScene->Add(*light);
    return light;
}

template <typename T> void CAnimLightManager::Release(CAnimLightPool<T>& pool, T* light) {
    if (!light) return;
    if (!pool.IsUsed(light)) {
        DebugMsg("CAnimLightManager::Destroy: the light is not in its pool\n");
        return;
    }
    // The light ends before its slot is free: it leaves the parent it observes, its observers are
    // told, and the scene and the destructor queue forget it.
    CScene* scene = light->GetScene();
    if (scene && !scene->IsLocked()) scene->Remove(*light);
    light->~T();
    pool.Give(light);
}

void CAnimLightManager::Destroy(CInstancedAnimLight* light) {
    if (s_pInstance) s_pInstance->Release(s_pInstance->m_instanced, light);
}

void CAnimLightManager::Destroy(CPropertyAnimLight* light) {
    if (s_pInstance) s_pInstance->Release(s_pInstance->m_property, light);
}
