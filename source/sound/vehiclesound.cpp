// Vehicle movement sounds.
#include "source/sound/vehiclesound.h"

#include "source/object/staticobject.h"
#include "source/sound/soundhelpers.h"
#include "source/sound/soundman.h"
#include "source/system/crc.h"

// Starts, switches and ends the looping and passing sounds of vehicles. SendEvent schedules the
// sound first and then stores a copy of the event in the manager; later calls find that copy by
// its vehicle handle. In UpdateEvent the calling object carries the new values and the stored one
// takes them. In between, the schedule calls NotifyCallback, which finds the vehicle by its
// schedule handle and follows its speed. The fetch pool and the entry list are shared statics, so
// the work must not overlap.
VehicleMvmtSoundMan s_vehSoundMan;

// Rows 0 and 4 are both tanks.
const char* const VehicleMvmtSoundEvent::s_vehicles[NUM_VEHICLES] = {
    "Tank", "Jeep", "Truck", "Motorcycle", "Tank", "StaffCar", "Plane", "Boat", "Tankette"};
const char* const VehicleMvmtSoundEvent::s_states[NUM_STATES] = {"Start",   "Stop", "Move_LP", "Move_Accel_LP",
                                                                 "Idle_LP", "Skid", "Destroy"};
const char* const VehicleMvmtSoundEvent::s_passBys[4] = {"Slow_By", "Med_By", "Fast_By", "Swift_By"};
const VehicleMvmtSoundEvent::PitchAdjust VehicleMvmtSoundEvent::s_pitchAdjustTable[NUM_VEHICLES] = {
    {40, 30}, {40, 30}, {40, 8}, {40, 40}, {40, 3}, {40, 30}, {40, 40}, {40, 15}, {40, 20}};

namespace {

// The scheduled entries of a handle.
pvx::list<SoundEntry*>& EntriesOf(unsigned int handle) {
    static pvx::list<SoundEntry*> entries(SoundSchedule::SCHEDULED);
    g_SoundMan.m_schedule.GetSoundEntries(int(handle), entries);
    return entries;
}

bool InRange(int value, int count) {
    return value >= 0 && value < count;
}

} // namespace

// --- the manager ----------------------------------------------------------------------------------

VehicleMvmtSoundEvent* VehicleMvmtSoundMan::FindVehicleMvmtSound(unsigned int vehicleHandle) {
    for (int i = 0; i < m_count; i++)
        if (m_vehicles[i].m_vehicleHandle == vehicleHandle) return &m_vehicles[i];
    return nullptr;
}

VehicleMvmtSoundEvent* VehicleMvmtSoundMan::FindVehicleMvmtSoundBySoundHandle(unsigned int scheduleHandle) {
    // Vehicles without a scheduled sound hold handle 0, so a search for 0 would return a silent
    // one.
    if (scheduleHandle == 0) return nullptr;
    for (int i = 0; i < m_count; i++)
        if (m_vehicles[i].m_scheduleHandle == scheduleHandle) return &m_vehicles[i];
    return nullptr;
}

bool VehicleMvmtSoundMan::AddVehicleMvmtSound(const VehicleMvmtSoundEvent& event) {
    if (Full()) return false;
    m_vehicles[m_count++] = event;
    return true;
}

// Closes the gap by copying later vehicles down one slot. Pointers from the Find methods then name
// another vehicle or an unused slot, so callers must not use theirs after this call.
void VehicleMvmtSoundMan::Remove(VehicleMvmtSoundEvent* event) {
    const int at = int(event - m_vehicles);
    if (at < 0 || at >= m_count) return;
    for (int i = at; i + 1 < m_count; i++)
        m_vehicles[i] = m_vehicles[i + 1];
    m_count--;
}

// Forgets the vehicles but leaves their scheduled entries alone. Handles restart at 1, which keeps
// 0 free as SendEvent's failure value.
void VehicleMvmtSoundMan::Clear() {
    m_count = 0;
    m_nextHandle = 1;
}

// --- the event ------------------------------------------------------------------------------------

VehicleMvmtSoundEvent::VehicleMvmtSoundEvent(const AEMS_VEHICLEMOVEMENTEVENT* record) : VehicleMvmtSoundEvent() {
    m_vehicleState = record->m_words[1];
    m_vehicleType = record->m_words[2];
    m_activity = record->m_words[3];
    m_flyBy = record->m_words[4];
    m_updateMask = record->m_words[5];
}

