// The live-grenade table, the choice of a grenade's handler and the soldier's response behaviour.
#include "source/ai_core/grenaderesponse.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/object/soldierobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/weapons/thrownbullet.h"
#include "source/weapons/weapon.h"

#include <cstddef>
#include <cstdint>

namespace grenade_response {
namespace {

// The catch window is measured from the soldier's position: height between 1.3 and 1.9, then a
// sideways range that moves to the left when the weapon's hand flag is set.
constexpr float kCatchLow = 1.3f;
constexpr float kCatchHigh = 1.9f;
constexpr float kSideLow = -0.1f;
constexpr float kSideHigh = 0.5f;
constexpr float kSideLowHanded = -0.3f;
constexpr float kSideHighHanded = 0.2f;
constexpr float kStillHeight = 0.09f;
constexpr float kStillSpeed = 0.06f;
// These are squared ground distances, compared without taking a root: 9 stands for 3 units and 36
// for 6 units.
constexpr float kCloseSquared = 9.0f;
constexpr float kDangerSquared = 36.0f;
// Starting value for the nearest-grenade search. Candidates have already passed the 36 test, so
// the first one is below it.
constexpr float kFarSquared = 100000.0f;
constexpr unsigned short kEventStart = 269;
constexpr unsigned short kEventStop = 270;
constexpr unsigned short kEventInterrupted = 271;
constexpr unsigned short kEventOwnerStarted = 336;
const char* const kRespondScript = "GrenadeResponse";
const char* const kRunawayScript = "GrenadeResponseRunaway";

// Slots of the entries; `order` lists the used ones in the order they came.
SActiveGrenade g_entries[GRENADE_MAX_ACTIVE];
// Holds slot numbers, of which the first g_activeCount are valid. Removing a grenade shifts these
// numbers and not the entries, because behaviours keep pointers to the records and scripts read
// them in place.
int g_order[GRENADE_MAX_ACTIVE];
int g_activeCount = 0;
bool g_regionRegistered = false;

// Plain pointers packed at the front: the constructor adds and the destructor removes. Emptying
// the tables also drops behaviours that still exist, so those that are to respond must be created
// after Initialize.
CGrenadeResponseBehavior* g_responding[GRENADE_MAX_RESPONDERS];
int g_respondingCount = 0;
bool g_overflowReported = false;

// Compares addresses and does not read through the pointer, so it can be asked about a raw script
// word that names no grenade any more.
SActiveGrenade* Find(const CThrownBullet* grenade) {
    if (!grenade) return nullptr;
    for (int i = 0; i < g_activeCount; ++i)
        if (g_entries[g_order[i]].grenade == grenade) return &g_entries[g_order[i]];
    return nullptr;
}

// The grenade stays tracked. Clearing its flag matters as much as clearing the handler, because
// UpdateGrenade skips a grenade whose flag is set and would not choose another soldier.
void LetGo(SActiveGrenade& entry) {
    entry.handler = nullptr;
    entry.responseEvent = -1;
    if (entry.grenade) entry.grenade->m_flags &= ~GRENADE_FLAG_BEING_HANDLED;
}

// A null node gives the origin.
CVector3 PositionOf(const ISceneNode* node) {
    CVector3 p(0.0f, 0.0f, 0.0f);
    if (node) node->GetPosition(p);
    return p;
}

CVector3 VectorToGrenade(const CSoldierObject* soldier, const CThrownBullet* grenade) {
    return PositionOf(grenade) - PositionOf(soldier);
}

// Height is left out: a grenade at (3, 4, 1) from the soldier gives 9 + 16 = 25, which is 5 units
// along the ground and within the danger distance.
float SquaredGround(const CVector3& v) {
    return v.x * v.x + v.y * v.y;
}

float Speed(const CThrownBullet* grenade) {
    return grenade->m_velocity.Length();
}

CAIObject* AIOf(CSoldierObject* soldier) {
    return soldier ? soldier->GetAIObject() : nullptr;
}

// A soldier without an AI object counts as not alive, so code past this test can use the AI object
// without a null check.
bool IsAlive(CSoldierObject* soldier) {
    CAIObject* ai = AIOf(soldier);
    return ai && ai->GetAIStatusVar(AISTATUS_HEALTH) > 0;
}

bool InDanger(const CSoldierObject* soldier, const CThrownBullet* grenade) {
    return SquaredGround(VectorToGrenade(soldier, grenade)) < kDangerSquared;
}

bool IsStoppedOnGround(const CSoldierObject* soldier, const CThrownBullet* grenade) {
    return IsGrenadeStoppedOnGround(VectorToGrenade(soldier, grenade), Speed(grenade));
}

// Without a weapon, or a weapon without properties, the flag counts as not set.
bool HasHandFlag(const CSoldierObject* soldier) {
    const CWeapon* weapon = soldier->GetCurrentWeapon();
    return weapon && weapon->m_pProperties && weapon->m_pProperties->handFlag != 0;
}

bool IsCatchable(const CSoldierObject* soldier, const CVector3& v) {
    CVector3 forward, right;
    soldier->GetForward(forward);
    soldier->GetRightward(right);
    return IsGrenadeCatchable(v, forward, right, HasHandFlag(soldier));
}

// Gives null for an empty handle, a handle without a node or a node that is no soldier, so a walk
// over the handle list can skip all three with one test.
CSoldierObject* SoldierOf(BSGO_Basic* handle) {
    ISceneNode* node = handle ? handle->GetSceneNode() : nullptr;
    return node ? node->AsSoldierObject() : nullptr;
}

BSObject* OwnerScript(const CBehavior* behavior) {
    CAIObject* owner = behavior->GetOwner();
    return owner ? owner->GetScriptObject() : nullptr;
}

void* DataOf(const void* p) {
    return const_cast<void*>(p);
}

// The stride is a whole entry but only the first 12 bytes of each are exposed, so scripts see the
// record and not the handler or the bookkeeping. An earlier registration is withdrawn first, since
// Initialize runs again on a restart.
void RegisterRegion() {
    if (g_regionRegistered) BSUnregisterScriptRegion(&g_entries[0].record);
    g_regionRegistered = BSRegisterScriptRegionStrided(&g_entries[0].record, sizeof(SActiveGrenade),
                                                       sizeof(SGrenadeResponseRecord), GRENADE_MAX_ACTIVE, false,
                                                       "grenade responses");
}

void UnregisterRegion() {
    if (g_regionRegistered) BSUnregisterScriptRegion(&g_entries[0].record);
    g_regionRegistered = false;
}

// Resets the entries without touching the grenades they point at, which may already be gone.
// Clearing the overflow mark lets the warning appear once more.
void EmptyTables() {
    for (SActiveGrenade& entry : g_entries) entry = SActiveGrenade();
    g_activeCount = 0;
    g_respondingCount = 0;
    g_overflowReported = false;
}

} // namespace
} // namespace grenade_response

