// The scene: structure, queue, exclusions, queries, visitors, drawing and life cycle. The frame
// protocol and the broad phase are in scene_update.cpp.
#include "source/scene/scene.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsutil.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/light.h"
#include "source/display/projector.h"
#include "source/object/animobject.h"
#include "source/object/hierobject.h"
#include "source/object/playerobject.h"
#include "source/object/skybox.h"
#include "source/object/staticobject.h"
#include "source/object/worldobject.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"
#include "source/volume/collision.h"
#include "source/volume/volume.h"
#include "source/weapons/hitinfo.h"

#include <cfloat>
#include <cmath>

// The constructor pushes each new scene at this head and the destructor takes it out again, so
// `ForgetNode` can reach every live scene. The null is a constant initialiser, set before any
// constructor of a global object runs, so a global scene finds an empty list here whichever source
// file is initialised first.
CScene* CScene::s_pScenes = nullptr;

namespace {

// The collision id of the objects whose motion hurts a player they are pressed against.
constexpr EClsnId CLSN_CRUSHING_OBJECT = CLSN_HIERARCHY_ROOT;
// The damage of being crushed: far beyond any player's hit points.
constexpr float CRUSH_DAMAGE = 2147483648.0f;

// Raw 16-byte aligned memory: no constructor runs, so an entry must be written before it is read,
// and the caller releases the block with `PVX_FREE`.
template <typename T> T* AllocArray(int count) {
    return static_cast<T*>(PVX_ALLOCALIGN(static_cast<int>(sizeof(T)) * count, 16));
}

// Compares serials rather than addresses: addresses differ from run to run, and an order taken
// from them would make a replay handle pairs differently.
bool CreatedBefore(const ISceneNode& a, const ISceneNode& b) {
    return a.GetSerial() < b.GetSerial();
}

} // namespace

// Puts the pair in one fixed order, so (a, b) and (b, a) give the same entry and a lookup needs
// one comparison. With serials 7 for `a` and 3 for `b`, `CreatedBefore(b, a)` is true, so `lower`
// is `b` and `higher` is `a`; swapping the arguments gives the same result.
CScene::SExclusionEntry::SExclusionEntry(const ISceneNode& a, const ISceneNode& b, float ticks)
    : lower(CreatedBefore(b, a) ? &b : &a), higher(CreatedBefore(b, a) ? &a : &b), time(ticks) {}

