#pragma once
// Sound entries: one playable sound each, a patch of a loaded bank (`SoundEntryBank`) or a file of
// the level's stream archive played on a stream channel (`SoundEntryStream`). Entries are filled
// from rows of the sound table (soundman.h), gathered in a `SoundEntryPool` by the callers and
// copied into the sound schedule (soundschedule.h), which starts, tracks and ends them. An entry may
// follow an emitter (`SoundEmitter`, the source of a sound in the world), whose copy it holds.
// Game thread; the voice calls take the audio library's lock where they touch voices.

#include "platform/types.h"

#include <new>

struct SNDPLAYOPTS;
struct SNDFILTERDEF;

// Notify event codes (bits of an entry's event mask).
enum SoundCBEventCode : int {
    SOUND_CB_STARTED = 1,
    SOUND_CB_ENDED = 2,
    SOUND_CB_FRAME = 8,
};

// Change flags of an entry: what `UpDateSoundParams` sends to the voice.
enum : u16 {
    SOUND_CHANGE_VOLUME = 1,
    SOUND_CHANGE_DISTANCE = 2,
    SOUND_CHANGE_AZIMUTH = 4,
    SOUND_CHANGE_PITCH = 8,
};

constexpr int SOUND_NO_HANDLE = -12;
constexpr int SOUND_MAX_BUSSES = 8;
constexpr s16 SOUND_PITCH_UNCHANGED = 4096;
constexpr u16 SOUND_DEFAULT_FADE_TICKS = 70;

// The source of a sound in the world. Entries hold a copy, constructed by `Clone` into their own
// storage of SOUND_EMITTER_STORAGE bytes (each emitter class checks its size against it).
class SoundEmitter {
public:
    virtual ~SoundEmitter() = default;
    // The object the emitter follows (null when it has gone) and the emitter's type (0 for an
    // emitter that only follows an object).
    virtual const void* GetObjRef() const = 0;
    virtual int GetType() const = 0;
    virtual int GetAzimuth() const = 0;    // 1/65536 turns
    virtual float GetDistance() const = 0; // to the listener
    // A filter for the voice, or null.
    virtual SNDFILTERDEF* GetFilterDef() const { return nullptr; }
    virtual SoundEmitter* Clone(void* storage) const = 0;
};
constexpr int SOUND_EMITTER_STORAGE = 64;

class SoundEntry;
typedef void (*SoundNotifyFn)(SoundEntry* entry, int code);

class SoundEntry {
public:
    SoundEntry();
    SoundEntry(const SoundEntry& other);
    SoundEntry& operator=(const SoundEntry& other) = delete;
    virtual ~SoundEntry();

    virtual int GetTypeID() const = 0; // 0 bank, 1 stream
    virtual int Play() = 0;
    virtual SoundEntry* Clone(void* storage) const = 0;
    virtual void UpdatePlayStatus() {}
    virtual bool IsFinished() = 0;
    virtual void SetFade(float start, float target, bool stopAfter) {
        (void)start;
        (void)target;
        (void)stopAfter;
    }
    virtual int CheckFade() { return 0; }
    virtual int Stop() = 0;
    virtual void SetNormSndVol(float volume) = 0;
    virtual void SetSndPitch(int multiplier) = 0;

    // Fills the entry from a sound-table row (`columns` descriptors of the table, big-endian): 1.
    int SetSoundEntry(const u8* row, const u8* columns, int count);
    void SetEmitter(const SoundEmitter* emitter);
    void DoNotifyCallback(SoundCBEventCode code);
    // Play options for this entry; `normalised` receives the volume before the effects volume.
    void GetOpts(SNDPLAYOPTS& opts, float& normalised);
    void Calculate3D();
    void UpDateSoundParams();
    float CalculateVolDistance() const;
    // The volume byte sent for a normalised volume: clamp(v x effects volume x 127 + 0.5, 0, 127).
    static int VolumeByte(float normalised);

