// Creating and destroying the bots: the block of bot slots, one bot per match slot from its character
// record, unique names, the set-up after creation and the clean-up at restart; and the hooks through
// which object creation and the animated-object factory reach them.
#include "source/BOT/botman.h"

#include "source/BOT/botarea.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/objectfactory.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_memory.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

// Builds the bots in one block of memory and tears them down again. A static initialiser installs
// the hooks, through which object creation calls CreateBots and the factory calls MakeBotObject.
// CreateBots reserves the block, walks the match slots and lets CreateBot read a character record,
// obtain the object and wire it to its script handle, after which duplicate names are told apart.
// The block, g_pBots and g_NumBotsCreated belong together, since the count selects the next place
// in the block. BotSetup has work to do only once bots exist, and BotClean drops the references to
// the bots before destroying them and releasing the block.
void* g_pBotMem = nullptr;
// Pointers into the block, which owns the memory; null where no bot has been made.
CBotObject* g_pBots[MAX_BOTS] = {};
// The size of one bot in bytes, not of the whole block.
int s_BotMemSize = 0;

namespace botcreate {

int s_botMemSlots = 0; // slots in the held block

// Character record fields.
constexpr int kFieldName = 0;
constexpr int kFieldNumber = 1;
constexpr int kFieldTeam = 2;
// The attributes fill consecutive fields from here: attribute 2 is read from field 5.
constexpr int kFieldFirstAttribute = 3;
constexpr u8 kTeamAllied = 1;

// Upper-body limits of a bot's aim: the translation, the pitch range (-70 to +90 degrees) and the
// yaw range (+-20 degrees).
constexpr float kUpperPitchLow = -1.22173f, kUpperPitchHigh = 1.5708f;
constexpr float kUpperYaw = 0.349066f;

// Null when there are no settings, which both CreateBots and CreateBot take as no bots.
const SMatchSlot* MatchSlots() {
    const SCoreGameSettings* settings = g_GameSettings.Data();
    return settings ? settings->matchSlots : nullptr;
}

int BotsNamed() {
    const SCoreGameSettings* settings = g_GameSettings.Data();
    return settings ? settings->botCount : 0;
}

// The next slot from `from` that a bot takes: no human, a character index; MATCH_SLOTS when none.
int NextBotSlot(const SMatchSlot* slots, int from) {
    // With slot 0 human, slot 1 holding character 4, slot 2 character -1 and slot 3 character 0, a
    // search from 0 gives 1 and one from 2 gives 3. Character 0 is a valid index.
    for (int i = from; i < MATCH_SLOTS; ++i)
        if (slots[i].human == 0 && slots[i].character >= 0) return i;
    return MATCH_SLOTS;
}

u32 ScriptWord(BSObject* script) {
    // Script words are 32 bits wide, so the pointer is stored in its ptr32 form.
    return ptr32<BSObject>(script).word();
}

// Object creation's hook (its result type is the handle base).
BSGO_Basic* CreateBotsHook(TriggerObject* trigger) {
    // The wrapper is needed because a function pointer does not convert when the return types
    // differ, even though the returned pointer itself converts to its base.
    return CreateBots(trigger);
}

// Installed before main runs: the factory's maker is a plain pointer, and the hooks a plain record.
[[maybe_unused]] const bool s_botHooksInstalled = [] {
    CAnimObjectFactory::SetBotMaker(MakeBotObject);
    SObjectCreationBotHooks hooks;
    hooks.createBots = CreateBotsHook;
    hooks.botSetup = BotSetup;
    hooks.botAt = BotAt;
    ObjectCreationSetBotHooks(hooks);
    return true;
}();

} // namespace botcreate

// --- the block -----------------------------------------------------------------------------------------

bool ReserveBotMem(int slots) {
    // Makes sure a block is held. One already held is kept whatever its size: with 4 slots held, a
    // request for 8 answers true and still leaves 4.
    s_BotMemSize = static_cast<int>(sizeof(CBotObject));
    if (g_pBotMem) return true;
    if (slots <= 0) return false;
    if (slots > MAX_BOTS) slots = MAX_BOTS;
    g_pBotMem = Pvx_alloc("CreateBots", slots * s_BotMemSize, PVX_FLAG_CLASSALIGN);
    // The capacity follows the result of the allocation, so a failure leaves 0 slots and GetBotMem
    // hands out nothing.
    botcreate::s_botMemSlots = g_pBotMem ? slots : 0;
    if (!g_pBotMem) DebugMsg("CreateBots: no memory for %d bots\n", slots);
    return g_pBotMem != nullptr;
}

