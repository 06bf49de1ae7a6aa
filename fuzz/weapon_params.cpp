// Fuzz target: a weapon parameter file read by both loaders. Nothing may read outside the file (it
// lies in an exact-size block of engine memory); a refused file leaves the loader's tables empty;
// an accepted one gives tables of at least 36 and 12 records and names terminated in their fields.

#include "fuzz/fuzz_support.h"
#include "source/system/pvx_alloc.h"
#include "source/weapons/weaponparams.h"
#include "tools/weapons/weapon_params_writer.h"

#include <cstdlib>
#include <cstring>

namespace fuzz_weapon_params {

template <size_t N> void CheckName(const char (&name)[N]) {
    if (!std::memchr(name, 0, N)) std::abort();
}

} // namespace fuzz_weapon_params

SHOOTER_FUZZ_TARGET(weapon_params, data, size) {
    if (size > 1u << 16) return;
    void* file = Pvx_alloc("fuzz weapon parameters", size ? static_cast<int>(size) : 1, 0x400);
    if (!file) return;
    if (size) std::memcpy(file, data, size);
    for (EWeaponParamsReader reader : {WEAPON_PARAMS_READ_WEAPONS, WEAPON_PARAMS_READ_BULLETS}) {
        SWeaponParamsFile out;
        char fault[128];
        if (!WeaponParams_Parse(file, static_cast<int>(size), "fuzz", reader, out, fault, sizeof fault)) {
            if (!out.weapons.empty() || !out.projectiles.empty() || !out.thrown.empty()) std::abort();
            continue;
        }
        for (const WeaponProperties_struct& w : out.weapons) {
            CheckName(w.meshName);
            CheckName(w.spriteName);
        }
        if (reader == WEAPON_PARAMS_READ_BULLETS &&
            (out.projectiles.size() < PROJECTILE_TABLE_MIN_RECORDS || out.thrown.size() < THROWN_TABLE_MIN_RECORDS))
            std::abort();
        for (const ProjectileBulletProperties_struct& p : out.projectiles) CheckName(p.spriteName);
        for (const ThrownBulletProperties_struct& t : out.thrown) CheckName(t.spriteName);
    }
    Pvx_free(file);
}

SHOOTER_FUZZ_SEEDS(weapon_params, seeds) {
    seeds.add("sample", tools::weapons::Write(tools::weapons::SampleFile()));
    for (const tools::weapons::HostileFile& file : tools::weapons::Hostile()) seeds.add(file.name, file.bytes);
}