// Example with level axes: a grenade 0.5 ahead, 0.3 to the right and 1.5 up is catchable without
// the hand flag (0.3 < 0.5) but not with it (0.3 > 0.2). All bounds are strict.
bool IsGrenadeCatchable(const CVector3& v, const CVector3& forward, const CVector3& right, bool handFlag) {
    using namespace grenade_response;
    if (!(v.z > kCatchLow && v.z < kCatchHigh)) return false;
    const float along = v.Dot(forward);
    if (!(along > 0.0f && along < 1.0f)) return false;
    const float side = v.Dot(right);
    const float low = handFlag ? kSideLowHanded : kSideLow;
    const float high = handFlag ? kSideHighHanded : kSideHigh;
    return side > low && side < high;
}

// The height has an upper limit only, so a slow grenade lying below the soldier's position counts
// too.
bool IsGrenadeStoppedOnGround(const CVector3& v, float speed) {
    return v.z < grenade_response::kStillHeight && speed < grenade_response::kStillSpeed;
}

// --- the level-wide tables --------------------------------------------------------------------------

void CGrenadeResponseBehavior::Initialize() {
    // Emptied before registering, so the region opens onto blank records.
    grenade_response::EmptyTables();
    grenade_response::RegisterRegion();
}

void CGrenadeResponseBehavior::Shutdown() {
    // The region is withdrawn before the entries are wiped.
    grenade_response::UnregisterRegion();
    grenade_response::EmptyTables();
}

