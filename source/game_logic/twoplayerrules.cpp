// The two-player rules of a co-op level: compartments, the leader, the warp warning, the catch-up
// warp and the dead player's chase camera.
#include "source/game_logic/twoplayerrules.h"

#include "source/ai_script/bsutil.h"
#include "source/ai_script/compartmentlinks.h"
#include "source/ai_script/compartmenttriggers.h"
#include "source/compartment/compartment.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/warpsettings.h"
#include "source/object/playerobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/volume/cdb_object.h"
#include "source/volume/collision.h"
#include "source/volume/fiber.h"

namespace two_player_rules {
namespace {

// Runs the co-op rules in stages: find each player's compartment, choose a leader from it, then
// use the leader to place the warp indicator and to pull a distant trailing player along. The
// stages pass results through fields on the player objects, chiefly the current compartment and
// the leading flag, so their order matters. Distances are compared squared, level limits included.
// The compartment cache and the logged leader outlast an update until the reset clears them. The
// dead player's camera is separate and shares only the position helpers.
constexpr int kPlayers = 2;
constexpr int kBestHops = 0xFFFFF;
constexpr float kFarthest = 4294967296.0f; // 2^32, beyond any squared distance in a level
constexpr float kLegalLineRise = 0.4f;
constexpr float kChaseTilt = -0.39269908f; // -pi/8
constexpr float kChaseRise = 0.4f;
constexpr float kChaseFirst = -5.0f;
constexpr float kChaseStep = 0.1f;
constexpr float kChaseLast = -1.2f;
constexpr float kPi = 3.14159265f;

// An entry may name a compartment that has since been unloaded, so it is looked up in the loaded
// list before it is dereferenced.
CCompartment* s_remembered[kPlayers] = {};
int s_loggedLeader = -1;

CPlayerObject* Player(int i) {
    return g_scene.GetPlayer(i);
}

bool BothPlayers(CPlayerObject*& p0, CPlayerObject*& p1) {
    p0 = Player(0);
    p1 = Player(1);
    return p0 && p1;
}

CVector3 PositionOf(const CPlayerObject* p) {
    CVector3 at;
    p->GetPosition(at);
    return at;
}

float SquaredDistance(const CVector3& a, const CVector3& b) {
    const CVector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

bool ValidId(int id) {
    return id >= 0 && id < COOP_MAX_COMPARTMENTS;
}

// A missing table or an id out of range counts as unreached, so callers need no check of their
// own.
int Hops(int id) {
    return g_pCptDistancesFromObjective && ValidId(id) ? g_pCptDistancesFromObjective[id] : COOP_UNREACHED_HOPS;
}

// The compartment's own bit and its neighbours' (none for an id outside 0-31).
u32 NeighbourhoodMask(int id) {
    if (!ValidId(id)) return 0u;
    return CompartmentBit(id) | (g_pCptConnectionData ? g_pCptConnectionData[id] : 0u);
}

u32 LoadedMask() {
    u32 mask = 0;
    if (g_pLoadedCptIDs)
        for (int i = 0; i < 4; ++i)
            mask |= CompartmentBit(g_pLoadedCptIDs[i]);
    return mask;
}

// Exactly one flag ends up set. `leader` must be 0 or 1, since leader ^ 1 picks the other player.
void SetLeader(CPlayerObject* players[kPlayers], int leader) {
    players[leader]->m_leading = 1;
    players[leader ^ 1]->m_leading = 0;
}

bool Touches(CCompartment* compartment, CPlayerObject* player) {
    CCollision test;
    test.SetNodes(compartment, player);
    test.SetVolumeType(ISceneNode::VOLUME_TYPE_0);
    test.SetTestOnly(true);
    return test.Test() == CLSN_STATE_CONTACT;
}

bool IsLoaded(const CWorldObject& world, const CCompartment* compartment) {
    for (int n = 0; CCompartment* c = world.GetLoadedCompartment(n); ++n)
        if (c == compartment) return true;
    return false;
}

} // namespace
} // namespace two_player_rules

using namespace two_player_rules;

void CoopResetTwoPlayerRules() {
    s_remembered[0] = s_remembered[1] = nullptr;
    s_loggedLeader = -1;
}

// The last compartment found is tried first, so a player touching two at a boundary stays in the
// same one whatever the list order. When nothing touches, the old index and the cache entry stay.
void FindCompartmentsPlayersAreIn() {
    if (!g_bCoopMultiplayer) return;
    CWorldObject* world = g_scene.GetWorld();
    if (!world) return;
    for (int i = 0; i < kPlayers; ++i) {
        CPlayerObject* player = Player(i);
        if (!player) continue;
        CCompartment* remembered = s_remembered[i];
        const bool testedRemembered = remembered && IsLoaded(*world, remembered);
        if (testedRemembered && Touches(remembered, player)) {
            player->m_currentCompartment = remembered->GetIndex();
            continue;
        }
        for (int n = 0; CCompartment* c = world->GetLoadedCompartment(n); ++n) {
            // It has just failed the test above, so a second collision test would be wasted.
            if (testedRemembered && c == remembered) continue;
            if (Touches(c, player)) {
                s_remembered[i] = c;
                player->m_currentCompartment = c->GetIndex();
                break;
            }
        }
    }
}

// Makes the player nearest to a useful trigger the leader. Both players' distances compete for one
// minimum, and the strict comparison leaves a tie with player 0.
void HandleBothPlayersInSameCompartment() {
    if (!g_bCoopMultiplayer) return;
    CPlayerObject* players[kPlayers];
    if (!BothPlayers(players[0], players[1])) return;
    const bool tables = g_pCptConnectionData && g_pCptDistancesFromObjective;
    const u32 loadedMask = LoadedMask();
    const int loadedHops = g_pLoadedCptIDs ? CompartmentHopSum(g_pLoadedCptIDs) : COOP_UNREACHED_HOPS * 4;
    float best = kFarthest;
    int chosen = -1;
    for (int i = 0; i < kPlayers; ++i) {
        const CVector3 at = PositionOf(players[i]);
        const u32 around = NeighbourhoodMask(players[i]->m_currentCompartment);
        for (u32 t = 0; t < g_dwNumTriggersAllocated && t < MAX_COMPARTMENT_TRIGGERS; ++t) {
            const SCompartmentTrigger& r = g_BaseCompartmentTrigger[t];
            if (!r.active) continue;
            // Without both tables triggers cannot be judged by place or progress, so each active
            // one counts.
            if (tables) {
                if (!(r.nearMask & around) && !(r.nearMask & loadedMask)) continue;
                // A trigger counts only if its compartments are closer to the objective than the
                // loaded set, unless it is a checkpoint: against a loaded sum of 12, a sum of 11
                // passes and 12 does not.
                if (!(CompartmentHopSum(r.ids) < loadedHops) && !r.checkpoint) continue;
            }
            const float d = SquaredDistance(at, r.position);
            if (d < best) {
                best = d;
                chosen = i;
            }
        }
    }
    // With no usable trigger player 0 leads, so a leader is set in any case.
    SetLeader(players, chosen < 0 ? 0 : chosen);
}

void DetermineLeadingPlayer() {
    if (!g_bCoopMultiplayer || !g_pCptConnectionData) return;
    CPlayerObject* players[kPlayers];
    if (!BothPlayers(players[0], players[1])) return;
    const bool same = players[0]->m_currentCompartment == players[1]->m_currentCompartment;
    int best = kBestHops, leader = -1, forced = -1;
    for (int i = 0; i < kPlayers; ++i) {
        const CPlayerObject* p = players[i];
        const CPlayerObject* o = players[i ^ 1];
        // The other player becomes the candidate at once; leaving the loop keeps hop counts from
        // replacing that choice.
        if (p->m_respawnTimer > 0.0f) {
            leader = i ^ 1;
            break;
        }
        const int hops = Hops(p->m_currentCompartment);
        // Strict, so equal hop counts in different compartments favour player 0.
        if (hops < best) {
            best = hops;
            leader = i;
        }
        // Either flag forces the leader only when the other player lacks the same one. If each
        // player has a different flag, player 1 wins, being tested last.
        for (u32 bit : {u32(CPlayerObject::PF_ATTACHED), u32(CPlayerObject::PF_MECH_MOUNTED)})
            if ((p->m_stateFlags & bit) && !(o->m_stateFlags & bit)) forced = i;
    }
    // Neither hop count was below kBestHops. Players in different compartments then keep their
    // present leading flags.
    if (leader < 0) {
        if (same) HandleBothPlayersInSameCompartment();
        return;
    }
    if (forced >= 0)
        SetLeader(players, forced);
    else if (!same)
        SetLeader(players, leader);
    else
        HandleBothPlayersInSameCompartment();
}

void CheckDistanceBetweenPlayers() {
    CPlayerObject* players[kPlayers];
    if (!BothPlayers(players[0], players[1])) return;
    const int leader = players[0]->m_leading ? 0 : players[1]->m_leading ? 1 : -1;
    if (leader < 0) return;
    const float d = SquaredDistance(PositionOf(players[0]), PositionOf(players[1]));
    // The limit is a squared distance too. Written as a negation, the test also fires when d is
    // not a number.
    if (!(d <= LEVEL_SPEC_WARP_DIST)) players[leader ^ 1]->Catchup(players[leader], true);
}

void UpdateWarpIndicator() {
    if (!g_bCoopMultiplayer) return;
    CPlayerObject* players[kPlayers];
    if (!BothPlayers(players[0], players[1])) return;
    for (CPlayerObject* p : players) {
        p->m_hud.ResetWarp();
        if (!ValidId(p->m_currentCompartment))
            DebugMsg("co-op: player %d is in an invalid compartment (%d)\n", p == players[0] ? 1 : 2,
                     p->m_currentCompartment);
    }
    const CVector3 at[kPlayers] = {PositionOf(players[0]), PositionOf(players[1])};
    float d = SquaredDistance(at[0], at[1]);
    // The reach shrinks as the players separate: when d is half the warp limit it is half of
    // WARP_AMBER_DIST, and past the limit it is negative, so no trigger can be chosen. A limit of
    // 0 would divide by zero and gets the full reach instead.
    float limit = LEVEL_SPEC_WARP_DIST != 0.0f
                      ? WARP_AMBER_DIST * (LEVEL_SPEC_WARP_DIST - d) / LEVEL_SPEC_WARP_DIST
                      : WARP_AMBER_DIST;
    const SCompartmentTrigger* chosen = nullptr;
    int chosenBy = 0;
    for (int x = 0; x < kPlayers; ++x) {
        const u32 around = NeighbourhoodMask(players[x]->m_currentCompartment);
        const u32 otherBit = CompartmentBit(players[x ^ 1]->m_currentCompartment);
        for (u32 t = 0; t < g_dwNumTriggersAllocated && t < MAX_COMPARTMENT_TRIGGERS; ++t) {
            const SCompartmentTrigger& r = g_BaseCompartmentTrigger[t];
            if (!r.active) continue;
            // Normally the near mask must meet this player's neighbourhood and the far mask must
            // hold the other player's compartment; a near mask of all ones skips both conditions.
            const bool eligible = !g_pCptConnectionData || r.nearMask == 0xFFFFFFFFu ||
                                  ((r.nearMask & around) && (r.farMask & otherBit));
            if (!eligible) continue;
            const float dx = SquaredDistance(at[x], r.position);
            if (dx < limit) {
                limit = dx;
                chosen = &r;
                chosenBy = x;
            }
        }
    }
    const int trailing = players[0]->m_leading ? 1 : 0;
    int owner = trailing;
    // The indicator normally goes to the trailing player. An any-compartment trigger gives it to
    // whoever is nearest to it, and a checkpoint replaces the gap between the players with the
    // trailing player's distance to it.
    if (chosen && chosen->anyCompartment)
        owner = chosenBy;
    else if (chosen && chosen->checkpoint)
        d = SquaredDistance(chosen->position, at[trailing]);
    bool show = false;
    if (chosen)
        show = d > (chosen->checkpoint ? chosen->checkpointDistance : DIST_TO_ALLOW_BEFORE_WARP);
    else
        show = LEVEL_SPEC_WARP_DIST != 0.0f && d > DIST_TO_ALLOW_BEFORE_WARP;
    // By now `limit` is the squared distance to the chosen trigger, or the scaled reach when none
    // was chosen.
    if (show) players[owner]->m_hud.SetDistToTrigger(limit);
}

bool IsWorldPositionLegal(const CVector3& position) {
    CWorldObject* world = g_scene.GetWorld();
    IVolume* volume = world ? world->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0) : nullptr;
    if (!volume) return false;
    // Casts a vertical line from just above the point down to the out-of-world depth; the point is
    // legal when the line meets the world volume.
    const CVolFiber line(CVector3(position.x, position.y, position.z + kLegalLineRise),
                         CVector3(position.x, position.y, CPlayerObject::OUT_OF_WORLD_DEPTH));
    CCollision test;
    // The switch is static and outlasts this test, so no return may be added before it is turned
    // back.
    CCDBObject::DisablePassThru(true);
    const EClsnState state = line.TestCollision(*volume, test, false);
    CCDBObject::DisablePassThru(false);
    return state != CLSN_STATE_APART;
}

