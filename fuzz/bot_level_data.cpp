// Fuzz target: what a level gives the bots. The input holds the match settings (the number of bots
// and the eight slots), a level contents table (the character records and the model list) and a
// version-13 property file (camping points, look-at points and gun triggers). Bot creation reads the
// records for every slot (the factory has no models here, so each body is refused and its handle
// given back); bots are then built by hand in the bot block from the records, with unique names.
// The camping points are linked, the manager is set up over a scene of those bots and a gun object
// for every gun trigger, and the searches run. Every bot is armed from the table's weapon set (type
// 13) of the id the settings' second byte names, then re-armed. Nothing may be read outside the records or the
// tables, a name stays inside its field, and no collision id passes 43.

#include "fuzz/fuzz_support.h"
#include "source/BOT/botman.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsstruct.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/init.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/objectfactory.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt_private.h"
#include "tests/support/wall_lines.h"
#include "tools/bots/bot_records.h"
#include "tools/lfc/lfc_writer.h"
#include "tools/objects/object_records.h"
#include "tools/property/property_writer.h"
#include "tools/script/script_host.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace fuzz_bot_level_data {

volatile u32 g_sink;
constexpr size_t kSettingsBytes = 1 + 2 * MATCH_SLOTS;

// The input: settings bytes, a 4-byte little-endian length, the contents table, the property file.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& settings, const std::vector<uint8_t>& contents,
                           const std::vector<uint8_t>& property) {
    std::vector<uint8_t> out = settings;
    out.resize(kSettingsBytes, 0);
    const uint32_t n = static_cast<uint32_t>(contents.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    out.insert(out.end(), contents.begin(), contents.end());
    out.insert(out.end(), property.begin(), property.end());
    return out;
}

void CheckNames() {
    for (int i = 0; i < g_NumBotsCreated; ++i)
        if (!g_pBots[i] || std::memchr(g_pBots[i]->m_szName, 0, BOT_NAME_SIZE) == nullptr) std::abort();
}

// Bots built in the bot block from the slots' records, as creation would name them.
void MakeBots(const SCoreGameSettings& settings) {
    if (!ReserveBotMem(settings.botCount)) return;
    LevelFileContentsStruct_* characters = TLT_FindNextResourceByType(TLT_RES_BOT_TEMPLATE, nullptr);
    for (const SMatchSlot& slot : settings.matchSlots) {
        SBotCharacterRecord record;
        u32 model = 0;
        g_sink = g_sink + (GetBotModel(slot.character, model) ? model : 0u);
        if (!ReadBotCharacter(characters, slot.character, record)) continue;
        if (std::memchr(record.name, 0, sizeof record.name) == nullptr) std::abort();
        CBotObject* bot = MakeBotObject();
        if (!bot) break;
        ++g_NumBotsCreated;
        bot->SetCollisionId(static_cast<EClsnId>(BOT_COLLISION_BASE + 2 * g_NumBotsCreated));
        if (bot->GetCollisionId() > 43) std::abort();
        ApplyBotCharacter(bot, record);
        g_scene.Add(*bot);
    }
    FixDuplicateNames();
    CheckNames();
}

// Arms every bot from the weapon set of `setId`, then re-arms it; a bot never has more than its four
// slots enabled.
void Arm(int setId) {
    const int previous = g_levelWeaponSetID;
    g_levelWeaponSetID = setId;
    for (int i = 0; i < g_NumBotsCreated; ++i) {
        CBotObject* bot = g_pBots[i];
        bot->AddWeaponSet();
        bot->ResetWeaponSet();
        for (const CBotWeapon& weapon : bot->m_BotWeapons)
            if (weapon.m_bEnabled != 0 && weapon.m_bEnabled != 1) std::abort();
    }
    g_levelWeaponSetID = previous;
}

void Searches(u32 seed) {
    CVector3 out;
    SBotEnemyRecord enemy;
    enemy.m_vLastKnownPosition = CVector3(static_cast<float>(seed % 50), static_cast<float>(seed % 7), 0.0f);
    for (int i = 0; i < g_NumBotsCreated; ++i) {
        CBotObject* bot = g_pBots[i];
        bot->m_pCurrentEnemy = (seed >> i) & 1 ? &enemy : nullptr;
        bot->m_iCampingPoint = g_BotMan.FindCampingPoint(bot);
        if (bot->m_iCampingPoint < -1 || bot->m_iCampingPoint >= g_BotMan.m_nCampingPoints) std::abort();
        bot->m_eState = BOT_STATE_CAMP;
        const int gun = g_BotMan.FindMMG(bot);
        if (gun < -1 || gun >= g_BotMan.m_nMMG) std::abort();
        g_sink = g_sink + static_cast<u32>(g_BotMan.CalcMMGScore(bot, seed + static_cast<u32>(i), out) > 0.0f ? 1 : 0);
        g_sink = g_sink + static_cast<u32>(g_BotMan.FindClosestHealthPack(bot, out) > 0.0f ? 1 : 0);
    }
    for (int c = 0; c < g_BotMan.m_nCampingPoints; ++c) {
        const CampingPoint& p = g_BotMan.m_CampingPoints[c];
        if (p.m_uLookatCount > MAX_CP_LOOKATS) std::abort();
        for (unsigned char l = 0; l < p.m_uLookatCount; ++l)
            if (p.m_uLookat[l] >= g_BotMan.m_nLookAts) std::abort();
    }
    g_sink = g_sink + static_cast<u32>(g_BotMan.CalcTeamCentre(static_cast<int>(seed & 3)).x != 0.0f);
}

} // namespace fuzz_bot_level_data