// Allocates every fixed-size array at once, then joins the list of live scenes as the last step,
// when all storage is in place.
CScene::CScene() {
    for (SAxis& axis : m_axes) {
        axis.keys = AllocArray<u64>(MAX_AXIS_EXTENTS);
        axis.pool = AllocArray<ISceneNode::SExtent>(MAX_AXIS_EXTENTS);
        axis.free = AllocArray<ISceneNode::SExtent*>(MAX_AXIS_EXTENTS);
        // The free list is a stack filled backwards, so its top entry, `free[1023]`, points at
        // `pool[0]`. `Reset` pushes records back at `free[numFree]`.
        for (int i = 0; i < MAX_AXIS_EXTENTS; ++i)
            axis.free[i] = &axis.pool[MAX_AXIS_EXTENTS - 1 - i];
        axis.numFree = MAX_AXIS_EXTENTS;
    }
    for (UNodePair*& pairs : m_pairs)
        pairs = AllocArray<UNodePair>(MAX_PAIRS);
    m_activeNodes = AllocArray<u64>(MAX_ACTIVE_NODES);
    m_sweepStarts = AllocArray<u64>(MAX_RANKS + 1);
    m_extentAt = AllocArray<u32>(MAX_RANKS * 2);
    m_rankedNodes = AllocArray<ISceneNode*>(MAX_RANKS);
    m_sweptPairs = AllocArray<UNodePair>(MAX_PAIRS + MAX_ACTIVE_NODES);
    m_pairScratch = AllocArray<UNodePair>(MAX_PAIRS);
    m_pairsPerRank = AllocArray<int>(MAX_RANKS);
    m_rankExcluded = AllocArray<u8>(MAX_RANKS);
    m_responseMatrix = AllocArray<u8>(RESPONSE_STRIDE * RESPONSE_STRIDE);
    // Collision records are constructed objects, unlike the raw arrays around them, so the
    // destructor releases them with `delete[]` and not with `PVX_FREE`.
    m_collisionSlots = PVX_NEW_ARRAY(CCollision, MAX_COLLISIONS);
    m_collisionOrder = AllocArray<int>(MAX_COLLISIONS);
    m_freeSlots = AllocArray<int>(MAX_COLLISIONS);
    // Filled backwards like the extent stacks: the top entry, at index 2047, is slot 0.
    for (int i = 0; i < MAX_COLLISIONS; ++i)
        m_freeSlots[i] = MAX_COLLISIONS - 1 - i;
    m_numFreeSlots = MAX_COLLISIONS;
    m_exclusionItems = AllocArray<SExclusionEntry>(MAX_EXCLUSIONS);
    // The vector works in the array given here and cannot grow; `push_back` returns false once
    // 2048 entries are in use. The scene frees the array itself.
    m_exclusions.set_storage(m_exclusionItems, MAX_EXCLUSIONS);
    m_visibleLightItems = AllocArray<CLight*>(MAX_VISIBLE);
    m_visibleShadowItems = AllocArray<CCharacterShadow*>(MAX_VISIBLE);
    m_visibleProjectorItems = AllocArray<CProjector*>(MAX_VISIBLE);
    m_visibleLights.set_storage(m_visibleLightItems, MAX_VISIBLE);
    m_visibleShadows.set_storage(m_visibleShadowItems, MAX_VISIBLE);
    m_visibleProjectors.set_storage(m_visibleProjectorItems, MAX_VISIBLE);
    m_queue.reserve(INITIAL_QUEUE);
    m_pNextScene = s_pScenes;
    s_pScenes = this;
}

// The order matters: `Shutdown` takes nodes out through the axis arrays and the exclusions, so
// these must still exist. Nodes are unlinked but not deleted, as the scene does not own them.
CScene::~CScene() {
    Shutdown();
    // Walks the addresses of the next pointers, so the head `s_pScenes` and a link in the middle
    // are rewritten by the same assignment.
    for (CScene** link = &s_pScenes; *link; link = &(*link)->m_pNextScene) {
        if (*link == this) {
            *link = m_pNextScene;
            break;
        }
    }
    for (SAxis& axis : m_axes) {
        PVX_FREE(axis.keys);
        PVX_FREE(axis.pool);
        PVX_FREE(axis.free);
    }
    for (UNodePair* pairs : m_pairs)
        PVX_FREE(pairs);
    PVX_FREE(m_activeNodes);
    PVX_FREE(m_sweepStarts);
    PVX_FREE(m_extentAt);
    PVX_FREE(m_rankedNodes);
    PVX_FREE(m_sweptPairs);
    PVX_FREE(m_pairScratch);
    PVX_FREE(m_responseMatrix);
    PVX_FREE(m_pairsPerRank);
    PVX_FREE(m_rankExcluded);
    delete[] m_collisionSlots;
    PVX_FREE(m_collisionOrder);
    PVX_FREE(m_freeSlots);
    PVX_FREE(m_exclusionItems);
    PVX_FREE(m_visibleLightItems);
    PVX_FREE(m_visibleShadowItems);
    PVX_FREE(m_visibleProjectorItems);
}

// --- structural changes -------------------------------------------------------------------------

void CScene::Queue(EModOp op, ISceneNode* node) {
    // Equality, not "at least", keeps this to one message as the queue fills: it appears when the
    // 257th command arrives and not for those after it.
    if (m_queue.size() == static_cast<size_t>(INITIAL_QUEUE))
        DebugMsg("CScene: more than %d changes queued while locked; the queue grows\n", INITIAL_QUEUE);
    // `node` may be null here for a player, world, camera or sky box; `MOD_ADD` and `MOD_REMOVE`
    // come from references and so carry a node.
    m_queue.push_back({op, node, nullptr});
}