void DoDeadChaseCamera(CPlayerObject* dead, CPlayerObject* other, float dt) {
    if (!dead || !other) return;
    CMatrix view;
    view.BuildRotX(kChaseTilt);
    // The direction comes from the fixed tilt alone, not from the other player's facing; negative
    // k places the camera behind it.
    const CVector3 behind = view.GetFront();
    const CVector3 base = PositionOf(other) + CVector3(0.0f, 0.0f, kChaseRise);
    float k = kChaseFirst;
    CVector3 at = base + behind * k;
    while (!IsWorldPositionLegal(at)) {
        k += kChaseStep;
        // The camera closes in from 5.0 in steps of 0.1. At the limit the break comes before `at`
        // is recomputed, so the last position tried is used even though it failed.
        if (!(k < kChaseLast)) break;
        at = base + behind * k;
    }
    dead->m_camera.SetTMLocalToWorld(view);
    dead->m_camera.SetPosition(at);
    if (g_GameSettings.Data() && (g_GameSettings.Data()->modeFlags & MODE_COOP_VERTICAL_SPLIT))
        dead->m_camera.SetPerspective(kPi / 12.0f, 0.75f * kPi / 6.0f);
    else
        dead->m_camera.SetPerspective(kPi / 6.0f, 0.375f * kPi / 6.0f);
    dead->m_camera.AttemptUpdate(dt);
}

void CoopUpdateTwoPlayerRules() {
    FindCompartmentsPlayersAreIn();
    DetermineLeadingPlayer();
    CPlayerObject* players[kPlayers];
    if (!BothPlayers(players[0], players[1])) return;
    const int leader = players[0]->m_leading ? 0 : players[1]->m_leading ? 1 : -1;
    // Logged only on a change, since this runs on each update.
    if (leader >= 0 && leader != s_loggedLeader) {
        DebugMsg("co-op: player %d leads\n", leader);
        s_loggedLeader = leader;
    }
    UpdateWarpIndicator();
    // Zero means no warp limit; without this test any gap between the players would start the
    // catch-up.
    if (LEVEL_SPEC_WARP_DIST != 0.0f) CheckDistanceBetweenPlayers();
    // Recorded after any catch-up call, and not at all when a player is missing.
    for (CPlayerObject* p : players)
        p->GetPosition(p->m_recordedPosition);
}
