// Vehicle movement sounds over the running library and the real schedule: the engine loop by
// state, its pitch by speed, idling, pass-bys, refused inputs, updates, a lost node and the end.

#include "source/object/staticobject.h"
#include "source/sound/vehiclesound.h"
#include "source/system/crc.h"
#include "sound_fixture.h"

#include <memory>

namespace {

using tools::ubr::sound_row;

// The vehicles run on the sound table and schedule of the base fixture. One prop stands for every
// vehicle's node: its velocity gives the speed, and destroying it is how a test loses the node.
class VehicleSound : public SoundTableTest {
protected:
    void SetUp() override {
        SoundTableTest::SetUp();
        std::vector<tools::ubr::Row> rows;
        int patch = 0;
        // Each alias has a single row with chance 100, so a lookup gives the same one entry every
        // time and the tests can compare exact aliases. The patches just alternate between 0 and
        // 1.
        for (const char* alias : {"Veh_Tank_Start", "Veh_Tank_Move_LP", "Veh_Tank_Idle_LP", "Veh_Tank_Destroy",
                                  "Veh_Plane_Move_LP", "Plane_Fast_By", "Plane_Slow_By"})
            rows.push_back(sound_row(GetStringCRC(alias), kScriptBank, patch++ % 2, 100, 100, true));
        load(table(rows));
        // The tests name vehicle handles outright (1, 5, 6), so they rely on the static event data
        // starting afresh and the handles counting from 1.
        Kvt3SoundEvent::InitStaticData();
        prop = std::make_unique<CStaticObject>();
    }
    void TearDown() override {
        // The events are cleared while the prop still exists, so no vehicle is left following a
        // destroyed node.
        Kvt3SoundEvent::InitStaticData();
        prop.reset();
        SoundTableTest::TearDown();
    }
    // A vehicle record's event on the prop.
    VehicleMvmtSoundEvent Event(int state, int type, int activity = 0, int flyBy = 0, int mask = 0) {
        // The mask matters to UpdateEvent: it names which of the other values are taken from the
        // record. Tests that only send an event leave it at 0.
        const AEMS_VEHICLEMOVEMENTEVENT record{{16, state, type, activity, flyBy, mask}};
        VehicleMvmtSoundEvent e(&record);
        SceneNodeSoundEmitter emitter(prop.get());
        e.SetEmitter(&emitter);
        return e;
    }
    // The prop moving at `speed` in the events' units.
    void Speed(float speed) { prop->m_velocity = CVector3(speed / VehicleMvmtSoundEvent::SPEED_SCALE, 0, 0); }
    // The aliases of the vehicle's scheduled sounds.
    static std::vector<u32> Playing(unsigned int vehicle) {
        std::vector<u32> out;
        VehicleMvmtSoundEvent* v = s_vehSoundMan.FindVehicleMvmtSound(vehicle);
        // An unknown vehicle and a silent one with no schedule handle both give an empty list, so
        // a test that must tell them apart has to look the vehicle up as well.
        if (!v || v->m_scheduleHandle == 0) return out;
        pvx::list<SoundEntry*> list(SoundSchedule::SCHEDULED);
        man().m_schedule.GetSoundEntries(int(v->m_scheduleHandle), list);
        for (SoundEntry* e : list)
            out.push_back(e->m_alias);
        return out;
    }
    // Returns a list of one, so comparing it with Playing also fails when an earlier loop is still
    // scheduled beside the new one.
    static std::vector<u32> Alias(const char* name) { return {GetStringCRC(name)}; }
    static void Frames(int n) {
        // The schedule's update also moves the vehicles on: state changes, idling and pitch show
        // only after a frame, and each frame counts as one tick.
        for (int i = 0; i < n; i++)
            man().m_schedule.Update(1.0f);
    }

