#pragma once
// The scene: every node of a level, in update and draw order, and the per-frame protocol that drives
// them. One global instance, `g_scene`, is owned by the game loop.
//
// Contents. The node list (intrusive, the links live in the nodes; additions go to the end, so update
// order is insertion order), the players by slot (slot = how many players there were when it joined;
// the game adds them in player order), the world object, the active camera and the sky box (neither
// of the last two is in the node list), four typed lists (animated objects, static objects, lights,
// projectors; a node is in the first of them whose type query answers, in that order), the collision
// exclusions, and the broad-phase state: two axis lists of extents (x and y), the candidate pairs of
// each axis and the collision records of the latest detection pass.
//
// Locking. The scene is locked while it updates and draws. A structural change asked for while it is
// locked (Add, Remove, AddPlayer, SetWorld, SetCamera, SetSkyBox) is queued and carried out, in
// order, at the outermost `Unlock`; while unlocked it runs at once. `Lock`/`Unlock` nest. `Reset` and
// `Shutdown` act at once even while locked and drop the queue. A node destroyed while it is still
// known to the scene (listed, queued, a player, the world or the sky box) is taken out at once.
//
// Frame protocol (`Update(dt)`, dt in ticks of 1/60 s, capped at 6): the exclusions count down; the
// AI phase (BeginUpdate on every node then on the sky box, UpdateAI, CommitAI); the movement phase in
// sub-steps of at most one tick, each AttemptUpdate, slow collision detection with OnCollision to
// both nodes, then Constrain and CommitUpdate (bullets take no part); PostUpdate; then the bullet
// pass, once over the whole frame. A frame shorter than 1/64 tick only halts the moving nodes and
// commits them in place.
//
// Broad phase. Each node with extents owns four extent records (x start/end, y start/end) whose values
// it writes itself. Each detection pass sorts both axis lists by insertion sort (they stay nearly
// sorted from frame to frame), sweeps each into candidate pairs filtered by the response table and
// the exclusions, sorts the pairs and keeps those found on both axes. Nodes with collision id -1 take
// no part; an id outside the response table pairs with nothing. When an axis has more pairs than it
// holds, the first ones of the sweep are kept (equal extents stay in their order of the last pass). Pairs, exclusions and records order their two nodes by creation order (the nodes' serial),
// so a run and its replay test the same pairs in the same order.
//
// Capacities (allocated once by the constructor, from the engine allocator): 4 players, 2048
// exclusions, 1024 extents per axis (512 nodes with extents), 512 nodes active in one sweep, 2048
// candidate pairs per axis, 2048 collision records, 20 entries in each visible list; the command
// queue starts with room for 256 and grows rather than lose a change. Every capacity that is reached
// is reported with a debug message and the excess is refused (a node without room for its extents
// takes no part in collision).
//
// Main thread only.

#include "lib/system/vmath.h"
#include "source/scene/scenenode.h"
#include "source/tl/pvx_fast_vec.h"
#include "source/volume/collisiontable.h"

#include <array>
#include <vector>

class CPlayerObject;
class CWorldObject;
class CCamera;
class CSkyBox;
class CDrawContext;
class CFog;
class CCharacterShadow;
class CCollision;

class CScene {
public:
    static constexpr int MAX_PLAYERS = 4;
    static constexpr int MAX_EXCLUSIONS = 2048;
    static constexpr int MAX_AXIS_EXTENTS = 1024;
    static constexpr int MAX_ACTIVE_NODES = 512;
    static constexpr int MAX_PAIRS = 2048;
    static constexpr int MAX_COLLISIONS = 2048;
    static constexpr int MAX_VISIBLE = 20;
    static constexpr int INITIAL_QUEUE = 256;
    static constexpr float MAX_FRAME_TICKS = 6.0f;
    static constexpr float MIN_STEP_TICKS = 1.0f / 64.0f;

    // A candidate pair: the ranks of its two nodes among the nodes with extents (creation order),
    // the earlier one in the high half, so that the word orders pairs; and the table byte of their
    // ids (1 to 3). Ranks hold for one detection pass; `LowerNode` and `HigherNode` give the nodes.
    struct UNodePair {
        u32 order;
        u8 response;
    };

    // A pair whose collisions are not tested, and for how many more ticks (negative: no end).
    struct SExclusionEntry {
        SExclusionEntry() = default;
        // Orders the two nodes by creation order.
        SExclusionEntry(const ISceneNode& a, const ISceneNode& b, float ticks);
        const ISceneNode* lower = nullptr;
        const ISceneNode* higher = nullptr;
        float time = 0.0f;
    };