int CGrenadeResponseBehavior::GetActiveCount() {
    return grenade_response::g_activeCount;
}

// The index counts in order of arrival and is not a slot number; outside the valid range the
// answer is null.
const SActiveGrenade* CGrenadeResponseBehavior::GetActive(int index) {
    using namespace grenade_response;
    return index >= 0 && index < g_activeCount ? &g_entries[g_order[index]] : nullptr;
}

// Compares addresses only, so it can be asked about a behaviour that has been destroyed;
// GrenadeDestroyed relies on that.
bool CGrenadeResponseBehavior::IsListed(const CGrenadeResponseBehavior* behavior) {
    using namespace grenade_response;
    for (int i = 0; i < g_respondingCount; ++i)
        if (g_responding[i] == behavior) return true;
    return false;
}

void CGrenadeResponseBehavior::GrenadeAlive(CThrownBullet* grenade) {
    using namespace grenade_response;
    // A second announcement of the same grenade is ignored. The count test also ensures that the
    // loop below finds a free slot.
    if (!grenade || g_activeCount >= GRENADE_MAX_ACTIVE || Find(grenade)) return;
    for (int slot = 0; slot < GRENADE_MAX_ACTIVE; ++slot) {
        if (g_entries[slot].used) continue;
        SActiveGrenade& entry = g_entries[slot];
        entry = SActiveGrenade();
        entry.used = true;
        entry.grenade = grenade;
        // Slot and order are independent: with slots 0, 1 and 2 in use and 1 freed, the order is
        // 0, 2, and the next grenade takes slot 1 and makes it 0, 2, 1.
        g_order[g_activeCount++] = slot;
        return;
    }
}

bool CGrenadeResponseBehavior::IsActiveGrenade(const CThrownBullet* grenade) {
    return grenade_response::Find(grenade) != nullptr;
}

// Answers from the table and not from the grenade's flag, so an untracked grenade is not being
// handled.
bool CGrenadeResponseBehavior::IsBeingHandled(CThrownBullet* grenade) {
    const SActiveGrenade* entry = grenade_response::Find(grenade);
    return entry && entry->handler;
}

void CGrenadeResponseBehavior::UpdateGrenade(CThrownBullet* grenade) {
    using namespace grenade_response;
    SActiveGrenade* entry = Find(grenade);
    // Once a handler is chosen the choice stands until LetGo or GrenadeDestroyed clears the flag;
    // later updates change neither the handler nor the record.
    if (!entry || (grenade->m_flags & GRENADE_FLAG_BEING_HANDLED)) return;

    ISceneNode* thrower = grenade->GetFiredBy();
    const float speed = Speed(grenade);
    const CVector3 at = PositionOf(grenade);
    CSoldierObject* handler = nullptr;
    float best = 0.0f;
    int event = -1;
    // The network test depends only on the grenade's position, so it is made at most once per
    // update, and only when some soldier finds the grenade lying still.
    bool onNetworkKnown = false, onNetwork = false;
    for (BSGO_Basic* handle = g_pGermanList; handle; handle = handle->m_pNext) {
        CSoldierObject* soldier = SoldierOf(handle);
        if (!soldier || soldier == thrower || !IsAlive(soldier)) continue;
        const CVector3 v = VectorToGrenade(soldier, grenade);
        // The first soldier in the list who can catch ends the search and replaces a
        // nearer-to-pick-up candidate found earlier. A catch needs neither a still grenade nor a
        // point on the network.
        if (IsCatchable(soldier, v)) {
            handler = soldier;
            event = GRENADE_EVENT_CATCH;
            grenade->m_flags |= GRENADE_FLAG_BEING_HANDLED;
            break;
        }
        if (!IsGrenadeStoppedOnGround(v, speed)) continue;
        if (!onNetworkKnown) {
            onNetwork = AIPathFinding::IsPointOnNetwork(at);
            onNetworkKnown = true;
        }
        if (!onNetwork) continue;
        const float d2 = SquaredGround(v);
        if (d2 >= kDangerSquared) continue;
        // The best distance means nothing until a handler is set, hence the order of the test. On
        // equal distances the earlier soldier stays.
        if (handler && !(d2 < best)) continue;
        handler = soldier;
        best = d2;
        // A grenade 2 and 1 units away along the axes gives 5, below 9, so close; 4 and 2 units
        // give 20, so near.
        event = d2 < kCloseSquared ? GRENADE_EVENT_CLOSE : GRENADE_EVENT_NEAR;
        grenade->m_flags |= GRENADE_FLAG_BEING_HANDLED;
    }
    if (!handler) return;

    entry->handler = handler;
    entry->responseEvent = event;
    CAIObject* handlerAI = AIOf(handler);
    int allies = 0;
    for (BSGO_Basic* handle = g_pGermanList; handle; handle = handle->m_pNext) {
        CSoldierObject* soldier = SoldierOf(handle);
        if (!soldier || soldier == thrower || soldier == handler || !IsAlive(soldier)) continue;
        if (!InDanger(soldier, grenade)) continue;
        // A soldier whose team the handler may target is an enemy and is not counted. The AI
        // object exists here because IsAlive has passed.
        if (handlerAI && handlerAI->IsValidTargetTeam(AIOf(soldier)->GetTeam())) continue;
        ++allies;
    }
    // The record is filled once, at the choice of the handler, so the count of allies is that of
    // this moment.
    entry->record.thrower = thrower ? thrower->GetScriptObject() : nullptr;
    entry->record.grenade = grenade;
    entry->record.alliesInDanger = allies;
}