    std::unique_ptr<CStaticObject> prop;
};

TEST_F(VehicleSound, TheLoopFollowsTheVehicleAndItsPitchTheSpeed) {
    VehicleMvmtSoundEvent tank = Event(VehicleMvmtSoundEvent::START, 0);
    const unsigned int h = tank.SendEvent();
    ASSERT_EQ(h, 1u);
    EXPECT_EQ(Playing(h), Alias("Veh_Tank_Start"));
    VehicleMvmtSoundEvent* v = s_vehSoundMan.FindVehicleMvmtSound(h);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_basePitch, 4096);
    // 0.6 x base at half the tank's reference speed of 30, 1.4 x at twice, linear in between.
    EXPECT_EQ(v->ComputePitch(15.0f), int(4096 * 0.6f));
    // The product is cut to an int: 4096 x 1.4 = 5734.4 gives 5734, and above 4096 x 0.6 = 2457.6
    // gives 2457. At exactly 30 the base pitch is unchanged.
    EXPECT_EQ(v->ComputePitch(60.0f), int(4096 * 1.4f));
    EXPECT_EQ(v->ComputePitch(30.0f), 4096);

    Speed(60.0f);
    Frames(1);
    // One frame at speed 60 is enough to leave the start sound. The vehicle is looked up again by
    // its handle instead of using the pointer from before the frame.
    v = s_vehSoundMan.FindVehicleMvmtSound(h);
    EXPECT_EQ(v->m_vehicleState, VehicleMvmtSoundEvent::MOVE_LP);
    EXPECT_EQ(Playing(h), Alias("Veh_Tank_Move_LP"));
    pvx::list<SoundEntry*> loop(4);
    man().m_schedule.GetSoundEntries(int(v->m_scheduleHandle), loop);
    ASSERT_EQ(loop.size(), 1);
    // The new loop carries the pitch for the current speed, 5734 at 60, and not the base pitch of
    // 4096.
    EXPECT_EQ((*loop.begin())->m_pitch, int(4096 * 1.4f));

    // Standing still: idle after more than 15 ticks.
    Speed(0.0f);
    // Fifteen still frames only reach the limit, so the move loop must go on. The sixteenth is the
    // first one past it.
    Frames(15);
    EXPECT_EQ(Playing(h), Alias("Veh_Tank_Move_LP"));
    Frames(1);
    EXPECT_EQ(Playing(h), Alias("Veh_Tank_Idle_LP"));

    // Destroyed by the script: the last loop plays out and the vehicle is forgotten.
    VehicleMvmtSoundEvent update = Event(VehicleMvmtSoundEvent::DESTROY, 0, 0, 0, VehicleMvmtSoundEvent::UPDATE_STATE);
    EXPECT_EQ(update.UpdateEvent(h), 0);
    EXPECT_EQ(s_vehSoundMan.FindVehicleMvmtSound(h), nullptr);
    EXPECT_EQ(update.UpdateEvent(h), 1) << "unknown now";
}

TEST_F(VehicleSound, RefusedInputsAndTheSixtyFifthVehicle) {
    struct Case {
        const char* what;
        int state, type;
        bool node;
        int zone;
    } cases[] = {
        {"type 9", 0, 9, true, 0},    {"state 7", 7, 0, true, 0},     {"negative type", 0, -1, true, 0},
        {"no node", 0, 0, false, 0},  {"zone 100", 0, 0, true, 100},
    };
    for (const Case& c : cases) {
        // The zone is a global of the sound manager, not part of the event. It has to be back at 0
        // before the silent vehicles below, or they would be refused like the zone 100 case.
        man().m_soundZone = c.zone;
        VehicleMvmtSoundEvent e = Event(c.state, c.type);
        if (!c.node) e.SetEmitter(nullptr);
        EXPECT_EQ(e.SendEvent(), 0u) << c.what;
    }
    man().m_soundZone = 0;
    // A refusal must leave nothing behind: a sound scheduled before the check failed would have no
    // vehicle to stop it.
    EXPECT_EQ(s_vehSoundMan.m_count, 0);
    EXPECT_TRUE(man().m_schedule.m_scheduled.empty());

    // Silent vehicles (activity 2) fill the manager; the 65th starts nothing.
    for (int i = 0; i < VehicleMvmtSoundMan::CAPACITY; i++)
        ASSERT_EQ(Event(VehicleMvmtSoundEvent::IDLE_LP, 0, 2).SendEvent(), unsigned(i + 1));
    EXPECT_TRUE(man().m_schedule.m_scheduled.empty());
    // This vehicle would play, as its activity is 0, but all places are taken. The manager has to
    // be asked before the loop is scheduled.
    EXPECT_EQ(Event(VehicleMvmtSoundEvent::IDLE_LP, 0, 0).SendEvent(), 0u);
    EXPECT_TRUE(man().m_schedule.m_scheduled.empty()) << "no loop without a handle to end it";
    // Waking a silent one starts its loop; silencing it stops it.
    VehicleMvmtSoundEvent wake = Event(0, 0, 0, 0, VehicleMvmtSoundEvent::UPDATE_ACTIVITY);
    // The mask names only the activity, so the record's own state is not taken: the vehicle keeps
    // its idle state, and that picks the loop.
    EXPECT_EQ(wake.UpdateEvent(5), 0);
    EXPECT_EQ(Playing(5), Alias("Veh_Tank_Idle_LP"));
    EXPECT_EQ(Event(0, 0, 2, 0, VehicleMvmtSoundEvent::UPDATE_ACTIVITY).UpdateEvent(5), 0);
    EXPECT_TRUE(Playing(5).empty());
    EXPECT_EQ(Event(0, 0, 0, 0, 0).UpdateEvent(5), 0) << "an empty mask changes nothing";
    // A state or type beyond the tables from a record is ignored.
    const int mask = VehicleMvmtSoundEvent::UPDATE_STATE | VehicleMvmtSoundEvent::UPDATE_TYPE;
    // The update still returns 0, since the vehicle is known. The state and the type are each
    // checked before use, so 7 and 0x7FFFFFFF don't reach the alias tables and the old values
    // stay.
    EXPECT_EQ(Event(7, 0x7FFFFFFF, 0, 0, mask).UpdateEvent(6), 0);
    EXPECT_EQ(s_vehSoundMan.FindVehicleMvmtSound(6)->m_vehicleState, VehicleMvmtSoundEvent::IDLE_LP);
    EXPECT_EQ(s_vehSoundMan.FindVehicleMvmtSound(6)->m_vehicleType, 0);
}

