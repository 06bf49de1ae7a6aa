// Placeholder bodies of the player, the world object and the sky box.
#include "source/compartment/compartment.h"
#include "source/game_logic/gamesettings.h"
#include "source/ai_script/bsmessage.h"
#include "source/object/playerobject.h"
#include "source/object/skybox.h"
#include "source/object/worldobject.h"
#include "source/tl/pvx_memory.h"
#include "source/weapons/weaponfactory.h"

#include <algorithm>

// --- player ----------------------------------------------------------------------------------------

void CPlayerObject::InitClass(CScreen*, CCamera*) {}

void* CPlayerObject::operator new(std::size_t size) {
    return Pvx_alloc("source/object/player:325", static_cast<int>(size), PVX_FLAG_CLASSALIGN);
}

void CPlayerObject::operator delete(void* p) {
    Pvx_free(p);
}

CPlayerObject::CPlayerObject() {
    m_tmLocalToWorld.GetSlot(0);
    m_tmCameraOffset.GetSlot(0);
}

void CPlayerObject::Init() {
    ++m_initCount;
    m_bArmed = g_WeaponFactory.IsInitialised();
}

void CPlayerObject::ReInit() {
    Init();
}

void CPlayerObject::InitMultiplayer(SMPPlayerData* record, bool) {
    ++m_multiplayerInits;
    m_pMPRecord = record;
}

void CPlayerObject::SetFinishedLevelData() {
    const SSaveData& save = g_GameSettings.Data()->currentSave;
    if (!save.LevelCompleted()) return;
    g_GameSettings.SetPlayersFinishedLevelSuccessfully(save.Mission(), save.Level());
    g_GameSettings.SetPlayersFinishedLevelHealth(save.Mission(), save.Level(), m_hitpoints);
}

void CPlayerObject::StoreSaveData() {
    g_GameSettings.SerializeValue(m_hitpoints);
    g_GameSettings.SerializeValue(m_position);
    CMatrix identity;
    identity.GetSlot(0);
    g_GameSettings.SerializeDelta(identity, m_tmLocalToWorld);
    g_GameSettings.SetCurrentHealth(m_hitpoints, m_playerIndex);
}

void CPlayerObject::RestoreSaveData() {
    g_GameSettings.SerializeValue(m_hitpoints);
    g_GameSettings.SerializeValue(m_position);
    CMatrix identity;
    identity.GetSlot(0);
    g_GameSettings.SerializeDelta(identity, m_tmLocalToWorld);
}

// --- world object ----------------------------------------------------------------------------------

CWorldObject::CWorldObject() = default;

CWorldObject::~CWorldObject() {
    for (SLoadedCompartment& slot : m_compartments)
        ReleaseCompartment(slot);
    Return();
}

void CWorldObject::Acquire(const SAcquireSet& set, bool resetProgress, bool restart) {
    ++m_acquireCount;
    m_lastRestartFlag = restart;
    if (!m_bSharedLoaded) CCompartment::LoadShared();
    m_bSharedLoaded = true;
    if (resetProgress) {
        m_requestedCount = 0;
        m_progress = 0;
    }
    for (int slot = 0; slot < MAX_IDS; ++slot)
        g_GameSettings.SetCurrentCompartmentID(slot, set.ids[slot]);

    auto inSet = [&set](int id) { return std::find(set.ids, set.ids + MAX_IDS, id) != set.ids + MAX_IDS; };
    // Cancel requests outside the set, release loaded compartments outside it.
    const int front = m_numRequests ? m_requests[0] : -1;
    int kept = 0;
    for (int i = 0; i < m_numRequests; ++i)
        if (inSet(m_requests[i])) m_requests[kept++] = m_requests[i];
    m_numRequests = kept;
    if (m_numRequests == 0 || m_requests[0] != front) m_stepOfRequest = 0;
    kept = 0;
    for (int i = 0; i < m_numLoaded; ++i) {
        if (inSet(m_loaded[i])) {
            m_compartments[kept] = m_compartments[i];
            if (kept != i) m_compartments[i] = SLoadedCompartment();
            m_loaded[kept++] = m_loaded[i];
        } else {
            ReleaseCompartment(m_compartments[i]);
            BSSendMessage(51, nullptr, nullptr, nullptr, nullptr);
        }
    }
    m_numLoaded = kept;
    // Request the missing ones, each once.
    for (int id : set.ids) {
        bool known = std::find(m_loaded, m_loaded + m_numLoaded, id) != m_loaded + m_numLoaded ||
                     std::find(m_requests, m_requests + m_numRequests, id) != m_requests + m_numRequests;
        if (!known && m_numRequests < MAX_COMPARTMENTS) {
            m_requests[m_numRequests++] = id;
            ++m_requestedCount;
        }
    }
    m_outstandingRequests = m_numRequests;
}

void CWorldObject::BeginUpdate(float ticks) {
    if (m_numRequests > 0) {
        ++m_progress;
        if (++m_stepOfRequest >= STEPS_PER_COMPARTMENT) {
            m_stepOfRequest = 0;
            if (m_numLoaded < MAX_COMPARTMENTS) {
                LoadCompartment(m_compartments[m_numLoaded], m_requests[0]);
                m_loaded[m_numLoaded++] = m_requests[0];
            }
            std::copy(m_requests + 1, m_requests + m_numRequests, m_requests);
            --m_numRequests;
            m_outstandingRequests = m_numRequests;
        }
    }
    UpdateCompartments(ticks);
}

void CWorldObject::ReleaseAll() {
    ++m_releaseAllCount;
    for (SLoadedCompartment& slot : m_compartments)
        ReleaseCompartment(slot);
    m_numRequests = 0;
    m_outstandingRequests = 0;
    m_numLoaded = 0;
    m_stepOfRequest = 0;
}

void* CWorldObject::Borrow(int& size) {
    if (size == -1) size = NUM_BLOCKS * BLOCK_SIZE;
    if (size > NUM_BLOCKS * BLOCK_SIZE || size <= 0) {
        size = 0;
        return nullptr;
    }
    Return();
    int blocks = (size - 1) / BLOCK_SIZE + 1;
    m_pBorrowed = PVX_ALLOC(blocks * BLOCK_SIZE);
    return m_pBorrowed;
}

void CWorldObject::Return() {
    if (m_pBorrowed) PVX_FREE(m_pBorrowed);
    m_pBorrowed = nullptr;
}

// --- sky box ---------------------------------------------------------------------------------------

CSkyBox* CSkyBox::s_pInstance = nullptr;
bool CSkyBox::s_bClassReady = false;

void CSkyBox::ShutdownClass() {
    DestroyInstance();
    s_bClassReady = false;
}

CSkyBox* CSkyBox::CreateInstance(CScreen&) {
    if (!s_pInstance) s_pInstance = PVX_NEW(CSkyBox)();
    return s_pInstance;
}

void CSkyBox::DestroyInstance() {
    delete s_pInstance;
    s_pInstance = nullptr;
}
