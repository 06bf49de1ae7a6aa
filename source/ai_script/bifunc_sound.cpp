// The sound and music built-ins, and the routines that build a sound event and its emitter on the
// stack, send it and hand back the schedule's handle. Nothing here keeps sound state.
//
// Script AEMS records are untrusted words: `AEMSEvent` acts only on a record that lies wholly inside
// a writable script region (its size comes from its type), so neither the scaling nor the event
// built from it reads or writes outside memory scripts own.
#include "source/ai_script/bifuncs.h"

#include "lib/system/mathfun.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/sound/soundevents.h"
#include "source/sound/soundman.h"
#include "source/sound/soundschedule.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/sound/soundsystem.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"

#include <cstring>

namespace bifunc_sound {
namespace {

// Both answers are negative, so a script that hands one back as a handle fails the `handle > 0`
// tests in `BIFunc_EndSound` and `BIFunc_AEMSEvent`.
constexpr int kNoSound = -1;
constexpr int kNotStarted = -12;

ISceneNode* node_of(void* gameObject) {
    // Undoing a void pointer is only valid if it was made from an `ISceneNode*`; one made from a
    // derived class pointer could land on the wrong address.
    return static_cast<ISceneNode*>(gameObject);
}

TriggerObject* current_trigger() {
    // Null covers both no current script object and an object without a trigger, so callers test
    // one result for either case.
    return g_pBSObject ? g_pBSObject->m_pTriggerObject : nullptr;
}

u32 none_crc() {
    // The hash is computed on the first call and kept, so later alias checks cost one comparison.
    static const u32 crc = GetStringCRC("none");
    return crc;
}

CVector3 arg_vector(s32** stackTop, int k) {
    // Takes three consecutive arguments starting at `k`: with k = 3 it reads arguments 3, 4 and 5
    // as x, y and z.
    return CVector3(BSBifArgFloat(stackTop, k), BSBifArgFloat(stackTop, k + 1), BSBifArgFloat(stackTop, k + 2));
}

void* record_of(u32 word) {
    // A script address is an unsigned 32-bit word; going through `uintptr_t` widens it with zeros
    // before it becomes a pointer.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(word));
}

// The record's words when it lies wholly inside a writable script region, else null.
s32* script_record(u32 address, int* type, int* scaled) {
    // The first word has to be checked on its own, because it holds the type and the full size is
    // not known until the type has been read.
    const u32* first = BSScriptRegionWord(address, true);
    if (!first) return nullptr;
    *type = static_cast<s32>(*first);
    // These defaults matter: the lookup leaves its outputs untouched for a type it does not list.
    // Such a record then counts as one 4-byte word with nothing to scale.
    int a = -1, c = -1, size = 4;
    *scaled = -1;
    GetAEMSStructureValues(*type, &a, scaled, &c, &size);
    // Type 16, for example, needs 24 bytes, so a record with only 20 writable bytes left is
    // refused. Testing for less than 4 first also keeps a negative size from becoming a huge
    // unsigned one.
    if (size < 4 || BSScriptRegionSpan(address, true) < static_cast<u32>(size)) return nullptr;
    return reinterpret_cast<s32*>(record_of(address));
}

// The weapon's gunshot sound type, from its record.
int weapon_sound_type(const CWeapon* weapon) {
    return weapon ? weapon->GetWeaponSoundType() : 0;
}

// Engine speed of a static object for engine sounds.
int engine_value(const CStaticObject& object) {
    constexpr float kScale = 220.0f;
    constexpr float kVelocityFactor = 1.998f;
    constexpr float kTrackOffset = 0.16f;
    // Every mode from `PATH_FOLLOW` upwards is measured along the path, relative to its base
    // speed: speed 5 on a base of 10 gives 5 * 220 / 10 = 110, and moving at base speed gives 220.
    if (object.m_pathMode >= CStaticObject::PATH_FOLLOW) {
        float speed = object.m_pathSpeed, base = object.m_pathBaseSpeed;
        if (g_GameSettings.GetCurrentMission() == 4 && g_GameSettings.GetCurrentLevel() == 2) {
            // The offset goes on both values, so travelling at base speed still gives 220. It must
            // be added before the zero test, which has to see the divisor actually used.
            speed += kTrackOffset;
            base += kTrackOffset;
        }
        // A path without a base speed has no scale: silent rather than a division by zero.
        if (base == 0.0f) return 0;
        return MathFunTruncToInt(speed * kScale / base);
    }
    const CVector3 v = object.GetWorldLinearVelocity();
    // Off a path there is no base speed to compare with, so the length of the velocity is scaled
    // directly, whatever its direction: 0.5 gives 0.5 * 220 * 1.998 = 219.78, truncated to 219.
    return MathFunTruncToInt(v.Length() * kScale * kVelocityFactor);
}

} // namespace
} // namespace bifunc_sound

