// The first-person weapon model on its own: its name and sprites from its record (hostile records
// included), its place in front of the eye (further left and lower with three or four players),
// bullets leaving from the camera, drawing only in its player's view after its draw delay and once
// its animation has run, and animation states refused while it is not drawn.
#include "source/UserInterface/popupmessages.h"
#include "source/display/drawcontext.h"
#include "source/object/animobject.h"
#include "source/screen.h"
#include "source/system/crc.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/weapons/weapon.h"
#include "tests/object/player_fixture.h"
#include "tests/support/message_tables.h"
#include "tests/support/null_draw_context.h"
#include "tools/lfc/lfc_writer.h"
#include "tools/objects/object_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// One type-33 record loaded from a written contents table.
class RecordImage {
public:
    // The written bytes live in a local vector, so they are copied into a block this object owns
    // and loaded from there. record_ is the first entry of the loaded table, and with one record
    // written it is that record. Use record_ only while the RecordImage is alive.
    explicit RecordImage(const tools::lfc::Record& record) {
        const std::vector<uint8_t> bytes = tools::lfc::write({record});
        m_image = static_cast<u8*>(Pvx_alloc("test view model record", static_cast<int>(bytes.size()), 0));
        std::memcpy(m_image, bytes.data(), bytes.size());
        LevelFileTable table;
        EXPECT_TRUE(LevelFile_Load(m_image, static_cast<u32>(bytes.size()), "test", &table));
        record_ = table.begin;
    }
    ~RecordImage() { Pvx_free(m_image); }
    // A copy would hold the same block, and both destructors would free it.
    RecordImage(const RecordImage&) = delete;
    RecordImage& operator=(const RecordImage&) = delete;
    const LevelFileContentsStruct_* record_ = nullptr;

private:
    u8* m_image = nullptr;
};

class ViewModelTest : public player_test::PlayerTest {
protected:
    void TearDown() override {
        // The weapon points at the fixture's player, so it goes before the base class tears its
        // own state down. g_NumPlayers is a global that the placement test leaves at 4.
        weapon.reset();
        g_NumPlayers = 1;
        PlayerTest::TearDown();
    }
    // The model of the player's weapon in hand (no weapon of its own).
    CPlayerWeaponObject& Held() {
        // Each call replaces the model made before, so a reference from an earlier call must not
        // be used again. m_pWeapon is not set here; a test that needs a weapon behind the model
        // sets it and clears it itself.
        weapon = std::make_unique<CPlayerWeaponObject>();
        weapon->m_pPlayer = player;
        weapon->m_bVisible = true;
        return *weapon;
    }
    std::unique_ptr<CPlayerWeaponObject> weapon;
};

TEST_F(ViewModelTest, TheNameIsLocalisedOrItsKeyAndHostileRecordsGiveTheDefaults) {
    tools::objects::PlayerWeaponDef def;
    def.nameKey = "WEAPON_CARBINE";
    def.animFolder = "carbine";
    def.offset[0] = 0.25f;
    RecordImage good(tools::objects::player_weapon_record(def));

    PopUpMessageHandler handler("", "", "");
    const shooter_test::MessageTableFiles names({{0, "WEAPON_RIFLE", "Rifle"}, {1, "WEAPON_CARBINE", "Carbine"}});
    names.LoadInto(handler.m_userMessageTable);
    // The handler is a local object, so the global pointer is put back before the test ends. Only
    // the first model is initialised while the table with the Carbine text is in place.
    PopUpMessageHandler* previous = g_pPopUpMessageHandler;
    g_pPopUpMessageHandler = &handler;
    CPlayerWeaponObject localised;
    localised.InitProperties(good.record_);
    EXPECT_EQ(localised.GetWeaponName(), "Carbine");
    EXPECT_EQ(localised.m_animFolder, "carbine");
    EXPECT_EQ(localised.GetAimOverlay(), nullptr) << "no sprite named";
    EXPECT_EQ(localised.GetCrosshair(), nullptr);
    // Counted before the second model is made, because that one does log the warning.
    EXPECT_EQ(Said("not localized"), 0u);
    g_pPopUpMessageHandler = previous;

    CPlayerWeaponObject unknown;
    // The same record is read again with the earlier handler back in place, so the different name
    // comes from the message table alone and not from the record.
    unknown.InitProperties(good.record_);
    EXPECT_EQ(unknown.GetWeaponName(), "WEAPON_CARBINE") << "an unlocalised weapon shows its key";
    EXPECT_EQ(Said(" ############### Warning: Weapon >WEAPON_CARBINE< not localized!\n"), 1u);

    for (const auto& hostile : tools::objects::hostile_player_weapon_records(def)) {
        RecordImage bad(hostile.record);
        CPlayerWeaponObject w;
        w.InitProperties(bad.record_);
        // A damaged record must leave the scales and the recoil recovery at exactly 1. The
        // offsets, angles and recoils in the next loop need only be finite, which rules out NaN
        // and infinity but allows different values from record to record.
        for (float v : {w.m_viewScale.x, w.m_viewScale.y, w.m_viewScale.z, w.m_viewFovScale, w.m_recoilRecovery})
            EXPECT_EQ(v, 1.0f) << hostile.what;
        for (float v : {w.m_viewOffset.x, w.m_viewOffset.y, w.m_viewOffset.z, w.m_viewAngles[0], w.m_aimFov,
                        w.m_verticalRecoil, w.m_horizontalRecoil, w.m_flashScale})
            EXPECT_TRUE(std::isfinite(v)) << hostile.what;
        EXPECT_EQ(w.GetAimOverlay(), nullptr) << hostile.what;
    }
}

