#pragma once
// The player over a real scene: the game's scene with a world object holding tools/cdb's walk world
// (a floor, a wall, a step, a low ceiling, a ladder, ledges over nothing) as a resident database and
// as surface table 1, a pad in port 0 read by device 0 through the default key map, and a recorder
// script bound as the player's script that keeps every event the player raises (132, 225, 360, 25).
// Each frame is a retrace, the input update and the scene update of `dt` ticks, then the script
// update that delivers the queued events.

#include "tests/object/object_fixture.h"

#include "source/UserInterface/headsupdisplay.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/surfacetype.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/sound/soundevents.h"
#include "source/system/tlt.h"
#include "source/volume/cdb_object.h"
#include "tests/support/pad_source.h"
#include "tests/support/sound_event_bed.h"
#include "tools/cdb/cdb_scenes.h"
#include "tools/script/script_host.h"

#include <memory>
#include <vector>

namespace player_test {

namespace ww = tools::cdb::walk_world;

// Where the reference point rests on the walk world's floor.
constexpr float kRestZ = ww::kFloorZ + CPlayerObject::CAPSULE_RADIUS;
constexpr u16 kEventMovementState = 132;
constexpr u16 kEventFallDamage = 225;
constexpr u16 kEventJump = 360;
constexpr u16 kEventGrenades = 25;

inline int NoCompartment(int) {
    return -1;
}

class PlayerTest : public object_test::ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        m_record = std::make_unique<SCoreGameSettings>();
        m_record->TotalReset();
        for (SPlayerProfile& profile : m_record->profiles)
            profile.TotalReset();
        m_previousData = g_GameSettings.Data();
        g_GameSettings.SetData(m_record.get());
        g_bInMultiplayerMode = 0;
        g_bCoopMultiplayer = 0;
        sounds = std::make_unique<shooter_test::SoundEventBed>();

        m_image = tools::cdb::write(WorldScene());
        ASSERT_TRUE(m_cdb.Init(reinterpret_cast<CDB*>(m_image.data()), static_cast<u32>(m_image.size())));
        CSurfaceType::InitClass(reinterpret_cast<const CDB*>(m_image.data()), nullptr);
        m_visualSize = CWorldObject::GetVisualSize;
        m_prepare = CWorldObject::PrepareCompartmentTable;
        CWorldObject::GetVisualSize = NoCompartment;
        CWorldObject::PrepareCompartmentTable = nullptr;
        m_world = std::make_unique<CWorldObject>();
        m_world->AddResidentDatabase(m_cdb);
        g_scene.Reset();
        g_scene.SetWorld(m_world.get());

        g_inputMgr = CInputManager();
        InputLoadDefaultKeymaps();
        g_inputMgr.SetKeymap(0, &g_keymap);
        pads = std::make_unique<console_test::PadSource>();
        pads->Plug(0);
        g_inputMgr.SetController(0, 0);
        for (int i = 0; i < console_test::PadSource::kPlugFrames; ++i) {
            console_test::NextRetrace();
            g_inputMgr.Update(1.0f);
        }

        ASSERT_TRUE(host.load_simple_recorder("PlayerScript", {kEventMovementState, kEventFallDamage, kEventJump,
                                                               kEventGrenades}));
        script = host.start("PlayerScript");
        ASSERT_NE(script, nullptr);
        player = new CPlayerObject();
        player->Init();
        player->SetScript(script);
        g_scene.AddPlayer(player);
        Place(CVector3(0.0f, 0.0f, kRestZ));
        host.deliveries.clear();
    }
    void TearDown() override {
        sounds.reset();
        g_scene.Reset();
        delete player;
        player = nullptr;
        // The display's class-wide pictures came from the test's level archive: they go with it, as
        // at the game's level end (a multiplayer player's display leaves them to this).
        CHeadsUpDisplay::Shutdown();
        host.destroy(script);
        pads.reset();
        g_inputMgr = CInputManager();
        InputLoadDefaultKeymaps();
        m_world.reset();
        CWorldObject::GetVisualSize = m_visualSize;
        CWorldObject::PrepareCompartmentTable = m_prepare;
        CSurfaceType::InitClass(nullptr, nullptr);
        g_bInMultiplayerMode = 0;
        g_GameSettings.SetData(m_previousData);
        ObjectTest::TearDown();
    }

    // Puts the player's reference point at `p`, facing +y.
    void Place(const CVector3& p) {
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(p);
        player->SetTMLocalToWorld(m);
    }
    // The pad from the next frame on: buttons and the main stick (up and right positive).
    void Hold(u16 buttons, s8 stickX = 0, s8 stickY = 0) {
        PADStatus s{};
        s.button = buttons;
        s.stickX = stickX;
        s.stickY = stickY;
        pads->Set(0, s);
    }
    void Frames(int n, float dt = 1.0f) {
        for (int i = 0; i < n; ++i) {
            console_test::NextRetrace();
            g_inputMgr.Update(dt);
            g_scene.Update(dt);
            host.tick(dt);
        }
    }
    // Presses buttons for two frames (an edge the devices see), then lets go for two.
    void Tap(u16 buttons) {
        Hold(buttons);
        Frames(2);
        Hold(0);
        Frames(2);
    }
    CVector3 Position() const {
        CVector3 p;
        player->GetPosition(p);
        return p;
    }
    // The data of the events `event` delivered so far, in order.
    std::vector<u32> Events(u16 event) const {
        std::vector<u32> out;
        for (const tools::script::ScriptHost::Delivery& d : host.deliveries)
            if (d.event == event && !d.message) out.push_back(d.data);
        return out;
    }

    // The world the player walks in (the walk world unless a fixture chooses another).
    virtual tools::cdb::Image WorldScene() const { return tools::cdb::walk_world_scene(); }

    tools::script::ScriptHost host;
    BSObject* script = nullptr;
    CPlayerObject* player = nullptr;
    std::unique_ptr<console_test::PadSource> pads;
    std::unique_ptr<shooter_test::SoundEventBed> sounds;

private:
    std::unique_ptr<SCoreGameSettings> m_record;
    SCoreGameSettings* m_previousData = nullptr;
    std::vector<u8> m_image;
    CCDBObject m_cdb;
    std::unique_ptr<CWorldObject> m_world;
    int (*m_visualSize)(int) = nullptr;
    bool (*m_prepare)() = nullptr;
};

} // namespace player_test
