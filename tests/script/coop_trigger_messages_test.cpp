// The co-op program's script core: deactivate and select messages from a player's triggers, the
// entering player carried by the enter event, and events that never reach the bot code.
#include "source/BOT/botobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/playerobject.h"
#include "source/weapons/hitinfo.h"
#include "tests/script/object_fixture.h"
#include "tests/support/coop_program.h"
#include "tests/support/flex_trigger.h"
#include "tools/property/prop_tree_writer.h"

#include <bit>
#include <memory>
#include <vector>

namespace coop_trigger_messages_test {

using tools::property::prop_ref;

// Two script triggers (spheres of radius 2 at the origin, numbers 0 and 1, listed in both leaves of a
// tree split at y = 0) and a player standing in both.
class CoopTriggerMessages : public scripttest::ObjectTest {
public:
    // The base SetUp comes first because it provides the host used by the lines below it. The
    // script classes must be loaded before objects are started from them, and the trigger table
    // must be filled before the globals point at it.
    void SetUp() override {
        ObjectTest::SetUp();
        ASSERT_TRUE(host->load_simple_recorder("Zone", {262, 393, 394}));
        // Own has an empty event list: its object only has to exist as the sender of the zones'
        // events.
        ASSERT_TRUE(host->load_simple_recorder("Own", {}));
        for (int i = 0; i < 2; i++) {
            m_zones[i] = host->start("Zone");
            m_fields[i] = std::make_unique<shooter_test::FlexTrigger>(m_table[i]);
            // The trigger fields are set as 32-bit integers, so the radius goes in as the bit
            // pattern of 2.0f, not as the number 2.
            m_fields[i]->SetInt("VolumeType", 0).SetInt("Radius", std::bit_cast<int>(2.0f));
            m_table[i].m_pScriptObject = m_zones[i];
        }
        // The engine's globals are saved before they are pointed at fixture members. TearDown must
        // put them back, because the header and the table end with the fixture.
        m_savedHeader = g_pBPDHeader;
        m_savedTable = g_pTriggerObjects;
        m_savedCount = g_pNumTriggers;
        m_savedTriggering = g_pTriggeringPlayer;
        g_pBPDHeader = &m_header;
        g_pTriggerObjects = m_table;
        // The count must match m_table and the indices 0 and 1 in the property references below.
        g_pNumTriggers = 2;
        // Both leaves get the same two references. The player stands at y = 0, exactly on the
        // split plane, so the result doesn't depend on which side the lookup picks.
        const auto refs = std::vector<u16>{prop_ref(1, 0), prop_ref(1, 1)};
        m_tree = tools::property::write_two_leaf_tree(0.0f, refs, refs).bytes;
        ASSERT_TRUE(PropTreeUseImage(m_tree.data(), static_cast<u32>(m_tree.size()), "test"));
        m_player.m_playerIndex = 1;
        m_handle.SetPlayer(&m_player);
        // The object is created but not started, which is enough for a sender. Storing it in the
        // handle lets the messages name it as the other object.
        m_own = host->create("Own", nullptr, &m_handle);
        m_handle.m_pScriptObject = m_own;
    }
    // The tree is released while m_tree still holds its bytes, then the globals go back, and the
    // base fixture, which SetUp started first, is taken down last.
    void TearDown() override {
        ReleasePropBSPTree();
        g_pBPDHeader = m_savedHeader;
        g_pTriggerObjects = m_savedTable;
        g_pNumTriggers = m_savedCount;
        g_pTriggeringPlayer = m_savedTriggering;
        ObjectTest::TearDown();
    }
    // The events the zones received since the last call, in order, with their sender and data.
    std::vector<tools::script::ScriptHost::Delivery> Received() {
        std::vector<tools::script::ScriptHost::Delivery> got;
        for (const auto& d : host->deliveries)
            if (d.object == m_zones[0] || d.object == m_zones[1]) got.push_back(d);
        // The whole list is cleared, including deliveries to objects other than the zones, so the
        // next call reports only what was raised in between.
        host->deliveries.clear();
        return got;
    }
    // The player is put at the centre of both spheres. Distance 0 is inside the radius of 2, so
    // one update yields one enter event per zone, and both tests that call this expect two.
    void Enter() {
        m_player.SetPosition(CVector3(0.0f, 0.0f, 0.0f));
        UpdateProximityTriggerState(&m_handle, false, false, false);
    }