// --- routines ------------------------------------------------------------------------------------

void GetAEMSStructureValues(int type, int* first, int* scaled, int* third, int* size) {
    // `first`, `scaled` and `third` are word indexes into the record, with -1 for none, while
    // `size` is in bytes. Each index must stay below size / 4, since `BIFunc_AEMSEvent` writes
    // `record[scaled]` after checking only the size. Type 1 has 32 bytes, thus 8 words, and scales
    // word 5.
    struct Row {
        int type, first, scaled, third, size;
    };
    static constexpr Row kRows[] = {{1, 3, 5, -1, 32},  {3, 3, 2, -1, 20},  {4, 4, 5, -1, 28},
                                    {6, 2, 3, -1, 16},  {7, 4, 5, -1, 40},  {8, 3, 4, -1, 24},
                                    {14, 4, 5, -1, 40}, {15, 3, 4, -1, 24}, {16, 3, 2, 1, 24}};
    for (const Row& r : kRows)
        if (r.type == type) {
            // Any output may be null when the caller does not want it. An unlisted type falls out
            // of the loop without writing, so callers must preset what they read.
            if (first) *first = r.first;
            if (scaled) *scaled = r.scaled;
            if (third) *third = r.third;
            if (size) *size = r.size;
            return;
        }
}

int PlaySoundFromTriggerOrObject() {
    return bifunc_sound::kNoSound;
}

// Places the sound on `node` when there is one and otherwise at the trigger plus `offset`; with a
// node both the trigger and the offset are ignored. Returns the handle from the send, or -12 if
// nothing could be placed or started.
int PlaySoundFromTriggerOrObject2(TriggerObject* trigger, BSObject* script, ISceneNode* node, unsigned alias,
                                  int doneEvent, CVector3& offset, bool dialog) {
    // Both event kinds and both emitters live in this frame, outside the branches, because the
    // event is given a pointer to its emitter and that emitter must still exist when `SendEvent`
    // runs.
    ScriptSoundAliasEvent plain;
    ScriptDialogSoundAliasEvent voice;
    ScriptSoundAliasEvent* event = &plain;
    SceneNodeSoundEmitter nodeEmitter;
    PositionSoundEmitter positionEmitter;
    if (node) {
        // The dialog form needs a soldier to speak it; a dialog request on any other node goes out
        // as a plain alias event.
        if (dialog && node->AsSoldierObject()) event = &voice;
        nodeEmitter.SetSceneNode(node);
        event->SetEmitter(&nodeEmitter);
    } else {
        // Nothing to place the sound at.
        if (!trigger) return bifunc_sound::kNotStarted;
        CVector3 position;
        trigger->GetPosition(position);
        positionEmitter.SetPosition(position + offset);
        event->SetEmitter(&positionEmitter);
    }
    event->m_alias = alias;
    event->m_pScriptObject = script;
    event->m_doneEvent = doneEvent;
    const int handle = event->SendEvent();
    // A handle of 0 means the send started nothing and is turned into -12; other values pass
    // through unchanged.
    return handle == 0 ? bifunc_sound::kNotStarted : handle;
}

// The record's first word selects the event class, and the casts rely on it, so the caller must
// already have checked that the whole record of that type is readable. `position` counts only
// without a node.
int SendSoundEvent(void* record, ISceneNode* node, CVector3& position) {
    SceneNodeSoundEmitter nodeEmitter;
    PositionSoundEmitter positionEmitter;
    const SoundEmitter* emitter = &positionEmitter;
    if (node) {
        nodeEmitter.SetSceneNode(node);
        emitter = &nodeEmitter;
    } else {
        positionEmitter.SetPosition(position);
    }
    // Taking `auto&&` lets each case pass a temporary of its own event class. The emitter is
    // attached before the send, and the temporary lives until the send has returned.
    auto send = [emitter](auto&& event) {
        event.SetEmitter(emitter);
        return event.SendEvent();
    };
    switch (*static_cast<const s32*>(record)) {
    case 1: return send(GunshotSoundEvent(static_cast<const AEMS_GUNSHOT*>(record)));
    case 3: return send(ProjImpactSoundEvent(static_cast<const AEMS_PROJIMPACTEVENT*>(record)));
    case 4: return send(OpCodesSoundEvent(static_cast<const AEMS_OPCODESEVENT1*>(record)));
    case 6: return send(ReloadSoundEvent(static_cast<const AEMS_RELOADEVENT1*>(record)));
    // Types 8 and 15 share one event class, in line with their identical rows in the structure
    // table.
    case 8:
    case 15: return send(AiVocalsSoundEvent(static_cast<const AEMS_AIVOCALSEVENT1*>(record)));
    case 16: return send(VehicleMvmtSoundEvent(static_cast<const AEMS_VEHICLEMOVEMENTEVENT*>(record)));
    // Types 7 and 14 have a size in the table but no event here, so they end up with 0 like
    // unknown types; `BIFunc_AEMSEvent` reports that as -1.
    default: return 0;
    }
}

