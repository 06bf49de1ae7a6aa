#pragma once
// How a bot judges its weapons (placeholder of the bots' weapon rating, `shooter` only): small
// piecewise-linear graphs and the per-slot record that holds them. Only what the cover search reads
// is here: the graph, the ideal-range tables and the slot record's ideal-range graph, from which a
// bot's shortest and longest preferred fighting distances come (`CBotObject::GetMinWeaponRange`,
// `GetMaxWeaponRange`: the current slot's ideal-range graph at 0 and at 1). The rating itself, the
// set-up by weapon kind and the bot character are still to come. Main thread.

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

// Preferred fighting distances, x from 0 (shortest) to 1 (longest).
extern const SGraphPair ShotGun_IdealRange[2];
extern const SGraphPair SMG_IdealRange[2];
extern const SGraphPair Rifle_IdealRange[2];
extern const SGraphPair Sniper_IdealRange[2];

// The rating data of one weapon slot.
class CBotWeapon {
public:
    float m_fRating = 0.0f;
    float m_fAmmoFactor = 0.0f;
    CGraph m_RangeGraph;
    CGraph m_AmmoGraph;
    CGraph m_IdealRangeGraph;
    float m_fPreference = 1.0f;
    int m_bEnabled = 0;
};