TEST_F(ViewModelTest, ItSitsInFrontOfTheEyeAndFurtherLeftAndLowerWithThreeOrFourPlayers) {
    CPlayerWeaponObject& model = Held();
    model.m_viewOffset.Set(0.2f, -0.6f, -0.2f);
    CWeapon gun;
    model.m_pWeapon = &gun;
    CMatrix body, eye;
    player->GetTMLocalToWorld(body);
    // The eye is the camera offset multiplied by the player's matrix. The same matrix is given to
    // the player's camera and used for the expected positions below.
    eye.Multiply(player->m_tmCameraOffset, body);
    player->m_camera.SetTMLocalToWorld(eye);

    struct Case {
        bool multiplayer;
        int players;
        float dx, dz;
    };
    // One and two players share the unshifted place, and three and four share one shift. With
    // three players x is 0.2 - 0.008 = 0.192 and z is -0.2 - 0.06 = -0.26, both in the eye's own
    // axes.
    const Case cases[] = {{false, 1, 0, 0}, {true, 2, 0, 0}, {true, 3, -0.008f, -0.06f}, {true, 4, -0.008f, -0.06f}};
    for (const Case& c : cases) {
        g_bInMultiplayerMode = c.multiplayer;
        g_NumPlayers = c.players;
        model.UpdateWeaponTransforms();
        // The expected y of 0.4 is the view offset of -0.6 plus 1, so the model is measured from a
        // point one unit along y from the eye. The sum is formed in eye space and only then taken
        // to the world.
        const CVector3 expected = eye.TransformPoint(CVector3(0.2f + c.dx, 0.4f, -0.2f + c.dz));
        const CVector3 p = model.m_tmLocalToWorld.GetPos();
        EXPECT_NEAR(p.x, expected.x, 1e-5f) << c.players;
        EXPECT_NEAR(p.y, expected.y, 1e-5f) << c.players;
        EXPECT_NEAR(p.z, expected.z, 1e-5f) << c.players;
    }
    // Bullets leave from the eye along the view.
    EXPECT_EQ(gun.m_fireOrigin, eye.GetPos());
    // The last case has shifted the model for four players, yet origin and direction still equal
    // the eye's exactly: the shift moves the picture and not the shots.
    EXPECT_EQ(gun.m_fireDir, eye.GetFront());
    // The gun ends with this test body, while the model lives on until TearDown, so the pointer is
    // cleared first.
    model.m_pWeapon = nullptr;
}

TEST_F(ViewModelTest, DrawnOnlyInItsPlayersViewAfterItsDelayAndOnceAnimated) {
    CPlayerWeaponObject& model = Held();
    CViewport viewport;
    shooter_test::NullDrawContext own(player->m_camera, viewport, g_screen);
    CCamera otherCamera;
    shooter_test::NullDrawContext other(otherCamera, viewport, g_screen);
    auto queued = [&](shooter_test::NullDrawContext& context) {
        // The command list is started afresh for each draw, so the count covers this one call to
        // Draw.
        context.InitCommands();
        model.Draw(context);
        return context.GetCommandCount(RENDER_BIN_PLAYER_WEAPON);
    };

    EXPECT_EQ(queued(own), 0u);
    EXPECT_EQ(Said("CPlayerWeaponObject::Draw(): animation for"), 1u) << "no still pose is drawn";
    // Set by hand in place of a real animation update; with it still zero, the draw above queued
    // nothing and logged a message.
    model.m_animUpdated = 1;
    // No update runs between the next two draws, so Draw itself counts the delay down: the first
    // uses up the 1 and the second queues the model.
    model.SetDrawDelay(1);
    EXPECT_EQ(queued(own), 0u) << "the delayed frame";
    EXPECT_EQ(queued(own), 1u);
    EXPECT_EQ(queued(other), 0u) << "another player's view";
    // Drawing for the other view in between has not changed what the player's own view gets.
    EXPECT_EQ(queued(own), 1u);
}

TEST_F(ViewModelTest, AnimationStatesAreRefusedWhileTheWeaponIsNotDrawn) {
    CPlayerWeaponObject& model = Held();
    model.m_bVisible = false;
    // The return value is 0 for refused and accepted states alike, as the later calls show, so the
    // state name is what tells them apart.
    EXPECT_EQ(model.SetAnimationState("fire", 5), 0);
    EXPECT_EQ(model.SetAnimationState("fire", 5, CPlayerWeaponObject::PARTITION_HOPPER), 0);
    EXPECT_STREQ(model.m_stateName, "") << "not in hand";
    model.m_bVisible = true;
    // m_bVisible stays true here, so the player's hide flag refuses the state by itself.
    player->SetHideWeapon(true);
    EXPECT_EQ(model.SetAnimationState("fire", 5), 0);
    EXPECT_STREQ(model.m_stateName, "") << "hidden by the player";
    player->SetHideWeapon(false);
    EXPECT_EQ(model.SetAnimationState("fire", 5), 0);
    EXPECT_STREQ(model.m_stateName, "fire");
    // The partition asks for one part of the model, but this one has no skeleton to split, so the
    // state name of the whole model changes from fire to reload.
    EXPECT_EQ(model.SetAnimationState("reload", 6, CPlayerWeaponObject::PARTITION_HOPPER), 0);
    EXPECT_STREQ(model.m_stateName, "reload") << "without a skeleton the whole model plays it";
}

} // namespace