// The address of the next free place, or null without a block or with the block full. With 2 bots
// counted it lies 2 * s_BotMemSize bytes in. The count is not raised here.
void* GetBotMem() {
    s_BotMemSize = static_cast<int>(sizeof(CBotObject));
    if (!g_pBotMem || g_NumBotsCreated < 0 || g_NumBotsCreated >= botcreate::s_botMemSlots) return nullptr;
    return static_cast<u8*>(g_pBotMem) + static_cast<size_t>(g_NumBotsCreated) * static_cast<size_t>(s_BotMemSize);
}

// Constructs the bot inside the block with placement new. Such an object must never be deleted;
// DestroyBots calls its destructor and the memory goes back with the block.
CBotObject* MakeBotObject() {
    void* memory = GetBotMem();
    if (!memory) return nullptr;
    CBotObject* bot = new (memory) CBotObject;
    g_pBots[g_NumBotsCreated] = bot;
    return bot;
}

// Answers null for any index outside the live count, so callers can loop without checking the
// table themselves.
CBotObject* BotAt(int index) {
    return index >= 0 && index < MAX_BOTS && index < g_NumBotsCreated ? g_pBots[index] : nullptr;
}

// Runs the destructors but keeps the block. Clearing each entry and the count makes a second call
// harmless and lets the places be used again.
void DestroyBots() {
    for (CBotObject*& bot : g_pBots) {
        if (bot) bot->~CBotObject();
        bot = nullptr;
    }
    g_NumBotsCreated = 0;
}

// The order matters: the destructors must run while the block is still held, and the manager must
// let go of the bots before they are gone.
void BotClean() {
    CleanBotAreaData();
    // The manager's lists name the bots and guns about to go.
    g_BotMan.Forget();
    DestroyBots();
    if (g_pBotMem) Pvx_free(g_pBotMem);
    g_pBotMem = nullptr;
    // The capacity must fall with the pointer, as GetBotMem measures the count against it.
    botcreate::s_botMemSlots = 0;
}

// After this no block is held, so new bots need CreateBots to reserve one again.
void BotRestart() {
    BotClean();
    g_NumBotsCreated = 0;
    g_BotMan.m_fClock = 0.0f;
    // The shared peek and look clocks would lie ahead of the restarted bot clock and hold every peek.
    ResetBotCombatClocks();
}

// --- character records -------------------------------------------------------------------------------

bool ReadBotCharacter(LevelFileContentsStruct_* characters, int index, SBotCharacterRecord& out) {
    // Cleared first, so a failed read leaves no values of an earlier character behind.
    out = SBotCharacterRecord();
    const LevelFileTable table = TLT_GetContents();
    // The pointer is checked against the table before the subtraction, and the index against the
    // records that remain: with 100 records and `characters` at record 90, indices 0 to 9 pass.
    if (!characters || index < 0 || characters < table.begin || characters >= table.end ||
        index >= table.end - characters)
        return false;
    const LevelFileContentsStruct_* record = characters + index;
    // The index may run past the last bot template into records of another kind within the same
    // table.
    if (record->m_type != TLT_RES_BOT_TEMPLATE) return false;

    const char* name = TLT_GetFieldString(record, botcreate::kFieldName);
    if (!name) DebugMsg("Bots: character %d has no name\n", index);
    std::snprintf(out.name, sizeof out.name, "%s", name ? name : "");
    // snprintf ends the text with a zero byte, so a name as long as the buffer has already lost
    // its last character.
    if (name && std::strlen(name) >= sizeof out.name)
        DebugMsg("Bots: the name of character %d is cut to \"%s\"\n", index, out.name);
    out.number = TLT_GetFieldInt(record, botcreate::kFieldNumber);
    out.team = static_cast<u8>(TLT_GetFieldInt(record, botcreate::kFieldTeam));
    int missing = 0;
    for (int i = 0; i < CBotCharacter::NUM_ATTRIBUTES; ++i) {
        const int field = botcreate::kFieldFirstAttribute + i;
        // A lacking field is only counted here, so that one message covers them all; its value is
        // still read below.
        if (TLT_GetFieldNumValues(record, field) <= 0) ++missing;
        const float value = TLT_GetFieldFloat(record, field);
        if (!std::isfinite(value)) {
            DebugMsg("Bots: attribute %d of character %d is not a number; 0 is used\n", i, index);
            // Skips the store, so the attribute keeps its value from the reset at the top.
            continue;
        }
        out.attributes[i] = value;
    }
    if (missing > 0) DebugMsg("Bots: character %d lacks %d attributes; they are 0\n", index, missing);
    return true;
}