// Only type 16 can be changed while it plays. The event is rebuilt from the record on each call
// and `handle` says which sound it applies to; other types do nothing and still return 0.
int UpdateSoundEvent(void* record, int handle) {
    if (*static_cast<const s32*>(record) == 16)
        VehicleMvmtSoundEvent(static_cast<const AEMS_VEHICLEMOVEMENTEVENT*>(record)).UpdateEvent(handle);
    return 0;
}

// The class is picked from the record again and not from the handle, so the record must still hold
// the type it was sent with. A type added to `SendSoundEvent` needs its case here too.
int EndSoundEvent(void* record, int handle) {
    switch (*static_cast<const s32*>(record)) {
    case 1: GunshotSoundEvent(static_cast<const AEMS_GUNSHOT*>(record)).EndEvent(handle); break;
    case 3: ProjImpactSoundEvent(static_cast<const AEMS_PROJIMPACTEVENT*>(record)).EndEvent(handle); break;
    case 4: OpCodesSoundEvent(static_cast<const AEMS_OPCODESEVENT1*>(record)).EndEvent(handle); break;
    case 6: ReloadSoundEvent(static_cast<const AEMS_RELOADEVENT1*>(record)).EndEvent(handle); break;
    case 8:
    case 15: AiVocalsSoundEvent(static_cast<const AEMS_AIVOCALSEVENT1*>(record)).EndEvent(handle); break;
    case 16: VehicleMvmtSoundEvent(static_cast<const AEMS_VEHICLEMOVEMENTEVENT*>(record)).EndEvent(handle); break;
    default: break;
    }
    return 0;
}

// --- built-ins -----------------------------------------------------------------------------------

void BIFunc_PlaySound(s32** stackTop, void*) {
    BSBifResult(stackTop, BSBifArgInt(stackTop, 1) == -1 ? bifunc_sound::kNotStarted : bifunc_sound::kNoSound);
}

void BIFunc_PlaySoundFromInputTrigger(s32** stackTop, void*) {
    BSBifResult(stackTop, PlaySoundFromTriggerOrObject());
}

void BIFunc_PlaySoundAtOffset(s32** stackTop, void*) {
    BSBifResult(stackTop, PlaySoundFromTriggerOrObject());
}

void BIFunc_PlaySoundFromInputTrigger2(s32** stackTop, void* gameObject) {
    // The trigger word counts only when it names one of the level's triggers.
    TriggerObject* trigger = TriggerObjectFromWord(BSBifArgData(stackTop, 1));
    // A zero offset puts the sound exactly at the trigger when the caller has no scene node.
    CVector3 offset(0.0f, 0.0f, 0.0f);
    BSBifResult(stackTop, PlaySoundFromTriggerOrObject2(trigger, g_pBSObject, bifunc_sound::node_of(gameObject),
                                                        BSBifArgData(stackTop, 2), BSBifArgEvent(stackTop, 3),
                                                        offset, false));
}

void BIFunc_PlaySoundAtOffset2(s32** stackTop, void* gameObject) {
    // Arguments 3 to 5 are the offset, after the alias and the done event. It moves the sound only
    // when placed at the trigger; with a scene node the emitter follows the node and the offset is
    // not used.
    CVector3 offset = bifunc_sound::arg_vector(stackTop, 3);
    BSBifResult(stackTop, PlaySoundFromTriggerOrObject2(bifunc_sound::current_trigger(), g_pBSObject,
                                                        bifunc_sound::node_of(gameObject), BSBifArgData(stackTop, 1),
                                                        BSBifArgEvent(stackTop, 2), offset, false));
}

namespace bifunc_sound {
namespace {
void play_alias(s32** stackTop, void* gameObject, bool dialog) {
    const u32 alias = BSBifArgData(stackTop, 1);
    // The alias "none" is answered with -1 before any event is built, which a script can tell
    // apart from the -12 of a sound that failed to start.
    if (alias == none_crc()) {
        BSBifResult(stackTop, kNoSound);
        return;
    }
    CVector3 offset(0.0f, 0.0f, 0.0f);
    BSBifResult(stackTop, PlaySoundFromTriggerOrObject2(current_trigger(), g_pBSObject, node_of(gameObject), alias,
                                                        BSBifArgEvent(stackTop, 2), offset, dialog));
}
} // namespace
} // namespace bifunc_sound