    s16 m_id = 0;
    s8 m_value = 0;
    u8 m_positional = 0;
    u8 m_tracked = 0;
    u8 m_looping = 0;
    u8 m_flag = 0;
    s16 m_pitchLow = SOUND_PITCH_UNCHANGED;
    s16 m_pitchHigh = SOUND_PITCH_UNCHANGED;
    s16 m_pitch = SOUND_PITCH_UNCHANGED;
    float m_volume = 1.0f;
    float m_maxVolume = 1.0f;
    float m_falloff = 0.0f;
    float m_delay = 0.0f;
    u32 m_busses[SOUND_MAX_BUSSES] = {};
    bool m_finished = false;
    SoundEmitter* m_emitter = nullptr;
    float m_distance = 0.0f;
    int m_azimuth = 0;
    alignas(8) unsigned char m_emitterStorage[SOUND_EMITTER_STORAGE] = {};
    int m_handle = SOUND_NO_HANDLE;
    float m_bussStep = 0.0f;
    bool m_bussRamp = false;
    SoundNotifyFn m_notify = nullptr;
    int m_notifyMask = 0;
    float m_frameTicks = 0.0f;
    u32 m_owner[3] = {};
    u32 m_value32 = 0;
    u16 m_changes = 0;
    int m_voice = SOUND_NO_HANDLE; // a stream entry's request id
    s16 m_patch = 0;               // a stream entry's file index in the archive
    u32 m_bankMask = 0;
    float m_fadeTarget = -1.0f;
    float m_fadeStart = 0.0f;
    bool m_stopAfterFade = false;
    bool m_fading = false;
    u16 m_fadeTicks = SOUND_DEFAULT_FADE_TICKS;
    u16 m_fadeOutTicks = SOUND_DEFAULT_FADE_TICKS;
    float m_normVolume = 0.0f;
    s8 m_bankCount = 0;
    float m_fadeStep = 0.0f;
    bool m_applyFilter = false; // speech (a voice line): the emitter's filter goes on the voice
    u32 m_alias = 0;            // the CRC of the alias the entry was fetched for (0: not known)
};

class SoundEntryBank : public SoundEntry {
public:
    int GetTypeID() const override { return 0; }
    int Play() override;
    SoundEntry* Clone(void* storage) const override { return new (storage) SoundEntryBank(*this); }
    bool IsFinished() override;
    int Stop() override;
    void SetNormSndVol(float volume) override;
    void SetSndPitch(int multiplier) override;
    // A sound in several banks: its patch index from the table's slot table at (index + banks
    // skipped). False when that lies beyond the slot table (the entry must not play).
    bool ResolveSlotNum();

    int m_bankHandle = SOUND_NO_HANDLE;
    u8 m_skippedBanks = 0; // banks of the mask without a handle, counted by the bank lookup
};

class SoundEntryStream : public SoundEntry {
public:
    int GetTypeID() const override { return 1; }
    int Play() override;
    SoundEntry* Clone(void* storage) const override { return new (storage) SoundEntryStream(*this); }
    void UpdatePlayStatus() override;
    bool IsFinished() override { return m_requestState == 3; }
    void SetFade(float start, float target, bool stopAfter) override;
    int CheckFade() override;
    int Stop() override;
    void SetNormSndVol(float volume) override;
    void SetSndPitch(int multiplier) override;
    // Pause: volume and pitch 0, the pitch kept (a pause already in force keeps the one it kept).
    void SetPauseVolumes();
    // Resume: the volume (see below) and the pitch kept at the pause.
    void SetUnPauseVolumes(float scale);

    int m_channel = SOUND_NO_HANDLE;
    s16 m_pausedPitch = SOUND_PITCH_UNCHANGED;
    bool m_paused = false;
    int m_requestState = 3;
    int m_remainingMs = 0;
    int m_fileOffset = -1;
    int m_requestId = -1;

private:
    bool QueueFile(); // queues the entry's file on its channel; false when it is not in the archive
};

// Entries gathered for one request (at most 20: a 21st is refused, reported once), each in a slot
// sized for the largest entry.
class SoundEntryPool {
public:
    static constexpr int CAPACITY = 20;
    SoundEntryPool() = default;
    SoundEntryPool(const SoundEntryPool&) = delete;
    SoundEntryPool& operator=(const SoundEntryPool&) = delete;
    ~SoundEntryPool() { Clear(); }

    bool Add(const SoundEntry& entry);
    void Clear();
    int Size() const { return m_count; }
    bool Full() const { return m_count >= CAPACITY; }
    SoundEntry& operator[](int i) const { return *m_entries[i]; }

private:
    static constexpr size_t SLOT = sizeof(SoundEntryBank) > sizeof(SoundEntryStream)
                                       ? sizeof(SoundEntryBank)
                                       : sizeof(SoundEntryStream);
    alignas(16) unsigned char m_slots[CAPACITY][SLOT];
    SoundEntry* m_entries[CAPACITY] = {};
    int m_count = 0;
};
