// Animated objects: the opcodes their animations carry. One table row per opcode says what it does:
// a queued script event (with no data, the argument, its low half or whether it is zero) or an
// action (sounds, rumble, head tracking, the state-free flag, the sword).
#include "source/object/animobject.h"

#include "source/input/inputmanager.h"
#include "source/sound/soundhelpers.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <type_traits>
#include <cstdint>
#include <iterator>

namespace anim_object_opcodes {

// What Execute does for a row once the row's own event, if it has one, has been raised. EVENT and
// NOTHING therefore share an empty case and differ only in whether the row names an event.
enum class EAction : u8 {
    EVENT,            // only the event
    RELOAD_SOUND,     // the event, then a reload sound
    RUMBLE,           // the controller's rumble
    HEAD_TRACK_ON,    // a soldier's head tracks the player
    HEAD_TRACK_OFF,
    NOTHING,          // known, no effect
    MOVEMENT_SOUND,   // a footstep or body-movement sound
    MARKED_MOVEMENT,  // event 250 first when the argument is 3, then the movement sound
    INDEXED_EVENT,    // event 356 + argument
    TRIGGERED_SOUND,
    STATE_FREE_SET,
    STATE_FREE_CLEAR,
    SWORD_DRAW,
    SWORD_SHEATH,
};

// Picks how EventData turns the opcode's argument into the value sent with an event. It has no
// bearing on the actions, which read the argument themselves, except INDEXED_EVENT, which sends
// its event with it.
enum class EData : u8 { NONE, ARGUMENT, LOW_HALF, ARGUMENT_IS_ZERO };

// Event and action are independent, so one row can do both: 0xC806 raises event 129 with the
// argument and then plays the reload sound.
struct SRow {
    u16 code;
    EAction action;
    s16 event; // -1: none
    EData data;
};

constexpr s16 kMarkedMovementEvent = 250;
constexpr s32 kIndexedEventBase = 356;
// Exclusive upper bound for the indexed events. With the base of 356, arguments from -356 to 155
// give events 0 to 511.
constexpr s32 kEventLimit = 512;

// Sorted by opcode.
constexpr SRow kRows[] = {
    {0xC803, EAction::EVENT, 127, EData::ARGUMENT},
    {0xC804, EAction::EVENT, 126, EData::NONE},
    {0xC805, EAction::EVENT, 128, EData::NONE},
    {0xC806, EAction::RELOAD_SOUND, 129, EData::ARGUMENT},
    {0xC807, EAction::EVENT, 130, EData::NONE},
    {0xC808, EAction::EVENT, 219, EData::NONE},
    {0xC809, EAction::EVENT, 220, EData::NONE},
    {0xC80A, EAction::EVENT, 169, EData::NONE},
    {0xC80B, EAction::RUMBLE, -1, EData::NONE},
    {0xC80C, EAction::EVENT, 180, EData::NONE},
    {0xC80D, EAction::HEAD_TRACK_ON, -1, EData::NONE},
    {0xC80E, EAction::HEAD_TRACK_OFF, -1, EData::NONE},
    {0xC80F, EAction::NOTHING, -1, EData::NONE},
    {0xC810, EAction::EVENT, 238, EData::NONE},
    {0xC811, EAction::EVENT, 240, EData::LOW_HALF},
    {0xC900, EAction::NOTHING, -1, EData::NONE},
    {0xCA00, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA0A, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA13, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA16, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA18, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA19, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA1E, EAction::MARKED_MOVEMENT, -1, EData::NONE},
    {0xCA22, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA24, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA29, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA2F, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA34, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA38, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA39, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA3B, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA3D, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA43, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA53, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA5A, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA5D, EAction::MOVEMENT_SOUND, -1, EData::NONE},
    {0xCA80, EAction::INDEXED_EVENT, -1, EData::ARGUMENT},
    {0xCA81, EAction::EVENT, 138, EData::ARGUMENT_IS_ZERO},
    {0xCA82, EAction::EVENT, 131, EData::NONE},
    {0xCAF0, EAction::TRIGGERED_SOUND, -1, EData::NONE},
    {0xCB00, EAction::STATE_FREE_SET, -1, EData::NONE},
    {0xCB01, EAction::STATE_FREE_CLEAR, -1, EData::NONE},
    {0xCB02, EAction::SWORD_DRAW, -1, EData::NONE},
    {0xCB03, EAction::SWORD_SHEATH, -1, EData::NONE},
    {0xCB04, EAction::EVENT, 472, EData::NONE},
};
// FindRow's binary search depends on this order, so a row put in the wrong place stops the build.
// Equal codes would still pass the check, and only the first of them would ever be found.
static_assert(std::is_sorted(std::begin(kRows), std::end(kRows),
                             [](const SRow& a, const SRow& b) { return a.code < b.code; }));

const SRow* FindRow(u16 code) {
    // The search gives the first row whose code is not below the one asked for, which need not be
    // a match: 0xC812 lands on 0xC900 and is refused by the comparison below. A code above the
    // last row gives the end, so that is tested before the row is read.
    const SRow* row = std::lower_bound(std::begin(kRows), std::end(kRows), code,
                                       [](const SRow& r, u16 c) { return r.code < c; });
    return row != std::end(kRows) && row->code == code ? row : nullptr;
}

// The value an event carries in place of a data pointer.
void* EventData(EData data, u32 argument) {
    u32 value = 0;
    switch (data) {
    case EData::NONE: break;
    case EData::ARGUMENT: value = argument; break;
    // An argument of 0x00030005 is sent as 5.
    case EData::LOW_HALF: value = argument & 0xFFFFu; break;
    // The test is inverted: argument 0 sends 1, and anything else sends 0.
    case EData::ARGUMENT_IS_ZERO: value = argument == 0 ? 1u : 0u; break;
    }
    // The result is a number in a pointer's clothing and must not be dereferenced. NONE and an
    // argument of 0 both come out as a null pointer, so a receiver cannot tell them apart.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

} // namespace anim_object_opcodes

// Looks the opcode up, raises the row's fixed event if there is one, then carries out the action.
// False means only that the table has no such opcode.
bool CAnimObject::AO_OpcodeHandler::Execute(Norv::Character::Opcode& op) {
    using namespace anim_object_opcodes;
    const SRow* row = FindRow(op.code);
    if (!row) return false;
    CAnimObject* object = m_pOwner;
    const u32 argument = op.GetArgument();
    // Raised before the switch, so the script event always precedes the row's sound or other
    // action.
    if (row->event >= 0) object->TriggerScriptEvent(row->event, EventData(row->data, argument), false);

    switch (row->action) {
    case EAction::EVENT:
    case EAction::NOTHING: break;
    case EAction::RELOAD_SOUND: PlayReloadSound(static_cast<int>(argument), object); break;
    case EAction::RUMBLE: {
        CPlayerWeaponObject* weapon = object->AsPlayerWeaponObject();
        // An object that is not a player weapon object rumbles port 0.
        const int port = weapon ? weapon->GetPlayerIndex() : 0;
        // The second argument counts tenths, and 0 is taken as 1: an arg2 of 5 passes 0.5, while 0
        // passes 0.1. Only the low byte of the first argument is used, so 0x1FF passes 0xFF.
        const float tenths = op.arg2 ? static_cast<float>(op.arg2) : 1.0f;
        g_inputMgr.SetFeedback(static_cast<unsigned char>(port), static_cast<unsigned char>(argument & 0xFFu), 0, 1.0f,
                               tenths * 0.1f);
        break;
    }
    case EAction::HEAD_TRACK_ON:
    case EAction::HEAD_TRACK_OFF:
        // Only soldiers have a head to turn; other objects accept the opcode and do nothing.
        if (CSoldierObject* soldier = object->AsSoldierObject())
            soldier->SetHeadTrackPlayer(row->action == EAction::HEAD_TRACK_ON);
        break;
    case EAction::MARKED_MOVEMENT:
        if (argument == 3) object->TriggerScriptEvent(kMarkedMovementEvent, nullptr, false);
        PlayEnemyMovement(op.code, static_cast<int>(argument), object);
        break;
    // Many opcodes share this action, so the code is passed along with the argument to tell them
    // apart.
    case EAction::MOVEMENT_SOUND: PlayEnemyMovement(op.code, static_cast<int>(argument), object); break;
    case EAction::INDEXED_EVENT: {
        // The argument is read as signed, so 0xFFFFFFFF is -1 and gives event 355. The sum is made
        // in 64 bits because a large argument plus the base would overflow 32 bits before the
        // range check.
        const s64 event = kIndexedEventBase + static_cast<s64>(static_cast<s32>(argument));
        if (event < 0 || event >= kEventLimit) {
            DebugMsg("CAnimObject: opcode 0x%04x asks for event %lld, outside the events; nothing raised\n",
                     static_cast<unsigned>(op.code), static_cast<long long>(event));
            break;
        }
        // The argument both selects the event and travels as its data: 4 raises event 360 with the
        // value 4.
        object->TriggerScriptEvent(static_cast<int>(event), EventData(row->data, argument), false);
        break;
    }
    case EAction::TRIGGERED_SOUND: PlayAnimTriggeredSound(static_cast<int>(argument), object); break;
    case EAction::STATE_FREE_SET: object->m_stateFree = 1; break;
    case EAction::STATE_FREE_CLEAR: object->m_stateFree = 0; break;
    case EAction::SWORD_DRAW: object->OnSwordDraw(); break;
    case EAction::SWORD_SHEATH: object->OnSwordSheath(); break;
    }
    // Known opcodes report true even when nothing came of them, such as an indexed event out of
    // range or head tracking on an object that is no soldier.
    return true;
}