TEST_F(VehicleSound, PassBysByRelativeSpeed) {
    // The speed is set before the event is sent, because SendEvent already decides between a
    // pass-by and the ordinary loop. At 50 the pass-by plays in place of the move loop, not on top
    // of it.
    Speed(50.0f);
    const unsigned int plane = Event(VehicleMvmtSoundEvent::MOVE_LP, 6, 0, 1).SendEvent();
    ASSERT_NE(plane, 0u);
    EXPECT_EQ(Playing(plane), Alias("Plane_Fast_By"));
    EXPECT_EQ(s_vehSoundMan.FindVehicleMvmtSound(plane)->m_flyByPlayed, 1);

    // At 9 the request for a pass-by is dropped when the event is sent, so the plane is kept as if
    // it had never asked for one.
    Speed(9.0f);
    const unsigned int slow = Event(VehicleMvmtSoundEvent::MOVE_LP, 6, 0, 1).SendEvent();
    VehicleMvmtSoundEvent* v = s_vehSoundMan.FindVehicleMvmtSound(slow);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_flyBy, 0) << "too slow to pass by: an ordinary moving vehicle";
    EXPECT_EQ(Playing(slow), Alias("Veh_Plane_Move_LP"));
}

TEST_F(VehicleSound, ALostNodeAndTheEnd) {
    const unsigned int a = Event(VehicleMvmtSoundEvent::IDLE_LP, 0).SendEvent();
    ASSERT_NE(a, 0u);
    prop.reset(); // the vehicle's node is destroyed
    // An update that finds the node gone returns 1, as for an unknown handle, and removes the
    // vehicle on the way.
    EXPECT_EQ(Event(VehicleMvmtSoundEvent::MOVE_LP, 0, 0, 0, 1).UpdateEvent(a), 1);
    EXPECT_EQ(s_vehSoundMan.FindVehicleMvmtSound(a), nullptr);

    prop = std::make_unique<CStaticObject>();
    const unsigned int b = Event(VehicleMvmtSoundEvent::IDLE_LP, 0).SendEvent();
    ASSERT_FALSE(Playing(b).empty());
    // The schedule handle is copied first, because after EndEvent the vehicle can't be asked for
    // it any more.
    const unsigned int schedule = s_vehSoundMan.FindVehicleMvmtSound(b)->m_scheduleHandle;
    EXPECT_EQ(Event(0, 0).EndEvent(b), 0);
    pvx::list<SoundEntry*> left(4);
    man().m_schedule.GetSoundEntries(int(schedule), left);
    // EndEvent takes the loop out of the schedule at once, without waiting for another frame.
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(Event(0, 0).EndEvent(b), 1);
}

} // namespace
