// Save data, save points, save slots and the save-point stream (members of CGameSettings).
#include "source/game_logic/gamesettings.h"

#include "lib/system/timestamp.h"
#include "lib/system/vmath.h"
#include "platform/os/os.h"
#include "source/UserInterface/objectives.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/fog.h"
#include "source/game_logic/gameloop.h"
#include "source/screen.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"

#include <bit>

namespace {

// The pointer leads into `save` itself, so callers change the record in place. Null means a player
// out of range or a weapon without a record.
SCRC_Ammo* FindAmmo(SSaveData& save, int player, u32 crc) {
    if (player < 0 || player >= SAVE_PLAYERS) return nullptr;
    for (SCRC_Ammo& record : save.ammo[player])
        if (record.weaponCrc == crc) return &record;
    return nullptr;
}

bool ValidPlayer(int player) {
    return player >= 0 && player < SAVE_PLAYERS;
}

// The count written to the stream and the loops over the players both come from here, so they
// agree even when g_NumPlayers is out of range.
int NumStreamPlayers() {
    return g_NumPlayers < 0 ? 0 : g_NumPlayers > MAX_LOOP_PLAYERS ? MAX_LOOP_PLAYERS : g_NumPlayers;
}

// Sets the start compartments from the level settings' field 101 when it lists more than one.
void StartCompartmentsFromLevelSettings(CGameSettings& settings) {
    int ids[SAVE_START_SLOTS];
    const int listed =
        LevelSettingsStartCompartments(TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr), ids);
    // With one compartment or none listed, the slots keep what the caller put there.
    if (listed <= 1) return;
    // All slots are cleared first so that those beyond the list do not keep older ids: a list of 5
    // and 9 turns 0, 1, 2, 3 into 5, 9, 0, 0.
    for (int slot = 0; slot < SAVE_START_SLOTS; ++slot)
        settings.SetCurrentCompartmentID(slot, 0);
    for (int i = 0; i < listed && i < SAVE_START_SLOTS; ++i)
        settings.SetCurrentCompartmentID(i, ids[i]);
}

} // namespace

// Value 0 of the field is the count and the ids follow from value 1. The result can be larger than
// SAVE_START_SLOTS, while `ids` receives no more than that many and its other entries are not
// written, so a caller has to bound its own loop by both.
int LevelSettingsStartCompartments(const LevelFileContentsStruct_* record, int ids[SAVE_START_SLOTS]) {
    const int values = TLT_GetFieldNumValues(record, 101);
    if (values < 1) return 0;
    int listed = static_cast<int>(TLT_GetFieldValue(record, 101, 0));
    if (listed < 0) listed = 0;
    // The count itself takes up one value: a field holding 4, 7, 8 claims four ids but has two, so
    // `listed` becomes 2 and the ids are 7 and 8.
    if (listed > values - 1) {
        DebugMsg("WARNING: level settings: field 101 lists %d start compartments but holds %d\n", listed,
                 values - 1);
        listed = values - 1;
    }
    for (int i = 0; i < listed && i < SAVE_START_SLOTS; ++i)
        ids[i] = static_cast<int>(TLT_GetFieldValue(record, 101, 1 + i));
    return listed;
}

// --- player state ----------------------------------------------------------------------------------

void CGameSettings::SetCurrentHealth(float health, int player) {
    if (ValidPlayer(player)) m_pData->currentSave.health[player] = health;
}

float CGameSettings::GetCurrentHealth(int player) const {
    return ValidPlayer(player) ? m_pData->currentSave.health[player] : 0.0f;
}

void CGameSettings::SetCurrentWeapon(u32 weaponCrc, int player) {
    if (ValidPlayer(player)) m_pData->currentSave.currentWeapon[player] = weaponCrc;
}

// A CRC of 0 stands for no weapon. `weaponCrc` is overwritten even when the result is false.
bool CGameSettings::GetCurrentWeapon(u32& weaponCrc, int player) const {
    weaponCrc = ValidPlayer(player) ? m_pData->currentSave.currentWeapon[player] : 0;
    return weaponCrc != 0;
}