void CScene::Add(ISceneNode& node, ISceneNode*) {
    if (IsLocked())
        Queue(MOD_ADD, &node);
    else
        DoAdd(node);
}

void CScene::Remove(ISceneNode& node) {
    if (IsLocked())
        Queue(MOD_REMOVE, &node);
    else
        DoRemove(node);
}

// Until the outermost `Unlock` a queued player has no slot, so `GetPlayer` and `NumPlayers` do not
// show it yet. Null is let through and ignored by `DoAddPlayer`.
void CScene::AddPlayer(CPlayerObject* player) {
    if (IsLocked())
        Queue(MOD_ADD_PLAYER, player);
    else
        DoAddPlayer(player);
}

void CScene::SetWorld(CWorldObject* world) {
    if (IsLocked())
        Queue(MOD_SET_WORLD, world);
    else
        DoSetWorld(world);
}

void CScene::SetCamera(CCamera* camera) {
    if (IsLocked())
        Queue(MOD_SET_CAMERA, camera);
    else
        m_pCamera = camera;
}

void CScene::SetSkyBox(CSkyBox* skyBox) {
    if (IsLocked())
        Queue(MOD_SET_SKYBOX, skyBox);
    else
        m_pSkyBox = skyBox;
}

// Remove has to come first, because `DoAdd` leaves a node that is already listed where it is.
// While locked the two become consecutive commands, so the order holds there too. The first
// parameter is unused.
void CScene::ReOrder(ISceneNode*, ISceneNode* node) {
    if (!node) return;
    Remove(*node);
    Add(*node, nullptr);
}

// The downcasts rely on each op being queued only by the setter that takes the matching type. A
// null node stays null through the cast, which clears the world, camera or sky box.
void CScene::Run(const SModCommand& command) {
    ISceneNode* node = command.node;
    switch (command.op) {
    case MOD_ADD_PLAYER: DoAddPlayer(static_cast<CPlayerObject*>(node)); break;
    case MOD_SET_WORLD: DoSetWorld(static_cast<CWorldObject*>(node)); break;
    case MOD_SET_CAMERA: m_pCamera = static_cast<CCamera*>(node); break;
    case MOD_SET_SKYBOX: m_pSkyBox = static_cast<CSkyBox*>(node); break;
    case MOD_ADD: DoAdd(*node); break;
    case MOD_REMOVE: DoRemove(*node); break;
    case MOD_NONE: break;
    }
}

void CScene::AppendNode(ISceneNode& node) {
    if (node.m_pScene == this) return; // already listed: linking it again would make a cycle
    // The links live in the node, so it can be in one scene's list at a time. The earlier scene
    // removes it fully, with its typed links, extents and exclusions, before the links are
    // overwritten.
    if (node.m_pScene) node.m_pScene->DoRemove(node);
    node.m_pScene = this;
    node.m_pPrevNode = m_pLastNode;
    node.m_pNextNode = nullptr;
    if (m_pLastNode)
        m_pLastNode->m_pNextNode = &node;
    else
        m_pFirstNode = &node;
    m_pLastNode = &node;
    ++m_numNodes;
}

// The node must be in this scene's list. Only the main list changes; typed links, extents and
// exclusions are left to the caller. Clearing `m_pScene` makes `IsNodeInScene` false, so a second
// removal stops at once.
void CScene::UnlinkNode(ISceneNode& node) {
    if (node.m_pPrevNode)
        node.m_pPrevNode->m_pNextNode = node.m_pNextNode;
    else
        m_pFirstNode = node.m_pNextNode;
    if (node.m_pNextNode)
        node.m_pNextNode->m_pPrevNode = node.m_pPrevNode;
    else
        m_pLastNode = node.m_pPrevNode;
    node.m_pPrevNode = nullptr;
    node.m_pNextNode = nullptr;
    node.m_pScene = nullptr;
    --m_numNodes;
}