VehicleMvmtSoundEvent::VehicleMvmtSoundEvent(const VehicleMvmtSoundEvent& other) : Kvt3SoundEvent(other) {
    *this = other;
}

VehicleMvmtSoundEvent& VehicleMvmtSoundEvent::operator=(const VehicleMvmtSoundEvent& other) {
    if (this == &other) return *this;
    Kvt3SoundEvent::operator=(other);
    m_vehicleState = other.m_vehicleState;
    m_vehicleType = other.m_vehicleType;
    m_activity = other.m_activity;
    m_flyBy = other.m_flyBy;
    m_updateMask = other.m_updateMask;
    m_basePitch = other.m_basePitch;
    m_speed = other.m_speed;
    m_vehicleHandle = other.m_vehicleHandle;
    m_scheduleHandle = other.m_scheduleHandle;
    m_idleTimer = other.m_idleTimer;
    m_flyByPlayed = other.m_flyByPlayed;
    m_ownEmitter.SetSceneNode(other.m_ownEmitter.GetSceneNode());
    // Must point into this object: a pointer to the source's emitter would dangle once the sent
    // event is gone, or name another slot after Remove shifts the vehicles.
    m_pEmitter = &m_ownEmitter;
    return *this;
}

void VehicleMvmtSoundEvent::SetEmitter(const SoundEmitter* emitter) {
    ISceneNode* node = nullptr;
    // The type test guards the cast. A node left null here makes SendEvent refuse the vehicle.
    if (emitter && emitter->GetType() == 0) node = static_cast<const SceneNodeSoundEmitter*>(emitter)->GetSceneNode();
    m_ownEmitter.SetSceneNode(node);
    m_pEmitter = &m_ownEmitter;
}

// UpdateSound and PlayPassBy index the name tables without checks of their own, so type and state
// must pass here first.
bool VehicleMvmtSoundEvent::InputsValid() const {
    return InRange(m_vehicleType, NUM_VEHICLES) && InRange(m_vehicleType, s_iNumPitchAdjust) &&
           InRange(m_vehicleState, NUM_STATES) && g_SoundMan.m_soundZone < 100 && Node() != nullptr;
}

float VehicleMvmtSoundEvent::NodeSpeed() const {
    ISceneNode* node = Node();
    return node ? GetStaticObjSpeed(node->AsStaticObject()) * SPEED_SCALE : 0.0f;
}

int VehicleMvmtSoundEvent::ComputePitch(float speed) const {
    const PitchAdjust& row = s_pitchAdjustTable[InRange(m_vehicleType, NUM_VEHICLES) ? m_vehicleType : 0];
    const float p = float(m_basePitch), r = float(row.range), s = float(row.speed);
    // With base pitch 4096 and the truck row {40, 8}, pitch runs from about 2457 to 5734 while
    // speed runs from 4.8 to 11.2; speed 8 gives about 4096 and speed 20 stays at the top.
    const float low = p * (100.0f - r) * 0.01f, high = p * (100.0f + r) * 0.01f;
    const float slow = s * (100.0f - r) * 0.01f, fast = s * (100.0f + r) * 0.01f;
    // A row with range or speed 0 has no span to divide by and gives the low pitch.
    float pitch = fast > slow ? low + (speed - slow) / (fast - slow) * (high - low) : low;
    if (pitch < low) pitch = low;
    if (pitch > high) pitch = high;
    return int(pitch);
}

void VehicleMvmtSoundEvent::StopSounds() {
    if (m_scheduleHandle == 0) return;
    for (SoundEntry* e : EntriesOf(m_scheduleHandle))
        e->m_finished = true; // the schedule stops and removes it at its next update
    // Clearing the handle cuts the link at once: a late callback from the old entries no longer
    // finds this vehicle.
    m_scheduleHandle = 0;
}

