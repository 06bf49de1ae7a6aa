#pragma once
// Sound events and emitters (placeholder of the audio subsystem): what a caller builds on its own
// stack to start a sound — an event naming the sound (an alias of the level's sound table, or a
// script-filled AEMS record), given an emitter that places it (a scene node it follows, or a fixed
// position) — then sends, updates or ends by the handle the send answered.
//
// Placeholder: nothing is played. Every send, update and end is appended to `g_SoundEventLog`, and a
// send answers `g_SoundEventSendResult` (0 = no sound started, which is what the game gets until the
// sound events are built). The AEMS record structs give each record type its size; their words after
// word 0 (the type) belong to the sound events. Main thread.

#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/sound/soundentry.h"

#include <vector>

class BSObject;
class ISceneNode;
class CPlayerObject;

// --- emitters ----------------------------------------------------------------------------------------

// Follows a scene node.
class SceneNodeSoundEmitter : public SoundEmitter {
public:
    void SetSceneNode(ISceneNode* node) { m_pNode = node; }
    ISceneNode* GetSceneNode() const { return m_pNode; }
    const void* GetObjRef() const override { return m_pNode; }
    int GetType() const override { return 0; }
    int GetAzimuth() const override { return 0; }
    float GetDistance() const override { return 0.0f; }
    SoundEmitter* Clone(void* storage) const override;

private:
    ISceneNode* m_pNode = nullptr;
};

// Stands at a fixed position.
class PositionSoundEmitter : public SoundEmitter {
public:
    void SetPosition(const CVector3& position) { m_position = position; }
    const CVector3& GetPosition() const { return m_position; }
    const void* GetObjRef() const override { return nullptr; }
    int GetType() const override { return 1; }
    int GetAzimuth() const override { return 0; }
    float GetDistance() const override { return 0.0f; }
    SoundEmitter* Clone(void* storage) const override;

private:
    CVector3 m_position;
};

// --- the record of what was sent ----------------------------------------------------------------------

enum ESoundEventKind : int {
    SOUND_EVENT_ALIAS,
    SOUND_EVENT_DIALOG,
    SOUND_EVENT_GUNSHOT,
    SOUND_EVENT_PROJ_IMPACT,
    SOUND_EVENT_OPCODES,
    SOUND_EVENT_RELOAD,
    SOUND_EVENT_AI_VOCALS,
    SOUND_EVENT_VEHICLE,
};
enum ESoundEventOp : int { SOUND_EVENT_SEND, SOUND_EVENT_UPDATE, SOUND_EVENT_END };

// A gunshot. A weapon fills the fields itself; a script's record gives the gun type (word 1), the
// azimuth (word 3) and the distance (word 5).
struct SGunshot {
    int m_soundType = 0;     // the weapon record's gunshot sound type (index into the gun-type table)
    int m_playerFlag = 0;    // 1 for the player's own shots (no position)
    int m_azimuth = 0;       // of the shooter, from player 0 (1/65536 turns)
    float m_distance = 0.0f; // of the shooter, from player 0
    int m_bulletAzimuth = 0; // of the last bullet, from player 0
    int m_bulletDistance = 0;
    int m_roundsLeft = 0;
    int m_clipSize = 0;
};

struct SSoundEventRecord {
    ESoundEventKind kind;
    ESoundEventOp op;
    // The emitter at the send: its node, or its position.
    const ISceneNode* node = nullptr;
    bool hasPosition = false;
    CVector3 position;
    // Alias events.
    u32 alias = 0;
    BSObject* script = nullptr;
    int doneEvent = -1;
    // AEMS events: the record's words (as many as its type has), and the handle of an update or end.
    std::vector<s32> words;
    int handle = 0;
    // Gunshots.
    SGunshot gunshot;
};
extern std::vector<SSoundEventRecord> g_SoundEventLog;
extern int g_SoundEventSendResult;
// The logged events of one kind, oldest first.
std::vector<SSoundEventRecord> SoundEventsOfKind(ESoundEventKind kind);

// --- events ------------------------------------------------------------------------------------------