    enum EModOp : s32 { MOD_NONE = 0, MOD_ADD_PLAYER, MOD_SET_WORLD, MOD_SET_CAMERA, MOD_SET_SKYBOX, MOD_ADD, MOD_REMOVE };
    struct SModCommand {
        EModOp op;
        ISceneNode* node;
        ISceneNode* other; // always null
    };

    CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;
    ~CScene();

    // Structural changes (queued while locked).
    void Add(ISceneNode& node, ISceneNode* other = nullptr);
    void Remove(ISceneNode& node);
    void AddPlayer(CPlayerObject* player);
    void SetWorld(CWorldObject* world);
    void SetCamera(CCamera* camera);
    void SetSkyBox(CSkyBox* skyBox);
    // Moves `node` to the end of the update order (Remove then Add); nothing when it is null.
    void ReOrder(ISceneNode* first, ISceneNode* node);

    void Lock();
    void Unlock();
    bool IsLocked() const { return m_lockDepth > 0; }

    // Queries.
    // The player in slot `index`; null outside 0-3 (reported) or for an empty slot.
    CPlayerObject* GetPlayer(int index) const;
    // The player nearest `point` (the lowest slot among equals); null without players.
    CPlayerObject* FindClosestPlayer(const CVector3& point) const;
    // The soldiers whose AI targets `player`, with a clear line to it and within `range`: the
    // revival rule's count of who would shoot a reviving player. 0 without a player.
    int GetNoAITargetingPlayer(const CPlayerObject* player, float range) const;
    bool IsNodeInScene(const ISceneNode* node) const { return node && node->m_pScene == this; }
    // Walk: for (ISceneNode* n = GetNodesBegin(); n != GetNodesEnd(); n = n->GetNextNode()).
    ISceneNode* GetNodesBegin() const { return m_pFirstNode; }
    ISceneNode* GetNodesEnd() const { return nullptr; }
    CWorldObject* GetWorld() const { return m_pWorld; }
    CCamera* GetCamera() const { return m_pCamera; }
    CSkyBox* GetSkyBox() const { return m_pSkyBox; }
    int NumPlayers() const { return m_numPlayers; }
    int NumNodes() const { return m_numNodes; }
    int NumStaticObjects() const { return m_typed[LIST_STATIC].count; }
    int NumAnimObjects() const { return m_typed[LIST_ANIM].count; }
    int NumLights() const { return m_typed[LIST_LIGHT].count; }
    int NumProjectors() const { return m_typed[LIST_PROJECTOR].count; }
    int NumQueuedCommands() const { return static_cast<int>(m_queue.size()); }

    // Collision exclusions. `frames` below 0: until included again or a node is removed.
    void ExcludeCollision(const ISceneNode& a, const ISceneNode& b, int frames);
    void IncludeCollision(const ISceneNode& a, const ISceneNode& b);
    // The entry of the pair, in either order; null when none.
    const SExclusionEntry* FindExclusion(const ISceneNode& a, const ISceneNode& b) const;
    int NumExclusions() const { return m_exclusions.size(); }

    // Visitors: true when a visit stopped the walk.
    bool VisitAllStaticObjects(pvx::IVisitor<ISceneNode>& visitor);
    bool VisitAllLights(pvx::IVisitor<ISceneNode>& visitor);
    // Every node whose bounding volume of `type` (its centroid, without one) the volume does not
    // find apart; world objects are skipped when `skipWorld` is set.
    bool VisitAllNodesInVolume(pvx::IVisitor<ISceneNode>& visitor, const IVolume& volume,
                               ISceneNode::EVolumeType type, bool skipWorld);

    void Update(float dt);
    void Draw(CDrawContext& context, CFog& fog);

    // Removes every node and clears everything but the sky box and the lock (at once, and the queue
    // is dropped, even while locked).
    void Reset();
    void Shutdown();

    // Broad phase.
    bool DetectSlowCollisions(float h);
    bool DetectFastCollisions(float dt);
    void SweepAllExtents();
    void AddNodeExtents(ISceneNode& node);
    void RemoveNodeExtents(ISceneNode& node);
    static bool CmpExtents(const ISceneNode::SExtent& a, const ISceneNode::SExtent& b) {
        return a.value < b.value || (a.value == b.value && a.start && !b.start);
    }
    // Lexicographic on (lower node, higher node) in creation order.
    static bool CmpNodePairs(const UNodePair& a, const UNodePair& b) { return a.order < b.order; }
    // Calls `fn(lower, higher, response)` for every pair found on both axes, in pair order (the
    // pairs of the latest sweep).
    template <typename Fn> void ForEachCandidate(Fn fn) const;
    ISceneNode* LowerNode(const UNodePair& pair) const { return m_rankedNodes[pair.order >> 16]; }
    ISceneNode* HigherNode(const UNodePair& pair) const { return m_rankedNodes[pair.order & 0xFFFF]; }