SHOOTER_FUZZ_TARGET(bot_level_data, data, size) {
    using namespace fuzz_bot_level_data;
    if (size < kSettingsBytes + 4 || size > 1u << 18) return;
    SCoreGameSettings* previousSettings = g_GameSettings.Data();
    auto settings = std::make_unique<SCoreGameSettings>();
    settings->TotalReset();
    settings->botCount = data[0];
    for (int i = 0; i < MATCH_SLOTS; ++i) {
        settings->matchSlots[i].character = static_cast<s8>(data[1 + 2 * i]);
        settings->matchSlots[i].human = data[2 + 2 * i] & 1;
    }
    size_t at = kSettingsBytes;
    uint32_t contentsSize = 0;
    for (int i = 0; i < 4; ++i) contentsSize |= static_cast<uint32_t>(data[at + i]) << (8 * i);
    at += 4;
    if (contentsSize > size - at) return;

    void* image = Pvx_alloc("fuzz bots", contentsSize ? static_cast<int>(contentsSize) : 1, 0x400);
    if (!image) return;
    if (contentsSize) std::memcpy(image, data + at, contentsSize);
    LevelFileTable table;
    if (!LevelFile_Load(image, contentsSize, "fuzz", &table)) table = LevelFileTable{};
    at += contentsSize;

    tools::script::ScriptHost host(64);
    host.archive.put("level.bpd", std::vector<uint8_t>(data + at, data + size));
    const bool loaded = LoadPropertyBPD("level.bpd", false);
    g_toilet.failed = false;

    const LevelFileTable previousContents = g_toilet.contents;
    g_toilet.contents = table;
    g_GameSettings.SetData(settings.get());
    g_bTeamDM = data[1] & 1;
    g_NumPlayers = 1;
    g_NumBotsCreated = 0;
    g_scene.Reset();

    // Creation reads every slot's records; without models no body is made.
    TriggerObject bots{};
    CreateBots(&bots);
    if (g_NumBotsCreated != 0) std::abort();
    while (g_pGermanList)
        g_pGermanList->Destroy();
    BotClean();

    MakeBots(*settings);
    Arm(data[2]);

    // The gun objects of the gun triggers, with scripts of their triggers' classes.
    shooter_test::WallLineTester walls;
    walls.AddWall(-5.0f, 5.0f, 5.0f, 5.0f, -10.0f, 10.0f);
    std::vector<std::unique_ptr<CStaticObject>> guns;
    std::vector<std::unique_ptr<BSObject>> scripts;
    std::vector<std::unique_ptr<BSClass_struct>> classes;
    if (loaded) {
        g_BotMan.SetupCampingPoints();
        for (int i = 0; i < g_pNumTriggers && guns.size() < 12; ++i) {
            TriggerObject& t = g_pTriggerObjects[i];
            const char* cls = t.GetClassName();
            if (!cls || std::strcmp(cls, tools::bots::kBotGunScriptClass) != 0) continue;
            classes.push_back(std::make_unique<BSClass_struct>());
            std::memset(classes.back().get(), 0, sizeof(BSClass_struct));
            std::strncpy(classes.back()->m_szName, cls, BS_NAME_SIZE - 1);
            scripts.push_back(std::make_unique<BSObject>());
            scripts.back()->m_pClass = classes.back().get();
            scripts.back()->m_pTriggerObject = &t;
            guns.push_back(std::make_unique<CStaticObject>());
            CMatrix m;
            t.GetMatrix(m);
            guns.back()->SetTMLocalToWorld(m);
            guns.back()->SetScript(scripts.back().get());
            g_scene.Add(*guns.back());
        }
    }
    g_BotMan.m_bInitialised = 0;
    g_BotMan.Update(1.0f);
    if (g_BotMan.m_nMMG > MAX_MMG || g_BotMan.m_nCombatants > MAX_COMBATANTS) std::abort();
    u32 seed = static_cast<u32>(size);
    for (size_t i = 0; i < size; i += 97) seed = seed * 31u + data[i];
    Searches(seed);

    g_scene.Reset();
    for (auto& gun : guns) gun->SetScript(nullptr);
    BotRestart();
    g_BotMan.Forget();
    g_BotMan.m_nCampingPoints = g_BotMan.m_nLookAts = 0;
    g_toilet.contents = previousContents;
    g_GameSettings.SetData(previousSettings);
    g_bTeamDM = 0;
    if (loaded) FreePropertyMemory();
    Pvx_free(image);
}

