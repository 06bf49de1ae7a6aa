#pragma once
// The animated objects and the soldiers (placeholder of the game-object subsystem): their class
// starts, and what the Lua bindings and the handheld link ask of a soldier. A soldier has no body,
// weapons or AI yet; its answers are fields that tests set: the current weapon type (-1 without a
// weapon), its script object, its AI object and named values for its choreography. As a
// choreography client an animated object has no skeleton yet: it ignores root motion and animation
// callbacks, keeps the position and heading it is given and answers 0 for named values and
// scripts. Main thread.

#include "source/Character/choreographerclient.h"
#include "source/object/staticobject.h"

#include <string>
#include <utility>
#include <vector>

class CScreen;
class CAIObject;
class BSObject;

class CAnimObject : public CStaticObject, public Norv::Character::ChoreographerClient {
public:
    static void InitClass(CScreen* screen) { s_pScreen = screen; }
    static CScreen* s_pScreen;

    CAnimObject* AsAnimObject() override { return this; }
    const CAnimObject* AsAnimObject() const override { return this; }

    // The choreography client.
    using CStaticObject::GetPosition;
    using CStaticObject::SetPosition;
    void MoveTo(const COORD3&, float) override {}
    Norv::Character::Skeleton* GetSkeleton() override { return nullptr; }
    COORD3 GetPosition() override { return {m_position.x, m_position.y, m_position.z}; }
    float GetRotation() override { return m_heading; }
    void SetPosition(const COORD3& position) override { m_position.Set(position.x, position.y, position.z); }
    void SetRotation(const float& heading) override { m_heading = heading; }
    void StartAnimCallback(const float&) override {}
    void UpdateAnimCallback(const float&) override {}
    float GetValue(const char*) override { return 0.0f; }
    int EvaluateScript(const char*, unsigned int, const char*) override { return 0; }
    void OnCycleEnd() override {}

    // Starts the hurtling reaction (counted here).
    void BeginHurtling() { ++m_hurtlingStarts; }

    int m_hurtlingStarts = 0;
    float m_heading = 0.0f; // radians about z
    STypedLinks m_animLinks; // the scene's animated-object list
};

class CSoldierObject : public CAnimObject {
public:
    // Also gives the Lua bindings their way to the soldiers (LUASetSoldierLinks).
    static void InitClass();
    static bool s_bClassReady;

    CSoldierObject* AsSoldierObject() override { return this; }
    const CSoldierObject* AsSoldierObject() const override { return this; }
    BSObject* GetScriptObject() const override { return m_pScriptObject; }
    CAIObject* GetAIObject() override { return m_pAIObject; }

    // The current weapon's type, -1 without a weapon.
    int GetCurrentWeaponType() const { return m_currentWeaponType; }
    // The value set for `name` (exact match), else 0.
    float GetValue(const char* name) override;
    // Runs the chunk through the Lua bindings with this soldier as the current object.
    int EvaluateScript(const char* chunk, unsigned int length, const char* name) override;

    int m_currentWeaponType = -1;
    BSObject* m_pScriptObject = nullptr;
    CAIObject* m_pAIObject = nullptr;
    std::vector<std::pair<std::string, float>> m_values;
};
