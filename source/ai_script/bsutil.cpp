// Placeholder bodies of the scripting system's entry points.
#include "source/ai_script/bsutil.h"

#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bstimer.h"
#include "source/scene/scenenode.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"

#include <algorithm>
#include <iterator>
#include <utility>

BSGO_Player g_BSGOPlayer;
SScriptLog g_ScriptLog;

TriggerObject* g_pTriggerObjects = nullptr;
int g_pNumTriggers = 0;
int g_iBSMessageRegistrationListSize = 4000;
BuiltInFunctionStruct* g_pBuiltInFunctions = nullptr;
int g_pNumBuiltInFunctions = 0;

namespace {

std::vector<void*>& memory_shares() {
    static std::vector<void*> shares;
    return shares;
}

// The registration pool, and beside each record its object, whether it is taken and when it was
// taken (listener lists run from the newest registration).
struct RegistrationSide {
    BSObject* object = nullptr;
    bool taken = false;
    u64 serial = 0;
};
std::vector<BSMessageRegistration_struct>& registrations() {
    static std::vector<BSMessageRegistration_struct> pool;
    return pool;
}
std::vector<RegistrationSide>& registration_sides() {
    static std::vector<RegistrationSide> sides;
    return sides;
}
u64 s_registrationSerial = 0;

int s_systemState = BS_SYSTEM_IDLE;
bool s_started = false;

void free_memory_shares() {
    for (void* p : memory_shares()) Pvx_free(p);
    memory_shares().clear();
}

} // namespace

void BSGO_Player::Destroy() {
    m_pScriptObject = nullptr;
    m_pSceneNode = nullptr;
}

void TriggerObject::Save() {
    ++g_ScriptLog.triggerSaves;
}

void TriggerObject::Load() {
    ++g_ScriptLog.triggerLoads;
}

u32 TriggerObject::GetLegacyField(int index) {
    g_ScriptLog.legacyFields.push_back({this, index});
    return 0;
}

TriggerObject* TriggerObjectFromWord(u32 word) {
    if (!word || !g_pTriggerObjects || g_pNumTriggers <= 0) return nullptr;
    uintptr_t base = reinterpret_cast<uintptr_t>(g_pTriggerObjects);
    uintptr_t at = word;
    if (at < base || (at - base) % sizeof(TriggerObject) != 0) return nullptr;
    uintptr_t index = (at - base) / sizeof(TriggerObject);
    return index < static_cast<uintptr_t>(g_pNumTriggers) ? &g_pTriggerObjects[index] : nullptr;
}

void* BSUtilGetMemory(int size, int) {
    void* p = Pvx_allocalign("script memory", size > 0 ? size : 4, 64, 0);
    if (p) memory_shares().push_back(p);
    return p;
}

void* BSUtilGetObjectInstanceMemory(const BSClass_struct* cls) {
    if (!cls) return nullptr;
    int size = cls->m_uInstanceSize ? static_cast<int>(cls->m_uInstanceSize) : 4;
    return Pvx_allocalign("script instance memory", size, 16, 0);
}

void BSUtilFreeObjectInstanceMemory(void* memory) {
    if (memory) Pvx_free(memory);
}

void BSUtilSetScriptingSystemState(int state) {
    s_systemState = state;
}

int BSUtilGetScriptingSystemState() {
    return s_systemState;
}

void BSInitMessage() {
    int n = g_iBSMessageRegistrationListSize > 0 ? g_iBSMessageRegistrationListSize : 4000;
    registrations().assign(static_cast<size_t>(n), BSMessageRegistration_struct{});
    registration_sides().assign(static_cast<size_t>(n), RegistrationSide{});
}

