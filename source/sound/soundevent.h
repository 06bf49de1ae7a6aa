#pragma once
// Sound events and emitters. The game never asks for a sound by number: it describes what happened
// in an event built on its own stack (a shot of gun type t, a footstep on a surface, a script's
// alias), gives it an emitter (the scene node the sound follows, or a fixed position) and sends it.
// The event forms a sound alias from the name tables (soundnames.h), fetches the alias's entries
// from the level's sound table (`g_SoundMan`) into a pool, attaches the emitter and hands the pool
// to the sound schedule, which answers a handle (0: nothing plays). Later the handle ends or updates
// the sounds.
//
// Aliases: when the sound manager's zone z is above 0, "_Zone<z>" is appended first; a zoned alias
// with no entries is looked up once more without it. The alias text is formed in one shared
// buffer and the entries gathered in shared pools: events are used one at a time on the main
// thread, at once after they are built.
//
// Every event that schedules sounds prints "sound: ALIAS handle H" with --log (an alias event,
// which knows only its CRC, prints the CRC as 0x%08X), and tells the observer installed with
// `SetSoundEventObserver` (tests) about every lookup it finished, played or not.
//
// AEMS records: the 32-bit word records scripts and objects describe events with (word 0 the
// kind); `SendSoundEvent`, `UpdateSoundEvent` and `EndSoundEvent` of the script layer build the
// event of the kind from them. Main thread.

#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/scene/observer.h"
#include "source/scene/scenenode.h"
#include "source/sound/soundentry.h"

class CPlayerObject;
class Listener;
struct SNDFILTERDEF;

// --- emitters ----------------------------------------------------------------------------------------

// Follows a scene node; forgets it when the node is destroyed (distance: the largest float,
// azimuth 0 from then on).
class SceneNodeSoundEmitter : public SoundEmitter {
public:
    SceneNodeSoundEmitter() = default;
    explicit SceneNodeSoundEmitter(ISceneNode* node) { SetSceneNode(node); }
    void SetSceneNode(ISceneNode* node) { m_node = node; }
    ISceneNode* GetSceneNode() const { return m_node.Get(); }
    SoundEmitter* Clone(void* storage) const override;
    float GetDistance() const override;
    int GetAzimuth() const override;
    const void* GetObjRef() const override { return m_node.Get(); }
    int GetType() const override { return 0; }
    // The lip-sync filter of the soldier the emitter follows (its speech moves its mouth), else null.
    SNDFILTERDEF* GetFilterDef() const override;

private:
    WeakPtr<ISceneNode> m_node;
};

// Stands at a fixed world position.
class PositionSoundEmitter : public SoundEmitter {
public:
    PositionSoundEmitter() = default;
    explicit PositionSoundEmitter(const CVector3& position) : m_position(position) {}
    void SetPosition(const CVector3& position) { m_position = position; }
    const CVector3& GetPosition() const { return m_position; }
    SoundEmitter* Clone(void* storage) const override;
    float GetDistance() const override;
    int GetAzimuth() const override;
    const void* GetObjRef() const override { return nullptr; }
    int GetType() const override { return 1; }

private:
    CVector3 m_position;
};

// The player who hears a sound at `position`: the nearest player in multiplayer, else player 0
// (null when there is none).
const CPlayerObject* SoundListenerFor(const CVector3& position);
// Azimuth of a world position as `listener` hears it, 65536 to a full turn, 0 straight ahead,
// 16384 on the listener's first local axis (its right); 0 without a listener or when the position
// lies (nearly) on the listener's vertical axis.
int CalculateAzimuth(const CVector3& position, const CPlayerObject* listener);
// The same with the listener's local-to-world matrix.
int CalculateAzimuthFrom(const CVector3& position, const CMatrix& listenerToWorld);

// --- events ------------------------------------------------------------------------------------------

class SoundEvent {
public:
    SoundEvent() = default;
    SoundEvent(const SoundEvent&) = default;
    SoundEvent& operator=(const SoundEvent&) = default;
    virtual ~SoundEvent() = default;
    // The schedule's handle, 0 when nothing plays.
    virtual unsigned int SendEvent() = 0;
    virtual int UpdateEvent(unsigned int handle) {
        (void)handle;
        return 0;
    }
    virtual int EndEvent(unsigned int handle) {
        (void)handle;
        return 0;
    }
    // Not owned: each scheduled entry keeps its own copy, so the emitter need outlive only the send.
    virtual void SetEmitter(const SoundEmitter* emitter) { m_pEmitter = emitter; }
    virtual void SetListener(Listener* listener) { m_pListener = listener; }
    const SoundEmitter* GetEmitter() const { return m_pEmitter; }
    // Type queries (the game events, the alias events).
    virtual const class Kvt3SoundEvent* AsKvt3SoundEvent() const { return nullptr; }
    virtual const class SoundAliasEvent* AsSoundAliasEvent() const { return nullptr; }