void CGrenadeResponseBehavior::GrenadeDestroyed(CThrownBullet* grenade) {
    using namespace grenade_response;
    DebugMsg("Grenade destroyed %p\n", static_cast<void*>(grenade));
    if (!grenade) return;
    // A handler may destroy behaviours; walk a copy of the list.
    CGrenadeResponseBehavior* responding[GRENADE_MAX_RESPONDERS];
    const int count = g_respondingCount;
    for (int i = 0; i < count; ++i) responding[i] = g_responding[i];
    // Scripts hold a grenade as a 32-bit word, so the pointer is brought into the same form for
    // the comparison below.
    const u32 word = ptr32<CThrownBullet>(grenade).word();
    for (int i = 0; i < count; ++i) {
        CGrenadeResponseBehavior* b = responding[i];
        // The listing test must come first: an event raised in an earlier round may have destroyed
        // this behaviour, and reading its grenade would then touch freed memory.
        if (!IsListed(b) || b->m_pGrenade != grenade) continue;
        BSObject* owner = OwnerScript(b);
        BSGO_Basic* handle = owner ? owner->m_pGameObject.Get() : nullptr;
        // Clears the held-grenade word only when it names this grenade, so the script keeps no
        // address of it while another held grenade is left alone.
        if (handle && handle->GetScriptWord(BSGO_SOLDIER_WORD_HELD_GRENADE) == word)
            handle->SetScriptWord(BSGO_SOLDIER_WORD_HELD_GRENADE, 0);
        // Both pointers go before the events are raised, so a handler that looks at the behaviour
        // finds no grenade.
        b->m_pGrenade = nullptr;
        b->m_pRecord = nullptr;
        // After a catch the response only loses its score; neither the response script nor the
        // owner gets an event.
        if (b->m_caught) {
            b->m_score = 0.0f;
            continue;
        }
        if (b->m_pResponseScript) BSObjectTriggerEvent(b->m_pResponseScript, GRENADE_EVENT_GONE, nullptr, nullptr, true);
        // Tested again because the event just raised may have destroyed the behaviour.
        if (owner && IsListed(b)) BSObjectTriggerEvent(owner, AI_EVENT_SCORES_CHANGED, nullptr, nullptr, true);
    }
    // The entry is removed after the events, so their handlers still find the grenade tracked.
    // Closing the gap keeps the order of arrival: 4, 0, 7 without 0 becomes 4, 7.
    for (int i = 0; i < g_activeCount; ++i) {
        if (g_entries[g_order[i]].grenade != grenade) continue;
        g_entries[g_order[i]] = SActiveGrenade();
        for (int k = i + 1; k < g_activeCount; ++k) g_order[k - 1] = g_order[k];
        --g_activeCount;
        break;
    }
    // Done for an untracked grenade as well.
    grenade->m_flags &= ~GRENADE_FLAG_BEING_HANDLED;
}