BSMessageRegistration_struct* BSRegisterMessage(BSCode_MessageHandlerEntry_struct* entry, BSObject* object,
                                                unsigned short stateIndex, BSMachineThread_struct* thread,
                                                BSMessageRegistration_struct** superseded) {
    std::vector<BSMessageRegistration_struct>& pool = registrations();
    std::vector<RegistrationSide>& sides = registration_sides();
    int threadIndex = BSGetThreadIndex(thread, object);
    auto answer = [&](BSMessageRegistration_struct* r) {
        g_ScriptLog.registrations.push_back({entry, object, stateIndex, threadIndex, r});
        return r;
    };
    *superseded = nullptr;
    if (entry->m_uFlags & 1) {
        // The newest listening registration of the same thread, message and filter.
        size_t match = pool.size();
        for (size_t i = 0; i < pool.size(); i++) {
            const BSCode_MessageHandlerEntry_struct* e = pool[i].m_pHandler;
            if (!sides[i].taken || sides[i].object != object || pool[i].m_uThread != threadIndex || !(e->m_uFlags & 1) ||
                e->m_uMessageID != entry->m_uMessageID || e->m_uFilter != entry->m_uFilter ||
                e->m_uFilterKind != entry->m_uFilterKind)
                continue;
            if (match == pool.size() || sides[i].serial > sides[match].serial) match = i;
        }
        if (match < pool.size()) {
            if (pool[match].m_pHandler->m_uCode == entry->m_uCode) return answer(&pool[match]);
            pool[match].m_uFlags |= BS_REGISTRATION_SUPERSEDED;
            *superseded = &pool[match];
        }
    }
    for (size_t i = 0; i < pool.size(); i++) {
        if (sides[i].taken) continue;
        sides[i] = {object, true, ++s_registrationSerial};
        pool[i] = BSMessageRegistration_struct{};
        pool[i].m_iObject = -1;
        pool[i].m_iNext = pool[i].m_iPrevious = -1;
        pool[i].m_uStateIndex = stateIndex;
        pool[i].m_pHandler = entry;
        pool[i].m_uThread = static_cast<u8>(threadIndex);
        return answer(&pool[i]);
    }
    if (*superseded) (*superseded)->m_uFlags &= static_cast<u8>(~BS_REGISTRATION_SUPERSEDED);
    *superseded = nullptr;
    return answer(nullptr);
}

void BSMessageRemoveHandler(BSMessageRegistration_struct* registration) {
    g_ScriptLog.removals.push_back(registration);
    std::vector<BSMessageRegistration_struct>& pool = registrations();
    if (!registration || registration < pool.data() || registration >= pool.data() + pool.size()) return;
    registration_sides()[static_cast<size_t>(registration - pool.data())].taken = false;
}

void BSUtilInitScriptingSystem(bool restart) {
    if (restart)
        ++g_ScriptLog.restartCount;
    else
        ++g_ScriptLog.initCount;
    if (s_started) {
        BSFreeAllBSObject();
        BSEndTimer();
        BSEndEvent();
        BSEndBSObject();
        BSEndMachine();
    }
    free_memory_shares();
    BSInitMachine();
    BSInitEvent();
    BSInitMessage();
    BSInitBSObject();
    BSInitTimer();
    s_started = true;
}

void BSUtilShutdownScriptingSystem() {
    ++g_ScriptLog.shutdownCount;
    if (s_started) {
        BSFreeAllBSObject();
        BSEndTimer();
        BSEndEvent();
        BSEndBSObject();
        BSEndMachine();
    }
    s_started = false;
    free_memory_shares();
    s_systemState = BS_SYSTEM_IDLE;
}

void BSUtilUpdate(float ticks) {
    if (!s_started) return;
    if (ticks > 6.0f) ticks = 6.0f;
    BSEventProcessEvents(BS_EVENT_BUDGET);
    BSUpdateTimer(ticks);
}

bool BSSendMessage(unsigned short message, BSObject*, TriggerObject*, unsigned short, void* data) {
    g_ScriptLog.messages.push_back({message, reinterpret_cast<uintptr_t>(data)});
    return false;
}

void FindPlayerStartTriggerAndCreatePlayer(int player, unsigned int savePoint) {
    g_ScriptLog.lastStartPlayer = player;
    g_ScriptLog.lastStartSavePoint = savePoint;
}

void RestartPlayer(CPlayerObject*, bool, unsigned char) {
    ++g_ScriptLog.restartPlayerCalls;
}

bool APlayerStartExistsForSavePoint(int id) {
    const std::vector<int>& starts = g_ScriptLog.playerStartSavePoints;
    return std::find(starts.begin(), starts.end(), id) != starts.end();
}
