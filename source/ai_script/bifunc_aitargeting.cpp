// AI targeting, firing and status built-ins: the target match list, target choice (AI objects, plain
// script objects and location targets), distances to the target, firing the soldier's weapon, the
// hearing radius, the incoming flags and status variables, grenade throws and noises the AI hears.
// Each row finds the AI object (the caller's, or that of an object argument) and forwards to it.
#include "source/ai_script/bifuncs.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_core/noise.h"
#include "source/ai_script/aibifunc.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animobject.h"
#include "source/object/soldierobject.h"
#include "source/volume/collisiontable.h"

#include <bit>
#include <cstring>

namespace aib = ai_bifunc;

namespace bifunc_aitargeting {
namespace {

// Lets scripts pick and query an AI's target, fire weapons, test grenade throws, raise status
// flags and make noises. Most rows resolve an AI from the caller or argument 1 and hand the work
// to its targeting object, which keeps AI targets and plain script objects through separate
// setters. The two target-by-id rows share one chooser, and the firing rows share one helper. A
// grenade test gives two answers: the chosen throw as the result and the tested value in the
// node's script data. Match lists travel through scripts as a data word that is later turned back
// into its owning AI.
constexpr int kNoiseLoud = 49;
constexpr int kNoiseQuiet = 48;
constexpr int kGrenadeThrows = 3;
// The kinds are single bits, so a script can ask for several in one mask, and table order is the
// order of trial. Read as radians, the angles are about 20, 45 and 5 degrees.
constexpr struct {
    int kind;
    float angle;
} kThrows[kGrenadeThrows] = {{1, 0.3490659f}, {2, 0.7853982f}, {4, 0.0872665f}};

// Takes a node rather than an AI, because firing belongs to the soldier class; any other node is
// ignored.
void fire(ISceneNode* node, float value, int method) {
    if (CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr) soldier->FireCurrentWeapon(value, method);
}

} // namespace
} // namespace bifunc_aitargeting

// Tries the object as an AI first and falls back to a plain script target. The result says whether
// a target was set, so clearing the target also returns false.
bool ChooseTargetByID(CAIObject* ai, BSObject* target) {
    if (!ai) return false;
    CAITargeting* targeting = ai->GetTargeting();
    if (!target) {
        // Both kinds of target are cleared, since either could be the one in use.
        targeting->SetTarget(nullptr);
        targeting->SetNonAITarget(nullptr);
        return false;
    }
    CAIObject* its = aib::AIOf(aib::NodeOf(target));
    if (its) {
        targeting->SetTarget(its);
        return true;
    }
    // In multiplayer an object without an AI is refused, and the target already held is left as it
    // was.
    if (g_bInMultiplayerMode) return false;
    targeting->SetNonAITarget(target);
    return true;
}

// Returns the first requested throw that passes, or 0. With kinds 5, kind 1 is tested first; if it
// fails, kind 2 is skipped because its bit is not set, and kind 4 is tried last.
int SetUpGrenadeShot(int kinds, ISceneNode* node) {
    CAIObject* ai = aib::AIOf(node);
    // This slot in the node's script data receives the tested value as raw float bits, so a reader
    // must reinterpret the word rather than convert it from an integer. It may be null, in which
    // case just the kind is reported.
    u32* word = aib::ScriptDataWord(node, aib::kWordGrenadeShot);
    float v = -1.0f;
    int chosen = 0;
    if (ai && ai->GetTargeting()->HasValidTarget()) {
        for (const auto& t : bifunc_aitargeting::kThrows) {
            if (!(kinds & t.kind)) continue;
            v = ai->GetTargeting()->TestGrenadeShot(t.angle);
            // -1.0 is the failure value, hence the exact comparison; stopping here keeps the value
            // that belongs to the chosen kind.
            if (v != -1.0f) {
                chosen = t.kind;
                break;
            }
        }
    }
    // Without a target no throw is tested; the word then holds the failed test's value.
    if (ai && word) *word = std::bit_cast<u32>(v);
    return chosen;
}