// --- the behaviour ------------------------------------------------------------------------------------

CGrenadeResponseBehavior::CGrenadeResponseBehavior() {
    using namespace grenade_response;
    if (g_respondingCount < GRENADE_MAX_RESPONDERS) {
        g_responding[g_respondingCount++] = this;
        return;
    }
    if (!g_overflowReported) {
        DebugMsg("WARNING: more than %d soldiers respond to grenades; the others never will\n",
                 GRENADE_MAX_RESPONDERS);
        g_overflowReported = true;
    }
}

CGrenadeResponseBehavior::~CGrenadeResponseBehavior() {
    using namespace grenade_response;
    for (int i = 0; i < g_respondingCount; ++i) {
        if (g_responding[i] != this) continue;
        for (int k = i + 1; k < g_respondingCount; ++k) g_responding[k - 1] = g_responding[k];
        --g_respondingCount;
        break;
    }
    // Frees the grenade for another soldier; otherwise the entry would go on naming this one as
    // its handler and UpdateGrenade would pass it over.
    if (m_pSoldier)
        for (int i = 0; i < g_activeCount; ++i)
            if (g_entries[g_order[i]].handler == m_pSoldier) {
                LetGo(g_entries[g_order[i]]);
                break;
            }
    ReleaseResources();
}

// The result is kept once found; until then each call tries again.
CSoldierObject* CGrenadeResponseBehavior::Soldier() {
    if (!m_pSoldier && m_pOwner)
        if (ISceneNode* node = m_pOwner->GetSceneNode()) m_pSoldier = node->AsSoldierObject();
    return m_pSoldier;
}

bool CGrenadeResponseBehavior::UpdateHeuristicScore() {
    using namespace grenade_response;
    if (!IsListed(this)) {
        m_score = 0.0f;
        return false;
    }
    CSoldierObject* soldier = Soldier();
    if (!soldier) return false;

    SActiveGrenade* mine = nullptr;
    SActiveGrenade* runaway = nullptr;
    float nearest = kFarSquared;
    // A grenade assigned to this soldier ends the search and wins over any nearer one. Otherwise
    // the nearest still grenade within 6 units is one to run from, whether or not another soldier
    // handles it.
    for (int i = 0; i < g_activeCount; ++i) {
        SActiveGrenade& entry = g_entries[g_order[i]];
        if (entry.handler == soldier) {
            mine = &entry;
            break;
        }
        if (!IsStoppedOnGround(soldier, entry.grenade) || !InDanger(soldier, entry.grenade)) continue;
        const float d2 = SquaredGround(VectorToGrenade(soldier, entry.grenade));
        if (d2 < nearest) {
            nearest = d2;
            runaway = &entry;
        }
    }

    // A running response keeps its score until it is finished or, when running away, until no
    // still grenade is within 6 units. A soldier who started at 5 units and is now 6.5 from the
    // only grenade drops to 0 here.
    if (m_score > 0.0f && m_pResponseScript) {
        if (m_finished || (m_responseEvent == GRENADE_EVENT_RUNAWAY && !runaway)) {
            m_score = 0.0f;
            return true;
        }
        return false;
    }
    // The weapon decides only whether a new response may be chosen; a running one has returned
    // above.
    const CWeapon* weapon = soldier->GetCurrentWeapon();
    if (!weapon || !weapon->SupportsGrenadeResponseBehavior()) return false;
    SActiveGrenade* chosen = mine ? mine : runaway;
    if (!chosen) return m_pResponseScript != nullptr;
    const float old = m_score;
    m_responseEvent = mine ? mine->responseEvent : GRENADE_EVENT_RUNAWAY;
    m_pGrenade = chosen->grenade;
    // Points into the fixed table, which is why an entry must stay in its slot while its grenade
    // is tracked.
    m_pRecord = &chosen->record;
    m_score = kScore;
    // True only when the score has risen, so choosing again at 95 reports no change.
    return old < kScore;
}

