// Progress kept in the profiles: unlocked levels, citations, earned and switched-on cheats,
// difficulty, the last level played, and the named cheats. In the co-op context the co-op fields
// of players 0 and 1 are used instead of player 0's campaign fields.
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"

namespace {

// Bit n of a 32-bit mask; no bit for an index outside 0-31.
u32 Bit(int n) {
    // Shifting a 32-bit value by a negative count or by 32 or more is undefined. The zero result
    // instead makes an OR change nothing and a test read false. Bit(5) is 0x20.
    return (n >= 0 && n < 32) ? (1u << n) : 0u;
}

// Citations of levels 1-5, 7-9 and 11: holding all of them earns bonus 31 and citation bit 10.
constexpr u32 kAllCitations = 0xBBEu;
constexpr int kAllCitationsBonus = 31;
constexpr int kAllCitationsBit = 10;

} // namespace

// Either source is enough: the running co-op game or the front end while it sets one up. The link
// is tested first because settings can be used before it is installed.
bool CGameSettings::InCoopContext() const {
    return g_bCoopMultiplayer || (m_links.shellSettingUpCoop && m_links.shellSettingUpCoop());
}

void CGameSettings::UnlockLevel(int level, bool other) {
    bool coop = InCoopContext();
    SPlayerProfile* player0 = GetProfile(0);
    // The flag flips the context: with `other` false the current context's mask is changed, with
    // true the opposite one. From the campaign, `other` true therefore unlocks the level for
    // co-op.
    if (coop != other) {
        player0->coopUnlocked |= Bit(level);
        // Player 1 receives player 0's whole mask, not just the new bit, so earlier unlocks carry
        // over too. Bits that only player 1 holds stay set.
        GetProfile(1)->coopUnlocked |= player0->coopUnlocked;
    } else {
        player0->campaignUnlocked |= Bit(level);
    }
}

bool CGameSettings::HasBeenUnlocked(int level) const {
    const SPlayerProfile* player0 = GetProfile(0);
    return ((InCoopContext() ? player0->coopUnlocked : player0->campaignUnlocked) & Bit(level)) != 0;
}

void CGameSettings::AddCitation(int level) {
    // The second pointer stays null in the campaign, and the loop skips it.
    u32* masks[2] = {};
    if (InCoopContext()) {
        masks[0] = &GetProfile(0)->coopCitations;
        masks[1] = &GetProfile(1)->coopCitations;
    } else {
        masks[0] = &GetProfile(0)->campaignCitations;
    }
    for (u32* mask : masks) {
        if (!mask) continue;
        *mask |= Bit(level);
        // Each profile's mask is tested on its own. A mask of 0xBBC that gains level 1 (0x2)
        // becomes 0xBBE and passes. In co-op AddCheat writes both profiles, so one complete mask
        // earns the bonus for both players. Bit 10 lies outside the tested set, and repeating the
        // call changes nothing.
        if ((*mask & kAllCitations) == kAllCitations) {
            AddCheat(kAllCitationsBonus);
            *mask |= Bit(kAllCitationsBit);
        }
    }
}

bool CGameSettings::HasCitation(int level) const {
    const SPlayerProfile* player0 = GetProfile(0);
    return ((InCoopContext() ? player0->coopCitations : player0->campaignCitations) & Bit(level)) != 0;
}

void CGameSettings::AddCheat(int n) {
    if (InCoopContext()) {
        GetProfile(0)->coopCheatsEarned |= Bit(n);
        GetProfile(1)->coopCheatsEarned |= Bit(n);
    } else {
        GetProfile(0)->cheatsEarned |= Bit(n);
    }
}

bool CGameSettings::HasCheat(int n) const {
    // Co-op answers false whatever AddCheat recorded in coopCheatsEarned.
    return !InCoopContext() && (GetProfile(0)->cheatsEarned & Bit(n)) != 0;
}

bool CGameSettings::IsCheatActive(int n) const {
    return !InCoopContext() && (GetProfile(0)->cheatsOn & Bit(n)) != 0;
}

