// Placeholder bodies of the sound events and emitters: sends, updates and ends are recorded.
#include "source/sound/soundevents.h"

#include "source/object/playerobject.h"

#include <cmath>
#include <new>

std::vector<SSoundEventRecord> g_SoundEventLog;
int g_SoundEventSendResult = 0;

SoundEmitter* SceneNodeSoundEmitter::Clone(void* storage) const {
    static_assert(sizeof(SceneNodeSoundEmitter) <= SOUND_EMITTER_STORAGE);
    return new (storage) SceneNodeSoundEmitter(*this);
}

SoundEmitter* PositionSoundEmitter::Clone(void* storage) const {
    static_assert(sizeof(PositionSoundEmitter) <= SOUND_EMITTER_STORAGE);
    return new (storage) PositionSoundEmitter(*this);
}

SSoundEventRecord SoundEvent::Record(ESoundEventKind kind, ESoundEventOp op) const {
    SSoundEventRecord r{};
    r.kind = kind;
    r.op = op;
    if (m_pEmitter) {
        if (m_pEmitter->GetType() == 1) {
            r.hasPosition = true;
            r.position = static_cast<const PositionSoundEmitter*>(m_pEmitter)->GetPosition();
        } else {
            r.node = static_cast<const ISceneNode*>(m_pEmitter->GetObjRef());
        }
    }
    return r;
}

int SoundAliasEvent::Send(ESoundEventKind kind, BSObject* script, int doneEvent) {
    SSoundEventRecord r = Record(kind, SOUND_EVENT_SEND);
    r.alias = m_alias;
    r.script = script;
    r.doneEvent = doneEvent;
    g_SoundEventLog.push_back(std::move(r));
    return g_SoundEventSendResult;
}

int SoundAliasEvent::SendEvent() {
    return Send(SOUND_EVENT_ALIAS, nullptr, -1);
}

int ScriptSoundAliasEvent::SendEvent() {
    return Send(SOUND_EVENT_ALIAS, m_pScriptObject, m_doneEvent);
}

int ScriptDialogSoundAliasEvent::SendEvent() {
    return Send(SOUND_EVENT_DIALOG, m_pScriptObject, m_doneEvent);
}

AemsSoundEvent::AemsSoundEvent(ESoundEventKind kind, const s32* words, int count)
    : m_kind(kind), m_words(words, words + count) {}

int AemsSoundEvent::Send() {
    SSoundEventRecord r = Record(m_kind, SOUND_EVENT_SEND);
    r.words = m_words;
    g_SoundEventLog.push_back(std::move(r));
    return g_SoundEventSendResult;
}

void AemsSoundEvent::Log(ESoundEventOp op, int handle) const {
    SSoundEventRecord r = Record(m_kind, op);
    r.words = m_words;
    r.handle = handle;
    g_SoundEventLog.push_back(std::move(r));
}

GunshotSoundEvent::GunshotSoundEvent(const AEMS_GUNSHOT* record)
    : AemsSoundEvent(SOUND_EVENT_GUNSHOT, record->m_words, 8) {
    m_soundType = record->m_words[1];
    m_azimuth = record->m_words[3];
    m_distance = static_cast<float>(record->m_words[5]);
}

int GunshotSoundEvent::SendEvent() {
    SSoundEventRecord r = Record(m_kind, SOUND_EVENT_SEND);
    r.words = m_words;
    r.gunshot = *this;
    g_SoundEventLog.push_back(std::move(r));
    return g_SoundEventSendResult;
}
ProjImpactSoundEvent::ProjImpactSoundEvent(const AEMS_PROJIMPACTEVENT* record)
    : Kvt3SoundEvent(SOUND_EVENT_PROJ_IMPACT, record->m_words, 5) {}
OpCodesSoundEvent::OpCodesSoundEvent(const AEMS_OPCODESEVENT1* record)
    : Kvt3SoundEvent(SOUND_EVENT_OPCODES, record->m_words, 7) {}
ReloadSoundEvent::ReloadSoundEvent(const AEMS_RELOADEVENT1* record)
    : Kvt3SoundEvent(SOUND_EVENT_RELOAD, record->m_words, 4) {}
AiVocalsSoundEvent::AiVocalsSoundEvent(const AEMS_AIVOCALSEVENT1* record)
    : AemsSoundEvent(SOUND_EVENT_AI_VOCALS, record->m_words, 6) {}
VehicleMvmtSoundEvent::VehicleMvmtSoundEvent(const AEMS_VEHICLEMOVEMENTEVENT* record)
    : AemsSoundEvent(SOUND_EVENT_VEHICLE, record->m_words, 6) {}

std::vector<SSoundEventRecord> SoundEventsOfKind(ESoundEventKind kind) {
    std::vector<SSoundEventRecord> out;
    for (const SSoundEventRecord& r : g_SoundEventLog)
        if (r.kind == kind) out.push_back(r);
    return out;
}

int PlaySoundAliasAt(u32 alias, const CVector3& position) {
    PositionSoundEmitter emitter;
    emitter.SetPosition(position);
    SoundAliasEvent event;
    event.m_alias = alias;
    event.SetEmitter(&emitter);
    return event.SendEvent();
}

int GetAzimuth(const CVector3& position, const CPlayerObject* listener) {
    if (!listener) return 0;
    CVector3 at;
    listener->GetPosition(at);
    CVector3 front;
    listener->GetForward(front);
    const float dx = position.x - at.x, dy = position.y - at.y;
    if (dx == 0.0f && dy == 0.0f) return 0;
    const float angle = std::atan2(dx, dy) - std::atan2(front.x, front.y);
    const float turns = angle / 6.2831853f;
    const int units = static_cast<int>(std::lround((turns - std::floor(turns)) * 65536.0f));
    return units & 0xFFFF;
}
