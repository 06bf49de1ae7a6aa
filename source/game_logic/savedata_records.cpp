// The save record's resets, the bit stream, the campaign order and the rating rule.
#include "source/game_logic/savedata.h"

#include <cstring>

// Puts save records into a known state, packs level progress into one word and moves values
// through a bit stream. The resets nest: construction runs the total reset, which runs the level
// reset, which clears the statistics. Stream values carry no type or length, so loads must repeat
// the order and bit counts of the saves.
SSavePointEntry g_SavePoints[MAX_SAVE_POINTS];

// --- records -------------------------------------------------------------------------------------

void SPlayerStats::Reset() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

SSaveData::SSaveData() {
    // The fill must come first: the resets leave the stream, the time stamp and the ammunition
    // flags other than SELECTABLE as they find them.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    TotalReset();
    for (int i = 0; i < SAVE_START_SLOTS; ++i)
        startCompartment[i] = static_cast<u8>(i);
    word324 = 0;
}

void SSaveData::LevelReset() {
    // Mission, level, bit 0 and the bits outside 15-1 stay.
    levelWord &= 0xFFFF0001u;
    ambientTrackEvent = -12;
    oneShotBankId = -1;
    musicEvent = -1;
    for (int p = 0; p < SAVE_PLAYERS; ++p) {
        currentWeapon[p] = 0;
        health[p] = 0.0f;
        for (SCRC_Ammo& a : ammo[p]) {
            a.weaponCrc = 0;
            a.ammoA = 0;
            a.ammoB = 0;
            a.flags &= ~SCRC_Ammo::SELECTABLE;
        }
    }
    stats.Reset();
}

void SSaveData::TotalReset() {
    LevelReset();
    levelWord &= ~((0xFFu << SAVEWORD_MISSION_SHIFT) | (0xFFu << SAVEWORD_LEVEL_SHIFT));
}

void SSaveData::SetMissionAndLevel(unsigned mission, unsigned level) {
    // Mission 1, level 11 makes the upper half 0x010B; the save point and flags in the lower half
    // stay.
    levelWord = (levelWord & 0x0000FFFFu) | ((mission & 0xFFu) << SAVEWORD_MISSION_SHIFT) |
                ((level & 0xFFu) << SAVEWORD_LEVEL_SHIFT);
}

void SSaveData::SetSavePoint(int savePoint) {
    // Masking after the shift keeps an oversized number out of the level field: 64 becomes save
    // point 0.
    levelWord = (levelWord & ~SAVEWORD_SAVEPOINT_MASK) |
                ((static_cast<u32>(savePoint) << SAVEWORD_SAVEPOINT_SHIFT) & SAVEWORD_SAVEPOINT_MASK);
}

void SSaveData::SetLevelCompleted(bool on) {
    if (on)
        levelWord |= SAVEWORD_LEVEL_COMPLETED;
    else
        levelWord &= ~SAVEWORD_LEVEL_COMPLETED;
}

// --- the bit stream ------------------------------------------------------------------------------

BitBuffer* BitBuffer::s_writer = nullptr;
BitBuffer* BitBuffer::s_reader = nullptr;
BitBuffer::Position BitBuffer::s_write = {0, 8};
BitBuffer::Position BitBuffer::s_read = {0, 8};

int BitBuffer::Capacity(const Position& p) {
    if (p.byte > BYTES - 1) return 0;
    return (BYTES - 1 - p.byte) * 8 + p.bitsLeft;
}

void BitBuffer::SaveBegin() {
    s_writer = this;
    std::memset(m_area, 0, BYTES);
    s_write = {0, 8};
}

void BitBuffer::SaveEnd() {
    s_writer = nullptr;
}

void BitBuffer::LoadBegin() {
    s_reader = this;
    s_read = {0, 8};
}

void BitBuffer::LoadEnd() {
    s_reader = nullptr;
}

int BitBuffer::Save(u32 value, int count) {
    // Room is checked for the whole value up front, so a refused save leaves no partial bits and
    // the loop needs no bounds test.
    if (!s_writer || count > Capacity(s_write)) return 0;
    u8* area = s_writer->m_area;
    // A count of 0 or less writes nothing and succeeds; bits past the value's 32 are zeros.
    for (int i = 0; i < count; ++i) {
        // Bits are only set here, which relies on SaveBegin having cleared the area. Saving 5 in 3
        // bits at the start sets bits 0 and 2 of byte 0.
        if (i < 32 && ((value >> i) & 1u))
            area[s_write.byte] |= static_cast<u8>(1u << (8 - s_write.bitsLeft));
        if (--s_write.bitsLeft == 0) {
            s_write.bitsLeft = 8;
            ++s_write.byte;
        }
    }
    return 1;
}

s32 BitBuffer::Load(int count) {
    if (!s_reader || count > Capacity(s_read)) return 0;
    const u8* area = s_reader->m_area;
    u32 value = 0;
    // Bits past the value's 32 are read over and dropped, as `Save` wrote them.
    for (int i = 0; i < count; ++i) {
        if (i < 32 && ((area[s_read.byte] >> (8 - s_read.bitsLeft)) & 1u)) value |= 1u << i;
        if (--s_read.bitsLeft == 0) {
            s_read.bitsLeft = 8;
            ++s_read.byte;
        }
    }
    // Reading the 3 bits 101 gives 5, whose top bit is set, so the result is -3; a single bit
    // stays 0 or 1.
    if (count >= 2 && count <= 31 && (value & (1u << (count - 1)))) value |= ~0u << count;
    return static_cast<s32>(value);
}

int BitBuffer::Used() {
    // SaveEnd leaves the write position alone, so the size can still be asked until the next
    // SaveBegin.
    return s_write.byte + (s_write.bitsLeft != 8 ? 1 : 0);
}

// --- progression and ratings ---------------------------------------------------------------------

SLevelProgression CampaignProgression(int level) {
    switch (level) {
    case 1:
        return {11, 11};
    case 11:
        return {2, 2};
    case 9:
        return {0, 16};
    case 5:
        return {7, 7};
    default:
        break;
    }
    // From level 1 the chain runs 1, 11, 2, 3, 4, 5, 7, 8, 9, 16; the cases above must come before
    // this plain step, which would send 5 to 6.
    if (level >= 1 && level <= 10) return {level + 1, level + 1};
    return {0, 0};
}

int RateAtLeast(int value, const int thresholds[3]) {
    if (value >= thresholds[2]) return 3;
    if (value >= thresholds[1]) return 2;
    if (value >= thresholds[0]) return 1;
    return 0;
}

// Thresholds must descend: with 30, 20, 10 a value of 15 fails the first test, passes the second
// and rates 2.
int RateBelow(int value, const int thresholds[3]) {
    if (value < thresholds[2]) return 3;
    if (value < thresholds[1]) return 2;
    if (value < thresholds[0]) return 1;
    return 0;
}
