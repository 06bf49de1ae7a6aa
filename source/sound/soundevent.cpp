// Sound events and emitters: the alias lookup with zones, scheduling, the listener and azimuths.
#include "source/sound/soundevent.h"

#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/object/animobject.h"
#include "source/scene/scene.h"
#include "source/sound/ambientsound.h"
#include "source/sound/vehiclesound.h"
#include "source/sound/npcvocalman.h"
#include "source/sound/scriptsoundevents.h"
#include "source/system/program.h"
#include "source/sound/soundman.h"
#include "source/sound/weaponsoundevents.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

// A lookup's text stays here after FetchAlias returns, so a caller can pass it on to Schedule or
// ReportNothing, but the next FetchAlias overwrites it.
char SoundEvent::s_szAliasStr[SoundEvent::ALIAS_SIZE];
SoundEntryPool SoundEvent::s_soundEntries;
SoundEntryPool SoundEvent::s_soundEntries2;
SoundEntryPool SoundAliasEvent::s_pool;
int Kvt3SoundEvent::s_paused = 0;

namespace {
SoundEventObserver s_soundEventObserver = nullptr;
} // namespace

// There is one observer at a time: a new one replaces the former, and InitStaticData leaves it
// installed.
void SetSoundEventObserver(SoundEventObserver observer) {
    s_soundEventObserver = observer;
}

// --- emitters ----------------------------------------------------------------------------------------

const CPlayerObject* SoundListenerFor(const CVector3& position) {
    // A co-op game is no multiplayer match, yet each of its players hears what is near him.
    const bool nearest = g_bInMultiplayerMode || (IsCoopProgram() && g_bCoopMultiplayer);
    return nearest ? g_scene.FindClosestPlayer(position) : g_scene.GetPlayer(0);
}

// The listener's position is subtracted first, which leaves only the turn into the listener's axes
// to the inverse matrix. Local y is straight ahead and local x the right, hence atan2(x, y) rather
// than the usual (y, x). Height (local z) plays no part.
int CalculateAzimuthFrom(const CVector3& position, const CMatrix& listenerToWorld) {
    CMatrix toLocal;
    toLocal.FastInverse(listenerToWorld);
    const CVector3 d = position - listenerToWorld.GetPos();
    const CVector3 local = toLocal.TransformVector(d);
    // The limit is on the squared horizontal distance, so it covers positions within 0.01 units of
    // the vertical axis, where the direction would swing wildly with tiny movements.
    if (local.x * local.x + local.y * local.y <= 0.0001f) return 0;
    const double turns = std::atan2(double(local.x), double(local.y)) / (2.0 * 3.14159265358979323846);
    // The mask wraps negative angles into 0..65535: a sound on the right gives 0.25 turns and
    // 16384, one on the left gives -0.25 turns, -16384 and so 49152.
    return static_cast<int>(turns * 65536.0) & 0xFFFF;
}

int CalculateAzimuth(const CVector3& position, const CPlayerObject* listener) {
    if (!listener) return 0;
    CMatrix toWorld;
    listener->GetTMLocalToWorld(toWorld);
    return CalculateAzimuthFrom(position, toWorld);
}

namespace {

// Without a listener the distance is 0, as if the sound were at the ear, whereas an emitter that
// lost its node answers FLT_MAX before it gets here.
float ListenerDistance(const CVector3& position) {
    const CPlayerObject* listener = SoundListenerFor(position);
    if (!listener) return 0.0f;
    CVector3 at;
    listener->GetPosition(at);
    return position.Distance(at);
}

} // namespace

// The copy is built in the caller's storage with no allocation, so whoever ends it must run its
// destructor and not delete it. It has a weak pointer of its own and notices the node's end by
// itself.
SoundEmitter* SceneNodeSoundEmitter::Clone(void* storage) const {
    static_assert(sizeof(SceneNodeSoundEmitter) <= SOUND_EMITTER_STORAGE);
    return new (storage) SceneNodeSoundEmitter(*this);
}