// Takes the first record that is the weapon's or free. This finds an existing record before a free
// one because records fill from the front and are not freed singly here. When all of them belong
// to other weapons, nothing is stored.
void CGameSettings::SetCurrentAmmo(u32 weaponCrc, int a, int b, int player) {
    if (!ValidPlayer(player)) return;
    for (SCRC_Ammo& record : m_pData->currentSave.ammo[player]) {
        if (record.weaponCrc == weaponCrc || record.weaponCrc == 0) {
            record.weaponCrc = weaponCrc;
            record.ammoA = static_cast<u16>(a);
            record.ammoB = static_cast<u16>(b);
            return;
        }
    }
}

void CGameSettings::GetCurrentAmmo(u32 weaponCrc, int& a, int& b, int player) const {
    const SCRC_Ammo* record = FindAmmo(m_pData->currentSave, player, weaponCrc);
    a = record ? record->ammoA : 0;
    b = record ? record->ammoB : 0;
}

// The flag lives in the weapon's ammunition record, so it can be set only after SetCurrentAmmo has
// created one; before that the call does nothing.
void CGameSettings::SetIfCurrentWeaponSelectable(u32 weaponCrc, bool on, int player) {
    SCRC_Ammo* record = FindAmmo(m_pData->currentSave, player, weaponCrc);
    if (!record) return;
    if (on)
        record->flags |= SCRC_Ammo::SELECTABLE;
    else
        record->flags &= ~SCRC_Ammo::SELECTABLE;
}

bool CGameSettings::GetIfCurrentWeaponSelectable(u32 weaponCrc, int player) const {
    const SCRC_Ammo* record = FindAmmo(m_pData->currentSave, player, weaponCrc);
    return record && (record->flags & SCRC_Ammo::SELECTABLE) != 0;
}

// The id is kept in one byte, so it has to lie within 0-255.
void CGameSettings::SetCurrentCompartmentID(int slot, int id) {
    if (slot >= 0 && slot < SAVE_START_SLOTS)
        m_pData->currentSave.startCompartment[slot] = static_cast<u8>(id);
}

int CGameSettings::GetCurrentCompartmentID(int slot) const {
    return slot >= 0 && slot < SAVE_START_SLOTS ? m_pData->currentSave.startCompartment[slot] : 0;
}

int CGameSettings::GetCurrentOneShotBankID() const {
    return m_pData->currentSave.oneShotBankId;
}

int CGameSettings::GetCurrentSavePointID() const {
    return m_pData->currentSave.SavePoint();
}

// --- save points -----------------------------------------------------------------------------------

void CGameSettings::RegisterSavePoint(int id, bool soft) {
    // The whole table is searched for the id before a free entry (id 0) is taken. Registering the
    // same save point again therefore updates its `soft` mark instead of adding a duplicate.
    SSavePointEntry* entry = nullptr;
    for (SSavePointEntry& e : g_SavePoints) {
        if (e.id == id) {
            entry = &e;
            break;
        }
    }
    if (!entry) {
        for (SSavePointEntry& e : g_SavePoints) {
            if (e.id == 0) {
                entry = &e;
                break;
            }
        }
    }
    if (!entry) {
        DebugMsg("WARNING: RegisterSavePoint: save point %d refused, all %d entries are in use\n", id,
                 MAX_SAVE_POINTS);
        return;
    }
    entry->id = id;
    entry->soft = soft ? 1 : 0;
}

// Only notes the request; PerformSavePointResponse carries it out later. The save point goes into
// the current save at once, since StoreSaveData writes a stream only when one is set. A second
// trigger before the response replaces the first.
void CGameSettings::TriggerSavePointResponse(int id, bool soft) {
    if (!APlayerStartExistsForSavePoint(id)) return;
    m_savePointRequest = 1;
    m_savePointSoft = soft ? 1 : 0;
    m_pData->currentSave.SetSavePoint(id);
}