bool CGrenadeResponseBehavior::StartBehavior() {
    using namespace grenade_response;
    m_caught = 0;
    if (!(m_score > 0.0f)) return false;
    // The grenade can leave the scene between the scoring and the start; the choice is then
    // forgotten and the behaviour does not start.
    if (!m_pGrenade || !g_scene.IsNodeInScene(m_pGrenade)) {
        m_pRecord = nullptr;
        m_responseEvent = -1;
        m_score = 0.0f;
        m_pGrenade = nullptr;
        return false;
    }
    BSObject* owner = OwnerScript(this);
    const bool runaway = m_responseEvent == GRENADE_EVENT_RUNAWAY;
    // The thrower's script object may have been destroyed since the record was filled, so it is
    // checked for life before it is read, and removed when it no longer leads to a node. Running
    // away does not pass the record on and skips this.
    if (!runaway && m_pRecord && m_pRecord->thrower) {
        BSObject* thrower = m_pRecord->thrower;
        BSGO_Basic* handle = BSObjectIsLive(thrower) ? thrower->m_pGameObject.Get() : nullptr;
        if (!handle || !handle->GetSceneNode()) m_pRecord->thrower = nullptr;
    }
    BSObject* script = nullptr;
    if (CreateBSObject(runaway ? kRunawayScript : kRespondScript, &script, nullptr, nullptr, nullptr) != BS_OBJECT_OK ||
        !script) {
        m_score = 0.0f;
        return false;
    }
    // Script and finished mark are set before any event, because a handler may finish the response
    // at once; setting the mark afterwards would undo that.
    m_pResponseScript = script;
    m_finished = false;
    if (owner) BSObjectTriggerEvent(owner, kEventOwnerStarted, nullptr, script, true);
    BSObjectTriggerEvent(script, BS_EVENT_START, nullptr, nullptr, true);
    if (runaway) {
        // When running away the start event itself carries the grenade; otherwise it carries
        // nothing and the response event that follows brings the record.
        BSObjectTriggerEvent(script, kEventStart, m_pGrenade, owner, true);
        return true;
    }
    BSObjectTriggerEvent(script, kEventStart, nullptr, owner, true);
    // The earlier events may have released the script, so it must still be the current one before
    // it gets another.
    if (m_responseEvent >= 0 && m_pResponseScript == script)
        BSObjectTriggerEvent(script, static_cast<unsigned short>(m_responseEvent), DataOf(m_pRecord), owner, true);
    return true;
}

void CGrenadeResponseBehavior::StopBehavior(bool interrupted) {
    using namespace grenade_response;
    // Stopping only tells the script; ReleaseResources destroys it. Without a script there is
    // nobody to tell.
    if (!m_pResponseScript) return;
    BSObjectTriggerEvent(m_pResponseScript, interrupted ? kEventInterrupted : kEventStop, nullptr, OwnerScript(this),
                         true);
}

void CGrenadeResponseBehavior::ReleaseResources() {
    // The member is cleared before the destruction, so a call that comes back here meanwhile finds
    // nothing to destroy. A script that has already ended is only forgotten.
    BSObject* script = m_pResponseScript;
    m_pResponseScript = nullptr;
    if (script && BSObjectIsLive(script)) DestroyBSObject(script);
}

void CGrenadeResponseBehavior::FinishedResponse(CThrownBullet* grenade) {
    using namespace grenade_response;
    // The finish holds whatever became of the grenade: one that went off before the script called
    // this is in no table any more, and a response left unfinished would keep its score for good.
    CSoldierObject* soldier = Soldier();
    // Lets go only when this soldier is the handler, so a runaway's finish leaves the grenade with
    // the soldier dealing with it. The entry stays, and the next UpdateGrenade may choose a
    // handler anew.
    for (int i = 0; grenade && i < g_activeCount; ++i) {
        SActiveGrenade& e = g_entries[g_order[i]];
        if (e.grenade == grenade && soldier && e.handler == soldier) LetGo(e);
    }
    m_finished = true;
    m_score = 0.0f;
    m_caught = 0;
    m_pGrenade = nullptr;
    m_pRecord = nullptr;
    // Raised last, so whoever reacts to it sees the response already ended and the score at 0.
    if (BSObject* owner = OwnerScript(this)) BSObjectTriggerEvent(owner, AI_EVENT_SCORES_CHANGED, nullptr, nullptr, true);
}