void BIFunc_AISetupTargetMatchList(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    // The data word must be one handed out by the soldier match list row; it leads back to the AI
    // that holds the records, which may differ from the caller.
    CAIObject* owner = CAIObject::FromScriptMatchRecord(BSBifArgData(stackTop, 1));
    int count = BSBifArgInt(stackTop, 2);
    if (ai && owner) {
        // Limits the script's count to the range 0 to kMatchRecords before it is used with the
        // record array: -3 becomes 0, and anything too large becomes the maximum.
        if (count > CAIObject::kMatchRecords) count = CAIObject::kMatchRecords;
        if (count < 0) count = 0;
        ai->SetupTargetMatchList(owner->m_scriptMatches, count);
    }
    BSBifPop(stackTop);
}

void BIFunc_AIGetSoldierMatchListStruct(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    BSBifResult(stackTop, ai ? static_cast<s32>(ai->GetScriptMatchRecordWord()) : 0);
}

void BIFunc_AIChooseTarget(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    const float param = BSBifArgFloat(stackTop, 1);
    // The chosen target goes back to the script as an object word, with 0 when the caller has no
    // AI.
    BSBifResult(stackTop, ai ? aib::ObjectWord(ai->ChooseTarget(param)) : 0);
}

void BIFunc_AIChooseTargetByID(s32** stackTop, void* gameObject) {
    BSObject* target = BSBifArgObject(stackTop, 1);
    BSBifResultBool(stackTop, ChooseTargetByID(aib::SelfAI(gameObject), target));
}

void BIFunc_Soldier_AIChooseTargetByID(s32** stackTop, void*) {
    CAIObject* ai = aib::ArgAI(stackTop, 1);
    BSObject* target = BSBifArgObject(stackTop, 2);
    BSBifResultBool(stackTop, ChooseTargetByID(ai, target));
}

void BIFunc_RegisterLocationTarget(s32** stackTop, void*) {
    if (g_pBSObject)
        CAITargeting::RegisterLocationTarget(BSBifArgInt(stackTop, 1), BSBifArgBool(stackTop, 2),
                                         BSBifArgInt(stackTop, 3), g_pBSObject);
    BSBifPop(stackTop);
}

void BIFunc_DeRegisterLocationTarget(s32** stackTop, void*) {
    const int id = BSBifArgInt(stackTop, 1);
    // An id of -1 means the entry keyed by the running script object, so that object must exist;
    // an explicit id works without one.
    if (id != -1 || g_pBSObject)
        CAITargeting::DeRegisterLocationTarget(id == -1 ? CAITargeting::LocationKeyOf(g_pBSObject) : id);
    BSBifPop(stackTop);
}

void BIFunc_SetLocationTarget(s32** stackTop, void*) {
    // The location's script object is set as a non-AI target, without the multiplayer check that
    // choosing by id makes.
    if (CAIObject* ai = aib::ArgAI(stackTop, 1))
        ai->GetTargeting()->SetNonAITarget(CAITargeting::GetLocationTarget(BSBifArgInt(stackTop, 2)).script);
    BSBifPop(stackTop);
}

void BIFunc_AISetHearingRadius(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = aib::SelfAI(gameObject)) ai->GetParameters()->hearingDistance = BSBifArgFloat(stackTop, 1);
    BSBifPop(stackTop);
}

void BIFunc_AIGetDistanceToTargetXY(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    float d = 0.0f;
    if (ai) {
        const CAITarget target = ai->GetTargeting()->GetTarget();
        // The value is a squared distance despite the row's name: a target 3 units away in x and 4
        // in y gives 25, so scripts must compare it with squared limits.
        d = ai->GetDistanceSquaredXYReal(target);
    }
    BSBifResultFloat(stackTop, d);
}

void BIFunc_AIGetDistanceToTargetXYZ(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    // Also squared, with height included.
    BSBifResultFloat(stackTop, ai ? ai->GetTargeting()->GetDistanceToTargetSquaredXYZReal() : 0.0f);
}