// A soft save point updates the in-memory snapshot only, while a hard one leads to the save
// screen.
void CGameSettings::PerformSavePointResponse() {
    if (!m_savePointRequest) return;
    if (m_savePointSoft) {
        StoreSaveData(true);
    } else {
        if (m_links.pauseScreenActive && m_links.pauseScreenActive()) return; // waits for the next frame
        if (!GetProfile(0)->HasOption(OPTION_PROFILE_NAMED) && m_links.createProfileName)
            m_links.createProfileName();
        // The flag is read again because creating the name may just have set it. If the profile is
        // still unnamed, no save screen opens and the request is dropped below.
        if (GetProfile(0)->HasOption(OPTION_PROFILE_NAMED) && m_links.pushSaveScreen)
            m_links.pushSaveScreen(m_links.triggeringPlayer ? m_links.triggeringPlayer() : 0);
    }
    m_savePointRequest = 0;
    m_savePointSoft = 0;
}

// --- storing and restoring -------------------------------------------------------------------------

void CGameSettings::StoreSaveData(bool serialize) {
    // Refreshes the sound ids, writes the stream if asked to, and takes the snapshot that
    // RestoreSaveData() returns to. Without `serialize`, or at save point 0, the stream keeps its
    // earlier contents.
    SSaveData& save = m_pData->currentSave;
    SoundGetOneShotBankID(&save.oneShotBankId);
    SoundGetAmbientTrackEvent(&save.ambientTrackEvent);
    SoundGetMusicEventID(&save.musicEvent);

    if (serialize && save.SavePoint() != 0) {
        // The mode must be set before the first value, because SerializeValue does nothing while
        // idle.
        m_serializeMode = SERIALIZE_WRITING;
        BitBuffer stream(save.stream);
        stream.SaveBegin();
        // The values carry no tags, so their order is the format: objectives, player count, each
        // player's data, fog, trigger objects. RestoreSerializedData has to read them in the same
        // order and with the same widths, and a change here needs its counterpart there.
        g_Objectives.Serialize();
        unsigned players = static_cast<unsigned>(NumStreamPlayers());
        SerializeValue(players, 4);
        for (int i = 0; i < NumStreamPlayers(); ++i)
            if (m_links.storePlayerSaveData) m_links.storePlayerSaveData(i);
        SerializeValue(g_fog.m_start);
        SerializeValue(g_fog.m_end);
        SerializeValue(g_fog.m_colour.r);
        SerializeValue(g_fog.m_colour.g);
        SerializeValue(g_fog.m_colour.b);
        SerializeValue(g_fog.m_colour.a);
        TriggerObject::Save();
        DebugMsg("<!!!> The bitstream required %d bytes.\n", BitBuffer::Used());
        stream.SaveEnd();
        m_serializeMode = SERIALIZE_IDLE;
    }
    m_levelStartSaveData = save;
}

// Points into the profile's own slot, so writing through it changes the profile. Null for a slot
// or player out of range.
SSaveData* CGameSettings::GetSaveData(int slot, int player) const {
    if (slot < 0 || slot >= PROFILE_SAVE_SLOTS || player < 0 || player >= MAX_PLAYERS) return nullptr;
    return &GetProfile(static_cast<unsigned>(player))->saveSlots[slot];
}

void CGameSettings::StoreSaveData(int slot, int player) {
    SSaveData* target = GetSaveData(slot, player);
    if (!target) {
        DebugMsg("WARNING: StoreSaveData: no save slot %d for player %d\n", slot, player);
        return;
    }
    // RestoreSlotBackup uses these two to find the slot that the backup belongs to.
    m_saveSlot = slot;
    m_savePlayer = player;
    GetProfile(static_cast<unsigned>(player))->saveSlot = static_cast<u8>(slot);
    StoreSaveData(true);

    // Bit 0 of the first word and bits 19-0 of the second are not the stamp's: they stay.
    SSaveData& save = m_pData->currentSave;
    const Timestamp now = Timestamp::Now();
    save.timeStamp[0] = (now.words[0] & ~1u) | (save.timeStamp[0] & 1u);
    // For example, a new word 0xABCDEF12 over an old 0x00012345 is stored as 0xABC12345.
    save.timeStamp[1] = (now.words[1] & 0xFFF00000u) | (save.timeStamp[1] & 0x000FFFFFu);

    // The backup must be taken before the slot is overwritten below, as it is what
    // RestoreSlotBackup puts back.
    m_slotBackup = *target;
    m_bSlotBackupValid = 1;
    *target = save;
}

