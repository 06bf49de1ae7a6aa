// Fuzz target: the level contents table's validation and in-place fix-up, then every reader over
// what it accepted. Nothing may read or write outside the image; a refused image must be untouched.

#include "fuzz/fuzz_support.h"
#include "source/game_logic/warpsettings.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "tools/level/level_writer.h"
#include "tools/lfc/lfc_writer.h"
#include "tools/objects/object_records.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

SHOOTER_FUZZ_TARGET(levelfile, data, size) {
    if (size > 1u << 20) return;
    // An exact-size block of engine memory (4-byte aligned, below 4 GiB), so that an access past the
    // end is caught.
    void* image = Pvx_alloc("fuzz lfc", size ? static_cast<int>(size) : 1, 0x400);
    if (!image) return;
    if (size) std::memcpy(image, data, size);
    LevelFileTable t;
    if (!LevelFile_Load(image, static_cast<u32>(size), "fuzz", &t)) {
        if (size && std::memcmp(image, data, size) != 0) std::abort(); // a refused image is untouched
        Pvx_free(image);
        return;
    }
    volatile u32 sink = 0;
    for (LevelFileContentsStruct_* r = t.begin; r < t.end; ++r) {
        // The co-op warp settings: whatever the fields hold, every global is a finite number.
        ReadWarpSettings(r);
        for (float value : {WARP_AMBER_DIST, WARP_RED_AMBER_DIST, WARP_RED_DIST, WARP_FLASHING_DIST, WARP_FOV_DIST,
                            WARP_EFFECT_DIST_INC, WARP_REDAMBER_RED_RECIPROCAL, LEVEL_SPEC_WARP_DIST,
                            DIST_TO_ALLOW_BEFORE_WARP})
            if (!std::isfinite(value)) std::abort();
        int fields = TLT_GetNumFields(r);
        for (int f = 0; f <= fields; f++) {
            sink = sink + TLT_GetFieldValue(r, f, 0, 1) + static_cast<u32>(TLT_GetFieldNumValues(r, f));
            const LevelFileFields_* field = TLT_GetField(r, f);
            if (!field) continue;
            for (u32 v = 0; v < field->m_count && v < 64; v++) {
                const char* s = field->GetString(static_cast<int>(v));
                if (s) sink = sink + static_cast<u32>(std::strlen(s));
                sink = sink + field->GetValue(static_cast<int>(v));
            }
        }
    }
    Pvx_free(image);
}

SHOOTER_FUZZ_SEEDS(levelfile, seeds) {
    using tools::lfc::Field;
    std::vector<tools::lfc::Record> records = {
        {0, {Field::FileName("1_1_C_c0.cdb"), Field::Int(0)}},
        {27, {Field::Float(0.4f), Field::Float(200.0f), Field::Byte(12), Field::Ints({2, 0, 1})}},
        {22, {Field::Strings(LFC_KIND_NAME, {std::nullopt, "soldier", "tank"}), Field::Key(0xDEADBEEF)}},
        {9, {}},
    };
    seeds.add("sample", tools::lfc::write(records));
    seeds.add("empty", tools::lfc::write({}));
    tools::lfc::Options o;
    o.version = 1;
    o.checkWord = 0;
    seeds.add("old", tools::lfc::write(records, o));
    seeds.add("one", tools::lfc::write({{5, {Field::FileName("shared.cpt")}}}));
    // Level settings with the warp fields (102-109), as the co-op sample level writes them.
    tools::level::LevelSettings warp;
    warp.writeWarp = true;
    warp.warp[1] = 100.0f; // red-amber equal to red: no colour step
    warp.warp[6] = 40.0f;
    seeds.add("warp_settings", tools::lfc::write({tools::level::settings_record(warp)}));
    // The player's weapons: a view model's record and a multiplayer weapon set, with their hostile
    // variants.
    tools::objects::PlayerWeaponDef weapon;
    weapon.skeleton = "rifle_view.skl";
    weapon.mesh = "rifle_view.msh";
    weapon.crosshair = "cross.gsh";
    weapon.nameKey = "WEAPON_RIFLE";
    weapon.offset[0] = 0.2f;
    weapon.aimType = 3;
    tools::objects::WeaponSetDef set;
    set.grenadeCrc = 0x1234;
    set.weapons = {0xA1, 0xA2};
    set.startFlags = {1, 0};
    set.startRounds = {30, 8};
    std::vector<tools::lfc::Record> weapons = {tools::objects::player_weapon_record(weapon),
                                               tools::objects::weapon_set_record(set)};
    for (const auto& h : tools::objects::hostile_player_weapon_records(weapon)) weapons.push_back(h.record);
    for (const auto& h : tools::objects::hostile_weapon_set_records(set)) weapons.push_back(h.record);
    seeds.add("player_weapons", tools::lfc::write(weapons));
}
