#pragma once
// The weapons' sound events: a shot, a projectile hitting a surface, a bullet passing the
// listener, a reload step and a weapon brought in. Each forms its alias from the name tables
// ("WpnFire_<gun>", "ProjType_<projectile>_<surface>" or "ProjType_<projectile>", "WhizBy",
// "WpnRld_<step>", "WpnSlct_<gun>"), gives the entries the event's azimuth, distance and emitter and
// schedules them. Shots (6 of the player's and 6 of others'), impacts (3) and whiz-bys (3) limit
// how many sound at once: the oldest shot or impact makes way for a new one. Main thread.

#include "source/sound/soundevent.h"

// Schedule handles, newest first, at most N.
template <int N> class SoundHandleList {
public:
    void Clear() { m_count = 0; }
    int Size() const { return m_count; }
    bool Full() const { return m_count >= N; }
    unsigned int operator[](int i) const { return m_handles[i]; }
    bool Contains(unsigned int handle) const {
        for (int i = 0; i < m_count; i++)
            if (m_handles[i] == handle) return true;
        return false;
    }
    // Drops the handle; false when it is not listed.
    bool Remove(unsigned int handle) {
        for (int i = 0; i < m_count; i++)
            if (m_handles[i] == handle) {
                for (int j = i + 1; j < m_count; j++)
                    m_handles[j - 1] = m_handles[j];
                m_count--;
                return true;
            }
        return false;
    }
    // Adds the handle in front (the oldest drops out of a full list).
    void PushFront(unsigned int handle) {
        if (m_count == N) m_count--;
        for (int i = m_count; i > 0; i--)
            m_handles[i] = m_handles[i - 1];
        m_handles[0] = handle;
        m_count++;
    }
    // Removes the oldest handle's sounds from the schedule and drops it (nothing when empty).
    void EndOldest();

private:
    unsigned int m_handles[N] = {};
    int m_count = 0;
};

class GunshotSoundEvent : public Kvt3SoundEvent {
public:
    // A weapon's shot: a shot of someone else (player flag 0) until the weapon marks its own.
    GunshotSoundEvent() { m_playerFlag = 0; }
    // A script's shot: gun type (word 1), azimuth (word 3), distance (word 5); player flag 1.
    explicit GunshotSoundEvent(const AEMS_GUNSHOT* record);
    unsigned int SendEvent() override;
    // A listed shot: dropped, its sounds removed, 0. An unlisted one: 1, its sounds play on.
    int EndEvent(unsigned int handle) override;
    static void NotifyCallback(SoundEntry* entry, int code);

    int m_soundType = 0; // the gun type
    // Words the shot carries that no sound reads.
    int m_bulletAzimuth = 0;
    int m_bulletDistance = 0;
    int m_roundsLeft = 0;
    int m_clipSize = 0;

    static SoundHandleList<6> s_npcActiveGunshots;
    static SoundHandleList<6> s_playerActiveGunshots;
};

class ProjImpactSoundEvent : public Kvt3SoundEvent {
public:
    ProjImpactSoundEvent() = default;
    // Projectile type (word 1), distance (2), azimuth (3), surface (4).
    explicit ProjImpactSoundEvent(const AEMS_PROJIMPACTEVENT* record);
    unsigned int SendEvent() override;

    int m_projType = 1; // 1-based

    static SoundHandleList<3> s_activeProjImpacts;
};

class WhizByList;

// A bullet passing: the caller sets the start and end azimuths and the distance; the sound sweeps
// from start to end the shorter way round while its distance falls through 0 and rises again.
class WhizBySoundEvent : public Kvt3SoundEvent {
public:
    unsigned int SendEvent() override;
    static void NotifyCallback(SoundEntry* entry, int code);
    // One frame of the sweep for the entry (also tests).
    void Step(SoundEntry& entry);

    int m_startAzimuth = 0;
    int m_endAzimuth = 0;
    int m_azimuthStep = 0;
    float m_distanceStep = 0.0f;
    unsigned int m_handle = 0;
    float m_duration = 0.0f; // ticks of 1/60 s left

    static WhizByList s_activeWhizBys;
};

// The whiz-bys that sound (copies of their events), oldest first.
class WhizByList {
public:
    static constexpr int CAPACITY = 3;
    void Clear() { m_count = 0; }
    int Size() const { return m_count; }
    WhizBySoundEvent* Find(unsigned int handle);
    void Append(const WhizBySoundEvent& event); // nothing when full
    void Remove(unsigned int handle);
    WhizBySoundEvent& operator[](int i) { return m_items[i]; }

private:
    WhizBySoundEvent m_items[CAPACITY];
    int m_count = 0;
};

class ReloadSoundEvent : public Kvt3SoundEvent {
public:
    ReloadSoundEvent() = default;
    // Reload step (word 1), azimuth (2), distance (3).
    explicit ReloadSoundEvent(const AEMS_RELOADEVENT1* record);
    unsigned int SendEvent() override; // the step is m_tableIndex
};

class ChangeWeaponSoundEvent : public Kvt3SoundEvent {
public:
    unsigned int SendEvent() override;
    int m_gunType = 0;
};
