// Placeholder bodies of the scripting system's entry points.
#include "source/ai_script/bsutil.h"

#include "source/ai_script/bsmachine.h"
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
}

void BSUtilShutdownScriptingSystem() {
    ++g_ScriptLog.shutdownCount;
    for (void* p : memory_shares()) Pvx_free(p);
    memory_shares().clear();
}

void BSUtilUpdate(float) {}

bool BSSendMessage(unsigned short message, BSObject*, TriggerObject*, unsigned short, void* data) {
    g_ScriptLog.messages.push_back({message, reinterpret_cast<uintptr_t>(data)});
    return false;
}

namespace {

// The event block pool: each block is a header (reference count, size) and up to 64 bytes of data.
struct EventBlock {
    s32 references;
    s32 size;
    u32 unused[2];
    u8 data[64];
};
constexpr int EVENT_BLOCK_COUNT = 64;
EventBlock g_eventBlocks[EVENT_BLOCK_COUNT];

EventBlock* EventBlockOf(void* data) {
    for (EventBlock& block : g_eventBlocks)
        if (block.data == data && block.references > 0) return &block;
    return nullptr;
}

} // namespace

void* BSEventGetEventMemoryBlock(int size) {
    if (size < 0 || size > static_cast<int>(sizeof(EventBlock::data))) {
        DebugMsg("BSEventGetEventMemoryBlock: %d bytes is more than a block holds\n", size);
        return nullptr;
    }
    for (EventBlock& block : g_eventBlocks) {
        if (block.references != 0) continue;
        block.references = 1;
        block.size = size;
        std::fill(std::begin(block.data), std::end(block.data), u8{0});
        return block.data;
    }
    DebugMsg("BSEventGetEventMemoryBlock: the event block pool is exhausted\n");
    return nullptr;
}

bool BSObjectTriggerEvent(BSObject* object, unsigned short event, void* data, BSObject* sender, bool immediate) {
    EventBlock* block = EventBlockOf(data);
    if (object) {
        SScriptLog::Event entry{object, event, data, sender, immediate, {}};
        if (block) entry.block.assign(block->data, block->data + block->size);
        g_ScriptLog.events.push_back(std::move(entry));
    }
    // The handlers have run: the event's reference to its block ends here.
    if (block) --block->references;
    return false;
}

void DestroyBSObject(BSObject* object) {
    if (object) g_ScriptLog.destroyedObjects.push_back(object);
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