// The first type query that answers decides, so the order of the tests is part of the rule. The
// links are members of the concrete class; the caller stores their address in the node so that
// `LinksOf` can follow neighbours without asking for types again. A node with -1 is in the main
// list only.
int CScene::TypedListOf(ISceneNode& node, ISceneNode::STypedLinks*& links) {
    if (CAnimObject* anim = node.AsAnimObject()) {
        links = &anim->m_animLinks;
        return LIST_ANIM;
    }
    if (CStaticObject* object = node.AsStaticObject()) {
        links = &object->m_staticLinks;
        return LIST_STATIC;
    }
    if (CLight* light = node.AsLight()) {
        links = &light->m_lightLinks;
        return LIST_LIGHT;
    }
    if (CProjector* projector = node.AsProjector()) {
        links = &projector->m_projectorLinks;
        return LIST_PROJECTOR;
    }
    links = nullptr;
    return -1;
}

// Needs `m_typedList` and `m_pTypedLinks` to be set already, as `DoAdd` does just before the call.
void CScene::TypedAppend(ISceneNode& node) {
    STypedList& typed = m_typed[node.m_typedList];
    ISceneNode::STypedLinks& links = LinksOf(node);
    links.prev = typed.last;
    links.next = nullptr;
    if (typed.last)
        LinksOf(*typed.last).next = &node;
    else
        typed.first = &node;
    typed.last = &node;
    ++typed.count;
}

// Works from the list number and link address stored when the node was added, so it leaves the
// list it actually joined. Both are reset at the end, which marks the node as being in no typed
// list.
void CScene::TypedUnlink(ISceneNode& node) {
    STypedList& typed = m_typed[node.m_typedList];
    ISceneNode::STypedLinks& links = LinksOf(node);
    if (links.prev)
        LinksOf(*links.prev).next = links.next;
    else
        typed.first = links.next;
    if (links.next)
        LinksOf(*links.next).prev = links.prev;
    else
        typed.last = links.prev;
    links.prev = nullptr;
    links.next = nullptr;
    --typed.count;
    node.m_typedList = -1;
    node.m_pTypedLinks = nullptr;
}

void CScene::DoAdd(ISceneNode& node) {
    if (IsNodeInScene(&node)) {
        DebugMsg("CScene::Add: the node is already in the scene; it is left where it is\n");
        return;
    }
    // Must precede the typed-list lookup: if the node comes from another scene, that scene's
    // `DoRemove` resets `m_typedList` and `m_pTypedLinks`, and values computed earlier would be
    // lost.
    AppendNode(node);
    node.m_typedList = TypedListOf(node, node.m_pTypedLinks);
    if (node.m_typedList >= 0) TypedAppend(node);
    // Lights get no extents, so the broad phase does not see them; `DoRemove` makes the same
    // exception.
    if (node.m_typedList != LIST_LIGHT) AddNodeExtents(node);
}

void CScene::DoRemove(ISceneNode& node) {
    if (!IsNodeInScene(&node)) return;
    UnlinkNode(node);
    // Read before `TypedUnlink`, which sets `m_typedList` to -1; after it a light could no longer
    // be told from other nodes.
    const bool light = node.m_typedList == LIST_LIGHT;
    if (node.m_typedList >= 0) TypedUnlink(node);
    if (!light) RemoveNodeExtents(node);
    // Exclusions hold plain node pointers, so they may not outlast the node's stay in the scene.
    RemoveExclusionsOf(node);
}

void CScene::DoAddPlayer(CPlayerObject* player) {
    if (!player) return;
    // Empty slots are compared too, which is harmless because a null player has already returned.
    for (CPlayerObject* present : m_players)
        if (present == player) return;
    if (m_numPlayers >= MAX_PLAYERS) {
        DebugMsg("CScene::AddPlayer: already %d players; the player is not added\n", MAX_PLAYERS);
        return;
    }
    // Slots are filled without gaps: the new player's index is the old count. Players are entered
    // in the main list and given extents here, without a typed list.
    m_players[m_numPlayers++] = player;
    AppendNode(*player);
    AddNodeExtents(*player);
}

