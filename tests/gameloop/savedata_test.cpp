// Save records, player state, save points, save slots and the save-point stream round trip.

#include "tests/gameloop/gameloop_fixture.h"

#include "source/ai_script/objectcreation.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/proptree.h"
#include "source/shell/shellmanager.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/music_bed.h"
#include "source/ai_script/triggerobject.h"
#include "tools/script/script_host.h"
#include "source/display/fog.h"
#include "source/object/playerobject.h"
#include "source/game_logic/profile.h"
#include "source/screen.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/sound/ambientsound.h"
#include "source/UserInterface/objectives.h"
#include "source/UserInterface/pausemenu.h"
#include "lib/system/timestamp.h"

namespace {

using gameloop_test::GameloopTest;
using gameloop_test::Reports;

// Drives the save data through the global g_GameSettings and checks the current record, reached as
// settings->save(), against the level-start copy and the slots of a profile. Saving at a save
// point takes two steps: TriggerSavePointResponse notes the point and leaves a request, and
// PerformSavePointResponse later acts on it. StoreSaveData(true) gathers the live state and writes
// a stream if a save point is set, and RestoreSerializedData puts that state back and tells the
// scripts. The trigger table, links, players and fog are globals too, so a test that points one of
// them at its own locals has to put the old value back before it returns.
class SaveData : public GameloopTest {};

TEST_F(SaveData, ResetsKeepWhatTheyShould) {
    SSaveData save;
    EXPECT_EQ(save.oneShotBankId, -1);
    EXPECT_EQ(save.ambientTrackEvent, -12);
    for (int i = 0; i < SAVE_START_SLOTS; ++i)
        EXPECT_EQ(save.startCompartment[i], i);

    // The record is filled with values that differ from a fresh one, so each check after the reset
    // tells a kept field from a cleared one.
    save.SetMissionAndLevel(3, 4);
    save.SetSavePoint(7);
    save.SetLevelCompleted(true);
    save.levelWord |= SAVEWORD_MP_EXIT_TO_MAIN | (0x12u << SAVEWORD_PERSIST_SHIFT);
    save.health[1] = 50.0f;
    // The flags combine the selectable bit, bit 31, with 0x10, so the reset can be seen to mask
    // one bit while the weapon itself goes to 0.
    save.ammo[0][3] = {0x1234, 5, 6, SCRC_Ammo::SELECTABLE | 0x10};
    save.stats.hits = 9;
    // A fresh record holds 0 here, since slot i starts as compartment i, so a reset that refilled
    // the slots would turn this 9 back into 0.
    save.startCompartment[0] = 9;
    save.LevelReset();
    EXPECT_EQ(save.Mission(), 3);
    EXPECT_EQ(save.Level(), 4);
    EXPECT_EQ(save.SavePoint(), 0);
    EXPECT_FALSE(save.LevelCompleted());
    EXPECT_EQ(save.levelWord & 0xFFFFu, SAVEWORD_MP_EXIT_TO_MAIN) << "bits 15-1 cleared, bit 0 kept";
    EXPECT_EQ(save.health[1], 0.0f);
    EXPECT_EQ(save.ammo[0][3].weaponCrc, 0u);
    EXPECT_EQ(save.ammo[0][3].flags, 0x10u) << "only bit 31 of the flags is cleared";
    EXPECT_EQ(save.stats.hits, 0);
    EXPECT_EQ(save.startCompartment[0], 9) << "a level reset keeps the start compartments";
    // Mission 3 and level 4 outlived the level reset, and it takes the total reset to drop them.
    save.TotalReset();
    EXPECT_EQ(save.Mission(), 0);
    EXPECT_EQ(save.Level(), 0);
}

TEST_F(SaveData, AmmunitionRecordsPerWeapon) {
    // Eight weapons fill the records of player 1: weapon 3 gets 30 and 3, weapon 8 gets 80 and 8.
    // The table has to be full for the ninth weapon below to find no room.
    for (u32 crc = 1; crc <= 8; ++crc)
        g_GameSettings.SetCurrentAmmo(crc, static_cast<int>(crc * 10), static_cast<int>(crc), 1);
    g_GameSettings.SetCurrentAmmo(9, 99, 99, 1); // a ninth weapon has no record
    g_GameSettings.SetCurrentAmmo(3, 33, 3, 1);  // the weapon's own record is updated
    int a = -1, b = -1;
    g_GameSettings.GetCurrentAmmo(3, a, b, 1);
    EXPECT_EQ(a, 33);
    EXPECT_EQ(b, 3);
    // The variables still hold 33 and 3 from the call before, so the zeros show that both outputs
    // are written even for a weapon without a record.
    g_GameSettings.GetCurrentAmmo(9, a, b, 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    g_GameSettings.GetCurrentAmmo(3, a, b, 0);
    EXPECT_EQ(a, 0) << "players have their own records";

    // Storing ammunition does not make a weapon selectable; that takes a call of its own, and it
    // needs an existing record to land in.
    EXPECT_FALSE(g_GameSettings.GetIfCurrentWeaponSelectable(5, 1));
    g_GameSettings.SetIfCurrentWeaponSelectable(5, true, 1);
    g_GameSettings.SetIfCurrentWeaponSelectable(9, true, 1); // none: nothing
    EXPECT_TRUE(g_GameSettings.GetIfCurrentWeaponSelectable(5, 1));
    EXPECT_FALSE(g_GameSettings.GetIfCurrentWeaponSelectable(9, 1));

    // The return value tells whether a weapon has been set for the player, and the weapon itself
    // comes back through the reference.
    u32 weapon = 1;
    EXPECT_FALSE(g_GameSettings.GetCurrentWeapon(weapon, 0));
    g_GameSettings.SetCurrentWeapon(0xABCD, 0);
    EXPECT_TRUE(g_GameSettings.GetCurrentWeapon(weapon, 0));
    EXPECT_EQ(weapon, 0xABCDu);
    g_GameSettings.SetCurrentHealth(42.0f, 7); // no such player: ignored
    EXPECT_EQ(g_GameSettings.GetCurrentHealth(7), 0.0f);
}

TEST_F(SaveData, SavePointTableRefusesAThirtyThirdId) {
    // The ids go into the table in order, so id 5 lies at index 4. Even ids are registered as soft
    // and odd ones as hard.
    for (int id = 1; id <= MAX_SAVE_POINTS; ++id)
        g_GameSettings.RegisterSavePoint(id, id % 2 == 0);
    g_GameSettings.RegisterSavePoint(5, true); // an id already held takes its own entry
    // Id 5 was first registered as hard, so soft being 1 here shows that the second call changed
    // the old entry and took no new one. That matters because the table is already full.
    EXPECT_EQ(g_SavePoints[4].id, 5);
    EXPECT_EQ(g_SavePoints[4].soft, 1);
    EXPECT_EQ(Reports().find("refused"), std::string::npos);
    g_GameSettings.RegisterSavePoint(33, false);
    EXPECT_NE(Reports().find("save point 33 refused"), std::string::npos) << Reports();
    // The refusal must not push out an id that is already held.
    for (const SSavePointEntry& entry : g_SavePoints)
        EXPECT_NE(entry.id, 33);
}

TEST_F(SaveData, SavePointResponses) {
    // Without a player start the trigger is ignored.
    g_GameSettings.TriggerSavePointResponse(4, true);
    EXPECT_EQ(g_GameSettings.m_savePointRequest, 0);
    EXPECT_EQ(g_GameSettings.GetCurrentSavePointID(), 0);

    TriggerObject table[2];
    // The helpers write properties into the two table entries. The child type makes both count as
    // player starts, and SavePointID is the number a trigger call is matched with.
    shooter_test::FlexTrigger four(table[0]), six(table[1]);
    for (auto* start : {&four, &six})
        start->SetInt("eRuntimeBinding", 1).SetInt("ChildType", static_cast<int>(PLAYER_START_CHILD_TYPE));
    four.SetInt("SavePointID", 4);
    six.SetInt("SavePointID", 6);
    // The table is a local array, so the global pointer and count are kept here and put back at
    // the end; otherwise later code would read a dead stack frame.
    TriggerObject* const previous = g_pTriggerObjects;
    const int previousCount = g_pNumTriggers;
    g_pTriggerObjects = table;
    g_pNumTriggers = 2;
    // A soft save point stores the game state and never opens the save screen.
    gAmbientTrackEvent.m_currentTrack = 77;
    g_GameSettings.TriggerSavePointResponse(4, true);
    // The current id changes at the trigger, before the response is performed.
    EXPECT_EQ(g_GameSettings.GetCurrentSavePointID(), 4);
    g_GameSettings.PerformSavePointResponse();
    EXPECT_EQ(g_GameSettings.m_savePointRequest, 0);
    EXPECT_EQ(g_PauseScreen.m_bSaving, 0);
    // The 77 was put into the live ambient track, so finding it here shows that the store
    // collected the audio state and also reached the level-start copy.
    EXPECT_EQ(g_GameSettings.m_levelStartSaveData.ambientTrackEvent, 77);

    // A hard one waits while the game is paused, then asks for a name and opens the screen.
    g_GameSettings.TriggerSavePointResponse(6, false);
    g_PauseScreen.m_bPaused = 1;
    g_GameSettings.PerformSavePointResponse();
    EXPECT_EQ(g_GameSettings.m_savePointRequest, 1) << "the request stays for the next frame";
    g_PauseScreen.m_bPaused = 0;
    // The name entry stands in: it names the profile only when the test says the player would.
    static int s_asked = 0;
    // The lambda below captures nothing, so that it can be used as a plain function, and therefore
    // these have to be static. They outlive the test, which is why both are set again before use.
    static bool s_playerEntersName = false;
    SGameSettingsLinks links = g_GameSettings.Links();
    const SGameSettingsLinks previousLinks = links;
    links.createProfileName = [] {
        ++s_asked;
        if (s_playerEntersName) g_GameSettings.GetProfile(0)->SetOption(OPTION_PROFILE_NAMED, true);
    };
    g_GameSettings.SetLinks(links);
    s_asked = 0;
    s_playerEntersName = false;
    g_GameSettings.PerformSavePointResponse();
    EXPECT_EQ(s_asked, 1);
    EXPECT_EQ(g_PauseScreen.m_bSaving, 0) << "no name: no save screen";
    // The request is used up although nothing was saved, unlike in the paused case, so the player
    // has to trigger the point again.
    EXPECT_EQ(g_GameSettings.m_savePointRequest, 0);

    g_GameSettings.TriggerSavePointResponse(6, false);
    s_playerEntersName = true;
    g_GameSettings.PerformSavePointResponse();
    EXPECT_EQ(g_PauseScreen.m_bSaving, 1) << "the save screen is open";
    // The flag is cleared by hand between the cases, so that a 1 after the next response can come
    // from that response alone.
    g_PauseScreen.m_bSaving = 0; // the screen closed
    g_GameSettings.TriggerSavePointResponse(6, false);
    g_GameSettings.PerformSavePointResponse();
    EXPECT_EQ(s_asked, 2) << "a named profile is not asked again";
    EXPECT_EQ(g_PauseScreen.m_bSaving, 1);
    g_PauseScreen.m_bSaving = 0;

    // In co-op the player who reached the save point saves: the slot list and the save go to that
    // player's pad and profile.
    CPlayerObject second;
    // The index differs from the shell's current player, which is set to 0 below, so the switch to
    // player 1 can be seen.
    second.m_playerIndex = 1;
    CPlayerObject* const previousTriggering = g_pTriggeringPlayer;
    const int previousCoop = g_bCoopMultiplayer;
    g_pTriggeringPlayer = &second;
    g_bCoopMultiplayer = 1;
    g_Shell.m_currentPlayer = 0;
    g_GameSettings.TriggerSavePointResponse(6, false);
    g_GameSettings.PerformSavePointResponse();
    EXPECT_EQ(g_PauseScreen.m_bSaving, 1);
    EXPECT_EQ(g_PauseScreen.m_pausingPlayer, 1);
    EXPECT_EQ(g_Shell.m_currentPlayer, 1) << "the shell's save profile";
    g_PauseScreen.m_bSaving = 0;
    g_PauseScreen.m_pausingPlayer = 0;
    g_Shell.m_currentPlayer = 0;
    g_bCoopMultiplayer = previousCoop;
    g_pTriggeringPlayer = previousTriggering;
    g_GameSettings.SetLinks(previousLinks);
    g_pTriggerObjects = previous;
    g_pNumTriggers = previousCount;
}

// A started script listening for message 393.
std::unique_ptr<tools::script::ScriptHost> SavePointListener() {
    auto host = std::make_unique<tools::script::ScriptHost>();
    tools::script::RecorderState state;
    // The recorder has one machine with one state, and that state listens for the message.
    state.messages = {{393, 0, 0, 1}};
    // A failure is added without leaving the function, because fatal assertions need a function
    // that returns void. The host is returned either way.
    if (!host->load_recorder("Listener", {tools::script::RecorderMachine{0, 0, {state}}}) ||
        !host->start("Listener"))
        ADD_FAILURE() << "no listener";
    return host;
}

TEST_F(SaveData, TheStreamCarriesObjectivesPlayersFogAndTriggers) {
    gameloop_test::ScreenScope screen; // the fog also goes to the render context
    auto host = SavePointListener();
    CPlayerObject* player = new CPlayerObject();
    g_pPlayers[0] = player;
    ASSERT_TRUE(host->load_recorder("PlayerScript", {tools::script::RecorderMachine{0, 0, {tools::script::RecorderState{}}}}));
    BSObject* playerScript = host->start("PlayerScript");
    ASSERT_NE(playerScript, nullptr);
    player->SetScript(playerScript);
    player->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 37.0f);
    g_Objectives.AddObjective(3, 0, false, true, true);
    g_Objectives.AddObjective(8, 0, true, true, true);
    g_fog.m_start = 12.0f;
    g_fog.m_end = 345.0f;
    g_fog.m_colour = CColor(200, 100, 50, 255);

    // Without a save point no stream would be written. The 3 also comes back below as the data of
    // message 393.
    settings->save().SetSavePoint(3);
    g_GameSettings.StoreSaveData(true);
    EXPECT_EQ(g_GameSettings.m_serializeMode, SERIALIZE_IDLE);
    EXPECT_NE(Reports().find("<!!!> The bitstream required"), std::string::npos);
    EXPECT_EQ(g_GameSettings.GetCurrentHealth(0), 37.0f);

    // Change everything, then read the stream back.
    player->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 1.0f);
    // Health, objectives and fog are all changed, so the values checked afterwards cannot be left
    // over from before the store.
    g_Objectives.Reset();
    g_fog = CFog();
    g_GameSettings.RestoreSerializedData();
    EXPECT_EQ(player->GetHitpoints(), 37.0f) << "the player's health came back from the save data";
    EXPECT_TRUE(g_Objectives.GetObjectiveStatus(8));
    EXPECT_TRUE(g_Objectives.GetObjective(8)->shown);
    EXPECT_FALSE(g_Objectives.GetObjective(8)->bonus) << "bonus flags are not saved: the scripts add them again";
    EXPECT_EQ(g_fog.m_start, 12.0f);
    EXPECT_EQ(g_fog.m_end, 345.0f);
    EXPECT_EQ(g_fog.m_colour.r, 200);
    EXPECT_EQ(g_fog.m_colour.a, 255);
    // The channels 200, 100, 50 and 255 become 100, 50, 25 and 127, which is 0x64, 0x32, 0x19 and
    // 0x7F with red in the top byte.
    EXPECT_EQ(g_screen.GetRenderContext()->mFogColour, 0x6432197Fu) << "each channel halved";
    EXPECT_EQ(g_screen.GetRenderContext()->mFogEnd, 345.0f);
    // The recorder takes up the message during a tick, so deliveries are looked at after it.
    host->tick();
    ASSERT_EQ(host->deliveries.size(), 1u);
    EXPECT_EQ(host->deliveries[0].event, 393);
    EXPECT_EQ(host->deliveries[0].data, 3u) << "the save-point number";
    EXPECT_EQ(g_GameSettings.m_serializeMode, SERIALIZE_IDLE);
}