// Makes the slot both the current save and the snapshot, so a later RestoreSaveData() returns to
// this slot's state. The stream is only copied here; RestoreSerializedData applies it to the
// running game.
void CGameSettings::RestoreSaveData(int slot, int player) {
    SSaveData* source = GetSaveData(slot, player);
    if (!source) {
        DebugMsg("WARNING: RestoreSaveData: no save slot %d for player %d\n", slot, player);
        return;
    }
    m_saveSlot = slot;
    m_savePlayer = player;
    m_levelStartSaveData = *source;
    m_pData->currentSave = *source;
    // The loaded statistics also become the level's starting values, so both sets begin equal.
    m_pData->levelStartStats = m_pData->currentSave.stats;
    GetProfile(static_cast<unsigned>(player))->saveSlot = static_cast<u8>(slot);
}

void CGameSettings::RestoreSaveData() {
    m_pData->currentSave = m_levelStartSaveData;
}

// Prepares a start from the beginning of the level: with save point 0, RestoreSerializedData
// returns without reading a stream. Health, weapons and ammunition are not touched here.
void CGameSettings::RestoreLevelStartData() {
    SSaveData& save = m_pData->currentSave;
    save.SetSavePoint(0);
    ResetCurrentLevelStats();
    // Each slot first gets its own number as the default, which the level settings may then
    // replace; the order matters. The snapshot comes last so that it includes the result.
    for (int slot = 0; slot < SAVE_START_SLOTS; ++slot)
        SetCurrentCompartmentID(slot, slot);
    StartCompartmentsFromLevelSettings(*this);
    m_levelStartSaveData = save;
}

// The backup stays valid after use, until InvalidateSlotBackup is called or another slot save
// replaces it.
void CGameSettings::RestoreSlotBackup() {
    if (!m_bSlotBackupValid) return;
    if (SSaveData* target = GetSaveData(m_saveSlot, m_savePlayer)) *target = m_slotBackup;
}

void CGameSettings::InvalidateSlotBackup() {
    m_bSlotBackupValid = 0;
}

void CGameSettings::RestoreSerializedData() {
    SSaveData& save = m_pData->currentSave;
    // Save point 0 has no stream of its own to apply, matching the condition in StoreSaveData.
    const int savePoint = save.SavePoint();
    if (savePoint == 0) return;

    m_serializeMode = SERIALIZE_READING;
    BitBuffer stream(save.stream);
    stream.LoadBegin();
    g_Objectives.Serialize();
    unsigned players = 0; // the running game's player count counts, not the stream's
    // The four bits must be read although the number is not used, or everything after them would
    // be read from the wrong position.
    SerializeValue(players, 4);
    for (int i = 0; i < NumStreamPlayers(); ++i)
        if (m_links.restorePlayerSaveData) m_links.restorePlayerSaveData(i);

    float start = 0.0f;
    float end = 0.0f;
    CColor colour;
    SerializeValue(start);
    SerializeValue(end);
    SerializeValue(colour.r);
    SerializeValue(colour.g);
    SerializeValue(colour.b);
    SerializeValue(colour.a);
    g_fog.m_start = start;
    g_fog.m_end = end;
    g_fog.m_colour = colour;
    g_fog.SetW();
    // The fog values are kept in g_fog in any case; the renderer gets them only when a context
    // exists.
    if (Prism::RenderContext* context = g_screen.GetRenderContext()) {
        context->SetFogStart(start);
        context->SetFogEnd(end);
        context->SetFogColour(CScreen::ToPrismColour(colour));
    }

    TriggerObject::Load();
    stream.LoadEnd();
    m_serializeMode = SERIALIZE_IDLE;
    // Sent last, when the state is restored and the mode is idle again. The save point travels as
    // the pointer argument's value, so the receiver must not dereference it.
    BSSendMessage(393, nullptr, nullptr, nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(savePoint)));
}