class SoundEvent {
public:
    virtual ~SoundEvent() = default;
    // Not owned: the caller's emitter must outlive the send.
    void SetEmitter(const SoundEmitter* emitter) { m_pEmitter = emitter; }
    const SoundEmitter* GetEmitter() const { return m_pEmitter; }

protected:
    // The record of a send with this event's emitter.
    SSoundEventRecord Record(ESoundEventKind kind, ESoundEventOp op) const;
    const SoundEmitter* m_pEmitter = nullptr;
};

// Plays a sound alias (the name CRC of a sound-table entry) at the emitter.
class SoundAliasEvent : public SoundEvent {
public:
    virtual int SendEvent();
    u32 m_alias = 0;

protected:
    int Send(ESoundEventKind kind, BSObject* script, int doneEvent);
};

// An alias started by a script: when the sound is done, the sound layer raises the completion
// event on the script object (none for -1).
class ScriptSoundAliasEvent : public SoundAliasEvent {
public:
    int SendEvent() override;
    BSObject* m_pScriptObject = nullptr;
    int m_doneEvent = -1;
};

// A voice line: also looks up the alias's subtitle.
class ScriptDialogSoundAliasEvent : public ScriptSoundAliasEvent {
public:
    int SendEvent() override;
};

// AEMS records: word 0 the type. Sizes in bytes 32, 20, 28, 16, 24 and 24.
struct AEMS_GUNSHOT { s32 m_words[8]; };
struct AEMS_PROJIMPACTEVENT { s32 m_words[5]; };
struct AEMS_OPCODESEVENT1 { s32 m_words[7]; };
struct AEMS_RELOADEVENT1 { s32 m_words[4]; };
struct AEMS_AIVOCALSEVENT1 { s32 m_words[6]; };
struct AEMS_VEHICLEMOVEMENTEVENT { s32 m_words[6]; };

// The record words an AEMS event keeps (it copies the record at construction).
class AemsSoundEvent : public SoundEvent {
protected:
    AemsSoundEvent(ESoundEventKind kind, const s32* words, int count);
    int Send();
    void Log(ESoundEventOp op, int handle) const;
    ESoundEventKind m_kind;
    std::vector<s32> m_words;
};

class GunshotSoundEvent : public AemsSoundEvent, public SGunshot {
public:
    GunshotSoundEvent() : AemsSoundEvent(SOUND_EVENT_GUNSHOT, nullptr, 0) {}
    explicit GunshotSoundEvent(const AEMS_GUNSHOT* record);
    int SendEvent();
    void EndEvent(int handle) { Log(SOUND_EVENT_END, handle); }
};

// The events of projectile impacts, opcode foley and reloads share their ending.
class Kvt3SoundEvent : public AemsSoundEvent {
public:
    int SendEvent() { return Send(); }
    void EndEvent(int handle) { Log(SOUND_EVENT_END, handle); }

protected:
    using AemsSoundEvent::AemsSoundEvent;
};

class ProjImpactSoundEvent : public Kvt3SoundEvent {
public:
    explicit ProjImpactSoundEvent(const AEMS_PROJIMPACTEVENT* record);
};

class OpCodesSoundEvent : public Kvt3SoundEvent {
public:
    explicit OpCodesSoundEvent(const AEMS_OPCODESEVENT1* record);
};

class ReloadSoundEvent : public Kvt3SoundEvent {
public:
    explicit ReloadSoundEvent(const AEMS_RELOADEVENT1* record);
};

class AiVocalsSoundEvent : public AemsSoundEvent {
public:
    explicit AiVocalsSoundEvent(const AEMS_AIVOCALSEVENT1* record);
    int SendEvent() { return Send(); }
    void EndEvent(int handle) { Log(SOUND_EVENT_END, handle); }
};

class VehicleMvmtSoundEvent : public AemsSoundEvent {
public:
    explicit VehicleMvmtSoundEvent(const AEMS_VEHICLEMOVEMENTEVENT* record);
    int SendEvent() { return Send(); }
    void UpdateEvent(int handle) { Log(SOUND_EVENT_UPDATE, handle); }
    void EndEvent(int handle) { Log(SOUND_EVENT_END, handle); }
};

// Plays a sound alias once at a fixed position (a position emitter for the send).
int PlaySoundAliasAt(u32 alias, const CVector3& position);

// The azimuth of `position` as `listener` hears it, clockwise from the listener's front in 1/65536
// turns (0 without a listener).
int GetAzimuth(const CVector3& position, const CPlayerObject* listener);
