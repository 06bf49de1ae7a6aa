// Object information built-ins: the multiplexed GetObjInfo / SetObjInfo (and their soldier forms),
// the AI target and bearing queries, and two speed and distance questions.
//
// The querying node Q is the current object's node (or the soldier's in the `Soldier_` forms), A
// its AI object, N the scene node of the object asked about. Objects and nodes come from scripts:
// a code that needs Q, A, N, a position or a class the objects lack sets nothing (int 0 is pushed),
// and a row whose object is not the kind it needs does nothing or answers its "none" value.
#include "source/ai_script/bifuncs.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/coopplayers.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/object/animobject.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bifunc_objinfo {
namespace {

// Half-angles of the field-of-view codes: 27 and 28 pass 50 as radians (about 15 degrees either
// side, as the levels were tuned with), 29 passes 50 degrees.
constexpr float kWideCodesHalfAngle = 50.0f;
// 50 degrees in radians: 50 * 3.14159 / 180 = 0.87266.
constexpr float kNodeCodeHalfAngle = 0.8726647f;
// Used by code 23 for the far end of the sight line; the near end is raised by the script's own
// parameter.
constexpr float kTargetEyeHeight = 0.8f;     // above the origin of the object looked at
// Added only when the object has a scene node; a position taken from a trigger is stored unraised.
constexpr float kLastSeenRaise = 0.5f;       // SetObjInfo 6: above the node's origin
// Code 20 checks that the script data reaches word 43 before it reads any of the three.
constexpr int kMovePointWord = 41;           // x, y, z in words 41, 42, 43
constexpr int kHealthWord = BSGO_WORD_HEALTH;

// Goes from script object to game object to scene node. Each link may be missing, and null then
// means the object has no node, though it may still have a trigger with a position.
ISceneNode* node_of(BSObject* object) {
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

CAIObject* ai_of(ISceneNode* node) {
    return node ? node->GetAIObject() : nullptr;
}

// Keeps the low 32 bits of the pointer, since a script word is that wide. The word names the
// object only if its address fits in them. Null becomes 0, the scripts' "none".
s32 object_word(const void* p) {
    return static_cast<s32>(static_cast<u32>(reinterpret_cast<uintptr_t>(p)));
}

CPlayerObject* player0() {
    return g_scene.GetPlayer(0);
}

BSObject* player0_script() {
    CPlayerObject* player = player0();
    return player ? player->GetScriptObject() : nullptr;
}

// The health rows' player: player 0, or in `shooter_coop` the player nearest the caller (player 0
// without one).
CPlayerObject* health_player(ISceneNode* q) {
    return IsCoopProgram() ? CoopNearestToCaller(q) : player0();
}

// The player's script data, or null when it is too short to hold the health word. Callers may
// therefore read or write that word without a check of their own.
BSGO_Basic* health_data(CPlayerObject* player) {
    BSObject* script = player ? player->GetScriptObject() : nullptr;
    BSGO_Basic* gameObject = script ? script->m_pGameObject.Get() : nullptr;
    return gameObject && gameObject->GetScriptWordCount() > kHealthWord ? gameObject : nullptr;
}

// Current health lives in the script data, but the maximum is the trigger's hit points, so the
// health codes need both objects.
TriggerObject* health_trigger(CPlayerObject* player) {
    BSObject* script = player ? player->GetScriptObject() : nullptr;
    return script ? script->m_pTriggerObject : nullptr;
}

// The first player below `g_NumPlayers` that is not `p`: the partner health is shared with.
CPlayerObject* health_partner(const CPlayerObject* p) {
    // With p as player 1 this returns player 0, if present. A null p excludes nobody, and the
    // first player found is returned.
    for (int i = 0; i < g_NumPlayers; i++)
        if (CPlayerObject* other = g_scene.GetPlayer(i); other && other != p) return other;
    return nullptr;
}

// Missing settings count as not sharing. Only reading health (code 44) asks this; the surplus
// handed over in SetObjInfo depends on co-op alone.
bool sharing_health() {
    const SCoreGameSettings* data = g_GameSettings.Data();
    return g_bCoopMultiplayer && data && (data->modeFlags & MODE_COOP_SHARE_HEALTH) != 0;
}

// The node must not be null; callers test it first.
CVector3 position_of(ISceneNode* node) {
    CVector3 p;
    node->GetPosition(p);
    return p;
}

// The bearing of direction d seen from a node whose rightward vector is r.
float bearing(const CVector3& d, const CVector3& r) {
    // With the usual atan2 argument order, headings run from +y toward +x, and the node's heading
    // comes from its rightward vector. For r = (1, 0) the node's heading is 0, and d = (1, 0)
    // gives pi/2, so positive is to the right. The difference can pass pi, for example 3.0 -
    // (-3.0) = 6.0, and is folded back to about -0.28.
    return MathFunNormalizeAngleNegativePiToPi(MathFunAtan2F(d.x, d.y) - MathFunAtan2F(-r.y, r.x));
}

float length3(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

// Codes 35 and 38: how far N's axis (forward or rightward) points toward Q over x and y.
bool facing(ISceneNode* q, ISceneNode* n, bool rightward, float* out) {
    // Q's position is preferred, and the current object's trigger stands in when Q is missing.
    // With neither, the function returns false and leaves the output untouched.
    CVector3 from;
    if (q) {
        q->GetPosition(from);
    } else if (g_pBSObject && g_pBSObject->m_pTriggerObject) {
        g_pBSObject->m_pTriggerObject->GetPosition(from);
    } else {
        return false;
    }
    const CVector3 at = position_of(n);
    float dx = from.x - at.x, dy = from.y - at.y;
    const float dz = from.z - at.z;
    // The length includes height although only x and y are used afterwards, so a height difference
    // lowers the value. An offset of (3, 0, 4) has length 5 and gives 0.6 along an axis of (1, 0),
    // not 1.
    const float len = length3(dx, dy, dz);
    // Two objects at the same point keep a zero offset, which gives 0 and avoids dividing by zero.
    if (len != 0.0f) {
        dx /= len;
        dy /= len;
    }
    CVector3 axis;
    if (rightward)
        n->GetRightward(axis);
    else
        n->GetForward(axis);
    *out = dx * axis.x + dy * axis.y;
    return true;
}

// A team test of codes 61-63 and 65: the AI team when the object has a game object (and, for
// `strict`, only when N and its AI object exist too), else the trigger's "Team".
bool team_is(BSObject* obj, ISceneNode* n, int team, bool strict, SObjInfo* out) {
    BSGO_Basic* gameObject = obj->m_pGameObject.Get();
    CAIObject* ai = ai_of(n);
    // For an object that has a game object but no AI, the plain test stops with nothing set, while
    // the strict one falls through to the trigger's "Team". That is the whole difference between
    // codes 63 and 65, which both ask for team 0.
    if (gameObject && (ai || !strict)) {
        if (!ai) return false; // a game object without an AI team: nothing to answer
        out->SetInt(ai->GetTeam() == team);
        return true;
    }
    if (!obj->m_pTriggerObject) return false;
    out->SetInt(obj->m_pTriggerObject->GetInt("Team") == team);
    return true;
}

} // namespace
} // namespace bifunc_objinfo

// Tries the given node, then the object's own node, then its trigger, so an object without a scene
// node can still be located. When all three are missing it returns false and leaves the output
// unset.
bool GetScriptPosition(BSObject* object, ISceneNode* node, CVector3& out) {
    if (node) {
        node->GetPosition(out);
        return true;
    }
    if (ISceneNode* own = bifunc_objinfo::node_of(object)) {
        own->GetPosition(out);
        return true;
    }
    if (object && object->m_pTriggerObject) {
        object->m_pTriggerObject->GetPosition(out);
        return true;
    }
    return false;
}

// Everything the codes share is gathered first, and each code then tests just the parts it needs.
// A is taken from Q, so a non-null A also proves that Q exists. The result is reset at the start,
// so a code that breaks off early leaves that reset value for the row to push.
void GetObjInfo(int code, BSObject* obj, ISceneNode* objNode, float param, ISceneNode* q, SObjInfo* out) {
    using namespace bifunc_objinfo;
    *out = SObjInfo();
    CAIObject* a = ai_of(q);
    ISceneNode* n = node_of(obj);
    CVector3 qPos, objPos, p;
    const bool hasQ = q != nullptr;
    if (hasQ) q->GetPosition(qPos);
    const bool hasObjPos = GetScriptPosition(obj, nullptr, objPos);
    // Falls back to the current object when Q is null. Codes 10 to 13 and 73 measure from here and
    // so also work for an object that has only a trigger; codes that test hasQ do not.
    const bool hasP = GetScriptPosition(g_pBSObject, q, p);
    CVector3 r, f;
    // Both axes are meaningful only when hasQ holds, which the codes using them check.
    if (hasQ) {
        q->GetRightward(r);
        q->GetForward(f);
    }

    switch (code) {
    case 1: out->SetInt(object_word(player0_script())); break;
    case 2: out->SetInt(object_word(g_pBSObject)); break;
    case 3:
        // The object only has to exist; the answer is the target of Q's own AI.
        if (obj && a) out->SetInt(object_word(a->GetTargeting()->GetTargetScript()));
        break;
    case 10:
    case 11:
    case 12:
    case 13: {
        if (!hasP || !hasObjPos) break;
        const float dx = objPos.x - p.x, dy = objPos.y - p.y, dz = objPos.z - p.z;
        // For an offset of (3, 4, 12), code 10 gives 5, code 11 gives 13, code 12 gives 25 and
        // code 13 gives 169. The even codes ignore height, and 12 and 13 skip the square root.
        const float squared = code == 10 || code == 12 ? dx * dx + dy * dy : dx * dx + dy * dy + dz * dz;
        out->SetFloat(code == 12 || code == 13 ? squared : std::sqrt(squared));
        break;
    }
    case 14:
        // Passed on as the helper returns it, while BIFunc_GetRelativeBearingBetween normalizes
        // the same angle to the range from -pi to pi.
        if (hasQ && hasObjPos) out->SetFloat(MathFunGetPanAngleDiffNoRoll(&qPos, &objPos, &r));
        break;
    case 15:
        if (hasQ && hasObjPos) out->SetFloat(MathFunGetTiltAngleDiffNoRoll(&qPos, &objPos, &r, &f));
        break;
    case 16:
        // Positive when the object is higher than Q.
        if (hasQ && hasObjPos) out->SetFloat(objPos.z - qPos.z);
        break;
    case 17: {
        CVector3 guess;
        if (hasQ && a && a->GetTargeting()->GetTargetGuessPosition(guess))
            out->SetFloat(bearing(CVector3(guess.x - qPos.x, guess.y - qPos.y, guess.z - qPos.z), r));
        break;
    }
    case 18: {
        CVector3 guess;
        if (!hasQ || !a || !a->GetTargeting()->GetTargetGuessPosition(guess)) break;
        // Takes the heading out of Q's forward vector so that only its tilt is left in y and z.
        // The direction to the guess gets the same treatment below with its own heading, and the
        // two tilts can then be subtracted.
        const float turn = MathFunAtan2F(-r.y, r.x);
        MathFunRotateAboutZ(&f.x, &f.y, -turn);
        CVector3 d(guess.x - qPos.x, guess.y - qPos.y, guess.z - qPos.z);
        const float heading = MathFunAtan2F(d.x, d.y);
        MathFunRotateAboutZ(&d.x, &d.y, -heading);
        // Because z is negated, a downward tilt counts as positive. If Q looks level and the guess
        // is 10 ahead and 10 up, the result is -pi/4.
        out->SetFloat(MathFunNormalizeAngleNegativePiToPi(MathFunAtan2F(-d.z, d.y) - MathFunAtan2F(-f.z, f.y)));
        break;
    }
    case 20: {
        // The move point is read from Q's own script data, not from the object asked about.
        BSGO_Basic* own = hasQ && q->GetScriptObject() ? q->GetScriptObject()->m_pGameObject.Get() : nullptr;
        // Word 43 is the last one read, so at least 44 words are needed; shorter script data
        // leaves the result unset.
        if (!own || own->GetScriptWordCount() <= kMovePointWord + 2) break;
        const CVector3 move(own->GetScriptFloat(kMovePointWord), own->GetScriptFloat(kMovePointWord + 1),
                            own->GetScriptFloat(kMovePointWord + 2));
        out->SetFloat(bearing(CVector3(move.x - qPos.x, move.y - qPos.y, move.z - qPos.z), r));
        break;
    }
    case 21: {
        if (!hasQ || !a) break;
        CVector3 objective;
        a->GetLocomotion()->GetCurrentObjectivePosition(objective);
        out->SetFloat(bearing(CVector3(objective.x - qPos.x, objective.y - qPos.y, objective.z - qPos.z), r));
        break;
    }
    case 23: {
        if (!n) {
            out->SetInt(0);
            break;
        }
        if (!hasQ) break;
        const CVector3 to = position_of(n);
        // The parameter is Q's eye height: with Q at z = 2 and a parameter of 1.6 the line starts
        // at 3.6, and a target whose origin is also at 2 is aimed at 2.8.
        const CVector3 eye(qPos.x, qPos.y, qPos.z + param);
        const CVector3 target(to.x, to.y, to.z + kTargetEyeHeight);
        // The check's result is inverted, so the script reads 1 when the check returns false.
        out->SetInt(!g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(eye, target, q, nullptr));
        break;
    }
    case 24: {
        if (!a) break;
        CAITargeting* targeting = a->GetTargeting();
        CVector3 lastSeen, target;
        float distance = 0.0f;
        // Measures how far the target now is from where it was last seen. The distance stays 0
        // when either position is unknown, so 0 does not prove that the target stands still.
        if (targeting->IsLastSeenTargetPositionSet() && targeting->m_target.GetPosition(target)) {
            targeting->GetLastSeenTargetPosition(lastSeen);
            distance = length3(target.x - lastSeen.x, target.y - lastSeen.y, target.z - lastSeen.z);
        }
        out->SetFloat(distance);
        break;
    }
    case 25: {
        if (!a) break;
        CAITargeting* targeting = a->GetTargeting();
        bool seen = false;
        // Q can be used without a test because A came from it. For anything but a soldier, or
        // before a position has been recorded, the answer is 0.
        if (q->AsSoldierObject() && targeting->IsLastSeenTargetPositionSet()) {
            CVector3 lastSeen;
            targeting->GetLastSeenTargetPosition(lastSeen);
            seen = a->IsObjectInLineOfSight(lastSeen, param, false, &targeting->m_target);
        }
        out->SetInt(seen);
        break;
    }
    case 26:
        if (a && hasObjPos) out->SetInt(a->IsObjectInLineOfSight(objPos, param, false, nullptr));
        break;
    case 27:
    case 28:
        // 50 radians is 0.265 short of eight full turns (50.265), which is where the 15 degrees
        // come from. Converting the constant to degrees would widen the cone the levels rely on.
        if (a && hasObjPos) out->SetInt(a->IsObjectInFieldOfView(objPos, param, kWideCodesHalfAngle, false, nullptr));
        break;
    case 29:
        // The node comes from the argument directly, as query_row passes no script object for
        // codes 29 and 30.
        if (!objNode) {
            out->SetInt(0);
        } else if (a) {
            out->SetInt(a->IsObjectInFieldOfView(position_of(objNode), param, kNodeCodeHalfAngle, false, nullptr));
        }
        break;
    case 30:
        if (!objNode) {
            out->SetInt(0);
        } else if (a) {
            out->SetInt(a->IsObjectReachable(position_of(objNode)));
        }
        break;
    case 35:
    case 38: {
        float value = 0.0f;
        // An object without a node answers a float 0. If facing fails because there is no
        // viewpoint, nothing is set at all.
        if (!n || facing(q, n, code == 38, &value)) out->SetFloat(value);
        break;
    }
    case 37:
        // The sign of the dot product over x and y tells whether the object is behind Q. Facing
        // (0, 1) with the object at offset (5, -2), the product is -2 and the answer 1; an object
        // exactly to the side gives 0.
        if (hasQ && hasObjPos) out->SetInt((objPos.x - qPos.x) * f.x + (objPos.y - qPos.y) * f.y < 0.0f);
        break;
    case 44: {
        CPlayerObject* player = health_player(q);
        BSGO_Basic* gameObject = health_data(player);
        float health = gameObject ? gameObject->GetScriptFloat(kHealthWord) : 0.0f;
        // Shared health: at full health the player reads its partner's, unless a warp warning shows.
        TriggerObject* trigger = health_trigger(player);
        // With a maximum of 100, a player at 100 whose partner has 40 reads 40, while a player at
        // 90 reads its own 90. The exact float comparison can work because SetObjInfo caps health
        // at this same hit-point value.
        if (gameObject && trigger && sharing_health() && health == trigger->GetHitPoints())
            if (CPlayerObject* partner = health_partner(player))
                if (BSGO_Basic* partnerData = health_data(partner);
                    partnerData && player->m_hud.IsRadarGreen() && partner->m_hud.IsRadarGreen())
                    health = partnerData->GetScriptFloat(kHealthWord);
        out->SetFloat(health);
        break;
    }
    case 45: {
        // The maximum is player 0's even in co-op, where code 44 may read the health of a nearer
        // player.
        BSObject* script = player0_script();
        TriggerObject* trigger = script ? script->m_pTriggerObject : nullptr;
        out->SetFloat(trigger ? trigger->GetHitPoints() : 0.0f);
        break;
    }
    case 60:
        if (!obj) break;
        // With several players any player object counts; otherwise the object must be player 0's
        // own script object.
        if (g_bInMultiplayerMode || g_bCoopMultiplayer)
            out->SetInt(n && n->AsPlayerObject());
        else
            out->SetInt(obj == player0_script());
        break;
    case 61:
    case 62:
    case 63:
        // Code 61 asks for team 1, 62 for team 2 and 63 for team 0.
        if (obj) team_is(obj, n, code == 61 ? 1 : code == 62 ? 2 : 0, false, out);
        break;
    case 65:
        if (obj) team_is(obj, n, 0, true, out);
        break;
    case 64:
    case 66:
    case 67:
    case 68:
    case 69:
    case 70:
    case 71: {
        const TriggerObject* trigger = obj ? obj->m_pTriggerObject : nullptr;
        if (!trigger) break;
        switch (code) {
        case 64: out->SetInt(trigger->GetInt("ID")); break;
        case 66: out->SetInt(trigger->GetBool("Retrigger")); break;
        case 67: out->SetInt(trigger->GetInt("RetriggerTime")); break;
        case 68: out->SetInt(trigger->GetBool("NonVisDestruct")); break;
        case 69: out->SetInt(trigger->GetInt("NonVisDestructTime")); break;
        default:
            // Codes 70 and 71 both end here. The fraction is dropped, so 62.5 hit points read as
            // 62.
            out->SetInt(MathFunTruncToInt(trigger->GetHitPoints()));
            break;
        }
        break;
    }
    // Pushes the scene node, not a script object; codes 29 and 30 are the ones that take such a
    // word in the object's place.
    case 72: out->SetInt(object_word(n)); break;
    case 73: {
        CVector3 player;
        if (!hasP || !GetScriptPosition(player0_script(), nullptr, player)) break;
        const float dx = player.x - p.x, dy = player.y - p.y;
        // Squared and without height, so a script testing for 20 units has to compare with 400.
        out->SetFloat(dx * dx + dy * dy);
        break;
    }
    case 81:
        // Outside the co-op program nothing is set, and a missing second player gives 0.
        if (IsCoopProgram()) {
            CPlayerObject* second = g_scene.GetPlayer(1);
            out->SetInt(object_word(second ? second->GetScriptObject() : nullptr));
        }
        break;
    case 80: {
        CStaticObject* moving = n ? n->AsStaticObject() : nullptr;
        // This is speed in the world over all three axes; BIFunc_GetSpeedRelativeToPlayer is the
        // row that subtracts a player's motion.
        if (moving) out->SetFloat(moving->GetWorldLinearVelocity().Length());
        break;
    }
    default: break; // codes 4 and 36 among them: nothing
    }
}

// The return value is what the script receives. For code 2 the value is a signed change to health,
// not a new level.
int SetObjInfo(int code, BSObject* obj, int value, ISceneNode* q) {
    using namespace bifunc_objinfo;
    switch (code) {
    case 2: {
        CPlayerObject* player = health_player(q);
        BSGO_Basic* gameObject = health_data(player);
        TriggerObject* trigger = health_trigger(player);
        // Without a maximum or a health word there is nothing to clamp or store, so both are
        // required before any change is made.
        if (!trigger || !gameObject) return 0;
        const float most = trigger->GetHitPoints();
        float health = gameObject->GetScriptFloat(kHealthWord) + static_cast<float>(value);
        // Co-op: what the player cannot take goes to its partner, within the same maximum.
        if (g_bCoopMultiplayer && health > most)
            if (BSGO_Basic* partner = health_data(health_partner(player))) {
                // With a maximum of 100, a player at 80 who gains 50 reaches 130, and the 30 left
                // over lifts a partner from 60 to 90. A partner at 90 stops at 100 and the rest is
                // lost.
                const float gained = partner->GetScriptFloat(kHealthWord) + (health - most);
                partner->SetScriptFloat(kHealthWord, std::min(gained, most));
            }
        // Has to come after the partner's share, which is worked out from the uncapped sum. The
        // lower bound keeps a large negative change from taking health below 0.
        health = std::max(std::min(health, most), 0.0f);
        gameObject->SetScriptFloat(kHealthWord, health);
        return 1;
    }
    case 4: {
        CSoldierObject* soldier = q ? q->AsSoldierObject() : nullptr;
        if (!soldier) return 0;
        // For values from 0 to 255 this splits off bit 7: 133 becomes weapon 5 with a second
        // argument of 1, and 5 stays 5 with 0.
        soldier->SetCurrentWeapon(value & ~0x80, value / 128, false);
        return 1;
    }
    case 6: {
        CAIObject* a = ai_of(q);
        if (!a || !obj) return 0;
        CVector3 at;
        // The object's live node is preferred to its trigger, and an object with neither changes
        // nothing.
        if (ISceneNode* n = node_of(obj)) {
            n->GetPosition(at);
            at.z += kLastSeenRaise;
        } else if (obj->m_pTriggerObject) {
            obj->m_pTriggerObject->GetPosition(at);
        } else {
            return 0;
        }
        a->GetTargeting()->SetLastSeenTargetPosition(at);
        // The answer is 0 here as well, so the result does not tell a script whether the position
        // was stored.
        return 0;
    }
    default: return 0; // code 5 among them
    }
}

namespace bifunc_objinfo {
namespace {

// GetObjInfo's arguments from argument `first` on (code, object, parameter) for querying node q.
void query_row(s32** stackTop, int first, ISceneNode* q) {
    const int code = BSBifArgInt(stackTop, first);
    // Codes 29 and 30 take a scene node in the object's place.
    const bool nodeArgument = code == 29 || code == 30;
    // At most one of the two pointers is set. Reading the argument as the wrong kind would treat a
    // scene node as a script object, so the code has to be known first.
    BSObject* obj = nodeArgument ? nullptr : BSBifArgObject(stackTop, first + 1);
    ISceneNode* objNode = nodeArgument ? BSBifArgNode(stackTop, first + 1) : nullptr;
    SObjInfo info;
    GetObjInfo(code, obj, objNode, BSBifArgFloat(stackTop, first + 2), q, &info);
    // The type pushed follows what the code set, so a float code that found nothing pushes an
    // integer 0.
    if (info.isFloat)
        BSBifResultFloat(stackTop, info.f);
    else
        BSBifResult(stackTop, info.i);
}

void set_row(s32** stackTop, int first, ISceneNode* q) {
    const int code = BSBifArgInt(stackTop, first);
    BSObject* obj = BSBifArgObject(stackTop, first + 1);
    BSBifResult(stackTop, SetObjInfo(code, obj, BSBifArgInt(stackTop, first + 2), q));
}

// The soldier's node, the target's script object, the target's position as the range query reads it.
ISceneNode* soldier_node(s32** stackTop) {
    return node_of(BSBifArgObject(stackTop, 1));
}

} // namespace
} // namespace bifunc_objinfo

void BIFunc_GetObjInfo(s32** stackTop, void* gameObject) {
    bifunc_objinfo::query_row(stackTop, 1, static_cast<ISceneNode*>(gameObject));
}

void BIFunc_Soldier_GetObjInfo(s32** stackTop, void*) {
    // Only the querying node changes. Code 2 still answers the current object, and if the soldier
    // has no node, codes 10 to 13 measure from the current object instead.
    bifunc_objinfo::query_row(stackTop, 2, bifunc_objinfo::soldier_node(stackTop));
}

void BIFunc_SetObjInfo(s32** stackTop, void* gameObject) {
    bifunc_objinfo::set_row(stackTop, 1, static_cast<ISceneNode*>(gameObject));
}

void BIFunc_Soldier_SetObjInfo(s32** stackTop, void*) {
    bifunc_objinfo::set_row(stackTop, 2, bifunc_objinfo::soldier_node(stackTop));
}

void BIFunc_GetTargetFor(s32** stackTop, void*) {
    CAIObject* ai = bifunc_objinfo::ai_of(bifunc_objinfo::soldier_node(stackTop));
    BSBifResult(stackTop, bifunc_objinfo::object_word(ai ? ai->GetTargeting()->GetTargetScript() : nullptr));
}

void BIFunc_GetTargetRangeFor(s32** stackTop, void*) {
    using namespace bifunc_objinfo;
    ISceneNode* soldier = soldier_node(stackTop);
    CAIObject* ai = ai_of(soldier);
    float range = 0.0f;
    if (ai) {
        CAITargeting* targeting = ai->GetTargeting();
        const CVector3 from = position_of(soldier);
        CVector3 to;
        bool known = false;
        // For a target that is not an AI the last seen position is used; otherwise it is the
        // target node's present position. If neither can be had the range stays 0, the same value
        // as a target at zero distance.
        if (targeting->IsNonAITarget()) {
            known = targeting->GetLastSeenTargetPosition(to);
        } else if (ISceneNode* target = node_of(targeting->GetTargetScript())) {
            target->GetPosition(to);
            known = true;
        }
        if (known) range = length3(to.x - from.x, to.y - from.y, to.z - from.z);
    }
    BSBifResultFloat(stackTop, range);
}

void BIFunc_GetTargetRelativeBearingFor(s32** stackTop, void*) {
    using namespace bifunc_objinfo;
    ISceneNode* soldier = soldier_node(stackTop);
    CAIObject* ai = ai_of(soldier);
    float angle = 0.0f;
    if (ai) {
        CVector3 from = position_of(soldier), target, right;
        // The bearing goes to the position the targeting supplies, which need not be the target
        // node's own. A soldier without AI gets 0, which also means straight ahead.
        ai->GetTargeting()->GetModifiedTargetPosition(target);
        soldier->GetRightward(right);
        angle = MathFunNormalizeAngleNegativePiToPi(MathFunGetPanAngleDiffNoRoll(&from, &target, &right));
    }
    BSBifResultFloat(stackTop, angle);
}

void BIFunc_GetRelativeBearingBetween(s32** stackTop, void*) {
    using namespace bifunc_objinfo;
    ISceneNode* from = node_of(BSBifArgObject(stackTop, 1));
    BSObject* to = BSBifArgObject(stackTop, 2);
    float angle = 0.0f;
    CVector3 target;
    // The first object needs a scene node, because the bearing is taken against its rightward
    // vector. The second needs only a position, so a bare trigger will do.
    if (from && GetScriptPosition(to, nullptr, target)) {
        CVector3 origin = position_of(from), right;
        from->GetRightward(right);
        angle = MathFunNormalizeAngleNegativePiToPi(MathFunGetPanAngleDiffNoRoll(&origin, &target, &right));
    }
    BSBifResultFloat(stackTop, angle);
}

void BIFunc_GetSpeedRelativeToPlayer(s32** stackTop, void* gameObject) {
    SpeedRelativeToPlayer(stackTop, gameObject, bifunc_objinfo::player0());
}

// Takes the player from the caller so that the same calculation can serve a player other than
// player 0. It writes the script result itself, so a caller must not push another.
void SpeedRelativeToPlayer(s32** stackTop, void* gameObject, CPlayerObject* player) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CStaticObject* moving = node ? node->AsStaticObject() : nullptr;
    float speed = 0.0f;
    if (!moving) {
        DebugMsg("Non static object calling GetSpeedRelativeToPlayer()! \n");
    } else {
        const CVector3 v = moving->GetWorldLinearVelocity();
        // A missing player counts as standing still, which makes the result the object's own
        // speed.
        const CVector3 pv = player ? player->GetWorldLinearVelocity() : CVector3(0.0f, 0.0f, 0.0f);
        // The length of the velocity difference: (3, 0, 0) against (0, 4, 0) gives 5. It has no
        // sign, so approaching and receding look alike.
        speed = bifunc_objinfo::length3(v.x - pv.x, v.y - pv.y, v.z - pv.z);
    }
    BSBifResultFloat(stackTop, speed);
}

void BIFunc_GetDistanceToObjectFromTrigger(s32** stackTop, void*) {
    using namespace bifunc_objinfo;
    ISceneNode* target = node_of(BSBifArgObject(stackTop, 1));
    // The near end is the current object's trigger even when that object has a scene node, unlike
    // GetScriptPosition, which prefers the node. The far end must have a node, or the answer is 0.
    TriggerObject* trigger = g_pBSObject ? g_pBSObject->m_pTriggerObject : nullptr;
    float distance = 0.0f;
    if (target && trigger) {
        CVector3 from;
        trigger->GetPosition(from);
        const CVector3 to = position_of(target);
        distance = length3(to.x - from.x, to.y - from.y, to.z - from.z);
    }
    BSBifResultFloat(stackTop, distance);
}
