// Placeholder creation of script objects.
#include "source/ai_script/bsgameobject.h"

#include <algorithm>

SScriptObjectLog g_ScriptObjectLog;

int CreateBSObject(const char* className, BSObject** object, BSGO_Basic* gameObject, TriggerObject*,
                   BSObject** objectCopy) {
    const std::vector<std::string>& classes = g_ScriptObjectLog.classes;
    if (!className || std::find(classes.begin(), classes.end(), className) == classes.end())
        return BS_CREATE_NO_CLASS;
    BSObject& made = g_ScriptObjectLog.objects.emplace_back();
    made.m_pGameObject = gameObject;
    g_ScriptObjectLog.created.push_back({className, &made});
    if (object) *object = &made;
    if (objectCopy) *objectCopy = &made;
    return 0;
}
