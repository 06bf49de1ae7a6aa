#pragma once
// A weapon (placeholder of the weapons subsystem): what scripts reach of it, its own script object
// (events such as the weapon event of a soldier's script go to it). Tests set the field. Main thread.

class BSObject;

class CWeapon {
public:
    // The weapon's script object, or null when it has none.
    BSObject* GetScriptObject() const { return m_pScriptObject; }

    BSObject* m_pScriptObject = nullptr;
};