    // The latest detection pass's records, in order.
    int NumCollisions() const { return m_numCollisions; }
    const CCollision& GetCollision(int index) const;
    // The latest sweep's pairs of one axis (0 x, 1 y).
    const UNodePair* GetAxisPairs(int axis) const { return m_pairs[axis]; }
    int NumAxisPairs(int axis) const { return m_numPairs[axis]; }
    int NumAxisExtents(int axis) const { return m_axes[axis].count; }

    // Called by a node's destructor: every scene forgets the node at once (its list places, queued
    // commands, player slot, world, camera or sky box field and exclusions).
    static void ForgetNode(ISceneNode& node);

private:
    enum EList : s32 { LIST_ANIM = 0, LIST_STATIC, LIST_LIGHT, LIST_PROJECTOR, NUM_LISTS };
    struct STypedList {
        ISceneNode* first = nullptr;
        ISceneNode* last = nullptr;
        int count = 0;
    };
    // One axis: its extents in sorted order, over a pool of records with a free list. The order is
    // kept as one 64-bit key per extent so that the sort and the sweep walk a flat array and never
    // follow a pointer: the value in an order-preserving integer form (high word), then the end
    // flag (a start sorts before an end of the same value), then the pass word of the extent's node
    // and the extent's index in the pool. Only the value and the flag order the keys; the sort is
    // stable, so equal extents keep their order of the previous pass.
    struct SAxis {
        u64* keys = nullptr;                  // MAX_AXIS_EXTENTS entries
        ISceneNode::SExtent* pool = nullptr;  // MAX_AXIS_EXTENTS records
        ISceneNode::SExtent** free = nullptr; // MAX_AXIS_EXTENTS entries
        int count = 0;
        int numFree = 0;
    };
    static constexpr int MAX_RANKS = MAX_AXIS_EXTENTS / 2;
    // A node's pass word, noted in its extents' spare word and carried in their keys: its collision
    // id as a slot of the square response matrix (an id outside the table, or -1, takes the slot
    // WORD_SLOT_INERT, which pairs with nothing), whether an exclusion names it, and its rank.
    static constexpr u32 WORD_SLOT_MASK = 0x3F;
    static constexpr u32 WORD_SLOT_INERT = COLLISION_ID_COUNT;
    static constexpr u32 WORD_EXCLUDED = 0x40;
    static constexpr int WORD_RANK_SHIFT = 7;
    static constexpr int KEY_INDEX_BITS = 10;
    static constexpr u64 KEY_INDEX_MASK = (u64{1} << KEY_INDEX_BITS) - 1;
    static constexpr u64 KEY_END_FLAG = u64{1} << 31;
    static constexpr int KEY_ORDER_SHIFT = 31;
    static constexpr int RESPONSE_STRIDE = COLLISION_ID_COUNT + 1;
    static_assert(RESPONSE_STRIDE <= static_cast<int>(WORD_SLOT_MASK) + 1);
    static_assert(MAX_AXIS_EXTENTS <= (1 << KEY_INDEX_BITS));
    static_assert((static_cast<u64>(MAX_RANKS) << (WORD_RANK_SHIFT + KEY_INDEX_BITS)) <= KEY_END_FLAG);
    // Every node is active at most once in a sweep, so the active set cannot overflow.
    static_assert(MAX_ACTIVE_NODES >= MAX_RANKS);

    void NodeDestroyed(ISceneNode& node);
    void Queue(EModOp op, ISceneNode* node);
    void Run(const SModCommand& command);
    void DoAdd(ISceneNode& node);
    void DoRemove(ISceneNode& node);
    void DoAddPlayer(CPlayerObject* player);
    void DoSetWorld(CWorldObject* world);
    void AppendNode(ISceneNode& node);
    void UnlinkNode(ISceneNode& node);
    // The typed list a node belongs to (-1 none) and its links for that list.
    static int TypedListOf(ISceneNode& node, ISceneNode::STypedLinks*& links);
    static ISceneNode::STypedLinks& LinksOf(ISceneNode& node) { return *node.m_pTypedLinks; }
    void TypedAppend(ISceneNode& node);
    void TypedUnlink(ISceneNode& node);
    bool VisitList(int list, pvx::IVisitor<ISceneNode>& visitor);
    void RemoveExclusionsOf(const ISceneNode& node);
    void CountDownExclusions(float dt);
    bool IsExcluded(const ISceneNode* lower, const ISceneNode* higher) const;

