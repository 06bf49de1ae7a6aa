#pragma once
// Script-side game objects and the creation of script objects (placeholder of the behaviour
// scripts). A script object's game object (`BSObject::m_pGameObject`) holds the script data that
// scripts, built-ins and the game share; the placeholder keeps only the words the Lua bindings
// read, as named fields that tests set. `CreateBSObject` makes script objects of the classes that
// tests declare and records each creation. Main thread.

#include "source/ai_script/bsutil.h"

#include <deque>
#include <string>
#include <vector>

// The script data words that the Lua bindings read.
struct BSScriptData {
    s32 posture = 0;
    s32 lastBulletType = 0;
    s32 lastHitLocation = 0;
    s32 lastHitIntensity = 0;
};

class BSGO_Basic {
public:
    virtual ~BSGO_Basic() = default;
    BSScriptData* GetScriptData() { return &m_scriptData; }

    BSScriptData m_scriptData;
};

constexpr int BS_CREATE_NO_CLASS = 13;

// Creates a script object of class `className` for `gameObject` (may be null) and `trigger`;
// stores it in `*object` and, when given, `*objectCopy`. Answers 0, or 13 when the class is not
// known (nothing is stored then).
int CreateBSObject(const char* className, BSObject** object, BSGO_Basic* gameObject, TriggerObject* trigger,
                   BSObject** objectCopy);

// What the placeholder knows and made (tests).
struct SScriptObjectLog {
    std::vector<std::string> classes; // the classes CreateBSObject knows
    struct Created {
        std::string className;
        BSObject* object;
    };
    std::vector<Created> created;
    std::deque<BSObject> objects; // the objects made, alive until the program ends

    void Clear() { *this = SScriptObjectLog(); }
};
extern SScriptObjectLog g_ScriptObjectLog;