void VehicleMvmtSoundEvent::UpdateSound(int flags) {
    // Stopping comes first because a start overwrites the handle, and the old loop could then no
    // longer be reached.
    if (flags & SOUND_STOP) StopSounds();
    if (!(flags & SOUND_START)) return;
    SoundEntryPool& pool = s_soundEntries;
    pool.Clear();
    // Type 1 with state 4 asks for "Veh_Jeep_Idle_LP". If nothing is found the vehicle stays
    // stored, but without entries no frame callback reaches it, so it waits for an UpdateEvent.
    if (sound_event::FetchAlias(pool, true, "Veh_%s_%s", s_vehicles[m_vehicleType], s_states[m_vehicleState]) == 0) {
        sound_event::ReportNothing(*this, s_szAliasStr, GetStringCRC(s_szAliasStr));
        return;
    }
    int pitchSum = 0;
    for (int i = 0; i < pool.Size(); i++) {
        SoundEntry& e = pool[i];
        e.m_notifyMask = SOUND_CB_FRAME;
        e.m_notify = NotifyCallback;
        e.SetEmitter(&m_ownEmitter);
        pitchSum += e.m_pitch;
    }
    const int count = pool.Size();
    m_scheduleHandle = sound_event::Schedule(pool, *this, s_szAliasStr, GetStringCRC(s_szAliasStr));
    // The base is the mean of the fetched pitches, so 4000 and 4200 give 4100. A failed schedule
    // keeps the earlier base.
    if (m_scheduleHandle != 0) m_basePitch = pitchSum / count;
    pool.Clear();
}

void VehicleMvmtSoundEvent::PlayPassBy() {
    // The flag is set once a pass-by is scheduled and cleared by its ended callback, so repeated
    // updates do not stack the sound.
    if (m_flyByPlayed) return;
    ISceneNode* node = Node();
    const float speed = GetStaticObjSpeedRelativeToPlayer(node ? node->AsStaticObject() : nullptr) * SPEED_SCALE;
    if (speed < 10.0f) {
        // Too slow to pass by: an ordinary moving vehicle.
        m_flyBy = 0;
        m_vehicleState = MOVE_LP;
        UpdateSound(SOUND_STOP | SOUND_START);
        return;
    }
    // A relative speed of 0.5 becomes 33.5 after scaling and selects "Med_By"; exactly 48 already
    // selects "Fast_By".
    const int cls = speed < 20.0f ? 0 : speed < 48.0f ? 1 : speed < 81.0f ? 2 : 3;
    SoundEntryPool& pool = s_soundEntries;
    pool.Clear();
    if (sound_event::FetchAlias(pool, false, "%s_%s", s_vehicles[m_vehicleType], s_passBys[cls]) == 0) {
        sound_event::ReportNothing(*this, s_szAliasStr, GetStringCRC(s_szAliasStr));
        return;
    }
    for (int i = 0; i < pool.Size(); i++) {
        SoundEntry& e = pool[i];
        // Without frame callbacks a pass-by is neither bent in pitch nor switched to idle.
        e.m_notifyMask = SOUND_CB_ENDED;
        e.m_notify = NotifyCallback;
        e.SetEmitter(&m_ownEmitter);
    }
    m_scheduleHandle = sound_event::Schedule(pool, *this, s_szAliasStr, GetStringCRC(s_szAliasStr));
    if (m_scheduleHandle != 0) m_flyByPlayed = 1;
    pool.Clear();
}

unsigned int VehicleMvmtSoundEvent::SendEvent() {
    // A vehicle that cannot be kept would leave its loop playing with nobody to end it.
    if (!InputsValid() || s_vehSoundMan.Full()) return 0;
    m_speed = NodeSpeed();
    // A vehicle already moving starts in its moving loop, whatever state was requested.
    if (m_speed > 0.0f) m_vehicleState = MOVE_LP;
    if (m_flyBy) {
        if (m_activity == 0) PlayPassBy();
    } else if (m_activity == 0 || m_activity == 1) {
        UpdateSound(SOUND_START);
    }
    // The copy is taken last so that it carries both the vehicle handle and the schedule handle,
    // which the callback searches for.
    m_vehicleHandle = s_vehSoundMan.m_nextHandle++;
    s_vehSoundMan.AddVehicleMvmtSound(*this);
    return m_vehicleHandle;
}