void BIFunc_PlayAliasSound(s32** stackTop, void* gameObject) {
    bifunc_sound::play_alias(stackTop, gameObject, false);
}

void BIFunc_PlayVocal(s32** stackTop, void* gameObject) {
    bifunc_sound::play_alias(stackTop, gameObject, true);
}

// The sound is placed by the other object's node or trigger, but the event still carries the
// running script `g_pBSObject` as its script object, together with that script's done event.
void BIFunc_PlayAliasSoundOnOther(s32** stackTop, void*) {
    BSObject* other = BSBifArgObject(stackTop, 1);
    TriggerObject* trigger = other ? other->m_pTriggerObject : nullptr;
    ISceneNode* node = other ? other->SceneNode() : nullptr;
    int result = bifunc_sound::kNoSound;
    // Testing here makes a missing or unplaceable object answer -1; passing two nulls on would
    // have given -12 instead.
    if (trigger || node) {
        CVector3 offset(0.0f, 0.0f, 0.0f);
        result = PlaySoundFromTriggerOrObject2(trigger, g_pBSObject, node, BSBifArgData(stackTop, 2),
                                               BSBifArgEvent(stackTop, 3), offset, false);
    }
    BSBifResult(stackTop, result);
}

void BIFunc_IsAliasSoundLooping(s32** stackTop, void*) {
    const u32 alias = BSBifArgData(stackTop, 1);
    int looping = 0;
    if (alias != 0 && alias != bifunc_sound::none_crc()) {
        SoundEntryBank entry;
        // The entry is read only after a successful lookup, so an unknown alias reports 0, the
        // same as a sound that does not loop.
        if (g_SoundMan.GetSound(entry, alias)) looping = entry.m_looping;
    }
    BSBifResult(stackTop, looping);
}

void BIFunc_RemoveVocal(s32** stackTop, void* gameObject) {
    if (ISceneNode* node = bifunc_sound::node_of(gameObject))
        if (CSoldierObject* soldier = node->AsSoldierObject()) g_npcVocalMan.RemoveVocal(soldier, 1);
    // The pop stands outside the soldier tests so that the script stack is treated the same way
    // whether or not a vocal was removed.
    BSBifPop(stackTop);
}

void BIFunc_Soldier_RemoveVocal(s32** stackTop, void*) {
    BSObject* object = BSBifArgObject(stackTop, 1);
    ISceneNode* node = object ? object->SceneNode() : nullptr;
    if (CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr) g_npcVocalMan.RemoveVocal(soldier, 1);
    BSBifPop(stackTop);
}

