// The sample disc's weapons and the tracer texture.
#include "tools/weapons/sample_weapons.h"

#include "source/system/crc.h"
#include "source/system/levelfile.h"
#include "tools/compartment/compartment_model.h"
#include "tools/hud/hud_pictures.h"
#include "tools/objects/object_records.h"
#include "tools/script/level_script.h"
#include "tools/shape/shape_writer.h"
#include "tools/weapons/weapon_params_writer.h"

#include <cmath>
#include <set>
#include <string>

namespace tools::weapons {

namespace {

constexpr u32 kMuzzleFlashNpcCrc = 0xB095BE01u;
constexpr u32 kMuzzleFlashPlayerCrc = 0xAE37DA9Cu;
// The pictures the rifle's and the grenade's round records name (".tga" read as ".gsh").
constexpr const char* kRifleRoundIconFile = "rifleammo.gsh";
constexpr const char* kGrenadeIconFile = "grenadeammo.gsh";

// A picture of `width` x `height` texels of white whose alpha falls off from the middle row.
std::vector<uint8_t> FadingPicture(int width, int height) {
    tools::shape::Entry e;
    e.name = "pict";
    e.image = tools::shape::image(tools::shape::RGBA8, static_cast<s16>(width), static_cast<s16>(height));
    std::vector<u8> rgba;
    for (int y = 0; y < height; ++y) {
        const float edge = 1.0f - std::fabs((static_cast<float>(y) + 0.5f) / static_cast<float>(height) * 2.0f - 1.0f);
        const u8 alpha = static_cast<u8>(64.0f + 191.0f * edge);
        for (int x = 0; x < width; ++x) rgba.insert(rgba.end(), {255, 255, 255, alpha});
    }
    e.image.data = tools::shape::texels(tools::shape::RGBA8, static_cast<u32>(width), static_cast<u32>(height), rgba, 0,
                                        e.image.swizzled);
    return tools::shape::write({e});
}

void FlashPutU16(std::vector<u8>& out, u16 v) {
    out.push_back(u8(v >> 8));
    out.push_back(u8(v));
}

// Mesh positions: signed 16-bit with 8 fraction bits.
u16 FlashPosition(float value) {
    return u16(s16(std::lround(value * 256.0f)));
}

} // namespace

void AddMountedGunWeapons(File& file) {
    auto mounted = [](const char* name, u32 crc, s16 table, s16 bullet, s16 sound) {
        Weapon w;
        w.name = name;
        w.crc = static_cast<s32>(crc);
        w.bulletTable = table;
        w.bulletType = bullet;
        w.fireInterval = kMountedGunFireInterval;
        w.clipSize = 100;
        w.maxRounds = 999;
        w.bulletSpeed = 6.0f;
        w.gunshotSound = sound;
        w.meshName = std::string(name) + ".msh";
        w.spriteName = "mountedgun.gsh";
        return Record::Of(w);
    };
    // Gun types 31 "WC_MMG", 33 "Lewis_MG" and 48 "TankTurret"; rounds: the rifle's (projectile 5)
    // and the bazooka's (thrown 0).
    file.records.push_back(mounted("MountedMG", kMountedMachineGunCrc, 1, 5, 31));
    file.records.push_back(mounted("MountedHeavyMG", kMountedHeavyMachineGunCrc, 1, 5, 33));
    file.records.push_back(mounted("MountedTurret", kMountedTurretCrc, 0, 0, 48));
    file.records.push_back(mounted("SoldierMountedMG", kSoldierMountedGunCrc, 1, kSoldierGunRound, 31));
    for (Record& r : file.records)
        if (r.kind == Record::PROJECTILE && r.projectile.index == kSoldierGunRound) {
            r.projectile.crc = static_cast<s32>(GetStringCRC("SoldierGunRound"));
            r.projectile.spriteName = "rifleammo.tga";
            r.projectile.damage = kSoldierGunRoundDamage;
            r.projectile.tracerWidth = 1.0f;
            r.projectile.tracerDelay = 2.0f;
        }
}

void AddSampleWeapons(tools::level::LevelPlan& plan) {
    File file = SampleFile();
    AddMountedGunWeapons(file);
    // The soldiers' rifle: the rifle's parameters under its own name, a rifle (kind 2) so that the
    // cover and grenade responses take it.
    for (const Record& r : SampleFile().records)
        if (r.kind == Record::WEAPON && r.weapon.name == "Rifle") {
            Record soldierRifle = r;
            soldierRifle.weapon.name = tools::script::kSampleSoldierRifle;
            soldierRifle.weapon.meshName = std::string(tools::script::kSampleSoldierRifle) + ".msh";
            soldierRifle.weapon.weaponKind = 2;
            file.records.push_back(soldierRifle);
        }
    const std::vector<u8> bytes = Write(file);
    tools::lfc::Record names;
    names.type = TLT_RES_LEVEL_NAMES;
    for (int i = 0; i < 3; ++i) names.fields.push_back(tools::lfc::Field::Int(0));
    for (const char* name : {"weapons_easy.wpn", "weapons_medium.wpn", "weapons_hard.wpn", "weapons_mp.wpn"}) {
        names.fields.push_back(tools::lfc::Field::FileName(name));
        plan.levelFiles.push_back({name, bytes});
    }
    // The mounted guns' muzzle-flash scales and cross-hair.
    names.fields.push_back(tools::lfc::Field::Floats({1.0f, 1.5f, 1.0f}));
    names.fields.push_back(tools::lfc::Field::FileName(kMountedCrosshairFile));
    plan.levelFiles.push_back({kMountedCrosshairFile, FadingPicture(16, 16)});
    plan.records.push_back(names);
    // The player's grenades: three of the weapon file's grenade.
    plan.settings.playerGrenade = GetStringCRC("Grenade");
    plan.settings.playerGrenadeCount = 3;

    std::set<std::string> pictures, meshes;
    for (const Record& r : file.records) {
        if (r.kind == Record::WEAPON) {
            pictures.insert(r.weapon.spriteName);
            meshes.insert(r.weapon.meshName);
        } else if (r.kind == Record::PROJECTILE || r.kind == Record::THROWN) {
            std::string name = r.kind == Record::PROJECTILE ? r.projectile.spriteName : r.thrown.spriteName;
            if (name.empty()) continue;
            pictures.insert(name.substr(0, name.rfind('.')) + ".gsh");
        }
    }
    // The rifle's rounds and the grenade have icons the heads-up display shows; the others a plain picture.
    for (const std::string& name : pictures) {
        if (name == kRifleRoundIconFile)
            plan.levelFiles.push_back({name, tools::hud::rifle_round_icon()});
        else if (name == kGrenadeIconFile)
            plan.levelFiles.push_back({name, tools::hud::grenade_icon()});
        else
            plan.levelFiles.push_back({name, FadingPicture(8, 8)});
    }
    // Each weapon's definition: its mesh, its muzzle-flash scale and its muzzle particle.
    for (const Record& r : file.records) {
        if (r.kind != Record::WEAPON) continue;
        tools::objects::StaticObjectDef def;
        def.files = {r.weapon.meshName};
        def.nameCrc = r.weapon.crc ? static_cast<uint32_t>(*r.weapon.crc) : GetStringCRC(r.weapon.name.c_str());
        def.muzzleFlashScale = r.weapon.bulletTable != 0 ? 1.0f : 0.0f;
        def.muzzleParticleCrc = r.weapon.bulletTable != 0 ? GetStringCRC("muzzle_smoke") : 0u;
        // The soldiers' rifle hands the fight to its script through the AI's rifle behaviour.
        if (r.weapon.name == tools::script::kSampleSoldierRifle) {
            def.scriptClass = tools::script::kSampleSoldierRifleClass;
            def.aiBehaviorCrc = GetStringCRC("Rifle");
        }
        plan.records.push_back(tools::objects::static_object_record(def));
    }
    meshes.erase("muzzleflash.msh");
    // Guns are held by their grip (either hand's locator, at the model's origin) and fire from the
    // muzzle locator at their front; thrown weapons have neither.
    std::set<std::string> guns;
    for (const Record& r : file.records)
        if (r.kind == Record::WEAPON && r.weapon.bulletTable != 0) guns.insert(r.weapon.meshName);
    for (const std::string& name : meshes)
        plan.levelFiles.push_back({name, guns.count(name) ? GunMeshRecord() : EmptyMeshRecord()});
    AddMuzzleFlashes(plan);
}

std::vector<u8> GunMeshRecord() {
    tools::objects::MeshNodeDef left, right, muzzle;
    left.id = kLeftHandLocator;
    right.id = kRightHandLocator;
    muzzle.id = kMuzzleLocator;
    muzzle.matrix[13] = kGunMuzzleForward;
    const float lo[3] = {-0.03f, -kGunStockBack, -0.05f}, hi[3] = {0.03f, kGunMuzzleForward, 0.05f};
    return tools::objects::write_static_mesh({left, right, muzzle}, BoxModelObject(lo, hi, kGunColour));
}

std::vector<u8> BoxModelObject(const float lo[3], const float hi[3], u32 colour) {
    tools::compartment::Geometry g;
    g.name = "box";
    tools::rendermethods::Fixture& f = g.fixture;
    f.method = "Kvt3_Msh_Color";
    f.type = Prism::PT_TRIANGLELIST;
    f.vertices = 0;
    // Corner k has bit 0 for x, 1 for y, 2 for z at the high side; each face two triangles, both
    // windings so no culling hides it.
    static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    static const int order[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    for (const auto& face : faces)
        for (int k : order) {
            const int corner = face[k];
            for (int i = 0; i < 3; ++i) FlashPutU16(f.positions, FlashPosition((corner >> i) & 1 ? hi[i] : lo[i]));
            for (int i = 0; i < 4; ++i) f.colours.push_back(u8(colour >> (24 - 8 * i)));
            for (int i = 0; i < 3; ++i) f.normals.push_back(0);
            for (int i = 0; i < 2; ++i) FlashPutU16(f.uvs[0], 0);
            ++f.vertices;
        }
    tools::compartment::CompartmentModel model;
    model.geometries.push_back(g);
    float radius = 0.0f;
    for (int i = 0; i < 3; ++i) {
        model.centre[i] = 0.5f * (lo[i] + hi[i]);
        radius += (hi[i] - lo[i]) * (hi[i] - lo[i]) * 0.25f;
    }
    model.radius = std::sqrt(radius);
    model.models = {"box"};
    return tools::compartment::CompartmentModelObject(model);
}

std::vector<u8> MuzzleFlashMeshRecord() {
    // Two crossed quads along the barrel (+y), bright yellow at the muzzle fading to orange.
    tools::compartment::CompartmentModel model;
    const float quads[2][4][3] = {
        {{-0.08f, 0.0f, 0.0f}, {0.08f, 0.0f, 0.0f}, {0.08f, 0.3f, 0.0f}, {-0.08f, 0.3f, 0.0f}},
        {{0.0f, 0.0f, -0.08f}, {0.0f, 0.0f, 0.08f}, {0.0f, 0.3f, 0.08f}, {0.0f, 0.3f, -0.08f}},
    };
    static const char* const names[2] = {"flash_flat", "flash_upright"};
    for (int q = 0; q < 2; ++q) {
        tools::compartment::Geometry g;
        g.name = names[q];
        tools::rendermethods::Fixture& f = g.fixture;
        f.method = "Kvt3_Msh_Color";
        f.type = Prism::PT_TRIANGLELIST;
        f.vertices = 12; // both faces
        static const int order[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        for (int k : order) {
            for (int i = 0; i < 3; ++i) FlashPutU16(f.positions, FlashPosition(quads[q][k][i]));
            const u32 colour = quads[q][k][1] > 0.0f ? 0x804010FFu : 0x808040FFu;
            for (int i = 0; i < 4; ++i) f.colours.push_back(u8(colour >> (24 - 8 * i)));
            for (int i = 0; i < 3; ++i) f.normals.push_back(0);
            for (int i = 0; i < 2; ++i) FlashPutU16(f.uvs[0], 0);
        }
        model.geometries.push_back(g);
    }
    model.centre[1] = 0.15f;
    model.radius = 0.35f;
    model.models = {"flash"};
    return tools::objects::write_static_mesh({}, tools::compartment::CompartmentModelObject(model));
}

void AddMuzzleFlashes(tools::level::LevelPlan& plan) {
    plan.levelFiles.push_back({"muzzleflash.msh", MuzzleFlashMeshRecord()});
    plan.levelFiles.push_back({kPlayerMuzzleFlashFile, FadingPicture(16, 16)});
    for (u32 crc : {kMuzzleFlashNpcCrc, kMuzzleFlashPlayerCrc}) {
        tools::lfc::Record flash;
        flash.type = TLT_RES_STATIC_MESH;
        flash.fields = {tools::lfc::Field::Int(0), tools::lfc::Field::FileName("muzzleflash.msh"),
                        tools::lfc::Field::Int(static_cast<s32>(crc)), tools::lfc::Field::Int(0)};
        plan.records.push_back(flash);
    }
    // Room for the static objects the level makes (the muzzle flashes among them).
    plan.settings.overrides.emplace(51, tools::lfc::Field::Int(16));
}

std::vector<uint8_t> TracerShapeFile() {
    return FadingPicture(32, 8);
}

} // namespace tools::weapons