// The index is the character index, the same one that selects the record, so the model list has to
// follow the order of the bot templates.
bool GetBotModel(int index, u32& model) {
    const LevelFileContentsStruct_* models = TLT_FindNextResourceByType(TLT_RES_MP_CHARACTERS, nullptr);
    if (index < 0 || index >= TLT_GetFieldNumValues(models, 0)) return false;
    model = TLT_GetFieldValue(models, 0, index);
    return true;
}

void ApplyBotCharacter(CBotObject* bot, const SBotCharacterRecord& record) {
    if (!bot) return;
    bot->SetName(record.name);
    bot->m_iCharacterNumber = record.number;
    // The AI object gets the team in every mode, while m_mpTeam is set only in team deathmatch.
    if (CAIObject* ai = bot->GetAIObject()) ai->SetTeam(record.team);
    if (g_bTeamDM) bot->m_mpTeam = record.team;
    DebugMsg("Bot %d : %s, Team : %s \n", record.number, bot->m_szName,
             record.team == botcreate::kTeamAllied ? "TEAM_ALLIED" : "TEAM_AXIS");
    for (int i = 0; i < CBotCharacter::NUM_ATTRIBUTES; ++i)
        *bot->m_Character.Attribute(i) = record.attributes[i];
}

// --- creation ----------------------------------------------------------------------------------------

BSGO_Soldier* CreateBots(TriggerObject* trigger) {
    // Makes up to the named number of bots and returns the handle of the last one made, or null
    // when there is none.
    PvxAllocIdScope allocId("CreateBots");
    const SMatchSlot* slots = botcreate::MatchSlots();
    int wanted = slots ? botcreate::BotsNamed() : 0;
    if (wanted > MAX_BOTS) {
        DebugMsg("CreateBots: %d bots named, %d made\n", wanted, MAX_BOTS);
        wanted = MAX_BOTS;
    }
    if (wanted <= 0 || !ReserveBotMem(wanted)) return nullptr;

    // The first template in the table; the character indices of the slots count from this record.
    LevelFileContentsStruct_* characters = TLT_FindNextResourceByType(TLT_RES_BOT_TEMPLATE, nullptr);
    BSGO_Soldier* last = nullptr;
    int slot = -1;
    for (int i = 0; i < wanted; ++i) {
        // Starting from -1, the search goes on behind the slot used last, so no slot is taken
        // twice.
        slot = botcreate::NextBotSlot(slots, slot + 1);
        if (slot >= MATCH_SLOTS) {
            DebugMsg("CreateBots: %d bots named, only %d match slots hold one\n", wanted, i);
            break;
        }
        // A slot whose bot fails still uses up one of the wanted turns, and `last` keeps the
        // previous success.
        if (BSGO_Soldier* made = CreateBot(trigger, slot, characters)) last = made;
    }
    // Waits until all bots are made, because the number added to a name depends on how many share
    // it.
    FixDuplicateNames();
    return last;
}

