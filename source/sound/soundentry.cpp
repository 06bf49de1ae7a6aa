// Sound entries: filling from a table row, play, tracking, fades and the pool.
#include "source/sound/soundentry.h"

#include "lib/audio/snd.h"
#include "lib/audio/sndbank.h"
#include "lib/audio/sndstrm.h"
#include "lib/system/big.h"
#include "lib/system/mathfun.h"
#include "platform/bytes.h"
#include "source/sound/soundman.h"
#include "source/system/debugmsg.h"

#include <cstring>

namespace {

// Sound-table columns, by the CRC of their names.
enum : u32 {
    // Columns are recognised by this value alone, so a table may hold them in any order; one that
    // matches none of these is skipped.
    kColBankMask = 0x7fff5f24,
    kColPatch = 0xbc1069ff,
    kColBankCount = 0x55c19453,
    kColId = 0xceae16cb,
    kColValue = 0xdc4d3849,
    kColPositional = 0xf33d5c14,
    kColTracked = 0x9f89304e,
    kColLooping = 0x016db2d0,
    kColFlag = 0xbaf43b83,
    kColVolumeLow = 0xceb353d1,
    kColVolumeHigh = 0xf2be6c88,
    kColFalloff = 0x80d01564,
    kColDelayLow = 0x4045bdb6,
    kColDelayHigh = 0x7c4882ef,
    kColPitchLow = 0xa2bf7614,
    kColPitchHigh = 0x9eb2494d,
    kColFade = 0xbd78c7a3,
    kColFadeOut = 0x67b36715,
    kColValue32 = 0x20ad4490,
    kColBuss1 = 0x986307c7,
    kColBuss2 = 0xc6d01e9f,
    kColBuss3 = 0xb1d72e09,
};

// A lowest/highest pair: set once both members are read (a value of -1 counts as unread).
struct SoundEntryRange {
    s32 low = -1;
    s32 high = -1;
    bool complete() const { return low != -1 && high != -1; }
};

// Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0.
float soundEntryFloat(s32 bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

// --- SoundEntry -------------------------------------------------------------------------------

SoundEntry::SoundEntry() = default;

// m_emitter is left out of the list because it points into the source's own m_emitterStorage;
// SetEmitter clones it into this entry's storage. Other fields are copied by name, so one added to
// the class has to be added here or copies lose it.
SoundEntry::SoundEntry(const SoundEntry& o)
    : m_id(o.m_id), m_value(o.m_value), m_positional(o.m_positional), m_tracked(o.m_tracked),
      m_looping(o.m_looping), m_flag(o.m_flag), m_pitchLow(o.m_pitchLow), m_pitchHigh(o.m_pitchHigh),
      m_pitch(o.m_pitch), m_volume(o.m_volume), m_maxVolume(o.m_maxVolume), m_falloff(o.m_falloff),
      m_delay(o.m_delay), m_finished(o.m_finished), m_distance(o.m_distance), m_azimuth(o.m_azimuth),
      m_handle(o.m_handle), m_bussStep(o.m_bussStep), m_bussRamp(o.m_bussRamp), m_notify(o.m_notify),
      m_notifyMask(o.m_notifyMask), m_frameTicks(o.m_frameTicks), m_value32(o.m_value32),
      m_changes(o.m_changes), m_voice(o.m_voice), m_patch(o.m_patch), m_bankMask(o.m_bankMask),
      m_fadeTarget(o.m_fadeTarget), m_fadeStart(o.m_fadeStart), m_stopAfterFade(o.m_stopAfterFade),
      m_fading(o.m_fading), m_fadeTicks(o.m_fadeTicks), m_fadeOutTicks(o.m_fadeOutTicks),
      m_normVolume(o.m_normVolume), m_bankCount(o.m_bankCount), m_fadeStep(o.m_fadeStep),
      m_applyFilter(o.m_applyFilter), m_alias(o.m_alias) {
    std::memcpy(m_busses, o.m_busses, sizeof m_busses);
    std::memcpy(m_owner, o.m_owner, sizeof m_owner);
    // The copy holds its own emitter.
    SetEmitter(o.m_emitter);
}

SoundEntry::~SoundEntry() {
    SetEmitter(nullptr);
}

void SoundEntry::SetEmitter(const SoundEmitter* emitter) {
    // The emitter lives in the entry's own storage, so its destructor is called directly and
    // nothing is deleted. It runs before the clone, so the argument must not be the emitter
    // already held.
    if (m_emitter) m_emitter->~SoundEmitter();
    m_emitter = emitter ? emitter->Clone(m_emitterStorage) : nullptr;
}

// Walks the column descriptors, 12 bytes each (name CRC, type, row offset, big-endian), and stores
// each known value. Columns of a type without width are skipped, and a field whose column is
// absent keeps its earlier value.
int SoundEntry::SetSoundEntry(const u8* row, const u8* columns, int count) {
    SoundEntryRange volume, delay, pitch;
    int busses = 0;
    for (int c = 0; c < count; c++) {
        const u8* d = columns + 12 * c;
        const u32 crc = load_be_u32(d), type = load_be_u32(d + 4), offset = load_be_u32(d + 8);
        if (SoundTableWidth(type) == 0) continue;
        const s32 v = SoundTableValue(row, type, offset);
        switch (crc) {
        case kColBankMask:
            m_bankMask = u32(v);
            break;
        case kColPatch:
            m_patch = s16(v);
            break;
        case kColBankCount:
            m_bankCount = s8(v);
            break;
        case kColId:
            m_id = s16(v);
            break;
        case kColValue:
            m_value = s8(v);
            break;
        case kColPositional:
            m_positional = v != 0;
            break;
        case kColTracked:
            m_tracked = v != 0;
            break;
        case kColLooping:
            m_looping = v != 0;
            break;
        case kColFlag:
            m_flag = u8(v);
            break;
        case kColVolumeLow:
            volume.low = v;
            break;
        case kColVolumeHigh:
            volume.high = v;
            break;
        case kColFalloff:
            m_falloff = soundEntryFloat(v);
            break;
        case kColDelayLow:
            delay.low = v;
            break;
        case kColDelayHigh:
            delay.high = v;
            break;
        case kColPitchLow:
            pitch.low = v;
            break;
        case kColPitchHigh:
            pitch.high = v;
            break;
        case kColFade:
            if (v != 0) m_fadeTicks = u16(v);
            break;
        case kColFadeOut:
            if (v != 0) m_fadeOutTicks = u16(v);
            break;
        case kColValue32:
            m_value32 = u32(v);
            break;
        case kColBuss1:
        case kColBuss2:
        case kColBuss3:
            if (busses < SOUND_MAX_BUSSES) m_busses[busses++] = u32(v);
            break;
        default:
            break;
        }
        // A pair takes effect as soon as both of its members have been read.
        if ((crc == kColVolumeLow || crc == kColVolumeHigh) && volume.complete()) {
            // A table range of 60 to 80 draws one whole number, say 70, and gives 0.7 for both
            // current and maximum volume.
            m_volume = m_maxVolume = float(MathFunRandomI64(volume.low, volume.high)) * 0.01f;
            volume = {};
        } else if ((crc == kColDelayLow || crc == kColDelayHigh) && delay.complete()) {
            m_delay = float(MathFunRandomI64(delay.low, delay.high));
            delay = {};
        } else if ((crc == kColPitchLow || crc == kColPitchHigh) && pitch.complete()) {
            m_pitchLow = s16(pitch.low);
            m_pitchHigh = s16(pitch.high);
            m_pitch = s16(MathFunRandomI64(pitch.low, pitch.high));
            pitch = {};
        }
    }
    return 1;
}

void SoundEntry::DoNotifyCallback(SoundCBEventCode code) {
    if (m_notify && (m_notifyMask & code)) m_notify(this, code);
}

int SoundEntry::VolumeByte(float normalised) {
    // The 0.5 rounds to the nearest step: 0.5 at full effects volume gives 64. Full volume reaches
    // 127.5 and is capped at 127; the negated test also sends NaN to 0.
    const float v = normalised * g_SoundMan.m_sfxVolume * 127.0f + 0.5f;
    if (!(v > 0.0f)) return 0;
    return v >= 127.0f ? 127 : int(v);
}

float SoundEntry::CalculateVolDistance() const {
    if (m_distance <= 0.0f) return m_volume;
    // The maximum drops by falloff / 30 of itself per unit of distance: with maximum 1.0, falloff
    // 3 and distance 5 the result is 0.5. Past distance 10 it would be negative, which VolumeByte
    // turns into 0.
    const float v = m_maxVolume - m_maxVolume * (m_falloff * (1.0f / 30.0f)) * m_distance;
    return v > m_maxVolume ? m_maxVolume : v;
}

void SoundEntry::GetOpts(SNDPLAYOPTS& opts, float& normalised) {
    // Defaults go in first, then the fields set here. opts.volume is not among them; the bank
    // version fills it from the normalised level.
    SNDplaysetdef(&opts);
    if (m_positional) {
        normalised = CalculateVolDistance();
        opts.azoffset = s16(m_azimuth);
    } else {
        normalised = m_volume;
    }
    opts.pitchmult = u16(m_pitch);
}

void SoundEntry::Calculate3D() {
    if (!m_emitter) return;
    const bool alive = m_emitter->GetObjRef() != nullptr || m_emitter->GetType() != 0;
    if (!alive) {
        // A looping sound ends with its source; a one-shot plays out where it was.
        if (m_looping) m_finished = true;
        return;
    }
    // The new position is compared with the last one so that UpDateSoundParams calls the audio
    // library just for what changed.
    const int azimuth = m_emitter->GetAzimuth();
    const float distance = m_emitter->GetDistance();
    if (distance != m_distance) m_changes |= SOUND_CHANGE_DISTANCE;
    if (azimuth != m_azimuth) m_changes |= SOUND_CHANGE_AZIMUTH;
    m_distance = distance;
    m_azimuth = azimuth;
}

void SoundEntry::UpDateSoundParams() {
    if (m_changes & SOUND_CHANGE_AZIMUTH) {
        SNDSYS_entercritical();
        SND3dpos(m_voice, m_azimuth, 0);
        SNDSYS_leavecritical();
    }
    if (m_changes & (SOUND_CHANGE_VOLUME | SOUND_CHANGE_DISTANCE)) {
        // m_positional decides distance attenuation at the start, m_tracked during play.
        m_normVolume = m_tracked ? CalculateVolDistance() : m_volume;
        SetNormSndVol(m_normVolume);
    }
    if (m_changes & SOUND_CHANGE_PITCH) SetSndPitch(m_pitch);
    m_changes = 0;
}

// --- SoundEntryBank ---------------------------------------------------------------------------

int SoundEntryBank::Play() {
    SNDPLAYOPTS opts;
    float normalised = 0.0f;
    GetOpts(opts, normalised);
    m_normVolume = normalised;
    opts.volume = u8(VolumeByte(normalised));
    const int voice = SNDBANK_play(m_bankHandle, m_patch, &opts);
    if (voice < 0) {
        m_voice = SOUND_NO_HANDLE;
        return -1;
    }
    m_voice = voice;
    // The filter is attached to a voice, so this has to wait until the play call has returned one.
    if (m_applyFilter && m_emitter) {
        if (SNDFILTERDEF* def = m_emitter->GetFilterDef()) {
            SNDSYS_entercritical();
            SNDCTRL_filteradd(m_voice, def);
            SNDSYS_leavecritical();
        }
    }
    return 0;
}

bool SoundEntryBank::IsFinished() {
    if (m_voice < 0) return true;
    if (SNDtimeremaining(m_voice) >= 0) return false;
    // A voice whose time has run out is still stopped, and this comes before m_voice is cleared,
    // because Stop does nothing without a voice.
    Stop();
    m_voice = SOUND_NO_HANDLE;
    return true;
}

int SoundEntryBank::Stop() {
    if (m_voice < 0) return 0;
    SNDSYS_entercritical();
    const int r = SNDstop(m_voice);
    SNDSYS_leavecritical();
    return r < 0 ? -1 : 0;
}

void SoundEntryBank::SetNormSndVol(float volume) {
    if (m_voice >= 0) SNDvol(m_voice, VolumeByte(volume));
}

void SoundEntryBank::SetSndPitch(int multiplier) {
    if (m_voice >= 0) SNDpitchmult(m_voice, multiplier);
}

bool SoundEntryBank::ResolveSlotNum() {
    if (m_bankCount <= 1) return true;
    // For a sound in several banks m_patch is the first of its places in the slot table. Patch 10
    // with 2 banks skipped reads entry 12, two bytes at offset 24. The u16 cast keeps indices
    // above 32767 positive.
    const u32 at = u32(u16(m_patch)) + m_skippedBanks;
    const SoundTableView& t = g_SoundMan.m_ubr;
    if (t.slots == nullptr || at >= t.slotCount) {
        DebugMsg("sound: slot %u of a sound in %d banks lies beyond the %u-entry slot table\n", at,
                 m_bankCount, t.slotCount);
        return false;
    }
    // Overwrites the index with the real patch, so a second call would treat that patch as an
    // index.
    m_patch = s16(load_be_u16(t.slots + 2 * at));
    return true;
}

// --- SoundEntryStream -------------------------------------------------------------------------

bool SoundEntryStream::QueueFile() {
    // Expects the library's critical section to be held on entry, as it is left and entered again
    // below; it is held on every return.
    cSoundMan& m = g_SoundMan;
    u32 offset = 0;
    // The archive header kept in memory is at most 1024 bytes: the lookup never reads past it.
    if (m.m_archiveHeader == nullptr ||
        BIG_findentry(m.m_archiveHeader, cSoundMan::ARCHIVE_HEADER_BYTES, BIG_UNBOUNDED, nullptr,
                      u16(m_patch), &offset, nullptr) == nullptr) {
        DebugMsg("sound: stream file %d is not in the archive\n", m_patch);
        return false;
    }
    m_fileOffset = int(offset);
    // The reader is contacted outside the library's lock.
    SNDSYS_leavecritical();
    const int id = SNDSTRM_queuefile(m_channel, 0, m.m_archivePath, int(offset));
    SNDSYS_entercritical();
    if (id < 0) return false;
    m_requestId = id;
    m_voice = id;
    return true;
}

int SoundEntryStream::Play() {
    m_channel = g_SoundMan.GetFreeStream();
    if (m_channel < 0) return -1;
    if (!QueueFile()) return -1;
    m_requestState = 0;
    float normalised = 0.0f;
    SNDPLAYOPTS opts;
    GetOpts(opts, normalised);
    m_normVolume = normalised;
    // The queue call carries no volume or pitch, so both are set on the channel here.
    SetNormSndVol(normalised);
    SetSndPitch(m_pitch);
    // A looping stream plays its first file once as an introduction; the next one is the loop.
    if (m_looping) m_patch = s16(m_patch + 1);
    return 0;
}

void SoundEntryStream::UpdatePlayStatus() {
    if (m_channel < 0 || m_voice < 0) return;
    SNDSTRMSTATUS channel;
    if (SNDSTRM_status(m_channel, &channel) != 0) return;
    SNDSTRMREQUESTSTATUS request;
    // Asks about the request at the head of the queue, which may be the introduction while
    // m_requestId already names the queued loop.
    SNDSTRM_requeststatus(channel.queued > 0 ? channel.first : m_requestId, &request);
    m_requestState = channel.queued > 0 ? request.state : 3;
    m_remainingMs = request.remaining;
    // The loop file follows itself without a gap: queued again while one request remains.
    if (m_looping && !m_finished && channel.queued == 1) QueueFile();
}

void SoundEntryStream::SetFade(float start, float target, bool stopAfter) {
    m_fading = true;
    m_fadeTarget = target;
    m_fadeStart = start;
    m_stopAfterFade = stopAfter;
    m_volume = start;
    m_changes |= SOUND_CHANGE_VOLUME;
    // The step is applied once per CheckFade call: 0 to 0.8 over 40 ticks adds 0.02 each time. A
    // length of 0 counts as 1, which reaches the target in one step and avoids dividing by zero.
    const u16 ticks = stopAfter ? m_fadeOutTicks : m_fadeTicks;
    m_fadeStep = (target - start) / float(ticks ? ticks : 1);
}

int SoundEntryStream::CheckFade() {
    if (m_fading) {
        m_volume += m_fadeStep;
        m_changes |= SOUND_CHANGE_VOLUME;
        // The sign of the step tells which way to compare; a step of 0 counts as done at once, as
        // start and target are equal.
        const bool done = m_fadeStep > 0.0f ? m_volume >= m_fadeTarget : m_volume <= m_fadeTarget;
        if (done) {
            m_volume = m_fadeTarget;
            m_fading = false;
            m_fadeTarget = -1.0f;
        }
        // Returns 0 even on the step that reaches the target. The stop waits for the next call,
        // which leaves room for the final volume to be sent.
        return 0;
    }
    if (!m_stopAfterFade) return 0;
    Stop();
    m_stopAfterFade = false;
    m_fadeTarget = -1.0f;
    return 1;
}

int SoundEntryStream::Stop() {
    if (m_channel < 0) {
        m_finished = true;
        return 0;
    }
    const int r = SNDSTRM_purge(m_channel);
    m_fading = false;
    m_stopAfterFade = false;
    m_fadeTarget = -1.0f;
    // Also keeps UpdatePlayStatus from queuing the loop file again.
    m_finished = true;
    m_volume = 0.0f;
    m_requestState = 3;
    return r < 0 ? -1 : 0;
}

void SoundEntryStream::SetNormSndVol(float volume) {
    if (m_channel >= 0) SNDSTRM_vol(m_channel, VolumeByte(volume));
}

void SoundEntryStream::SetSndPitch(int multiplier) {
    if (m_channel >= 0) SNDSTRM_pitchmult(m_channel, multiplier);
}

void SoundEntryStream::SetPauseVolumes() {
    // Saved on the first pause alone; a second one would store the 0 set below.
    if (!m_paused) m_pausedPitch = m_pitch;
    m_paused = true;
    m_volume = 0.0f;
    m_pitch = 0;
    m_changes |= SOUND_CHANGE_VOLUME | SOUND_CHANGE_PITCH;
}

void SoundEntryStream::SetUnPauseVolumes(float scale) {
    // Without its pitch back the stream stays halted (pitch 0) for good and keeps its channel.
    if (m_paused) m_pitch = m_pausedPitch;
    m_paused = false;
    if (m_fading) {
        // A fade still open at this point is not resumed: the volume jumps to its target, and a
        // fade-out stops the stream.
        m_volume = m_fadeTarget * scale;
        m_changes |= SOUND_CHANGE_VOLUME | SOUND_CHANGE_PITCH;
        m_fading = false;
        if (m_stopAfterFade) Stop();
        m_fadeTarget = -1.0f;
        return;
    }
    // Pausing set m_volume to 0, so the level is rebuilt from the maximum.
    m_volume = m_maxVolume * scale;
    m_changes |= SOUND_CHANGE_VOLUME | SOUND_CHANGE_PITCH;
}

// --- SoundEntryPool ---------------------------------------------------------------------------

bool SoundEntryPool::Add(const SoundEntry& entry) {
    if (Full()) {
        // One flag serves every pool, so the message appears once per run.
        static bool s_reported = false;
        if (!s_reported) DebugMsg("sound: an entry pool holds at most %d entries; the rest are not played\n", CAPACITY);
        s_reported = true;
        return false;
    }
    // The clone is built in the slot of the same index, so the pool does not hold on to the
    // caller's entry.
    m_entries[m_count] = entry.Clone(m_slots[m_count]);
    m_count++;
    return true;
}

void SoundEntryPool::Clear() {
    // Entries live in the pool's slots, so they are destroyed in place and the slots are used
    // again.
    for (int i = 0; i < m_count; i++)
        m_entries[i]->~SoundEntry();
    m_count = 0;
}