void BIFunc_ActivateSoundBuss(s32** stackTop, void*) {
    g_SoundMan.m_schedule.ActivateBuss(BSBifArgData(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_EndSound(s32** stackTop, void*) {
    const int handle = BSBifArgInt(stackTop, 1);
    // Drops 0 and the negative answers of the play built-ins, so a script may end a sound that
    // never started without checking first.
    if (handle > 0) g_SoundMan.m_schedule.RemoveSound(handle);
    BSBifPop(stackTop);
}

// Arguments are action, record address, handle, at-trigger flag and, as argument 6, the scale;
// argument 5 is not read. Actions 0 and 1 send, 2 updates and 3 ends. The record is checked before
// anything touches its words.
void BIFunc_AEMSEvent(s32** stackTop, void* gameObject) {
    const int action = BSBifArgInt(stackTop, 1);
    const u32 address = BSBifArgData(stackTop, 2);
    const int handle = BSBifArgInt(stackTop, 3);
    const bool atTrigger = BSBifArgBool(stackTop, 4);
    const float scale = BSBifArgFloat(stackTop, 6);
    int type = 0, scaled = -1;
    s32* record = bifunc_sound::script_record(address, &type, &scaled);
    if (!record) {
        DebugMsg("WARNING: AEMSEvent: 0x%08X is no sound record in script memory\n", address);
        BSBifResult(stackTop, bifunc_sound::kNotStarted);
        return;
    }
    // Action 4 leaves the record alone; every other action scales first, even one that is refused.
    constexpr int kActionLeaveAlone = 4;
    if (action == kActionLeaveAlone) {
        BSBifResult(stackTop, bifunc_sound::kNotStarted);
        return;
    }
    // The scaling is written back into the script's own record, so it builds up over repeated
    // calls: a word of 100 with scale 0.5 becomes 50, then 25 on the next call unless the script
    // resets it.
    if (scaled >= 0) record[scaled] = MathFunTruncToInt(static_cast<float>(record[scaled]) * scale);
    ISceneNode* node = bifunc_sound::node_of(gameObject);
    CVector3 position(0.0f, 0.0f, 0.0f);
    // The trigger's position is fetched only when no node will carry the sound. Without node, flag
    // or trigger the position stays at the origin.
    if (atTrigger && !node)
        if (TriggerObject* trigger = bifunc_sound::current_trigger()) trigger->GetPosition(position);
    int result = bifunc_sound::kNotStarted;
    switch (action) {
    case 0:
    case 1: {
        const int sent = SendSoundEvent(record, node, position);
        // A send that yields 0 becomes -1 here, unlike the alias built-ins, which answer -12 for
        // it.
        result = sent == 0 ? bifunc_sound::kNoSound : sent;
        break;
    }
    case 2:
        // A valid handle gives 0 from the update or end routine; without one the result stays -12
        // and no event is built.
        if (handle > 0) result = UpdateSoundEvent(record, handle);
        break;
    case 3:
        if (handle > 0) result = EndSoundEvent(record, handle);
        break;
    default: break;
    }
    BSBifResult(stackTop, result);
}

void BIFunc_GetGenericSoundStructureMemory(s32** stackTop, void*) {
    BSBifResult(stackTop, static_cast<s32>(reinterpret_cast<uintptr_t>(g_pGenericSoundMemory)));
}

void BIFunc_TracewindSetLevel(s32** stackTop, void*) {
    MUSIC_SetLevel(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_TracewindEvent(s32** stackTop, void*) {
    MUSIC_SendEvent(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_TracewindFadeVolume(s32** stackTop, void*) {
    // Scripts give the volume in percent: 50 becomes 0.5. The second argument is passed on
    // unchanged.
    MUSIC_Fade(static_cast<float>(BSBifArgInt(stackTop, 1)) * 0.01f, BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_TracewindSetLatency(s32** stackTop, void*) {
    MUSIC_SetLatency(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

// Works in two steps: `source` fills in a position and perhaps a weapon, then `code` picks the
// value computed from them. Whatever cannot be answered gives 0, so a script cannot tell a true 0
// from a missing source.
void BIFunc_GetSoundInfo(s32** stackTop, void*) {
    const int code = BSBifArgInt(stackTop, 1);
    const int source = BSBifArgInt(stackTop, 2);
    ISceneNode* scriptNode = g_pBSObject ? g_pBSObject->SceneNode() : nullptr;
    // Needed because the origin is a valid position: `at` alone could not show whether a source
    // was found.
    bool placed = false;
    CVector3 at(0.0f, 0.0f, 0.0f);
    const CWeapon* weapon = nullptr;
    switch (source) {
    case 0:
        if (CPlayerObject* player = scriptNode ? scriptNode->AsPlayerObject() : nullptr) {
            player->GetPosition(at);
            // Only sources 0 and 2 supply a weapon, so code 2 answers 0 for the others.
            weapon = player->GetCurrentWeapon();
            placed = true;
        }
        break;
    case 1:
        if (TriggerObject* trigger = bifunc_sound::current_trigger()) {
            trigger->GetPosition(at);
            placed = true;
        }
        break;
    case 2:
        if (CSoldierObject* soldier = scriptNode ? scriptNode->AsSoldierObject() : nullptr) {
            soldier->GetPosition(at);
            weapon = soldier->GetCurrentWeapon();
            placed = true;
        }
        break;
    case 5:
        if (scriptNode) {
            scriptNode->GetPosition(at);
            placed = true;
        }
        break;
    default: break;
    }
    const CPlayerObject* listener = g_scene.GetPlayer(0);
    int result = 0;
    switch (code) {
    case 0:
        if (placed) result = GetAzimuth(at, listener);
        break;
    case 1:
        if (placed && listener) {
            CVector3 heard;
            listener->GetPosition(heard);
            // The distance to the first player is cut to whole units: a difference of (3, 4, 0)
            // gives 5, and a length of 5.9 also gives 5.
            result = MathFunTruncToInt((at - heard).Length());
        }
        break;
    case 2:
        if (weapon) result = bifunc_sound::weapon_sound_type(weapon);
        break;
    case 3:
        // The engine value comes from the script's own static object, so `source` plays no part in
        // this code.
        if (CStaticObject* object = scriptNode ? scriptNode->AsStaticObject() : nullptr)
            result = bifunc_sound::engine_value(*object);
        break;
    default: break;
    }
    BSBifResult(stackTop, result);
}
