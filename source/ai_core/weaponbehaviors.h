#pragma once
// The five weapon behaviours: bridges from a soldier's AI to the script of the weapon it carries.
// When the soldier's weapon registers with the AI (`CWeapon::RegisterWithAI`), the behaviour whose
// CRC matches the behaviour CRC of the weapon's definition keeps the weapon's script object
// (`SetWeaponScript`). From then on it scores a fixed value and, when chosen, tells the weapon script
// to start or stop; without a weapon script it scores 0.
//
//   class        type  CRC of        score                               capabilities  269/270/271 data
//   sword        8     "Sword"       30 when ChooseSwordOrPistol is 1    0 2 3 6       owner's state
//   pistol       6     "Pistol"      30 when ChooseSwordOrPistol is 0    1 2 3 6 7     style (4)
//   rifle        7     "Rifle"       30                                  0 1 6 7       style (4)
//   null weapon  9     "NullWeapon"  30                                  none          style (4)
//   polemine     7     "Polemine"    100                                 0 1 2 3       none
//
// Rifle and polemine share type 7: a lookup by type finds whichever comes first, a lookup by CRC tells
// them apart. Scores are recomputed every 60 ticks. Start: 269 on the weapon script (sender the
// owner's script object), then 336 on the owner's script (sender the weapon script); stop: 271
// (interrupted) or 270 on the weapon script. All immediate. The sword's drawn flag follows the
// soldier's draw and sheath animation callbacks. Main thread.

#include "source/ai_core/aibehavior.h"

class CWeaponBehavior : public CBehavior {
public:
    float GetCurrentHeuristicScore() override { return m_score; }
    int GetHeuristicUpdateFrequency() override { return 60; }
    // True when the score changed.
    bool UpdateHeuristicScore() override;
    bool StartBehavior() override;
    void StopBehavior(bool interrupted) override;
    int GetCapabilities(ECapability capability) override;
    BSObject* GetScriptObject() override { return m_pWeaponScript; }
    void SetWeaponScript(BSObject* script) override { m_pWeaponScript = script; }

    float m_score = 0.0f;
    BSObject* m_pWeaponScript = nullptr;

protected:
    // The score with a weapon script.
    virtual float ArmedScore() = 0;
    // Bit c set: capability c answered true.
    virtual u32 CapabilityBits() const = 0;
    // The data word of 269, 270 and 271.
    virtual u32 EventData() { return 0; }
};

// The style word of the pistol, rifle and null-weapon behaviours.
constexpr s32 WEAPON_BEHAVIOR_STYLE = 4;

class CSwordBehavior : public CWeaponBehavior {
public:
    EBehaviorType GetType() override { return BEHAVIOR_SWORD; }
    int GetCRC() override;
    bool IsSwordDrawn() const { return m_swordDrawn != 0; }
    void SetSwordDrawn(bool drawn) { m_swordDrawn = drawn ? 1 : 0; }
    // 1 sword, 0 pistol: the one usable (enabled, with a weapon script), else the sword when both or
    // neither are and the current target is nearer than 10 (squared 3-D distance below 100).
    static int ChooseSwordOrPistol(CAIObject* ai);

    s32 m_swordDrawn = 0;

protected:
    float ArmedScore() override;
    u32 CapabilityBits() const override { return 1u << 0 | 1u << 2 | 1u << 3 | 1u << 6; }
    u32 EventData() override;
};

class CPistolBehavior : public CWeaponBehavior {
public:
    EBehaviorType GetType() override { return BEHAVIOR_PISTOL; }
    int GetCRC() override;
    s32 m_style = WEAPON_BEHAVIOR_STYLE;

protected:
    float ArmedScore() override;
    u32 CapabilityBits() const override { return 1u << 1 | 1u << 2 | 1u << 3 | 1u << 6 | 1u << 7; }
    u32 EventData() override { return static_cast<u32>(m_style); }
};

class CRifleBehavior : public CWeaponBehavior {
public:
    EBehaviorType GetType() override { return BEHAVIOR_RIFLE; }
    int GetCRC() override;
    s32 m_style = WEAPON_BEHAVIOR_STYLE;

protected:
    float ArmedScore() override { return 30.0f; }
    u32 CapabilityBits() const override { return 1u << 0 | 1u << 1 | 1u << 6 | 1u << 7; }
    u32 EventData() override { return static_cast<u32>(m_style); }
};

class CNullWeaponBehavior : public CWeaponBehavior {
public:
    EBehaviorType GetType() override { return BEHAVIOR_NULL_WEAPON; }
    int GetCRC() override;
    s32 m_style = WEAPON_BEHAVIOR_STYLE;

protected:
    float ArmedScore() override { return 30.0f; }
    u32 CapabilityBits() const override { return 0; }
    u32 EventData() override { return static_cast<u32>(m_style); }
};

// Shares the rifle's type; told apart by its CRC.
class CPolemineBehavior : public CWeaponBehavior {
public:
    EBehaviorType GetType() override { return BEHAVIOR_RIFLE; }
    int GetCRC() override;

protected:
    float ArmedScore() override { return 100.0f; }
    u32 CapabilityBits() const override { return 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3; }
};
