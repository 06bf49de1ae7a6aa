// Placeholder trigger objects and their start-up from the preload list.
#include "source/ai_script/triggerobject.h"

#include "source/ai_script/bsfile.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsutil.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <cstring>
#include <string_view>

TriggerObject* g_pTriggerObjects = nullptr;
int g_pNumTriggers = 0;
STriggerLog g_TriggerLog;

namespace {

constexpr int kMaxTriggers = 2000;

std::vector<TriggerObject>& made_triggers() {
    static std::vector<TriggerObject> triggers;
    return triggers;
}

} // namespace

void TriggerObject::Save() {
    ++g_TriggerLog.saves;
}

void TriggerObject::Load() {
    ++g_TriggerLog.loads;
}

u32 TriggerObject::GetLegacyField(int channel) {
    g_TriggerLog.legacyFields.push_back({this, channel});
    return 0;
}

int TriggerObject::GetInt(const char* name) const {
    auto it = name ? m_ints.find(std::string_view(name)) : m_ints.end();
    return it == m_ints.end() ? 0 : it->second;
}

const u32* TriggerObject::GetList(const char* name) const {
    auto it = name ? m_lists.find(std::string_view(name)) : m_lists.end();
    return it == m_lists.end() ? nullptr : it->second.data();
}

void TriggerObject::GetPosition(CVector3& out) const {
    out = m_position;
}

void TriggerObject::SetList(const std::string& name, const std::vector<u32>& values) {
    std::vector<u32>& list = m_lists[name];
    list.assign(1, static_cast<u32>(values.size()));
    list.insert(list.end(), values.begin(), values.end());
}

TriggerObject* TriggerObjectFromWord(u32 word) {
    if (!word || !g_pTriggerObjects || g_pNumTriggers <= 0) return nullptr;
    uintptr_t base = reinterpret_cast<uintptr_t>(g_pTriggerObjects);
    uintptr_t at = word;
    if (at < base || (at - base) % sizeof(TriggerObject) != 0) return nullptr;
    uintptr_t index = (at - base) / sizeof(TriggerObject);
    return index < static_cast<uintptr_t>(g_pNumTriggers) ? &g_pTriggerObjects[index] : nullptr;
}

void ClearAllTriggers() {
    std::vector<TriggerObject>& triggers = made_triggers();
    if (g_pTriggerObjects == triggers.data()) {
        g_pTriggerObjects = nullptr;
        g_pNumTriggers = 0;
    }
    triggers.clear();
}

void InitAllTriggers() {
    ClearAllTriggers();
    std::vector<TriggerObject>& triggers = made_triggers();
    triggers.reserve(kMaxTriggers); // the table never moves once made: scripts hold trigger addresses
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_SCRIPT_CLASS, nullptr); r;
         r = TLT_FindNextResourceByType(TLT_RES_SCRIPT_CLASS, r)) {
        const char* file = TLT_GetFieldString(r, 0);
        size_t length = file ? std::strlen(file) : 0;
        if (length <= 4 || length >= BS_NAME_SIZE) continue;
        std::string name(file, length - 4);
        if (!GetClassFromDatabase(name.c_str())) continue;
        if (triggers.size() == static_cast<size_t>(kMaxTriggers)) break;
        TriggerObject& t = triggers.emplace_back();
        t.m_uFlags = TRIGGER_FLEXIBLE;
        t.m_script = name;
    }
    if (triggers.empty()) return;
    g_pTriggerObjects = triggers.data();
    g_pNumTriggers = static_cast<int>(triggers.size());

    // The script objects of the level: created during start-up (state 1), then started in order.
    int instanceBytes = 0;
    for (TriggerObject& t : triggers) {
        BSClass_struct* cls = GetClassFromDatabase(t.GetScript());
        instanceBytes += static_cast<int>(cls->m_uInstanceSize);
    }
    BSUtilSetScriptingSystemState(BS_SYSTEM_STARTING);
    BSInitBSObjectStartupAllocator(BS_OBJECT_STARTUP_RECORD_BYTES * g_pNumTriggers);
    BSUtilInitStartupAllocator(instanceBytes);
    for (TriggerObject& t : triggers)
        if (CreateBSObject(t.GetScript(), &t.m_pScriptObject, nullptr, &t, nullptr) != BS_OBJECT_OK)
            DebugMsg("ERROR: the script object of trigger %s could not be created\n", t.GetScript());
    BSUtilSetScriptingSystemState(BS_SYSTEM_RUNNING);
    for (TriggerObject& t : triggers)
        if (t.m_pScriptObject)
            BSObjectTriggerEvent(t.m_pScriptObject, BS_EVENT_START, nullptr, nullptr, true);
}