int VehicleMvmtSoundEvent::UpdateEvent(unsigned int vehicleHandle) {
    VehicleMvmtSoundEvent* v = s_vehSoundMan.FindVehicleMvmtSound(vehicleHandle);
    if (!v) return 1;
    // An empty mask returns before the node check, so it does not remove a vehicle whose node is
    // gone.
    if (m_updateMask == 0) return 0;
    if (!v->Node()) {
        v->StopSounds();
        s_vehSoundMan.Remove(v);
        return 1;
    }
    int flags = 0;
    // A state or type beyond the tables is ignored: it would name no sound.
    if ((m_updateMask & UPDATE_STATE) && InRange(m_vehicleState, NUM_STATES) && m_vehicleState != v->m_vehicleState) {
        v->m_vehicleState = m_vehicleState;
        flags = SOUND_STOP | SOUND_START;
    }
    if ((m_updateMask & UPDATE_TYPE) && InRange(m_vehicleType, NUM_VEHICLES) && m_vehicleType != v->m_vehicleType) {
        v->m_vehicleType = m_vehicleType;
        flags = SOUND_STOP | SOUND_START;
    }
    // Activity is judged last: a vehicle that changes state and goes silent in one update has its
    // restart replaced by a plain stop. A change between 0 and 1 leaves the flags alone.
    if ((m_updateMask & UPDATE_ACTIVITY) && m_activity != v->m_activity) {
        if (!v->m_flyBy) {
            if (v->m_activity == 2 && m_activity < 2)
                flags = SOUND_START;
            else if (v->m_activity < 2 && m_activity == 2)
                flags = SOUND_STOP;
        }
        v->m_activity = m_activity;
    }
    if (!v->m_flyBy) {
        v->UpdateSound(flags);
        if (v->m_vehicleState == DESTROY) s_vehSoundMan.Remove(v); // its sounds play out
    } else if (m_activity == 0) {
        v->PlayPassBy();
    }
    return 0;
}

int VehicleMvmtSoundEvent::EndEvent(unsigned int vehicleHandle) {
    VehicleMvmtSoundEvent* v = s_vehSoundMan.FindVehicleMvmtSound(vehicleHandle);
    if (!v) return 1;
    // Takes the sounds out of the schedule directly, where StopSounds would mark them for its next
    // update.
    if (v->m_scheduleHandle != 0) g_SoundMan.m_schedule.RemoveSound(int(v->m_scheduleHandle));
    s_vehSoundMan.Remove(v);
    return 0;
}

void VehicleMvmtSoundEvent::NotifyCallback(SoundEntry* entry, int code) {
    if (s_paused || !entry) return;
    VehicleMvmtSoundEvent* v = s_vehSoundMan.FindVehicleMvmtSoundBySoundHandle(unsigned(entry->m_handle));
    if (!v) return;
    if (!v->Node()) {
        v->StopSounds();
        s_vehSoundMan.Remove(v);
        return;
    }
    if (code == SOUND_CB_FRAME) {
        const float speed = v->NodeSpeed();
        if (speed <= 0.0f) {
            if (v->m_vehicleState == MOVE_LP && speed == 0.0f) {
                // With one tick per call the timer reaches 15 on the fifteenth call, which is not
                // yet enough; the sixteenth switches to idle.
                if (v->m_idleTimer <= IDLE_TICKS) v->m_idleTimer += entry->m_frameTicks;
                if (v->m_idleTimer > IDLE_TICKS) {
                    v->m_idleTimer = 0.0f;
                    v->m_vehicleState = IDLE_LP;
                    v->UpdateSound(SOUND_STOP | SOUND_START);
                }
            }
        } else {
            // Other states, such as SKID or DESTROY, keep their sound while the vehicle moves;
            // they change through UpdateEvent.
            if (v->m_vehicleState == START || v->m_vehicleState == IDLE_LP) {
                v->m_vehicleState = MOVE_LP;
                v->UpdateSound(SOUND_STOP | SOUND_START);
            }
            // Checked after the restart, which may have left no sound. New entries get the right
            // pitch in this same call.
            if (v->m_scheduleHandle != 0) {
                const int pitch = v->ComputePitch(speed);
                for (SoundEntry* e : EntriesOf(v->m_scheduleHandle)) {
                    // The entry's pitch is 16 bits wide, so a larger result is held at 32767
                    // instead of wrapping negative.
                    e->m_pitch = s16(pitch > 32767 ? 32767 : pitch);
                    e->m_changes |= SOUND_CHANGE_PITCH;
                }
            }
        }
        v->m_speed = speed;
    } else if (code == SOUND_CB_ENDED) {
        v->m_flyByPlayed = 0;
    }
}