    // Rebuilds the square response matrix when the response table has changed since the last pass.
    void UpdateResponseMatrix();
    void SortAxis(SAxis& axis);
    void SweepExtents(const SAxis& axis, UNodePair* pairs, int& numPairs);
    // Removes the pairs that an exclusion holds, keeping the others' order; returns how many are left.
    int DropExcludedPairs(UNodePair* pairs, int count) const;
    void SortPairs(const UNodePair* swept, int numPairs, UNodePair* sorted);
    void ClearCollisions();
    // A cleared record slot for the next test (null when all are in use, reported), then either kept
    // at the end of the records or given back.
    CCollision* NewCollision();
    void KeepCollision(CCollision* record);
    void DropCollision(CCollision* record);
    // Removes the kept records that name `node`, keeping the order of the others.
    void DropCollisionsOf(const ISceneNode* node);
    template <typename Fn> void ForEachNode(Fn fn);

    ISceneNode* m_pFirstNode = nullptr;
    ISceneNode* m_pLastNode = nullptr;
    CPlayerObject* m_players[MAX_PLAYERS] = {};
    CWorldObject* m_pWorld = nullptr;
    CCamera* m_pCamera = nullptr;
    CSkyBox* m_pSkyBox = nullptr;
    STypedList m_typed[NUM_LISTS];
    int m_numNodes = 0;
    int m_lockDepth = 0;
    int m_numPlayers = 0;

    CLight** m_visibleLightItems = nullptr;
    CCharacterShadow** m_visibleShadowItems = nullptr;
    CProjector** m_visibleProjectorItems = nullptr;
    pvx::fast_vec<CLight*> m_visibleLights;
    pvx::fast_vec<CCharacterShadow*> m_visibleShadows;
    pvx::fast_vec<CProjector*> m_visibleProjectors;

    SAxis m_axes[2];
    UNodePair* m_pairs[2] = {};
    int m_numPairs[2] = {};
    // The sweep's scratch: the active set (where each active node's end lies, high word, and its
    // pass word), in the order the nodes became active; the starts to sweep (position, pass word);
    // and where each rank's start and end lie in the axis list.
    u64* m_activeNodes = nullptr; // MAX_ACTIVE_NODES entries
    u64* m_sweepStarts = nullptr; // MAX_RANKS + 1 entries (one written past the last start)
    u32* m_extentAt = nullptr;    // MAX_RANKS * 2 entries
    // Pass scratch: an axis's pairs in sweep order before they are sorted into `m_pairs` (with room
    // for one start's pairs beyond the capacity, so the sweep writes without checking), the sort's
    // middle pass, the sort's counts per rank, and which ranks appear in an exclusion.
    UNodePair* m_sweptPairs = nullptr;    // MAX_PAIRS + MAX_ACTIVE_NODES entries
    UNodePair* m_pairScratch = nullptr;   // MAX_PAIRS entries
    int* m_pairsPerRank = nullptr;        // MAX_RANKS entries
    u8* m_rankExcluded = nullptr;         // MAX_RANKS entries
    // The response table as a square matrix over id slots, and the table it was built from.
    u8* m_responseMatrix = nullptr; // RESPONSE_STRIDE * RESPONSE_STRIDE entries
    std::array<u8, COLLISION_TABLE_SIZE> m_responseSource{};
    bool m_responseBuilt = false;
    // The nodes with extents in creation order; each node's rank is its index here.
    ISceneNode** m_rankedNodes = nullptr; // MAX_AXIS_EXTENTS / 2 entries
    int m_numRanked = 0;
    // The collision records: storage slots, and the kept records' slots in order.
    CCollision* m_collisionSlots = nullptr;
    int* m_collisionOrder = nullptr;
    int* m_freeSlots = nullptr;
    int m_numCollisions = 0;
    int m_numFreeSlots = 0;

    SExclusionEntry* m_exclusionItems = nullptr;
    pvx::fast_vec<SExclusionEntry> m_exclusions;

    std::vector<SModCommand> m_queue;
    bool m_bRunningQueue = false;

    CScene* m_pNextScene = nullptr; // every live scene, for nodes that are destroyed
    static CScene* s_pScenes;
    friend class ISceneNode;
};

template <typename Fn> void CScene::ForEachCandidate(Fn fn) const {
    // A merge of the two sorted pair vectors (each pair appears at most once in each). Every step
    // moves on the walk (or both walks) whose pair is not the greater, so the loop's only branch on
    // the data is the rare one for a pair found on both axes.
    const UNodePair* x = m_pairs[0];
    const UNodePair* y = m_pairs[1];
    const UNodePair* const xEnd = x + m_numPairs[0];
    const UNodePair* const yEnd = y + m_numPairs[1];
    while (x < xEnd && y < yEnd) {
        const u32 a = x->order;
        const u32 b = y->order;
        if (a == b) fn(LowerNode(*x), HigherNode(*x), x->response);
        x += a <= b;
        y += b <= a;
    }
}
