#pragma once
// The name tables the sound events build their aliases from: an event's index (gun type, surface,
// op-code, ...) selects a row, and the row's text goes into the alias ("WpnFire_%s", "Mvmt_%s_%s",
// ...). The level sound tables are made with the same names (tools/ubr builds every alias they
// form). Each table has its row count beside it; an index outside 0 .. count-1 names nothing.

namespace sound_names {

constexpr int PROJECTILE_TYPES = 8; // index = projectile type - 1
constexpr int SURFACES = 41;        // index = surface - 1
constexpr int GUN_TYPES = 49;
constexpr int RELOAD_STEPS = 45;
constexpr int OP_CODES = 21;
constexpr int AI_STATES = 15;
constexpr int VOICE_TYPES = 16;

extern const char* const kProjectileTypes[PROJECTILE_TYPES];
extern const char* const kSurfaces[SURFACES];
extern const char* const kGunTypes[GUN_TYPES];
extern const char* const kReloadSteps[RELOAD_STEPS];
extern const char* const kOpCodes[OP_CODES];
extern const char* const kAiStates[AI_STATES];
extern const char* const kVoiceTypes[VOICE_TYPES];

// The row `index` of a table of `count` rows, or null outside it.
inline const char* Row(const char* const* table, int count, int index) {
    return index >= 0 && index < count ? table[index] : nullptr;
}

} // namespace sound_names