void CScene::DoSetWorld(CWorldObject* world) {
    if (world == m_pWorld) return;
    // The old world may already have been taken out by `Remove`. Its links would then both be
    // null, and `UnlinkNode` would set the first and last node to null and lose the whole list.
    if (m_pWorld && IsNodeInScene(m_pWorld)) {
        UnlinkNode(*m_pWorld);
        RemoveNodeExtents(*m_pWorld);
    }
    if (world) {
        AppendNode(*world);
        AddNodeExtents(*world);
    }
    m_pWorld = world;
}

void CScene::Lock() {
    ++m_lockDepth;
}

void CScene::Unlock() {
    if (m_lockDepth <= 0) {
        DebugMsg("CScene::Unlock without a matching Lock\n");
        return;
    }
    // Only the outermost call goes on: after Lock, Lock, Unlock the depth is 1 and nothing runs.
    if (--m_lockDepth > 0) return;
    // Commands run unlocked, so what they ask for runs at once; a node destroyed meanwhile has its
    // commands turned into MOD_NONE rather than erased, so the indices hold.
    m_bRunningQueue = true;
    for (size_t i = 0; i < m_queue.size(); ++i)
        Run(m_queue[i]);
    m_bRunningQueue = false;
    // Clearing a vector keeps its capacity, so the room reserved by the constructor serves every
    // later lock.
    m_queue.clear();
}

// --- queries ------------------------------------------------------------------------------------

int CScene::GetNoAITargetingPlayer(const CPlayerObject* player, float range) const {
    if (!player) return 0;
    CVector3 at;
    player->GetPosition(at);
    // The line test's ignored nodes are not const; it only compares them.
    ISceneNode* ignored = const_cast<CPlayerObject*>(player);
    int count = 0;
    for (ISceneNode* node = m_pFirstNode; node; node = node->GetNextNode()) {
        CSoldierObject* soldier = node->AsSoldierObject();
        CAIObject* ai = soldier ? soldier->GetAIObject() : nullptr;
        if (!ai) continue;
        CAIObject* target = ai->GetTargeting()->GetTarget().m_pAIObject;
        // Cheap tests come first, so the line test runs only for soldiers that target this very
        // player.
        if (!target || !target->IsPlayer() || target->GetSceneNode() != player) continue;
        CVector3 from;
        soldier->GetPosition(from);
        // A true result means that something other than the player blocks the line, so the soldier
        // is not counted.
        if (g_aigAIFilterGlobalObject.CheckCollisionLineToEnvironment(from, at, ignored, nullptr)) continue;
        // Compares squares to avoid a root. The limit is inclusive: with range 10, a soldier at
        // distance 10 gives 100 <= 100 and counts.
        if ((at - from).LengthSquared() <= range * range) ++count;
    }
    return count;
}

// The index is a position, not a lasting handle: `NodeDestroyed` moves later players down.
CPlayerObject* CScene::GetPlayer(int index) const {
    if (index < 0 || index >= MAX_PLAYERS) {
        DebugMsg("CScene::GetPlayer: no player slot %d\n", index);
        return nullptr;
    }
    return m_players[index];
}

CPlayerObject* CScene::FindClosestPlayer(const CVector3& point) const {
    CPlayerObject* closest = nullptr;
    float best = FLT_MAX;
    for (int i = 0; i < m_numPlayers; ++i) {
        CPlayerObject* player = m_players[i];
        if (!player) continue;
        CVector3 position;
        player->GetPosition(position);
        const float dx = position.x - point.x;
        const float dy = position.y - point.y;
        const float dz = position.z - point.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The strict comparison keeps the earlier slot on a tie. An infinite or NaN distance never
        // passes it, so the result can be null even with players present.
        if (distance < best) {
            best = distance;
            closest = player;
        }
    }
    return closest;
}

// --- exclusions ---------------------------------------------------------------------------------

