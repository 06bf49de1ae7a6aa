// Animated objects: events, destruction, and the soldier as the Lua bindings reach it.
#include "source/object/animobject.h"

#include "source/ai_script/bsobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/object/objectfactory.h"
#include "source/scene/scene.h"
#include "source/system/lua.h"

CScreen* CAnimObject::s_pScreen = nullptr;
bool CSoldierObject::s_bClassReady = false;

namespace {

int LuaWeaponType(CSoldierObject* soldier) {
    return soldier->GetCurrentWeaponType();
}

bool LuaScriptData(CSoldierObject* soldier, LUAScriptData* out) {
    const BSObject* script = soldier->GetScriptObject();
    if (!script || !script->m_pGameObject) return false;
    const BSScriptData* data = script->m_pGameObject->GetScriptData();
    out->posture = data->posture;
    out->lastBulletType = data->lastBulletType;
    out->lastHitLocation = data->lastHitLocation;
    out->lastHitIntensity = data->lastHitIntensity;
    return true;
}

float LuaStateVariable(CSoldierObject* soldier, const char* name) {
    return soldier->GetValue(name);
}

BSObject* LuaScriptObject(CSoldierObject* soldier) {
    return soldier->GetScriptObject();
}

BSObject* LuaCreateScriptObject(const char* className) {
    BSObject* object = nullptr;
    return CreateBSObject(className, &object, nullptr, nullptr, nullptr) == 0 ? object : nullptr;
}

void LuaTriggerEvent(BSObject* object, unsigned short event, void* data, BSObject* sender, bool force) {
    BSObjectTriggerEvent(object, event, data, sender, force);
}

void LuaBeginHurtling(CSoldierObject* soldier) {
    soldier->BeginHurtling();
}

constexpr LUASoldierLinks kLuaLinks = {
    LuaWeaponType,         LuaScriptData,   LuaStateVariable, LuaScriptObject,
    LuaCreateScriptObject, LuaTriggerEvent, LuaBeginHurtling,
};

} // namespace

CAnimObject::~CAnimObject() {
    FreeSphereVolume(m_pLocalVolume);
    FreeSphereVolume(m_pWorldVolume);
}

void CAnimObject::TriggerScriptEvent(int event, void* data, bool immediate) {
    if (!m_pScriptObject) return;
    BSObjectTriggerEvent(m_pScriptObject, static_cast<unsigned short>(event), data, nullptr, immediate);
}

void CAnimObject::MarkForDestruction(int frames) {
    ISubject::MarkForDestruction(frames);
    if (CScene* scene = GetScene()) scene->Remove(*this);
}

void CAnimObject::Destroy() {
    g_AnimObjFactory.ReleaseObject(this);
}

void CSoldierObject::InitClass() {
    s_bClassReady = true;
    LUASetSoldierLinks(&kLuaLinks);
}

float CSoldierObject::GetValue(const char* name) {
    if (!name) return 0.0f;
    for (const auto& [key, value] : m_values)
        if (key == name) return value;
    return 0.0f;
}

int CSoldierObject::EvaluateScript(const char* chunk, unsigned int length, const char* name) {
    return LUAEvaluateState(this, chunk, length > 0x7FFFFFFFu ? -1 : static_cast<int>(length), name);
}