void BIFunc_AIFireAtCurrentTarget(s32** stackTop, void* gameObject) {
    bifunc_aitargeting::fire(static_cast<ISceneNode*>(gameObject), BSBifArgFloat(stackTop, 1),
                             BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_Soldier_AIFireAtCurrentTarget(s32** stackTop, void*) {
    bifunc_aitargeting::fire(aib::ArgNode(stackTop, 1), BSBifArgFloat(stackTop, 2), BSBifArgInt(stackTop, 3));
    BSBifPop(stackTop);
}

void BIFunc_AISendFlag(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    const int flag = BSBifArgInt(stackTop, 1);
    const bool on = BSBifArgBool(stackTop, 2);
    if (ai) {
        // The on argument matters just for flags 2 and 8; the other cases can set but not clear.
        switch (flag) {
        case 1:
            ai->GetTargeting()->SetShotFired();
            break;
        case 2:
            if (on) {
                ai->m_incomingFlags |= AI_INCOMING_AIM;
            } else {
                // Switching aim off clears the incoming flag and also bit 0 of the status flags,
                // so neither is left set on its own.
                ai->m_incomingFlags &= ~AI_INCOMING_AIM;
                ai->m_statusFlags &= ~1u;
            }
            break;
        case 4:
            ai->m_incomingFlags |= AI_INCOMING_SCRIPT;
            break;
        case 8:
            if (on)
                ai->m_incomingFlags |= AI_INCOMING_BLIND;
            else
                ai->m_incomingFlags &= ~AI_INCOMING_BLIND;
            break;
        default:
            // The whole value is merged as raw bits. A combination such as 6 lands here and is not
            // split into cases 2 and 4.
            ai->m_incomingFlags |= static_cast<u32>(flag);
            break;
        }
    }
    BSBifPop(stackTop);
}

void BIFunc_AISetStatusVar(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    const int var = BSBifArgInt(stackTop, 1);
    const int value = BSBifArgInt(stackTop, 2);
    // The range check must precede the cast, because the script can pass any integer as the
    // variable's index.
    if (ai && var >= 0 && var < AISTATUS_COUNT) {
        ai->SetAIStatusVar(static_cast<aistatus_var>(var), value);
        if (var == AISTATUS_DEAD && value == AISTATUS_DEAD_VALUE) {
            // A dead soldier's body no longer collides as a live one.
            auto* node = static_cast<ISceneNode*>(gameObject);
            CAnimObject* anim = node->AsAnimObject();
            // Changes the body's collision id just when it is one of these two; an object already
            // given some other id keeps it.
            if (anim && (anim->GetCollisionId() == 13 || anim->GetCollisionId() == CLSN_SOLDIER))
                anim->SetCollisionId(static_cast<EClsnId>(25));
        }
    }
    BSBifPop(stackTop);
}

void BIFunc_Soldier_SetupGrenadeShot(s32** stackTop, void*) {
    ISceneNode* node = aib::ArgNode(stackTop, 1);
    const int kinds = BSBifArgInt(stackTop, 2);
    BSBifResult(stackTop, SetUpGrenadeShot(kinds, node));
}

void BIFunc_MakeNoise(s32** stackTop, void* gameObject) {
    const bool loud = BSBifArgBool(stackTop, 1);
    const float level = BSBifArgFloat(stackTop, 2);
    const int type = loud ? bifunc_aitargeting::kNoiseLoud : bifunc_aitargeting::kNoiseQuiet;
    const int last = loud ? 3 : 1;
    // A live scene node is preferred as the source; a placed object without one makes the noise at
    // its trigger's position instead.
    if (ISceneNode* node = aib::NodeOf(g_pBSObject)) {
        MakeNoise(node, type, level, last);
    } else if (TriggerObject* trigger = g_pBSObject ? g_pBSObject->m_pTriggerObject : nullptr) {
        CVector3 at;
        trigger->GetPosition(at);
        MakeNoise(gameObject, nullptr, at, type, level, true, last);
    }
    BSBifPop(stackTop);
}

void BIFunc_MakeNoiseFromInputTrigger(s32** stackTop, void* gameObject) {
    TriggerObject* trigger = TriggerObjectFromWord(BSBifArgData(stackTop, 1));
    const bool loud = BSBifArgBool(stackTop, 2);
    const float level = BSBifArgFloat(stackTop, 3);
    if (trigger) {
        CVector3 at;
        trigger->GetPosition(at);
        // The final argument is 1 for loud and quiet alike, whereas the row above passes 3 for a
        // loud noise.
        MakeNoise(gameObject, nullptr, at, loud ? bifunc_aitargeting::kNoiseLoud : bifunc_aitargeting::kNoiseQuiet,
                  level, true, 1);
    }
    BSBifPop(stackTop);
}