float SceneNodeSoundEmitter::GetDistance() const {
    const ISceneNode* node = m_node.Get();
    if (!node) return FLT_MAX;
    CVector3 p;
    node->GetPosition(p);
    return ListenerDistance(p);
}

int SceneNodeSoundEmitter::GetAzimuth() const {
    const ISceneNode* node = m_node.Get();
    if (!node) return 0;
    CVector3 p;
    node->GetPosition(p);
    // The listener is chosen from the node's present position, by the same rule as in GetDistance,
    // so in co-op or multiplayer both values refer to the nearest player.
    return CalculateAzimuth(p, SoundListenerFor(p));
}

SNDFILTERDEF* SceneNodeSoundEmitter::GetFilterDef() const {
    ISceneNode* node = m_node.Get();
    CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    return soldier ? soldier->GetLipSyncFilterDef() : nullptr;
}

SoundEmitter* PositionSoundEmitter::Clone(void* storage) const {
    static_assert(sizeof(PositionSoundEmitter) <= SOUND_EMITTER_STORAGE);
    return new (storage) PositionSoundEmitter(*this);
}

float PositionSoundEmitter::GetDistance() const {
    return ListenerDistance(m_position);
}

int PositionSoundEmitter::GetAzimuth() const {
    return CalculateAzimuth(m_position, SoundListenerFor(m_position));
}

// --- shared steps -------------------------------------------------------------------------------------

namespace sound_event {

namespace {

// A failed lookup leaves the pool empty, so FetchAlias can try the plain alias next without
// leftovers. On success each entry is stamped with the CRC of the text that really matched, zoned
// or plain.
int FetchText(SoundEntryPool& pool, const char* text) {
    const u32 crc = GetStringCRC(text);
    if (g_SoundMan.GetSoundEntries(pool, crc) <= 0) pool.Clear();
    for (int i = 0; i < pool.Size(); i++)
        pool[i].m_alias = crc;
    return pool.Size();
}

} // namespace

// With zone 3, "Foo" is looked up as "Foo_Zone3" and, if that has no entries, as "Foo"; the buffer
// ends up holding the last text tried. The arguments must not point into the shared buffer, which
// is being written while they are read.
int FetchAlias(SoundEntryPool& pool, bool zoned, const char* format, ...) {
    char* alias = SoundEvent::s_szAliasStr;
    const int size = SoundEvent::ALIAS_SIZE;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(alias, size, format, args);
    va_end(args);
    // A formatting error counts as empty text, which keeps n usable as an index below.
    if (n < 0) {
        alias[0] = 0;
        n = 0;
    }
    // vsnprintf returns the length it wanted, not what it wrote: 300 becomes 255, the place of the
    // terminator. Otherwise the suffix would be written past the buffer, with a negative room
    // turned into a huge size_t.
    if (n >= size) n = size - 1;
    const int zone = g_SoundMan.m_soundZone;
    if (zoned && zone > 0) {
        std::snprintf(alias + n, size_t(size - n), "_Zone%d", zone);
        if (FetchText(pool, alias) > 0) return pool.Size();
        // Cuts the zone suffix off again, leaving the plain alias.
        alias[n] = 0;
    }
    return FetchText(pool, alias);
}

// The event's azimuth and distance must be filled in before this call; they are copied as they
// stand, not worked out from the emitter here. The change flags mark them for UpDateSoundParams.
void SetPosition(SoundEntryPool& pool, const Kvt3SoundEvent& event) {
    for (int i = 0; i < pool.Size(); i++) {
        SoundEntry& e = pool[i];
        e.m_azimuth = event.m_azimuth;
        e.m_distance = event.m_distance;
        e.m_changes |= SOUND_CHANGE_AZIMUTH | SOUND_CHANGE_DISTANCE;
        e.SetEmitter(event.m_pEmitter);
    }
}

// A zero or negative answer from the schedule becomes handle 0, which is not logged but still
// reaches the observer.
unsigned int Schedule(SoundEntryPool& pool, const SoundEvent& event, const char* alias, u32 crc) {
    const int added = g_SoundMan.m_schedule.AddSounds(pool);
    const unsigned int handle = added > 0 ? unsigned(added) : 0u;
    if (handle != 0) {
        if (alias[0])
            DebugMsg("sound: %s handle %u\n", alias, handle);
        else
            DebugMsg("sound: 0x%08X handle %u\n", crc, handle);
    }
    // The trace is a temporary and its pointers may lead to an event on the caller's stack and to
    // the shared alias buffer, so an observer must copy what it wants to keep.
    if (s_soundEventObserver) s_soundEventObserver({&event, alias, crc, handle});
    return handle;
}

void ReportNothing(const SoundEvent& event, const char* alias, u32 crc) {
    if (s_soundEventObserver) s_soundEventObserver({&event, alias, crc, 0});
}

// Zone 99 still plays and 100 is refused. FetchAlias does not check this itself, so a zone-limited
// event has to ask before it sends.
bool ZoneRefused() {
    return g_SoundMan.m_soundZone > 99;
}

} // namespace sound_event