void CScene::ExcludeCollision(const ISceneNode& a, const ISceneNode& b, int frames) {
    // One frame counts as one tick. Zero still makes an entry, which holds until the next
    // countdown drops it.
    const SExclusionEntry entry(a, b, static_cast<float>(frames));
    // A player pressed against a crushing object that is moving is killed by it.
    const ISceneNode* playerNode = a.AsPlayerObject() ? &a : b.AsPlayerObject() ? &b : nullptr;
    if (playerNode) {
        const CHierObject* object = b.AsHierObject() ? b.AsHierObject() : a.AsHierObject();
        if (object && object->GetCollisionId() == CLSN_CRUSHING_OBJECT && object->IsInMotion()) {
            const CPlayerObject* player = playerNode->AsPlayerObject();
            auto* data = static_cast<BS_STRUCT_HitByBulletInfo_struct*>(
                BSEventGetEventMemoryBlock(sizeof(BS_STRUCT_HitByBulletInfo_struct)));
            // Without a memory block the hit is not sent, but the exclusion below is still
            // recorded.
            if (data) {
                data->firer = 0;
                // An invincible player still gets the hit event, only with no damage, so its
                // script can react.
                data->damage = player->IsInvincible() ? 0.0f : CRUSH_DAMAGE;
                data->direction = HIT_DIRECTION_FRONT;
                data->bulletType = 0;
                BSObjectTriggerEvent(player->GetScriptObject(), BS_EVENT_HIT, data, nullptr, false);
            }
        }
    }
    // A pair already excluded keeps its remaining time; asking again neither extends nor shortens
    // it. The crush check stands above this line, so it runs on every call, even for such a pair.
    if (FindExclusion(a, b)) return;
    if (!m_exclusions.push_back(entry))
        DebugMsg("CScene::ExcludeCollision: %d exclusions already; the pair is not excluded\n", MAX_EXCLUSIONS);
}

// `ExcludeCollision` adds a pair only when it is absent, so there is at most one entry to erase
// and the loop can stop there. A pair that is not excluded changes nothing.
void CScene::IncludeCollision(const ISceneNode& a, const ISceneNode& b) {
    const SExclusionEntry key(a, b, 0.0f);
    for (int i = 0; i < m_exclusions.size(); ++i) {
        if (m_exclusions[i].lower == key.lower && m_exclusions[i].higher == key.higher) {
            m_exclusions.erase(i);
            return;
        }
    }
}

// The pointer leads into the scene's own array. Adding an entry leaves it in place, but removals
// and the countdown move entries, so it should not be kept across them.
const CScene::SExclusionEntry* CScene::FindExclusion(const ISceneNode& a, const ISceneNode& b) const {
    const SExclusionEntry key(a, b, 0.0f);
    for (const SExclusionEntry& entry : m_exclusions)
        if (entry.lower == key.lower && entry.higher == key.higher) return &entry;
    return nullptr;
}

// Expects the nodes in creation order already, as candidate pairs have them; a reversed pair is
// not found.
bool CScene::IsExcluded(const ISceneNode* lower, const ISceneNode* higher) const {
    for (const SExclusionEntry& entry : m_exclusions)
        if (entry.lower == lower && entry.higher == higher) return true;
    return false;
}

// Closes the gaps in place. `kept` never passes `i`, so no entry is overwritten before it has been
// read, and the survivors keep their order.
void CScene::RemoveExclusionsOf(const ISceneNode& node) {
    int kept = 0;
    for (int i = 0; i < m_exclusions.size(); ++i)
        if (m_exclusions[i].lower != &node && m_exclusions[i].higher != &node) m_exclusions[kept++] = m_exclusions[i];
    // Cuts the leftovers from the end, so nothing has to shift: with 5 entries and 3 kept, it
    // erases index 4 and then 3.
    while (m_exclusions.size() > kept)
        m_exclusions.erase(m_exclusions.size() - 1);
}

void CScene::CountDownExclusions(float dt) {
    // Only whole ticks count, and the fraction is not carried over: a dt of 2.7 takes off 2, and a
    // dt of 0.5 takes off nothing.
    const float wholeTicks = std::trunc(dt);
    int kept = 0;
    for (int i = 0; i < m_exclusions.size(); ++i) {
        SExclusionEntry entry = m_exclusions[i];
        // An entry is dropped on the call after it reaches zero. With 2 frames and a dt of 1, the
        // calls leave 1, then 0, and the third removes it, so the pair is still excluded between
        // the second and third call.
        if (entry.time == 0.0f) continue;
        if (entry.time > 0.0f) {
            entry.time -= wholeTicks;
            // Without this clamp an expired entry would turn negative, which means "no end": 1
            // tick left and a dt of 2 would give -1 and exclude the pair for good.
            if (entry.time < 0.0f) entry.time = 0.0f;
        }
        m_exclusions[kept++] = entry;
    }
    while (m_exclusions.size() > kept)
        m_exclusions.erase(m_exclusions.size() - 1);
}