    BPDHeader m_header{};
    TriggerObject m_table[2];
    std::unique_ptr<shooter_test::FlexTrigger> m_fields[2];
    BSObject* m_zones[2] = {};
    std::vector<u8> m_tree;
    CPlayerObject m_player;
    // This refers to the handle inside m_player, so it must be declared after m_player to be bound
    // to a constructed object.
    BSGO_Player& m_handle = m_player.m_bsgoPlayer;
    BSObject* m_own = nullptr;

private:
    BPDHeader* m_savedHeader = nullptr;
    TriggerObject* m_savedTable = nullptr;
    int m_savedCount = 0;
    CPlayerObject* m_savedTriggering = nullptr;
};

TEST_F(CoopTriggerMessages, DeactivateAndSelectReachEveryScriptTriggerThePlayerStandsIn) {
    shooter_test::ScopedCoopProgram program(true);
    Enter();
    const auto entered = Received();
    ASSERT_EQ(entered.size(), 2u);
    EXPECT_EQ(entered[0].event, PROX_EVENT_PLAYER_ENTER);
    EXPECT_EQ(entered[0].data, scripttest::word(&m_player)) << "the enter event carries the entering player";

    // Cleared so that the later check on this pointer can only pass if deactivation itself sets
    // it, not through a value left by entering.
    g_pTriggeringPlayer = nullptr;
    TriggerDeActivateMessages(&m_handle, false);
    auto got = Received();
    ASSERT_EQ(got.size(), 2u);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(got[i].object, m_zones[i]);
        EXPECT_EQ(got[i].event, PROX_EVENT_PLAYER_DEACTIVATE);
        EXPECT_EQ(got[i].sender, scripttest::word(m_own)) << "the player's script object is the other object";
    }
    EXPECT_EQ(g_pTriggeringPlayer, &m_player);

    // Cleared again for the opposite check: if selection wrote the player here, the null
    // comparison below would fail.
    g_pTriggeringPlayer = nullptr;
    TriggerSelectMessages(&m_handle);
    got = Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].event, PROX_EVENT_PLAYER_SELECT);
    EXPECT_EQ(g_pTriggeringPlayer, nullptr) << "selection leaves the triggering player";

    // Fixed-layout and light-volume entries send nothing.
    for (unsigned short entry : {0x0000, 0x8000, 0xC001}) {
        // The entry goes straight to the list functions, with no tree lookup. Both calls run
        // before one Received, so an event from either would fail the case.
        TriggerDeActivateMessageList(&m_handle, entry, false);
        TriggerSelectMessageList(&m_handle, entry);
        EXPECT_TRUE(Received().empty()) << entry;
        EXPECT_EQ(g_pTriggeringPlayer, nullptr) << entry;
    }
}

// The same entry with the flag off still reaches both zones, but the event's data is 0 and the
// player is found through g_pTriggeringPlayer instead.
TEST_F(CoopTriggerMessages, TheOneProgramsEnterEventCarriesNoData) {
    shooter_test::ScopedCoopProgram program(false);
    Enter();
    const auto entered = Received();
    ASSERT_EQ(entered.size(), 2u);
    EXPECT_EQ(entered[0].data, 0u);
    EXPECT_EQ(g_pTriggeringPlayer, &m_player);
}

TEST_F(CoopTriggerMessages, EventsToABotClassObjectReachOnlyItsOwnHandlersInCoop) {
    BSObject* bot = started("BotLike", {{BS_NO_STATE, 0, {scripttest::on(40)}, {}}}, 0, BS_BOT_CLASS_ID);
    ASSERT_NE(bot, nullptr);
    CBotObject body;
    BSGO_Soldier handle;
    handle.SetSoldier(&body);
    // The link is made by hand so that the script object leads to the soldier handle and from
    // there to the body whose pending damage is read.
    bot->m_pGameObject = &handle;
    BS_STRUCT_HitByBulletInfo_struct hit{};
    hit.damage = 7.0f;
    g_bInMultiplayerMode = 1;
    {
        shooter_test::ScopedCoopProgram program(true);
        // Discards what was recorded so far, so the comparison below sees event 40 alone.
        take();
        EXPECT_TRUE(BSObjectTriggerEvent(bot, 40, &hit, nullptr, true));
        EXPECT_EQ(body.m_fPendingHitDamage, 0.0f) << "no bot layer in the co-op program";
        EXPECT_EQ(take(), std::vector<uint16_t>{40});
    }
    {
        shooter_test::ScopedCoopProgram program(false);
        // This block has to come second: it leaves 7 in the body's pending damage, and nothing
        // resets that, so the check for 0 in the other program would fail after it.
        BSObjectTriggerEvent(bot, 40, &hit, nullptr, true);
        EXPECT_EQ(body.m_fPendingHitDamage, 7.0f) << "the one-screen program's bot hears it";
    }
    // The handle and the body are locals of this test, so the script object must not keep pointing
    // at them once it ends.
    bot->m_pGameObject = nullptr;
}

} // namespace coop_trigger_messages_test
