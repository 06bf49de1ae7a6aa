// The bot arena as the sample disc writes it: its network joins the floor, the ramp and the
// platform into one, every start and camping point stands on it, the jump off the platform becomes a
// link, and no start stands in a solid. The pickups' scripts drop their pickups at the start and
// again ten seconds after each is taken.

#include "tests/bots/bot_nav_fixture.h"
#include "tools/bots/arena.h"
#include "tools/bots/bot_records.h"
#include "tools/property/property_writer.h"
#include "tools/script/script_host.h"

#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/system/crc.h"
#include "source/weapons/hitinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

namespace arena_test {

namespace tb = tools::bots;

// The areas reachable from area 0 over the built network's links.
std::vector<bool> ReachableAreas(const tools::ai::AreaNetwork& network) {
    // A breadth-first walk. An area is marked when it is queued, not when it is taken out, so it
    // enters the queue once even if several links lead to it. Links are followed in their own
    // direction: the result says what area 0 can reach, not what can get back to it. The network
    // must have at least one area, since area 0 is marked without a check.
    std::vector<bool> seen(network.areas.size(), false);
    std::queue<size_t> open;
    seen[0] = true;
    open.push(0);
    while (!open.empty()) {
        const size_t a = open.front();
        open.pop();
        for (const tools::ai::BuiltLink& link : network.areas[a].links)
            if (!seen[link.neighbour]) seen[link.neighbour] = true, open.push(link.neighbour);
    }
    return seen;
}

TEST(Arena, TheNetworkIsOnePieceFromTheFloorUpTheRampOntoThePlatform) {
    const tools::ai::AreaNetwork network = tb::arena_network().network;
    // ReachableAreas starts from area 0, so an empty network has to end the test here.
    ASSERT_FALSE(network.areas.empty());
    const std::vector<bool> seen = ReachableAreas(network);
    for (size_t a = 0; a < seen.size(); ++a) EXPECT_TRUE(seen[a]) << "area " << a << " cut off";
    // Some area lies at the platform's height: the platform is walked on, not only seen.
    const float top = tools::property::kSampleRoomFloorZ + tb::kArenaPlatform;
    bool platform = false;
    for (const tools::ai::BuiltArea& area : network.areas) {
        bool allTop = true;
        // One corner off the platform's height rules the area out, so a ramp area that merely
        // touches the top edge does not count. The comparison is exact, so the vertices must carry
        // the very same height as the sum above.
        for (uint16_t v : area.indices) allTop = allTop && network.vertices[v][2] == top;
        platform = platform || allTop;
    }
    EXPECT_TRUE(platform);
}

TEST(Arena, StartsStandApartFromTheSolids) {
    const std::vector<std::array<float, 2>> starts = tb::arena_start_points();
    // The free starts plus one set for each of two teams.
    ASSERT_EQ(starts.size(), size_t(tb::kArenaFreeStarts + 2 * tb::kArenaTeamStarts));
    std::vector<tools::ai::Rect> solids = {tb::kArenaPlatformRect, tb::kArenaRampRect};
    for (const tb::ArenaBlock& b : tb::arena_blocks()) solids.push_back(b.rect);
    for (const auto& s : starts) {
        // The arena is centred on the origin, so the absolute value checks both opposite walls at
        // once, with one unit to spare.
        EXPECT_LT(std::fabs(s[0]), tb::kArenaHalf - 1.0f);
        EXPECT_LT(std::fabs(s[1]), tb::kArenaHalf - 1.0f);
        // Each rectangle is grown by one unit on all four sides, and the start must not lie inside
        // the grown one. A start exactly one unit from an edge still passes, because the
        // comparisons are strict.
        for (const tools::ai::Rect& r : solids)
            EXPECT_FALSE(s[0] > r.x0 - 1.0f && s[0] < r.x1 + 1.0f && s[1] > r.y0 - 1.0f && s[1] < r.y1 + 1.0f)
                << s[0] << ", " << s[1];
    }
}

// Adds nothing to the shared fixture and just gives these tests a suite name of their own.
class ArenaNav : public bots_test::BotNavTest {};

TEST_F(ArenaNav, StartsCampingPointsAndPickupsLieInAreasAndTheJumpLinksThePlatformToTheFloor) {
    // The network has to be built before the area lookups below, and the jumps go in with it
    // because they become links of the areas.
    ASSERT_TRUE(Build(tb::arena_network(), tb::arena_jumps()));
    const float floor = tools::property::kSampleRoomFloorZ;
    for (const auto& s : tb::arena_start_points()) {
        // Start points carry x and y alone, so the height comes from the floor. It is raised by
        // the same 0.39 as the camping points further down. FindContainingArea answers with an
        // area index, and a negative one fails the test.
        CVector3 at(s[0], s[1], floor + 0.39f);
        EXPECT_GE(FindContainingArea(at), 0) << s[0] << ", " << s[1];
    }
    const tools::property::PropertyFile file = tb::arena_properties();
    int camping = 0;
    for (const tools::property::PropertyDef& p : file.properties) {
        if (p.cls != tb::kCampingPointClass) continue;
        ++camping;
        CVector3 at(p.position[0], p.position[1], p.position[2] + 0.39f);
        EXPECT_GE(FindContainingArea(at), 0) << p.position[0] << ", " << p.position[1];
    }
    // Without this count the loop above would pass on a file that holds no camping points.
    EXPECT_EQ(camping, 4);
    for (const tb::ArenaPickup& p : tb::arena_pickups()) {
        // A pickup brings its own height and is looked up there without the lift used for starts
        // and camping points.
        CVector3 at(p.x, p.y, p.z);
        EXPECT_GE(FindContainingArea(at), 0) << p.cls << " at " << p.x << ", " << p.y;
    }
    const std::vector<tb::JumpTrigger> jumps = tb::arena_jumps();
    // The first jump trigger is the take-off and the second the landing. The link is stored with
    // the area the jump leaves from, so that area is found first and its jump data must then name
    // the landing's area.
    CVector3 from(jumps[0].position[0], jumps[0].position[1], jumps[0].position[2]);
    const int fromArea = FindContainingArea(from);
    ASSERT_GE(fromArea, 0);
    const JumpData* jump = GetBotArea(short(fromArea))->GetJumpData();
    ASSERT_NE(jump, nullptr) << Reports();
    CVector3 to(jumps[1].position[0], jumps[1].position[1], jumps[1].position[2]);
    EXPECT_EQ(jump->m_iToArea, FindContainingArea(to));
}

TEST(Arena, TheGunTriggerMakesATypeElevenGunWithItsLimitsAndItsPointIsPairedWithIt) {
    tools::script::ScriptHost host(64);
    // The properties are written to bytes and loaded again through the game's own loader, so the
    // checks below cover the written format as well as the values.
    host.archive.put("level.bpd", tools::property::write_property_file(tb::arena_properties()).bytes);
    ASSERT_TRUE(LoadPropertyBPD("level.bpd", false));
    TriggerObject* gun = nullptr;
    for (int i = 0; i < g_pNumTriggers; ++i) {
        const char* child = g_pTriggerObjects[i].GetChildScript();
        // The gun's trigger is found by the script class of its child. A trigger may have no child
        // script, and strcmp must not be given null.
        if (child && std::strcmp(child, tb::kBotGunScriptClass) == 0) gun = &g_pTriggerObjects[i];
    }
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(gun->GetScript(), nullptr);
    EXPECT_STREQ(gun->GetScript(), "GunMaker") << "the trigger's own script makes the gun";
    EXPECT_EQ(gun->GetChildType(), tools::property::kSampleGunChildType);
    EXPECT_FLOAT_EQ(gun->GetFloat("MaxVerticleAngle"), tools::property::kSampleGunPitchLimit);
    EXPECT_FLOAT_EQ(gun->GetFloat("MaxHorizontalAngle"), tools::property::kSampleGunYawLimit);
    EXPECT_FLOAT_EQ(gun->GetHitPoints(), 100.0f);
    // The pairing table is global, so it is emptied first. Slot 0 then belongs to the gun of this
    // level.
    ClearMGTriggerObjects();
    FindAllMGPointsInBPDFile();
    EXPECT_EQ(g_pMGTriggerObject[0].gun, gun);
    ASSERT_NE(g_pMGTriggerObject[0].wayPoint, nullptr);
    CVector3 point;
    g_pMGTriggerObject[0].wayPoint->GetPosition(point);
    const tb::BotGunTrigger placed = tb::arena_gun();
    EXPECT_NEAR(point.y, placed.position[1] - tb::kArenaGunStandBack, 1e-4f) << "behind the gun, which faces -y";
    // The table points at this level's objects, so it is emptied before the property memory goes.
    ClearMGTriggerObjects();
    FreePropertyMemory();
}

// The four arguments of one CreateMPDumpObject call, in the order in which the script passes them.
struct ArenaDrop {
    std::string object;
    int flag, amount, kind;
};
// A built-in is a plain function and cannot capture a test's locals, so the record is kept here.
// It lasts from test to test and must be cleared before use.
std::vector<ArenaDrop>& ArenaDrops() {
    static std::vector<ArenaDrop> drops;
    return drops;
}
void ArenaRecordDrop(s32** top, void*) {
    // Arguments count from 1. A missing name is stored as an empty string, because a std::string
    // cannot be built from null.
    const char* name = BSBifArgString(top, 1);
    ArenaDrops().push_back({name ? name : "", BSBifArgInt(top, 2), BSBifArgInt(top, 3), BSBifArgInt(top, 4)});
    // This built-in hands the script a result, unlike the player recorders further down, which
    // just pop their arguments.
    BSBifResult(top, 0);
}

TEST(Arena, EveryPickupIsDroppedAtTheStartAndAgainTenSecondsAfterItIsTaken) {
    for (const tb::ArenaPickup& pickup : tb::arena_pickups()) {
        SCOPED_TRACE(pickup.cls);
        ArenaDrops().clear();
        tools::script::ScriptHost host(64);
        // Registered before the load, because the pickup's class is made from the host's table of
        // built-ins.
        host.builtin("CreateMPDumpObject", 4, 4, ArenaRecordDrop);
        ASSERT_NE(host.load(tb::arena_pickup_class(pickup, host.bifs)), nullptr);
        BSObject* script = host.start(pickup.cls);
        ASSERT_NE(script, nullptr);
        // No tick has run yet, so this drop comes from the script's start itself.
        ASSERT_EQ(ArenaDrops().size(), 1u);
        EXPECT_EQ(ArenaDrops()[0].object, pickup.object);
        EXPECT_EQ(ArenaDrops()[0].flag, 0);
        EXPECT_EQ(ArenaDrops()[0].amount, pickup.amount);
        EXPECT_EQ(ArenaDrops()[0].kind, pickup.kind);
        // Two rounds show that the script waits for the next taking after it has dropped again.
        // With the first drop the count goes 1, 2, 3.
        for (int taken = 0; taken < 2; ++taken) {
            BSObjectTriggerEvent(script, tb::kArenaPickupTakenEvent, nullptr, nullptr, true);
            // The first loop stops two ticks short of the delay and the second ends two ticks past
            // it, so the drop must fall within that window of four ticks.
            for (int t = 0; t < tb::kArenaPickupTicks - 2; ++t) host.tick(1.0f);
            EXPECT_EQ(ArenaDrops().size(), size_t(1 + taken)) << "not before ten seconds";
            for (int t = 0; t < 4; ++t) host.tick(1.0f);
            EXPECT_EQ(ArenaDrops().size(), size_t(2 + taken)) << "again after ten seconds";
        }
        EXPECT_EQ(ArenaDrops().back().object, pickup.object);
    }
}

// What the players' script asked of the engine, in order.
std::vector<std::string>& ArenaCalls() {
    // One list for all the recorders, so that the order between different calls can be checked as
    // well.
    static std::vector<std::string> calls;
    return calls;
}
void ArenaRecordDeath(s32** top, void*) {
    ArenaCalls().push_back("PlayerDeath");
    BSBifPop(top);
}
void ArenaRecordRespawn(s32** top, void*) {
    ArenaCalls().push_back("PlayerRespawn");
    BSBifPop(top);
}
void ArenaRecordSend(s32** top, void*) {
    ArenaCalls().push_back("SendEvent " + std::to_string(BSBifArgInt(top, 1)) + " " +
                           std::to_string(BSBifArgInt(top, 2)) + " " + std::to_string(BSBifArgInt(top, 3)));
    BSBifPop(top);
}
void ArenaRecordFrag(s32** top, void*) {
    ArenaCalls().push_back("UpdateFragCount " + std::to_string(BSBifArgInt(top, 1)) + " " +
                           std::to_string(BSBifArgInt(top, 2)));
    BSBifPop(top);
}
// Takes the call off the script's stack without recording it, which keeps ammunition out of the
// expected list.
void ArenaIgnore(s32** top, void*) {
    BSBifPop(top);
}

TEST(Arena, APlayerHitToNoHitPointsCreditsTheFirerDiesOnceAndComesBackWhenItsDeathEnds) {
    ArenaCalls().clear();
    tools::script::ScriptHost host(64);
    // The game's own function, not a recorder: the script needs the real instance data to reach
    // its hit points.
    host.builtin("GetMyInstanceData", -1, 0, BIFunc_GetMyInstanceData);
    host.builtin("PlayerDeath", 0, 0, ArenaRecordDeath);
    host.builtin("PlayerRespawn", 0, 0, ArenaRecordRespawn);
    host.builtin("SendEvent", 3, 3, ArenaRecordSend);
    host.builtin("UpdateFragCount", 2, 2, ArenaRecordFrag);
    host.builtin("AddPlayerAmmo", 4, 4, ArenaIgnore);
    ASSERT_NE(host.load(tb::arena_player_class(host.bifs)), nullptr);
    BSGO_Player handle;
    // The player's four script words, 16 bytes, live inside the handle on this stack frame. The
    // region is therefore unregistered at the end of the test, before the handle goes.
    ASSERT_TRUE(BSRegisterScriptRegion(handle.GetScriptData(), 4 * sizeof(u32), true, "player script data"));
    handle.SetScriptFloat(BSGO_WORD_HEALTH, 100.0f);
    BSObject* script = host.start(tb::kArenaPlayerClass, nullptr, &handle);
    ASSERT_NE(script, nullptr);
    // Script and player must point at each other before the first event is sent.
    handle.m_pScriptObject = script;
    script->m_pGameObject = &handle;

    constexpr u32 kFirer = 0x1230;
    constexpr s32 kBullet = 7;
    // Sends one hit. The data goes into a block from the event system, and the whole struct is
    // cleared so that fields the test does not set are zero. A failed ASSERT inside leaves just
    // the lambda, and the test goes on.
    auto hit = [&](float damage) {
        auto* info = static_cast<BS_STRUCT_HitByBulletInfo_struct*>(
            BSEventGetEventMemoryBlock(sizeof(BS_STRUCT_HitByBulletInfo_struct)));
        ASSERT_NE(info, nullptr);
        *info = BS_STRUCT_HitByBulletInfo_struct{};
        info->firer = kFirer;
        info->damage = damage;
        info->bulletType = kBullet;
        BSObjectTriggerEvent(script, tb::kBotHitEvent, info, nullptr, true);
    };
    hit(60.0f);
    EXPECT_FLOAT_EQ(handle.GetScriptFloat(BSGO_WORD_HEALTH), 40.0f);
    EXPECT_TRUE(ArenaCalls().empty());
    // 40 - 50 is below zero, so this hit is the one that kills.
    hit(50.0f);
    hit(20.0f); // already down: no second death, no second credit
    // The credit goes out before the death, addressed to the firer and carrying the bullet type as
    // its data.
    const std::vector<std::string> died = {
        "SendEvent " + std::to_string(kFirer) + " " + std::to_string(tb::kBotKillCreditEvent) + " " + std::to_string(kBullet),
        "PlayerDeath"};
    EXPECT_EQ(ArenaCalls(), died);

    BSObjectTriggerEvent(script, tb::kArenaDeathEndedEvent, nullptr, nullptr, true);
    // The list is not cleared between the steps: two entries from the death, the third from the
    // respawn, the fourth from the kill count.
    ASSERT_EQ(ArenaCalls().size(), 3u);
    EXPECT_EQ(ArenaCalls()[2], "PlayerRespawn");

    // Credited with a kill, the player counts it against the victim that sent the credit.
    BSObjectTriggerEvent(script, tb::kBotKillCreditEvent, reinterpret_cast<void*>(intptr_t(kBullet)), script, true);
    ASSERT_EQ(ArenaCalls().size(), 4u);
    // The script stands in as its own victim here. Scripts hold a pointer as a 32-bit word, so the
    // expected text uses that word and not the host's full address.
    EXPECT_EQ(ArenaCalls()[3], "UpdateFragCount " + std::to_string(static_cast<s32>(ptr32<BSObject>(script).word())) +
                                   " " + std::to_string(kBullet));
    // The script goes first, while the player and its registered words still exist.
    host.destroy(script);
    BSUnregisterScriptRegion(handle.GetScriptData());
}

} // namespace arena_test