// --- visitors -----------------------------------------------------------------------------------

bool CScene::VisitList(int list, pvx::IVisitor<ISceneNode>& visitor) {
    for (ISceneNode* node = m_typed[list].first; node;) {
        // The next node is read before the visit, so a visitor may remove the node it is given. It
        // must not remove the following one, whose links would then be gone.
        ISceneNode* next = LinksOf(*node).next;
        if (visitor.Visit(*node)) return true;
        node = next;
    }
    return false;
}

bool CScene::VisitAllStaticObjects(pvx::IVisitor<ISceneNode>& visitor) {
    return VisitList(LIST_STATIC, visitor);
}

bool CScene::VisitAllLights(pvx::IVisitor<ISceneNode>& visitor) {
    return VisitList(LIST_LIGHT, visitor);
}

bool CScene::VisitAllNodesInVolume(pvx::IVisitor<ISceneNode>& visitor, const IVolume& volume,
                                   ISceneNode::EVolumeType type, bool skipWorld) {
    for (ISceneNode* node = m_pFirstNode; node;) {
        ISceneNode* next = node->GetNextNode();
        if (!(skipWorld && node->AsWorldObject())) {
            CCollision record;
            EClsnState result;
            // A node without a volume of this type is tested as a single point, its centroid, so
            // it is still found. The collision record is needed only for the call and is thrown
            // away.
            if (const IVolume* nodeVolume = node->GetWorldBoundingVolume(type)) {
                result = volume.TestCollision(*nodeVolume, record, false);
            } else {
                CVector3 centroid;
                node->GetCentroid(centroid);
                result = volume.TestCollision(centroid, record, false);
            }
            // Every state but apart counts as a hit, so touching nodes are visited along with
            // overlapping ones.
            if (result != CLSN_STATE_APART && visitor.Visit(*node)) return true;
        }
        node = next;
    }
    return false;
}

// --- drawing ------------------------------------------------------------------------------------

void CScene::Draw(CDrawContext& context, CFog& fog) {
    context.SetCameraPointer(m_pCamera);
    context.SetFog(&fog);
    // The lists are handed over by address while still holding the last frame's entries; they are
    // cleared and refilled below before anything is drawn. This function itself puts nothing into
    // the shadow list.
    context.SetVisibleLists(&m_visibleLights, &m_visibleShadows, &m_visibleProjectors);
    m_visibleLights.clear();
    m_visibleShadows.clear();
    m_visibleProjectors.clear();

    // Limits the message to one per list and call; the flag is reset between lights and projectors
    // so that each can report.
    bool reported = false;
    auto full = [&reported](const char* what) {
        if (!reported) DebugMsg("CScene::Draw: more than %d visible %s; the rest are not listed\n", MAX_VISIBLE, what);
        reported = true;
    };
    for (ISceneNode* node = m_typed[LIST_LIGHT].first; node; node = LinksOf(*node).next)
        if (node->IsVisible(context) && !m_visibleLights.push_back(node->AsLight())) full("lights");
    reported = false;
    for (ISceneNode* node = m_typed[LIST_PROJECTOR].first; node; node = LinksOf(*node).next) {
        CProjector* projector = node->AsProjector();
        if (projector->m_enabled && node->IsVisible(context) && !m_visibleProjectors.push_back(projector))
            full("projectors");
    }

    // Drawing code may ask for structural changes; the lock queues them, so the walk below does
    // not lose its links.
    Lock();
    context.InitCommands();
    // The sky box is not in the node list, so it needs its own call, and it goes before all nodes.
    if (m_pSkyBox) m_pSkyBox->Draw(context);
    for (ISceneNode* node = m_pFirstNode; node; node = node->GetNextNode())
        if (node->IsDrawEnabled() && node->IsVisible(context)) node->Draw(context);
    // Without a world object there are no compartments to throw shadows on.
    if (m_pWorld) m_pWorld->DrawShadows(context);
    // Executed before `Unlock`, because that call carries out the queued removals and would change
    // the scene under commands already collected.
    context.ExecCommands();
    Unlock();
}