// This changes only the option mask in the profile. InitCheatsFromOptions carries it into g_cheats
// and checks there that the cheat was earned.
void CGameSettings::ActivateCheat(int n, bool on) {
    if (InCoopContext()) return;
    SPlayerProfile* player0 = GetProfile(0);
    if (on)
        player0->cheatsOn |= Bit(n);
    else
        player0->cheatsOn &= ~Bit(n);
}

void CGameSettings::Set_currentDifficulty(int difficulty) {
    if (InCoopContext()) {
        GetProfile(0)->coopDifficulty = static_cast<u8>(difficulty);
        GetProfile(1)->coopDifficulty = static_cast<u8>(difficulty);
    } else {
        GetProfile(0)->difficulty = static_cast<u8>(difficulty);
    }
}

int CGameSettings::Get_currentDifficulty() const {
    const SPlayerProfile* player0 = GetProfile(0);
    return InCoopContext() ? player0->coopDifficulty : player0->difficulty;
}

void CGameSettings::SetPrevMissionAndLevel(unsigned mission, unsigned level) {
    SPlayerProfile* player0 = GetProfile(0);
    // The mission is kept in player 0's profile only, in both contexts; the level goes to the
    // field of the current context.
    player0->lastMission = static_cast<u8>(mission);
    if (InCoopContext()) {
        player0->lastCoopLevel = static_cast<u8>(level);
        GetProfile(1)->lastCoopLevel = static_cast<u8>(level);
    } else {
        player0->lastCampaignLevel = static_cast<u8>(level);
    }
}

// --- cheats --------------------------------------------------------------------------------------

void CGameSettings::InitCheatsFromOptions() {
    const SPlayerProfile* player0 = GetProfile(0);
    // An earned cheat that is switched off is explicitly cleared in g_cheats. The flag of an
    // unearned one is left as it was.
    for (int bonus = 0; bonus < CHEAT_BONUS_COUNT; ++bonus)
        if (player0->cheatsEarned & Bit(bonus))
            g_cheats.Set(CShippingCheats::FlagOfBonus(bonus), (player0->cheatsOn & Bit(bonus)) != 0);
}

void CGameSettings::ActivateCheatNamed_HugeArms() {
    g_cheats.Set(CHEAT_HUGE_ARMS, true);
}

void CGameSettings::ActivateCheatNamed_Unlock() {
    for (int level = 1; level <= PROFILE_LEVELS; ++level)
        UnlockLevel(level, false);
}

void CGameSettings::ActivateCheatNamed_All() {
    SPlayerProfile* player0 = GetProfile(0);
    for (int level = 1; level <= PROFILE_LEVELS; ++level) {
        // This takes effect only where player 0 already has a record for mission 1 and this level.
        SetPlayersFinishedLevelSuccessfully(1, level);
        UnlockLevel(level, false);
        AddCitation(level);
        player0->interviewCanisters |= Bit(level);
        player0->animaticCanisters |= Bit(level);
    }
    // Bonus 31 is not in this range because AddCitation grants it when the citation set is
    // complete.
    for (int bonus = 12; bonus <= 30; ++bonus)
        AddCheat(bonus);
}

void CGameSettings::ActivateCheatNamed_BeatTheLevel() {
    bool coop = InCoopContext();
    SPlayerProfile* player0 = GetProfile(0);
    u8& progression = coop ? player0->lastCoopLevel : player0->lastCampaignLevel;
    // The old level is copied because `progression` is a reference that is overwritten below,
    // while the canisters and the citation belong to the level just beaten.
    int level = progression;
    // Level 11 passes this test but gets no canisters below, only its citation.
    if (level >= 10 && level != 11) return;
    SLevelProgression step = CampaignProgression(level);
    if (step.next == 0) return;
    if (step.unlock) UnlockLevel(step.unlock, false);
    progression = static_cast<u8>(step.next);
    if (coop) GetProfile(1)->lastCoopLevel = progression;
    if (level >= 1 && level <= 9) {
        player0->interviewCanisters |= Bit(level);
        player0->animaticCanisters |= Bit(level);
    }
    // The citation is given without a performance rating, unlike in DoBeatTheLevelDuties.
    AddCitation(level);
}
