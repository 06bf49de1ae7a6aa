#pragma once
// How a bot judges its weapons (`shooter` only): small piecewise-linear graphs over constant tables
// of points, one rating record per weapon slot (`CBotWeapon`) and the bot's personality
// (`CBotCharacter`).
//
// - `CGraph` reads a table of points in ascending x: linear between points, the end values outside
//   them, 0 without points. The tables are constant program data the graph does not own.
// - `CBotWeapon::Init` chooses the slot's graphs and the character's preference by the weapon's kind
//   and leaves the slot disabled (the bot's weapon set-up enables the slots it owns).
//   `RateWeapon` answers -1 for a disabled slot and stores nothing; otherwise the range factor at the
//   distance x the ammunition factor (seconds of fire left: (clip + reserve) x refire delay / 60,
//   0 without a weapon or parameter record) x the preference, stored with the ammunition factor.
//   `GetIdealRange` is the ideal-range graph at the character's fraction (0.5: the middle of the
//   weapon's preferred distances; 0 and 1 are the shortest and longest, which the cover search and
//   the combat movement read through `CBotObject::GetMinWeaponRange` and `GetMaxWeaponRange`).
// - `CBotCharacter`: six weapon preferences (1.0 after `Init`) and ten attributes, in the order of
//   the character record's fields 3 to 12 (bot creation copies them, a non-finite value as 0), and
//   the ideal-range fraction. What each attribute steers is said beside it.
//
// Main thread.

struct SGraphPair {
    float x, y;
};

// A graph over a constant table of points in ascending x (not owned).
class CGraph {
public:
    void Set(const SGraphPair* points, unsigned count) {
        m_pPoints = points;
        m_uCount = points ? count : 0;
    }
    // Linear between the points, clamped to the end values outside them; 0 without points.
    float GetValue(float x) const;

    const SGraphPair* m_pPoints = nullptr;
    unsigned m_uCount = 0;
};

// Range factors by distance to the enemy.
extern const SGraphPair ShotGun_RangeData[2];
extern const SGraphPair SMG_RangeData[3];
extern const SGraphPair Rifle_RangeData[2];
extern const SGraphPair Sniper_RangeData[2];
extern const SGraphPair Pistol_RangeData[2];
extern const SGraphPair Bazooka_RangeData[3];
// The bots' aiming error over seconds since a target came into view (21 points).
extern const SGraphPair Aim_Response[21];
// Ammunition factor by seconds of fire left.
extern const SGraphPair Ammo_Data[3];
// Preferred fighting distances, x from 0 (shortest) to 1 (longest).
extern const SGraphPair ShotGun_IdealRange[2];
extern const SGraphPair SMG_IdealRange[2];
extern const SGraphPair Rifle_IdealRange[2];
extern const SGraphPair Sniper_IdealRange[2];

// Weapon kinds of the weapon parameter file that the rating tells apart (others rate as an SMG;
// kind 7 is never rated).
enum EBotWeaponKind : int {
    BOT_WEAPON_PISTOL = 1,
    BOT_WEAPON_RIFLE = 2,
    BOT_WEAPON_RIFLE_2 = 3,
    BOT_WEAPON_SNIPER = 4,
    BOT_WEAPON_SMG = 5,
    BOT_WEAPON_BAZOOKA = 6,
    BOT_WEAPON_UNRATED = 7,
};
// Bullet types of shotgun shells: a rifle-class weapon firing them is a shotgun.
constexpr int BOT_SHOTGUN_BULLET_A = 21;
constexpr int BOT_SHOTGUN_BULLET_B = 22;

class CBotCharacter {
public:
    enum EPreference : int { PREF_SMG, PREF_SHOTGUN, PREF_RIFLE, PREF_SNIPER, PREF_BAZOOKA, PREF_PISTOL, NUM_PREFERENCES };
    static constexpr int NUM_ATTRIBUTES = 10;

    CBotCharacter() { Init(); }
    // Every preference 1.0, the ideal-range fraction 0.5 (the attributes are left alone).
    void Init();
    // Attribute i in record order (fields 3 + i of the character record); null outside 0..9.
    float* Attribute(int i);

    float m_fPreference[NUM_PREFERENCES]; // SMG (also other kinds), shotgun, rifle, sniper, bazooka, pistol

    // The attributes, in record order.
    float m_fAimSkill = 0.0f;       // aim accuracy and reaction
    float m_fAggression = 0.0f;     // weapons and ammunition wanted, chase odds and ranges
    float m_fCourage = 0.0f;        // health retreat threshold 0.65 x (1 - courage)
    float m_fPatience = 0.0f;       // camping, machine-gun use, strafing, boredom time
    float m_fTeamwork = 0.0f;       // assist and follow range and odds, team-centre bias (1 or more counts)
    float m_fGrenadeUse = 0.0f;     // grenade odds in Combat and Retreat
    float m_fJumpTendency = 0.0f;   // jumps while retreating and strafing
    float m_fCrouchTendency = 0.0f; // crouching at cover and at camping points
    float m_fBurstFactor = 0.0f;    // firing bursts
    float m_fStrafeFactor = 0.0f;   // strafing, the delay before hits are felt, grenade reactions

    float m_fIdealRangeFraction = 0.5f; // where the ideal-range graph is read
};

class CWeapon;

// The rating data of one weapon slot.
class CBotWeapon {
public:
    // Graphs and preference by the weapon's kind (no weapon: as an SMG); the slot starts disabled.
    void Init(CWeapon* weapon, CBotCharacter* character);
    // -1 when disabled (nothing stored); else the rating, stored with the ammunition factor.
    float RateWeapon(CWeapon* weapon, float range);
    // The ideal-range graph at the character's fraction.
    float GetIdealRange(const CBotCharacter* character) const;

    float m_fRating = 0.0f;
    float m_fAmmoFactor = 0.0f;
    CGraph m_RangeGraph;
    CGraph m_AmmoGraph;
    CGraph m_IdealRangeGraph;
    float m_fPreference = 1.0f;
    int m_bEnabled = 0;
};