// --- life cycle ---------------------------------------------------------------------------------

void CScene::Reset() {
    // At once even while locked: queued removals would never finish the loop.
    m_queue.clear();
    // Ends because each `DoRemove` unlinks the head. It depends on every listed node having
    // `m_pScene` set to this scene; otherwise `DoRemove` would return early and the head would
    // never change.
    while (m_pFirstNode)
        DoRemove(*m_pFirstNode);
    for (CPlayerObject*& player : m_players)
        player = nullptr;
    m_numPlayers = 0;
    m_pWorld = nullptr;
    m_pCamera = nullptr;
    m_visibleLights.clear();
    m_visibleShadows.clear();
    m_visibleProjectors.clear();
    for (SAxis& axis : m_axes) {
        for (int i = 0; i < axis.count; ++i) {
            // The low 10 bits of a key are the extent's index in the pool, so each extent still
            // listed can be cleared and pushed back on the free stack.
            ISceneNode::SExtent* extent = &axis.pool[axis.keys[i] & KEY_INDEX_MASK];
            *extent = ISceneNode::SExtent{};
            axis.free[axis.numFree++] = extent;
        }
        axis.count = 0;
    }
    // A node keeps its own copy of its rank, so that copy is cleared together with the array it
    // indexes.
    for (int i = 0; i < m_numRanked; ++i)
        m_rankedNodes[i]->m_broadRank = -1;
    m_numRanked = 0;
    // Pairs store ranks, not nodes. With the ranks gone they would lead to wrong entries, so both
    // counts drop to zero and `ForEachCandidate` finds nothing.
    m_numPairs[0] = m_numPairs[1] = 0;
    ClearCollisions();
    m_exclusions.clear();
}

void CScene::Shutdown() {
    m_queue.clear();
    while (m_pFirstNode)
        DoRemove(*m_pFirstNode);
    Reset();
}

// Asks every scene, not just the one in `m_pScene`: another scene may still name the node in a
// queued command, as its camera or sky box, or in an exclusion.
void CScene::ForgetNode(ISceneNode& node) {
    for (CScene* scene = s_pScenes; scene; scene = scene->m_pNextScene)
        scene->NodeDestroyed(node);
}

void CScene::NodeDestroyed(ISceneNode& node) {
    for (SModCommand& command : m_queue) {
        if (command.node != &node) continue;
        // In both cases the entry stays in the queue as a no-op and is still counted by
        // `NumQueuedCommands` until the queue is cleared.
        if (m_bRunningQueue)
            command.op = MOD_NONE;
        else
            command = SModCommand{MOD_NONE, nullptr, nullptr};
    }
    DoRemove(node);
    // Compared as nodes: a node that is being destroyed is no longer a player or world object.
    int kept = 0;
    // Closes the gap, so later players change slot: with A, B, C in slots 0 to 2, destroying B
    // leaves A, C and an empty slot, and C moves from 2 to 1.
    for (int i = 0; i < m_numPlayers; ++i)
        if (static_cast<ISceneNode*>(m_players[i]) != &node) m_players[kept++] = m_players[i];
    for (int i = kept; i < m_numPlayers; ++i)
        m_players[i] = nullptr;
    m_numPlayers = kept;
    if (static_cast<ISceneNode*>(m_pWorld) == &node) m_pWorld = nullptr;
    if (static_cast<ISceneNode*>(m_pCamera) == &node) m_pCamera = nullptr;
    if (static_cast<ISceneNode*>(m_pSkyBox) == &node) m_pSkyBox = nullptr;
    // Not redundant: `DoRemove` returns early for a node that is not listed in this scene, yet
    // `ExcludeCollision` accepts such nodes, so their entries are removed here.
    RemoveExclusionsOf(node);
}