    const SoundEmitter* m_pEmitter = nullptr;
    Listener* m_pListener = nullptr;
    SoundNotifyFn m_pfnNotify = nullptr;
    u32 m_reserved = 0;
    u32 m_user[3] = {}; // copied to each entry when a callback is set
    int m_notifyMask = 0;

    // The shared alias text and entry pools of the events.
    static constexpr int ALIAS_SIZE = 256;
    static char s_szAliasStr[ALIAS_SIZE];
    static SoundEntryPool s_soundEntries;
    static SoundEntryPool s_soundEntries2;
};

// The base of every game event except the alias events.
class Kvt3SoundEvent : public SoundEvent {
public:
    int UpdateEvent(unsigned int handle) override {
        (void)handle;
        return 0;
    }
    // Removes the handle's sounds from the schedule.
    int EndEvent(unsigned int handle) override;
    const Kvt3SoundEvent* AsKvt3SoundEvent() const override { return this; }

    // Pauses (true) or resumes the events that run by themselves: impacts play nothing, whiz-bys
    // stand still and the vocal timers stop while paused.
    static void Pause(bool pause);
    // Empties the pools and every event class's bookkeeping (start-up, quick restart, level load).
    static void InitStaticData();

    int m_azimuth = 0;
    float m_distance = 0.0f;
    int m_surface = 1;    // 1-based, 0 none
    int m_tableIndex = 0; // the row of the event's own table (op-code, reload step, ...)
    float m_volumeScale = 1.0f;
    int m_playerFlag = 1;

    static int s_paused;
};

// Plays a sound alias of the level's sound table (CRC 0 plays nothing).
class SoundAliasEvent : public SoundEvent {
public:
    unsigned int SendEvent() override;
    const SoundAliasEvent* AsSoundAliasEvent() const override { return this; }
    u32 m_alias = 0;

    static SoundEntryPool s_pool;
};

// --- helpers the event classes share ---------------------------------------------------------------------

namespace sound_event {

// Formats the alias into the shared buffer and fetches its entries into `pool`: with the zone
// suffix first when the zone is above 0 and `zoned`, then plain. The entry count (0: none).
int FetchAlias(SoundEntryPool& pool, bool zoned, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Gives every pooled entry the event's azimuth and distance (marked changed) and its emitter.
void SetPosition(SoundEntryPool& pool, const Kvt3SoundEvent& event);
// Schedules the pool and reports it (log line and observer) under `alias`: the handle or 0.
unsigned int Schedule(SoundEntryPool& pool, const SoundEvent& event, const char* alias, u32 crc);
// Reports a lookup that found nothing to schedule.
void ReportNothing(const SoundEvent& event, const char* alias, u32 crc);
// The zone a zone-limited event refuses to play in (above 99).
bool ZoneRefused();

} // namespace sound_event

// What an event did, as the observer sees it.
struct SoundEventTrace {
    const SoundEvent* event;
    const char* alias; // the text last looked up ("" for an alias event)
    u32 crc;           // its CRC
    unsigned int handle; // 0 when nothing was scheduled
};
typedef void (*SoundEventObserver)(const SoundEventTrace& trace);
// Installs the observer (null: none). Tests.
void SetSoundEventObserver(SoundEventObserver observer);

// --- AEMS records --------------------------------------------------------------------------------------

// Word 0 the kind; sizes in bytes 32, 20, 28, 16, 24 and 24.
struct AEMS_GUNSHOT { s32 m_words[8]; };
struct AEMS_PROJIMPACTEVENT { s32 m_words[5]; };
struct AEMS_OPCODESEVENT1 { s32 m_words[7]; };
struct AEMS_RELOADEVENT1 { s32 m_words[4]; };
struct AEMS_AIVOCALSEVENT1 { s32 m_words[6]; };
struct AEMS_VEHICLEMOVEMENTEVENT { s32 m_words[6]; };
