#pragma once
// Vehicle movement sounds: a vehicle's engine loop ("Veh_<vehicle>_<state>", zoned), switched as
// the vehicle starts, idles, moves and is destroyed and bent in pitch by its speed, and a pass-by
// ("<vehicle>_<class>") for a vehicle that only drives or flies by. Records of kind 16 create,
// update and end them; `s_vehSoundMan` keeps the live vehicles (64 at most), each a copy of the
// event that started it. Speeds are the prop's speed x 67. Main thread (the notify callback runs
// inside the schedule's update).

#include "source/sound/soundevent.h"

class VehicleMvmtSoundEvent : public Kvt3SoundEvent {
public:
    static constexpr int NUM_VEHICLES = 9;
    static constexpr int NUM_STATES = 7;
    enum EState : int { START, STOP, MOVE_LP, MOVE_ACCEL_LP, IDLE_LP, SKID, DESTROY };
    enum EUpdate : int { UPDATE_STATE = 1, UPDATE_TYPE = 2, UPDATE_ACTIVITY = 4 };
    enum ESoundFlags : int { SOUND_STOP = 1, SOUND_START = 2 };
    static constexpr float SPEED_SCALE = 67.0f;
    static constexpr float IDLE_TICKS = 15.0f;

    VehicleMvmtSoundEvent() { m_pEmitter = &m_ownEmitter; }
    // State (word 1), type (2), activity (3: 0 or 1 audible, 2 silent), fly-by (4), update mask (5).
    explicit VehicleMvmtSoundEvent(const AEMS_VEHICLEMOVEMENTEVENT* record);
    VehicleMvmtSoundEvent(const VehicleMvmtSoundEvent& other);
    VehicleMvmtSoundEvent& operator=(const VehicleMvmtSoundEvent& other);

    // Starts the vehicle: its new handle, or 0 for a type, state, zone or emitter out of range, or
    // when 64 vehicles already live (nothing starts then).
    unsigned int SendEvent() override;
    // Applies the update mask to the stored vehicle: 1 when it is unknown or was removed, else 0.
    int UpdateEvent(unsigned int vehicleHandle) override;
    // Removes the vehicle's sounds and record: 1 when unknown, else 0.
    int EndEvent(unsigned int vehicleHandle) override;
    // Follows the scene node of a node-bound emitter (any other leaves the vehicle without a node).
    void SetEmitter(const SoundEmitter* emitter) override;

    // The pitch at `speed`: from (100 - r)% of the base pitch at (100 - r)% of the type's reference
    // speed, rising linearly to (100 + r)% at (100 + r)%, clamped.
    int ComputePitch(float speed) const;
    static void NotifyCallback(SoundEntry* entry, int code);
    ISceneNode* Node() const { return m_ownEmitter.GetSceneNode(); }

    int m_vehicleState = START;
    int m_vehicleType = 0;
    int m_activity = 0;
    int m_flyBy = 0;
    int m_updateMask = 0;
    int m_basePitch = 4096;
    float m_speed = 0.0f;
    unsigned int m_vehicleHandle = 0;
    unsigned int m_scheduleHandle = 0;
    float m_idleTimer = 0.0f;
    int m_flyByPlayed = 0;

    struct PitchAdjust {
        int range;  // percent
        int speed;  // the reference speed
    };
    static const PitchAdjust s_pitchAdjustTable[NUM_VEHICLES];
    static const int s_iNumPitchAdjust = NUM_VEHICLES;
    static const char* const s_vehicles[NUM_VEHICLES];
    static const char* const s_states[NUM_STATES];
    static const char* const s_passBys[4];

private:
    bool InputsValid() const;
    float NodeSpeed() const;
    // flags: SOUND_STOP ends the loop, SOUND_START fetches and schedules it again.
    void UpdateSound(int flags);
    void PlayPassBy();
    void StopSounds();

    SceneNodeSoundEmitter m_ownEmitter;
};

class VehicleMvmtSoundMan {
public:
    static constexpr int CAPACITY = 64;

    VehicleMvmtSoundEvent* FindVehicleMvmtSound(unsigned int vehicleHandle);
    VehicleMvmtSoundEvent* FindVehicleMvmtSoundBySoundHandle(unsigned int scheduleHandle);
    // Appends a copy: false when full.
    bool AddVehicleMvmtSound(const VehicleMvmtSoundEvent& event);
    void Remove(VehicleMvmtSoundEvent* event);
    bool Full() const { return m_count >= CAPACITY; }
    void Clear();

    VehicleMvmtSoundEvent m_vehicles[CAPACITY];
    int m_count = 0;
    unsigned int m_nextHandle = 1;
};
extern VehicleMvmtSoundMan s_vehSoundMan;