// Makes one bot for a match slot. The record and the model are checked before anything is
// allocated, so those failures have nothing to undo.
BSGO_Soldier* CreateBot(TriggerObject* trigger, int slot, LevelFileContentsStruct_* characters) {
    PvxAllocIdScope allocId("CreateBot");
    const SMatchSlot* slots = botcreate::MatchSlots();
    if (!trigger || !slots || slot < 0 || slot >= MATCH_SLOTS) return nullptr;
    const int c = slots[slot].character;
    SBotCharacterRecord record;
    u32 model = 0;
    if (!ReadBotCharacter(characters, c, record)) {
        DebugMsg("CreateBot: no character record %d for match slot %d; no bot\n", c, slot);
        return nullptr;
    }
    if (!GetBotModel(c, model)) {
        DebugMsg("CreateBot: no model for character %d of match slot %d; no bot\n", c, slot);
        return nullptr;
    }

    BSGO_Soldier* handle = new BSGO_Soldier();
    if (!handle) {
        DebugMsg("CreateBot: no soldier handle left; no bot\n");
        return nullptr;
    }
    CAnimObject* anim = g_AnimObjFactory.AllocateObject(model, OBJECT_CLASS_BOT);
    CBotObject* bot = anim ? anim->AsBotObject() : nullptr;
    if (!bot) {
        DebugMsg("CreateBot: the factory made no bot of model 0x%08x; no bot\n", model);
        delete handle;
        return nullptr;
    }
    // The handle joins the list only once it has a bot; until then the failure path above can
    // simply delete it.
    AddObjectToList(handle, &g_pGermanList);

    // Ids go up in steps of two: counts 0, 1 and 2 give the base, base + 2 and base + 4.
    bot->SetCollisionId(static_cast<EClsnId>(BOT_COLLISION_BASE + 2 * g_NumBotsCreated));
    bot->Reset();
    // Creation picks no place to play from; Respawn is what moves the bot to a start point.
    bot->SetPosition(CVector3(0.0f, 0.0f, 1000.0f));
    bot->Yaw(0.0f);
    g_scene.Add(*bot);

    handle->SetSoldier(bot);
    handle->m_proximity = _ProximityData();
    handle->SetScriptFloat(BSGO_WORD_HEALTH, trigger->GetHitPoints());
    const char* childScript = trigger->GetChildScript();
    BSObject* script = nullptr;
    if (childScript && *childScript)
        CreateBSObject(childScript, &handle->m_pScriptObject, handle, trigger, &script);
    // The handle and the bot both know the script before its start event is raised, so the event's
    // handling can already reach them.
    if (script) {
        handle->SetScriptWord(BSGO_SOLDIER_WORD_SCRIPT, botcreate::ScriptWord(script));
        bot->SetScript(script);
        BSObjectTriggerEvent(script, BOT_EVENT_START, nullptr, nullptr, false);
    }

    bot->InitAI();
    bot->SetCurrentWeapon(0, 0, false);
    // Stands after InitAI because the record's team is handed to the bot's AI object.
    ApplyBotCharacter(bot, record);
    bot->SetUpperTranslation(CVector3(0.0f, 0.0f, 1.0f));
    bot->SetUpperXAngleDifference(botcreate::kUpperPitchLow, botcreate::kUpperPitchHigh);
    bot->SetUpperZAngleDifference(-botcreate::kUpperYaw, botcreate::kUpperYaw);
    ForceUpdateProximityTriggerStatus(handle, false);
    // The bots' indices follow those of the players: with 2 players and a count of 3 the index is
    // 4.
    bot->SetPlayerIndex(static_cast<unsigned char>(g_NumPlayers + g_NumBotsCreated - 1));
    return handle;
}

// Tells bots of the same name apart by a number, counting down. Three bots named Max become Max3,
// Max2 and Max: each renaming lowers the count, and the bot that meets a count of 1 keeps the
// plain name.
void FixDuplicateNames() {
    struct SName {
        char text[BOT_NAME_SIZE];
        int count;
    } names[MAX_BOTS] = {};
    // Each bot adds at most one entry, so the table of MAX_BOTS names cannot overflow.
    int distinct = 0;
    const int bots = g_NumBotsCreated < MAX_BOTS ? g_NumBotsCreated : MAX_BOTS;
    auto find = [&](const char* name) -> SName* {
        for (int i = 0; i < distinct; ++i)
            if (std::strncmp(names[i].text, name, BOT_NAME_SIZE) == 0) return &names[i];
        return nullptr;
    };
    for (int i = 0; i < bots; ++i) {
        const CBotObject* bot = g_pBots[i];
        if (!bot) continue;
        if (SName* same = find(bot->m_szName)) {
            ++same->count;
        } else {
            std::snprintf(names[distinct].text, BOT_NAME_SIZE, "%s", bot->m_szName);
            names[distinct++].count = 1;
        }
    }
    // A second pass is needed because the counts are complete only after every name has been seen.
    // The table keeps the unnumbered text, so later bots of that name still find their entry.
    for (int i = 0; i < bots; ++i) {
        CBotObject* bot = g_pBots[i];
        SName* same = bot ? find(bot->m_szName) : nullptr;
        if (!same || same->count == 1) continue;
        // One digit: at most MAX_BOTS share a name. A name of 10 or 11 characters keeps its first 9.
        char renamed[BOT_NAME_SIZE];
        std::snprintf(renamed, sizeof renamed, "%.9s%d", same->text, same->count);
        bot->SetName(renamed);
        --same->count;
    }
}

void BotSetup() {
    // Without bots the navigation data is left alone, so this has to come after the bots are
    // created.
    if (g_NumBotsCreated <= 0) return;
    g_BotMan.m_bInitialised = 0;
    InitBotAreaData();
    g_BotMan.SetupCampingPoints();
    FindJumpConnections2();
    InitAreaEdges();
    ShrinkAreaMesh();
}