SHOOTER_FUZZ_SEEDS(bot_level_data, seeds) {
    using namespace fuzz_bot_level_data;
    namespace tb = tools::bots;
    tools::level::LevelPlan plan;
    std::vector<tb::BotCharacter> characters = tb::hostile_bot_characters();
    tb::BotCharacter same;
    same.name = "Same";
    characters.push_back(same);
    characters.push_back(same);
    tb::add_bot_characters(plan, characters, {0x3001, 0x3001, 0x3001});
    // Weapon set 1 (six weapons and a grenade) and its hostile forms.
    tools::objects::WeaponSetDef set;
    set.weapons = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16};
    set.startFlags = {1, 0, 1};
    set.startRounds = {30, -4};
    set.grenadeCrc = 0x77;
    set.grenadeRounds = 2;
    plan.records.push_back(tools::objects::weapon_set_record(set));
    for (const auto& hostile : tools::objects::hostile_weapon_set_records(set)) plan.records.push_back(hostile.record);
    const std::vector<uint8_t> contents = tools::lfc::write(plan.records);

    tools::property::PropertyFile file;
    file.version = 13;
    std::vector<tb::CampingTrigger> camping = {tb::camping_point(1, 0, 0, 0), tb::camping_point(2, 20, 0, 0, 0),
                                               tb::camping_look_at(1, 3, 4, 0), tb::camping_look_at(-1, 0, 10, 0)};
    for (int i = 0; i < 10; ++i) camping.push_back(tb::camping_look_at(2, 20.0f + static_cast<float>(i), 3, 0));
    tb::BotGunTrigger gun;
    gun.maxHorizontal = 90.0f;
    gun.position[1] = 8.0f;
    tb::add_bot_triggers(file, camping, {gun, tb::BotGunTrigger{}}, true);
    const std::vector<uint8_t> property = tools::property::write_property_file(file).bytes;

    // Bots: a human, an empty slot, characters 0 to 5 (5 past the records), 7 named.
    const std::vector<uint8_t> settings = {7, 0, 1, 0xFF, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    seeds.add("hostile", Frame(settings, contents, property));
    seeds.add("no_triggers", Frame(settings, contents, {}));
    seeds.add("no_bots", Frame({0}, contents, property));
}