// The ids come from the save record, not from the stream, so this works at save point 0 as well.
void CGameSettings::RestoreLevelAudio() {
    AmbientTrack_Select(m_pData->currentSave.ambientTrackEvent);
    MUSIC_SendEvent(m_pData->currentSave.musicEvent);
}

// Takes only the statistics from the slot that player 0 last used, leaving the rest of the current
// save alone. A slot number out of range falls back to slot 0.
void CGameSettings::RestoreCoreLevelStats() {
    const SPlayerProfile* player0 = GetProfile(0);
    const int slot = player0->saveSlot < PROFILE_SAVE_SLOTS ? player0->saveSlot : 0;
    m_pData->currentSave.stats = player0->saveSlots[slot].stats;
    m_pData->levelStartStats = m_pData->currentSave.stats;
}

// --- the save-point stream -------------------------------------------------------------------------

namespace {
bool Writing(int mode) {
    return mode == SERIALIZE_WRITING || mode == SERIALIZE_WRITING_QUIET;
}
} // namespace

// The unsigned, int, bool, byte and float overloads all end here, so one sequence of calls can
// both write and read. While idle, `value` stays unchanged.
void CGameSettings::SerializeValue(unsigned& value, int bits) {
    if (Writing(m_serializeMode))
        BitBuffer::Save(value, bits);
    else if (m_serializeMode == SERIALIZE_READING)
        value = static_cast<unsigned>(BitBuffer::Load(bits));
}

void CGameSettings::SerializeValue(int& value, int bits) {
    unsigned bitsOfValue = static_cast<unsigned>(value);
    SerializeValue(bitsOfValue, bits);
    value = static_cast<int>(bitsOfValue);
}

void CGameSettings::SerializeValue(bool& value) {
    unsigned bit = value ? 1u : 0u;
    SerializeValue(bit, 1);
    value = bit != 0;
}

void CGameSettings::SerializeValue(unsigned char& value) {
    // Nine bits, so that a byte above 127 reads back unchanged despite the sign extension.
    unsigned bits = value;
    // 200 is 0 1100 1000 in nine bits, so the bit taken as the sign is 0.
    SerializeValue(bits, 9);
    value = static_cast<unsigned char>(bits);
}

// The bit pattern is stored, not a rounded number, so the value reads back exactly.
void CGameSettings::SerializeValue(float& value) {
    unsigned bits = std::bit_cast<unsigned>(value);
    SerializeValue(bits, 32);
    value = std::bit_cast<float>(bits);
}

void CGameSettings::SerializeValue(CVector3& value) {
    SerializeValue(value.x);
    SerializeValue(value.y);
    SerializeValue(value.z);
}

void CGameSettings::SerializeValue(CQuaternion& value) {
    SerializeValue(value.x);
    SerializeValue(value.y);
    SerializeValue(value.z);
    SerializeValue(value.w);
}

// An identical matrix costs one bit. Otherwise each element costs one bit, plus 32 if it differs:
// two changed elements take 1 + 16 + 64 = 81 bits. The reader must pass the same `reference` as
// the writer, since unchanged elements are taken from it.
void CGameSettings::SerializeDelta(const CMatrix& reference, CMatrix& value) {
    // Without this return, an idle call would count as reading and overwrite `value` with the
    // reference.
    if (m_serializeMode == SERIALIZE_IDLE) return;
    const bool writing = Writing(m_serializeMode);
    bool identical = false;
    if (writing) {
        identical = true;
        for (int i = 0; i < 16; ++i)
            identical = identical && value.m[i] == reference.m[i];
    }
    SerializeValue(identical);
    for (int i = 0; i < 16; ++i) {
        bool changed = false;
        if (!identical) {
            // While reading, this starts as false and the next line replaces it with the stored
            // bit. While writing, -0.0 counts as equal to 0.0, and NaN always counts as changed.
            changed = writing && value.m[i] != reference.m[i];
            SerializeValue(changed);
            if (changed) SerializeValue(value.m[i]);
        }
        // An element the stream does not carry is the reference's.
        if (!writing && !changed) value.m[i] = reference.m[i];
    }
}
