#pragma once
// The sound events over the real schedule and a generated sound table, for tests of the game code
// that makes sounds: every alias the events can form (tools/ubr event_aliases, zone 3 included) is
// a row of its own on its own patch, plus rows for any extra alias CRCs a test names, so a send
// finds its alias and gets a real handle. Every event's lookup is recorded (what was looked up,
// the handle, the event's fields and its emitter) through the events' observer. No audio library
// is needed: the script bank (bank 31, which the rows name) is marked loaded with a handle no
// library holds, so the sounds are scheduled; a schedule update finds they cannot play and ends
// them (start and end notifications included).
// Header-only. Main thread.

#include "source/sound/soundevents.h"
#include "source/sound/soundman.h"
#include "tools/ubr/ubr_writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace shooter_test {

struct STracedSound {
    std::string alias; // the text looked up last ("" for an alias event)
    u32 crc = 0;
    unsigned int handle = 0;
    // A game event's fields (kvt3 set).
    bool kvt3 = false;
    int tableIndex = 0, surface = 0, azimuth = 0, playerFlag = 0;
    float distance = 0.0f;
    // A shot's gun type and the words it carries (rounds left, clip size).
    int gunType = -1, roundsLeft = 0, clipSize = 0;
    // An alias event's notify callback and user words (script object word, event, subtitle).
    SoundNotifyFn notify = nullptr;
    u32 user[3] = {};
    // The emitter: none, the node it follows, or its fixed position.
    bool hasEmitter = false;
    const void* node = nullptr;
    bool hasPosition = false;
    CVector3 position;

    bool StartsWith(const char* prefix) const { return alias.rfind(prefix, 0) == 0; }
};

class SoundEventBed {
public:
    static constexpr u32 kBankMask = 1u << 30;

    explicit SoundEventBed(const std::vector<u32>& extraAliases = {})
        : SoundEventBed(tools::ubr::event_aliases({3}), extraAliases) {}
    // A table of only `aliases` (alias i on patch i), then the extra CRCs.
    SoundEventBed(const std::vector<std::string>& aliases, const std::vector<u32>& extraAliases) {
        tools::ubr::Table table = tools::ubr::event_table(aliases, kBankMask);
        int patch = int(table.rows.size());
        for (u32 crc : extraAliases) {
            tools::ubr::Row row = tools::ubr::sound_row(crc, kBankMask, patch++);
            row.push_back(patch);
            table.rows.push_back(row);
        }
        m_table = table.bytes();
        g_SoundMan.InitLevel(m_table.data(), u32(m_table.size()), nullptr, 0, 1, 1);
        m_scriptBankHandle = g_SoundMan.m_bankMan.m_handles[UBER_BANK_SCRIPT];
        if (m_scriptBankHandle < 0) g_SoundMan.m_bankMan.m_handles[UBER_BANK_SCRIPT] = kUnplayableBank;
        Kvt3SoundEvent::InitStaticData();
        Sent().clear();
        SetSoundEventObserver(Record);
    }
    ~SoundEventBed() {
        SetSoundEventObserver(nullptr);
        Kvt3SoundEvent::InitStaticData();
        g_SoundMan.m_schedule.Shutdown();
        g_SoundMan.ForgetTables();
        g_SoundMan.m_bankMan.m_handles[UBER_BANK_SCRIPT] = m_scriptBankHandle;
        Sent().clear();
    }
    SoundEventBed(const SoundEventBed&) = delete;
    SoundEventBed& operator=(const SoundEventBed&) = delete;

    static std::vector<STracedSound>& Sent() {
        static std::vector<STracedSound> sent;
        return sent;
    }
    // The recorded lookups whose alias text starts with `prefix`.
    static std::vector<STracedSound> SentWith(const char* prefix) {
        std::vector<STracedSound> out;
        for (const STracedSound& s : Sent())
            if (s.StartsWith(prefix)) out.push_back(s);
        return out;
    }
    // The recorded alias events (which know only their CRC).
    static std::vector<STracedSound> AliasEvents() {
        std::vector<STracedSound> out;
        for (const STracedSound& s : Sent())
            if (!s.kvt3) out.push_back(s);
        return out;
    }

private:
    static void Record(const SoundEventTrace& trace) {
        STracedSound s;
        s.alias = trace.alias;
        s.crc = trace.crc;
        s.handle = trace.handle;
        const SoundEvent& e = *trace.event;
        if (const Kvt3SoundEvent* k = e.AsKvt3SoundEvent()) {
            s.kvt3 = true;
            s.tableIndex = k->m_tableIndex;
            s.surface = k->m_surface;
            s.azimuth = k->m_azimuth;
            s.playerFlag = k->m_playerFlag;
            s.distance = k->m_distance;
            if (s.StartsWith("WpnFire_")) {
                const auto& shot = static_cast<const GunshotSoundEvent&>(*k);
                s.gunType = shot.m_soundType;
                s.roundsLeft = shot.m_roundsLeft;
                s.clipSize = shot.m_clipSize;
            }
        }
        s.notify = e.m_pfnNotify;
        std::memcpy(s.user, e.m_user, sizeof s.user);
        if (const SoundEmitter* em = e.m_pEmitter) {
            s.hasEmitter = true;
            s.node = em->GetObjRef();
            if (em->GetType() == 1) {
                s.hasPosition = true;
                s.position = static_cast<const PositionSoundEmitter*>(em)->GetPosition();
            }
        }
        Sent().push_back(s);
    }

    static constexpr int kUnplayableBank = 7;
    std::vector<u8> m_table;
    int m_scriptBankHandle = -12;
};

} // namespace shooter_test