TEST_F(SaveData, WithoutASavePointNoStreamIsWrittenOrRead) {
    auto host = SavePointListener();
    // The byte is a marker: it would be overwritten if the store wrote a stream without a save
    // point.
    settings->save().stream[0] = 0xAB;
    g_GameSettings.StoreSaveData(true);
    EXPECT_EQ(settings->save().stream[0], 0xAB);
    g_GameSettings.RestoreSerializedData();
    host->tick();
    EXPECT_TRUE(host->deliveries.empty());
}

TEST_F(SaveData, SlotsKeepABackupOfWhatTheyHeld) {
    SSaveData& save = settings->save();
    save.SetMissionAndLevel(1, 3);
    save.stats.hits = 11;
    SSaveData* slot = g_GameSettings.GetSaveData(4, 0);
    ASSERT_NE(slot, nullptr);
    // The slot holds 99 and the current record 11. The store first sets the 99 aside and then
    // copies the 11, so RestoreSlotBackup can bring the 99 back.
    slot->stats.hits = 99;
    g_GameSettings.StoreSaveData(4, 0);
    EXPECT_EQ(slot->stats.hits, 11);
    EXPECT_EQ(slot->Level(), 3);
    const Timestamp stamp = {{slot->timeStamp[0], slot->timeStamp[1]}};
    EXPECT_GE(stamp.Year(), 2004) << "stamped with the date";
    // Storing into a slot also makes it the profile's chosen slot.
    EXPECT_EQ(g_GameSettings.GetProfile(0)->saveSlot, 4);
    EXPECT_EQ(g_GameSettings.m_bSlotBackupValid, 1);
    g_GameSettings.RestoreSlotBackup();
    EXPECT_EQ(slot->stats.hits, 99);

    // Slot 20 and, in the next line, player 4 are out of range, and both answer null. Callers have
    // to check the pointer before they use it.
    EXPECT_EQ(g_GameSettings.GetSaveData(20, 0), nullptr);
    EXPECT_EQ(g_GameSettings.GetSaveData(0, 4), nullptr);
    g_GameSettings.StoreSaveData(20, 0); // refused with a message, nothing changes
    EXPECT_NE(Reports().find("no save slot 20"), std::string::npos);

    // Restoring a slot makes it the current and the level-start data.
    slot->stats.hits = 5;
    slot->SetMissionAndLevel(1, 7);
    g_GameSettings.RestoreSaveData(4, 0);
    EXPECT_EQ(save.Level(), 7);
    EXPECT_EQ(g_GameSettings.m_levelStartSaveData.Level(), 7);
    EXPECT_EQ(settings->data()->levelStartStats.hits, 5);
    // Level 8 goes into the current record alone. The overload without arguments copies the
    // level-start data back, which still holds level 7 from the slot.
    save.SetMissionAndLevel(1, 8);
    g_GameSettings.RestoreSaveData();
    EXPECT_EQ(save.Level(), 7);
}

TEST_F(SaveData, AudioAndCoreStatisticsComeBackFromTheSaveData) {
    SSaveData& save = settings->save();
    save.ambientTrackEvent = 21;
    save.musicEvent = 1;
    {
        shooter_test::MusicBed music;
        g_GameSettings.RestoreLevelAudio();
        EXPECT_EQ(gMusicCurEvent, 1) << "the saved music event is sent again";
        EXPECT_EQ(trwdprojects[0].queue[0].event, 1);
    }
    // The ambient track is requested here, which is a different field from the current track that
    // a store reads.
    EXPECT_EQ(gAmbientTrackEvent.m_requestedTrack, 21u);

    SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    // The statistics are taken from the slot the profile names, here slot 2, and its 13 reaches
    // both the current record and the level-start statistics.
    profile->saveSlot = 2;
    profile->saveSlots[2].stats.enemiesKilled = 13;
    g_GameSettings.RestoreCoreLevelStats();
    EXPECT_EQ(save.stats.enemiesKilled, 13);
    EXPECT_EQ(settings->data()->levelStartStats.enemiesKilled, 13);
}

} // namespace
