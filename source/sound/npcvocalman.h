#pragma once
// Soldiers' voices. The vocal manager `g_npcVocalMan` keeps one voice line per speaker (a new line
// of the speaker replaces the old one at once), keeps the speaker busy for a gate time after an
// ordinary line has ended (5 s), and remembers the lines played lately (30 s; 5 s for charge
// shouts, hits and deaths) so that they are not repeated too soon. `AiVocalsSoundEvent` plays the
// AI's lines ("<voice type>_<AI state>") through it, `ScriptDialogSoundAliasEvent` registers scripted
// dialogue with it. Lists are bounded (32 lines, 75 recent records): a full list drops its oldest.
// A line whose speaker is gone matches no other line. The game loop calls `Update` every frame.
// Main thread.

#include "source/scene/observer.h"
#include "source/scene/scenenode.h"
#include "source/sound/scriptsoundevents.h"

enum ENPCVocalKind : int {
    NPC_VOCAL_LINE = 1,
    NPC_VOCAL_HIT = 2,
    NPC_VOCAL_DIALOG = 3,
    NPC_VOCAL_DEATH = 4,
};

struct NPCVocalData {
    WeakPtr<ISceneNode> m_speaker;
    unsigned int m_handle = 0;
    float m_gate = 0.0f; // ticks of 1/60 s
    int m_kind = 0;
    int m_counting = 0; // the gate runs down once set (the line's sound has ended)

    void DecrementObjGate(float ticks) { m_gate -= ticks; }
};

struct RecentSoundRecord {
    int m_id = 0;  // the entry's 16-bit id, sign-extended
    int m_key = 0; // the entry's bank mask, resolved
    float m_timeLeft = 0.0f;
};

// Reduces a bank mask to the bank a recent record is kept under: bit 30 (the script bank) alone
// when set, else the bit of the lowest loaded one-shot bank (1-29), else bit 29.
void ResolveBankMask(int& key);

class NPCVocalMan {
public:
    static constexpr int ACTIVE = 32;
    static constexpr int RECENT = 75;

    // Forgets every line and record.
    void Reset();
    // The kind of the speaker's last line in list order, 0 when none (or a null speaker).
    int GetVocalTypePlaying(const void* speaker) const;
    bool HasVocalPlayedRecently(int id, int key) const;
    // Replaces the speaker's line with `data` (a dialogue line replaced still raises its script
    // event; the old line's sounds are removed) and remembers `recent` when given.
    void AddOrReplaceVocal(const NPCVocalData& data, RecentSoundRecord* recent);
    // Drops the first line with the handle (or speaker); removeSound 1 also removes the handle's
    // sounds, even when no line holds it. A null speaker does nothing.
    void RemoveVocal(unsigned int handle, int removeSound);
    void RemoveVocal(void* speaker, int removeSound);
    void StartGateCountdown(unsigned int handle);
    // Runs the timers down (nothing while paused): expired records go, counting lines whose gate
    // ran out or whose speaker is gone go.
    void Update(float ticks);

    int ActiveCount() const { return m_activeCount; }
    int RecentCount() const { return m_recentCount; }
    const NPCVocalData& Active(int i) const { return m_active[i]; }
    const RecentSoundRecord& Recent(int i) const { return m_recent[i]; }

    int m_paused = 0;

private:
    void DropActive(int index);
    void DropRecent(int index);

    NPCVocalData m_active[ACTIVE];
    int m_activeCount = 0;
    RecentSoundRecord m_recent[RECENT];
    int m_recentCount = 0;
};
extern NPCVocalMan g_npcVocalMan;

// An AI voice line: AI state (table index of the AI states) and voice type; the speaker is the
// emitter's object, whose filter (a soldier's lip sync) its voices get.
class AiVocalsSoundEvent : public Kvt3SoundEvent {
public:
    AiVocalsSoundEvent() = default;
    // AI state (word 1), voice type (2), azimuth (3), distance (4).
    explicit AiVocalsSoundEvent(const AEMS_AIVOCALSEVENT1* record);
    unsigned int SendEvent() override;
    // Drops the line and removes its sounds.
    int EndEvent(unsigned int handle) override;
    static void NotifyCallback(SoundEntry* entry, int code);

    int m_aiState = 0;
    int m_voiceType = 0;
};

// A scripted dialogue line: shows the alias's subtitle, and when it follows an object with a
// subtitle it is that speaker's line (its entries get the speaker's filter).
class ScriptDialogSoundAliasEvent : public ScriptSoundAliasEvent {
public:
    ScriptDialogSoundAliasEvent();
    unsigned int SendEvent() override;
    static void NotifyCallback(SoundEntry* entry, int code);

    static pvx::list<SoundEntry*> s_entries;
};