// --- events ------------------------------------------------------------------------------------------

int Kvt3SoundEvent::EndEvent(unsigned int handle) {
    g_SoundMan.m_schedule.RemoveSound(int(handle));
    return 0;
}

// The vocal manager has its own copy of the flag, so changing s_paused alone would leave the vocal
// timers out of step.
void Kvt3SoundEvent::Pause(bool pause) {
    s_paused = pause ? 1 : 0;
    g_npcVocalMan.m_paused = s_paused;
}

// Also lifts a pause, in both copies of the flag. The script lists get room for 16 entries again
// after clearing, so that many can be added without a reallocation.
void Kvt3SoundEvent::InitStaticData() {
    s_soundEntries.Clear();
    s_soundEntries2.Clear();
    SoundAliasEvent::s_pool.Clear();
    g_npcVocalMan.Reset();
    ScriptSoundAliasEvent::s_entries.clear();
    ScriptSoundAliasEvent::s_entries.reserve(16);
    ScriptDialogSoundAliasEvent::s_entries.clear();
    ScriptDialogSoundAliasEvent::s_entries.reserve(16);
    GunshotSoundEvent::s_npcActiveGunshots.Clear();
    GunshotSoundEvent::s_playerActiveGunshots.Clear();
    ProjImpactSoundEvent::s_activeProjImpacts.Clear();
    WhizBySoundEvent::s_activeWhizBys.Clear();
    AmbientStreamSoundEvent::ClearStatic();
    s_vehSoundMan.Clear();
    s_paused = 0;
    g_npcVocalMan.m_paused = 0;
}

// The pool is emptied first so that entries of the previous send are not scheduled again. Only the
// CRC is known here, so no zone suffix can be tried. CRC 0 returns without telling the observer,
// while a CRC with no entries is reported with handle 0.
unsigned int SoundAliasEvent::SendEvent() {
    SoundEntryPool& pool = s_pool;
    pool.Clear();
    if (m_alias == 0) return 0;
    if (g_SoundMan.GetSoundEntries(pool, m_alias) <= 0 || pool.Size() == 0) {
        pool.Clear();
        sound_event::ReportNothing(*this, "", m_alias);
        return 0;
    }
    for (int i = 0; i < pool.Size(); i++) {
        SoundEntry& e = pool[i];
        e.m_alias = m_alias;
        e.SetEmitter(m_pEmitter);
        // Without a callback the entries keep the notify fields and owner words they came with,
        // and the event's m_user and m_notifyMask have no effect.
        if (m_pfnNotify) {
            e.m_notify = m_pfnNotify;
            e.m_notifyMask = m_notifyMask;
            for (int w = 0; w < 3; w++)
                e.m_owner[w] = m_user[w];
        }
    }
    return sound_event::Schedule(pool, *this, "", m_alias);
}
