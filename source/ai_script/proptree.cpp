// The prop tree: load-time check, the walk, the volume tests and the per-frame proximity pass.
#include "source/ai_script/proptree.h"

#include "platform/bytes.h"
#include "source/ai_script/bsfile_private.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bstimer.h"
#include "source/ai_script/flexprop.h"
#include "source/ai_script/lightrecords.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/hierobject.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/system/tlt.h"

#include "lib/system/vmath.h"

#include <cmath>
#include <cstring>
#include <vector>

// Finds which triggers and light volumes an object stands in and tells them when it enters or
// leaves. The tree is read in place, most significant byte first; `Checker` has tested the offsets
// the readers follow, so they do not test them again. An update finds the object's leaf by x and
// y, tests the volumes referenced there into a 32-bit mask, then compares leaf and mask with the
// previous ones in the object's `_ProximityData` to send the messages. Activation, deactivation
// and selection reuse that mask without new volume tests. With no tree loaded, objects are left
// untouched.
const u8* g_pPBSPHeader = nullptr;
u32 g_uPBSPSize = 0;
// Offset of the root. The load check walks it as a node, so `CheckFullTree` can read a split from
// it without asking whether it is a leaf.
u32 g_uPBSPHead = 0;
// Set just before an event goes out, so it names the player behind that event; null when the
// object is no player, and cleared with the tree.
CPlayerObject* g_pTriggeringPlayer = nullptr;
SPropTreeLog g_PropTreeLog;

namespace proptree {

PropTreeBotTriggerHook s_botHook = nullptr;
std::vector<u8> s_reported; // one bit per 16-bit reference reported as out of range
std::vector<u8> s_isLeaf;   // per 4 bytes of the loaded tree: a leaf starts there
const char* s_name = "";

// Field offsets of the flexible volume fields, looked up by name once per tree.
struct FlexOffsets {
    bool known = false;
    int volumeType = -1, radius = -1, bottom = -1, top = -1, boxX = -1, boxY = -1, boxZ = -1;
};
FlexOffsets s_flex;

// --- checked structure -----------------------------------------------------------------------------

struct Checker {
    const u8* image;
    u32 size;
    SPropTreeFault* fault;
    // One byte per 4 bytes of the file. It must be sized before `Node` is called, which indexes it
    // with no test but that of the node's own offset.
    std::vector<u8> seenNode;
    std::vector<u8>* leaves; // marks each leaf's offset / 4 when given

    // Returns false so that a check can report and leave in one statement. `fault` may be null, as
    // in the marking walk, and then nothing is recorded.
    bool Fail(u32 offset, const char* what) {
        if (fault) {
            fault->offset = offset;
            fault->what = what;
        }
        return false;
    }
    // Subtracts instead of adding so that a huge offset cannot wrap round: with size 100, offset
    // 96 and 8 bytes, 8 <= 4 fails, and offset 0xFFFFFFFF already fails the first test.
    bool Inside(u32 offset, u32 bytes) const { return offset <= size && bytes <= size - offset; }

    // Leaves, unlike nodes, may be reached from several parents: nothing is marked as seen for
    // them, and a leaf ends the recursion, so sharing one cannot cause a loop.
    bool Leaf(u32 at) {
        if ((at & 3) != 0 || at < PROPTREE_ROOT_OFFSET + 4 || !Inside(at, PROPTREE_LEAF_BYTES))
            return Fail(at, "leaf outside the file or inside its header");
        const u8* leaf = image + at;
        if (leaves) (*leaves)[at / 4] = 1;
        const u32 refs = load_be_u32(leaf + 0x00);
        // The masks in `_ProximityData` hold one bit per reference in 32 bits, so a longer leaf
        // could not be represented and its shifts would run past the word.
        if (refs > PROPTREE_MAX_REFERENCES) return Fail(at, "leaf holds more than 32 references");
        // The counts belonging to the five list offsets at 0x1C. The second is the reference
        // count, whose list at 0x20 is the one the walk reads and is therefore checked over its
        // full length below; for the others only the start is compared with the file size.
        const u32 counts[5] = {load_be_u16(leaf + 0x08), refs, load_be_u16(leaf + 0x04), load_be_u16(leaf + 0x06), 1};
        for (int i = 0; i < 5; ++i) {
            const u32 list = load_be_u32(leaf + 0x1C + 4 * i);
            if (i == 4 ? list != 0 && list > size : counts[i] != 0 && list > size)
                return Fail(at + 0x1C + 4 * i, "leaf list outside the file");
        }
        const u32 list = load_be_u32(leaf + 0x20);
        if (refs && ((list & 1) != 0 || !Inside(list, 2 * refs)))
            return Fail(at + 0x20, "reference list outside the file");
        // Strictly ascending also rules out duplicates. The merge in
        // `TriggerEnterAndLeaveMessages` relies on it: out of order, a reference held by both
        // leaves could be met at different times and give a false enter and leave.
        for (u32 i = 1; i < refs; ++i)
            if (load_be_u16(image + list + 2 * (i - 1)) >= load_be_u16(image + list + 2 * i))
                return Fail(list + 2 * i, "references not in ascending order");
        return true;
    }

    // Checks a node and everything below it, stopping at the first fault. The root has depth 0,
    // and the depth limit bounds both this recursion and the later walk down the loaded tree.
    bool Node(u32 at, int depth) {
        if (depth > PROPTREE_MAX_DEPTH) return Fail(at, "tree deeper than 64 nodes");
        if ((at & 3) != 0 || at < PROPTREE_ROOT_OFFSET + 4 || !Inside(at, PROPTREE_NODE_BYTES))
            return Fail(at, "node outside the file or inside its header");
        // Refusing a second visit excludes cycles as well as shared subtrees, so the check visits
        // each node once at most. The offset test above must come first, since it keeps this index
        // inside the vector.
        if (seenNode[at / 4]) return Fail(at, "node reached twice");
        seenNode[at / 4] = 1;
        const u8* node = image + at;
        for (int side = 0; side < 2; ++side) {
            const u32 child = load_be_u32(node + 0x04 + 4 * side);
            // A byte per side at 0x0C tells whether the child is a leaf or another node; nothing
            // in the child itself says so.
            const bool ok = node[0x0C + side] ? Leaf(child) : Node(child, depth + 1);
            if (!ok) return false;
        }
        return true;
    }
};

// --- reading the checked image ---------------------------------------------------------------------

inline float NodeSplit(u32 node) { return load_be_f32(g_pPBSPHeader + node); }
inline u32 NodeChild(u32 node, int side) { return load_be_u32(g_pPBSPHeader + node + 0x04 + 4 * side); }
inline bool NodeChildIsLeaf(u32 node, int side) { return g_pPBSPHeader[node + 0x0C + side] != 0; }
inline u32 LeafCount(u32 leaf) { return load_be_u32(g_pPBSPHeader + leaf); }
inline float LeafBound(u32 leaf, int i) { return load_be_f32(g_pPBSPHeader + leaf + 0x0C + 4 * i); }
// The leaf holds the offset of its reference list at 0x20, each entry being 16 bits. `i` must be
// below `LeafCount`, as only that many entries were checked.
inline u16 LeafRef(u32 leaf, u32 i) { return load_be_u16(g_pPBSPHeader + load_be_u32(g_pPBSPHeader + leaf + 0x20) + 2 * i); }

// 0 (none) or the offset of a leaf of the loaded tree.
bool IsLeafOffset(u32 offset) {
    // The order matters: with no tree the size is 0, so every offset but 0 is refused before the
    // empty vector is indexed. The alignment test keeps an offset such as 0x42 from passing for
    // the leaf at 0x40.
    return offset == 0 || (offset < g_uPBSPSize && (offset & 3) == 0 && s_isLeaf[offset / 4]);
}

bool LeafContains(u32 leaf, const CVector3& p) {
    // The bounds are low x, high x, low y, high y; z plays no part in the tree. Both edges count
    // as inside, so an object resting on a border keeps its current leaf instead of switching back
    // and forth.
    return LeafBound(leaf, 0) <= p.x && p.x <= LeafBound(leaf, 1) && LeafBound(leaf, 2) <= p.y &&
           p.y <= LeafBound(leaf, 3);
}

int NumFixed() {
    return g_pBPDHeader ? g_pBPDHeader->numRecords : 0;
}

// The trigger or light volume a reference names, or none (reported once per load).
bool Resolve(u16 ref, TriggerObject** trigger, BPDLightVolume** light) {
    *trigger = nullptr;
    *light = nullptr;
    // The top two bits give the kind and the low 14 the index: 0x4005 is kind 1, index 5. Fixed
    // and flexible references index the same trigger array, the fixed ones below `fixed` and the
    // flexible ones from there up, so with 100 fixed records the first flexible index is 100.
    const u32 kind = ref >> 14, n = ref & 0x3FFFu;
    const int fixed = NumFixed();
    if (kind == PROPTREE_KIND_LIGHT && g_pBPDHeader && g_pLightVolumes &&
        static_cast<s32>(n) < g_pBPDHeader->numLightVolumes)
        *light = &g_pLightVolumes[n];
    else if (kind == PROPTREE_KIND_FIXED && static_cast<int>(n) < fixed && static_cast<int>(n) < g_pNumTriggers)
        *trigger = &g_pTriggerObjects[n];
    else if (kind == PROPTREE_KIND_FLEXIBLE && static_cast<int>(n) >= fixed && static_cast<int>(n) < g_pNumTriggers &&
             g_pTriggerObjects[n].IsFlexible())
        *trigger = &g_pTriggerObjects[n];
    if (*trigger || *light) return true;
    // The 8192 bytes are allocated at the first bad reference. Reference 0x4005 has byte 0x800,
    // bit 5; without this record a bad reference would print a warning at every update of an
    // object in its leaf.
    if (s_reported.empty()) s_reported.assign(65536 / 8, 0);
    if (!(s_reported[ref >> 3] & (1u << (ref & 7)))) {
        s_reported[ref >> 3] |= static_cast<u8>(1u << (ref & 7));
        DebugMsg("WARNING: prop tree %s: reference 0x%04X names no trigger or light volume; ignored\n", s_name, ref);
    }
    return false;
}

const KVT_core_Struct* FixedRecord(const TriggerObject& trigger) {
    return static_cast<const KVT_core_Struct*>(trigger.m_pData);
}

// Fixed record kind (0 when the record is too short to have one).
s32 RecordKind(const KVT_core_Struct* r) {
    return r && r->header.size >= sizeof(xyzProperty_Struct) ? r->header.kind : 0;
}

// Only a record of kinds 1-14 had its core block converted by the loader; past its header a record of
// any other kind (a compartment-acquire record is of kind 0) is as the level tool stored it, most
// significant byte first.
bool HasConvertedCore(const KVT_core_Struct* r) {
    const s32 kind = RecordKind(r);
    return kind >= KIND_CORE && kind <= BPD_KIND_LAST;
}

// A message list of the record; none for a kind whose offsets the loader left as stored.
const u32* RecordList(const KVT_core_Struct* r, int which) {
    // Both conditions are needed: an unconverted record would give a raw offset as an address, and
    // a short one has no list fields to read.
    if (!HasConvertedCore(r) || r->header.size < sizeof(KVT_core_Struct)) return nullptr;
    return r->messageLists[which].get();
}
// The order is that of `messageLists` in the core block, which these values index directly.
enum { LIST_PLAYER_ENTER = 0, LIST_PLAYER_EXIT, LIST_ENEMY_ENTER, LIST_ENEMY_EXIT, LIST_PLAYER_ACTIVATE, LIST_ENEMY_ACTIVATE };

// A list starts with its count, followed by that many message words, so a list that exists but has
// count 0 is treated like none.
bool HasList(const KVT_core_Struct* r, int which) {
    const u32* list = RecordList(r, which);
    return list && list[0] != 0;
}

bool IsLadder(const KVT_core_Struct* r) {
    // The size is tested before `childType`, which lies in the core block past the header that
    // `RecordKind` vouches for.
    return RecordKind(r) == KIND_WAYPOINT && r->header.size >= sizeof(KVT_core_Struct) && r->childType == PROPTREE_LADDER_KEY;
}

// Tests each reference of `leaf` and moves the object's state on by one step. Bit i of the mask
// stands for the i-th reference of this leaf, so a mask means nothing without its leaf. A
// reference left out by `skipFlexible` or `lightsOnly` gets a 0 bit, which the message pass reads
// as being outside.
void CheckLeafsTriggers(u32 leaf, const CVector3& p, _ProximityData& data, bool isEnemy, bool skipFlexible,
                        bool lightsOnly) {
    u32 mask = 0;
    const u32 n = LeafCount(leaf);
    for (u32 i = 0; i < n; ++i) {
        TriggerObject* trigger;
        BPDLightVolume* light;
        if (!Resolve(LeafRef(leaf, i), &trigger, &light)) continue;
        bool inside = false;
        if (light) {
            inside = IsPointInLightVolume(p, light);
        } else if (lightsOnly) {
        } else if (trigger->IsFlexible()) {
            if (!skipFlexible) {
                FlexProp property(static_cast<FlexPropRecord*>(trigger->m_pData));
                inside = IsPointInFlexTrigger(p, &property);
            }
        } else {
            const KVT_core_Struct* r = FixedRecord(*trigger);
            const s32 kind = RecordKind(r);
            bool tested;
            // The volume test is spent only on records that could react to this kind of object.
            // Kind 0 is tested for players alone because its handler,
            // `UniquePropertyEnterHandler`, ignores enemies.
            if (isEnemy)
                tested = kind != 0 && (HasList(r, LIST_ENEMY_ENTER) || HasList(r, LIST_ENEMY_EXIT) ||
                                       HasList(r, LIST_ENEMY_ACTIVATE));
            else
                tested = kind == 0 || HasList(r, LIST_PLAYER_ENTER) || HasList(r, LIST_PLAYER_EXIT) ||
                         HasList(r, LIST_PLAYER_ACTIVATE) || IsLadder(r);
            inside = tested && IsPointInTrigger(p, r);
        }
        if (inside) mask |= 1u << i;
    }
    // Current becomes previous before the new values go in. `TriggerEnterAndLeaveMessages` must
    // therefore run once after each call; a second call first would lose the changes of the
    // earlier one.
    data.previousMask = data.currentMask;
    data.currentMask = mask;
    data.previousLeaf = data.currentLeaf;
    data.currentLeaf = leaf;
}

// Walks from the root to one leaf, splitting by y and x in turn. With a split of 10 at the root, a
// point at y 10 goes to side 0 and its x is compared next. A point outside the tree's area still
// ends in some leaf; `LeafContains` then fails, so the next update walks again.
void CheckFullTree(const CVector3& p, _ProximityData& data, bool isEnemy, bool skipFlexible, bool lightsOnly) {
    u32 node = g_uPBSPHead;
    int axis = 1; // y first
    for (;;) {
        const float value = axis == 1 ? p.y : p.x;
        const int side = value > NodeSplit(node) ? 1 : 0; // equal goes low
        const u32 child = NodeChild(node, side);
        if (NodeChildIsLeaf(node, side)) {
            CheckLeafsTriggers(child, p, data, isEnemy, skipFlexible, lightsOnly);
            return;
        }
        node = child;
        axis ^= 1;
    }
}

// Sender: the trigger's script object (none for fixed triggers); proxy: the entrant's script object.
void SendList(const u32* list, TriggerObject* trigger, BSObject* sender) {
    // `RecordList` answers null for records without usable lists, so callers pass its result on
    // unchecked. Only the low 16 bits of each word form the message.
    if (!list) return;
    for (u32 i = 0; i < list[0]; ++i)
        BSSendMessage(static_cast<unsigned short>(list[1 + i] & 0xFFFF), trigger->m_pScriptObject, trigger, sender,
                      nullptr);
}

void FlexEvent(TriggerObject* trigger, unsigned short event, BSGO_Basic* object, void* data = nullptr) {
    // A flexible trigger with no script object has nobody to receive the event, which is then
    // dropped.
    if (trigger->m_pScriptObject)
        BSObjectTriggerEvent(trigger->m_pScriptObject, event, data, object->m_pScriptObject, true);
}

CPlayerObject* PlayerOf(BSGO_Basic* object) {
    ISceneNode* node = object->GetSceneNode();
    return node ? node->AsPlayerObject() : nullptr;
}

void UniquePropertyEnterHandler(const KVT_core_Struct* r, bool isEnemy) {
    // The four compartment ids take 8 bytes from 0x34, hence the minimum size of 0x3C. The size is
    // tested before the key so that a short record is never read.
    if (isEnemy || !r || r->header.size < 0x3C || static_cast<u32>(r->header.typeKey) != BPD_COMPARTMENT_ACQUIRE_KEY)
        return;
    // The loader converts nothing of a kind-0 record past its header: the four compartments are
    // read as the level tool stored them, most significant byte first.
    const u8* bytes = reinterpret_cast<const u8*>(r);
    CWorldObject::SAcquireSet set{};
    for (int i = 0; i < 4; ++i)
        set.ids[i] = static_cast<s16>(load_be_u16(bytes + 0x34 + 2 * i));
    if (CWorldObject* world = g_scene.GetWorld()) world->Acquire(set, true, false);
}

// Handles one newly entered reference: a light volume goes to the scene node, a flexible trigger
// gets a script event, a kind-0 record its special handler, and other fixed records send their
// enter list. `Leave` is the counterpart.
void Enter(BSGO_Basic* object, u16 ref, bool isEnemy) {
    TriggerObject* trigger;
    BPDLightVolume* light;
    if (!Resolve(ref, &trigger, &light)) return;
    ISceneNode* node = object->GetSceneNode();
    if (light) {
        if (node && node->AsMovingNode()) node->AsMovingNode()->EnterLightVolume(light);
        return;
    }
    if (trigger->IsFlexible()) {
        if (isEnemy) {
            FlexEvent(trigger, PROX_EVENT_ENEMY_ENTER, object);
            if (g_bInMultiplayerMode && !IsCoopProgram() && proptree::s_botHook && node && node->AsBotObject())
                proptree::s_botHook(node, trigger);
        } else {
            // Must be set before the event, which in the co-op program also carries this pointer
            // as its data.
            g_pTriggeringPlayer = PlayerOf(object);
            // The co-op program tells the trigger's script which of the two players came in.
            FlexEvent(trigger, PROX_EVENT_PLAYER_ENTER, object, IsCoopProgram() ? g_pTriggeringPlayer : nullptr);
        }
        return;
    }
    const KVT_core_Struct* r = FixedRecord(*trigger);
    if (RecordKind(r) == 0) {
        UniquePropertyEnterHandler(r, isEnemy);
        return;
    }
    SendList(RecordList(r, isEnemy ? LIST_ENEMY_ENTER : LIST_PLAYER_ENTER), trigger, object->m_pScriptObject);
    if (IsLadder(r))
        if (CPlayerObject* player = PlayerOf(object)) player->SetClimbingState(true);
}

void Leave(BSGO_Basic* object, u16 ref, bool isEnemy) {
    TriggerObject* trigger;
    BPDLightVolume* light;
    if (!Resolve(ref, &trigger, &light)) return;
    ISceneNode* node = object->GetSceneNode();
    if (light) {
        if (node && node->AsMovingNode()) node->AsMovingNode()->ExitLightVolume(light);
        return;
    }
    if (trigger->IsFlexible()) {
        FlexEvent(trigger, isEnemy ? PROX_EVENT_ENEMY_LEAVE : PROX_EVENT_PLAYER_LEAVE, object);
        return;
    }
    const KVT_core_Struct* r = FixedRecord(*trigger);
    // Entering a kind-0 record is a one-time request with nothing to undo on the way out.
    if (RecordKind(r) == 0) return;
    SendList(RecordList(r, isEnemy ? LIST_ENEMY_EXIT : LIST_PLAYER_EXIT), trigger, object->m_pScriptObject);
    if (IsLadder(r))
        if (CPlayerObject* player = PlayerOf(object)) player->SetClimbingState(false);
}

// Turns the step stored by `CheckLeafsTriggers` into messages. A reference present in both the old
// and the new leaf gives none while the object stays inside, so crossing a leaf border within one
// large trigger goes unnoticed by its script.
void TriggerEnterAndLeaveMessages(BSGO_Basic* object, bool isEnemy) {
    _ProximityData& d = *object->GetProximityData();
    const u32 now = d.currentLeaf, before = d.previousLeaf;
    if (before == now || before == 0) {
        // Bits compare directly only within one leaf. With previous 0110 and current 0011, entered
        // is 0001 and left is 0100. With no previous leaf, every current bit counts as entered and
        // nothing as left.
        const u32 entered = d.currentMask & ~(before == now ? d.previousMask : 0u);
        const u32 left = before == now ? d.previousMask & ~d.currentMask : 0u;
        for (u32 i = 0; i < 32; ++i)
            if (entered & (1u << i)) Enter(object, LeafRef(now, i), isEnemy);
        for (u32 i = 0; i < 32; ++i)
            if (left & (1u << i)) Leave(object, LeafRef(now, i), isEnemy);
        return;
    }
    // The leaf changed: merge the two sorted lists.
    const u32 nNew = LeafCount(now), nOld = LeafCount(before);
    // Copies of both masks, so the rest of the merge does not depend on what a message handler
    // does to the object's data.
    const u32 maskNew = d.currentMask, maskOld = d.previousMask;
    u32 i = 0, j = 0;
    while (i < nNew || j < nOld) {
        // 0x10000 is above any 16-bit reference, so an exhausted list loses every comparison and
        // the other one runs to its end. Example: old leaf {3, 7}, new leaf {3, 9}, the object
        // inside all of them: 3 gives nothing, 7 a leave, 9 an enter.
        const int refNew = i < nNew ? LeafRef(now, i) : 0x10000;
        const int refOld = j < nOld ? LeafRef(before, j) : 0x10000;
        if (refNew < refOld) {
            if (maskNew & (1u << i)) Enter(object, static_cast<u16>(refNew), isEnemy);
            ++i;
        } else if (refOld < refNew) {
            if (maskOld & (1u << j)) Leave(object, static_cast<u16>(refOld), isEnemy);
            ++j;
        } else {
            const bool in = (maskNew >> i) & 1u, was = (maskOld >> j) & 1u;
            if (in && !was) Enter(object, static_cast<u16>(refNew), isEnemy);
            if (was && !in) Leave(object, static_cast<u16>(refNew), isEnemy);
            ++i;
            ++j;
        }
    }
}

// Lets a new tree report its bad references afresh. The name is kept as a pointer, not copied, so
// the string must live as long as the tree is in use.
void ResetLoadState(const char* name) {
    s_reported.clear();
    s_flex = FlexOffsets{};
    s_name = name ? name : "";
}

} // namespace proptree

using namespace proptree;

// Changes nothing but `fault`, so an image can be checked without disturbing the loaded tree.
bool PropTreeCheckImage(const u8* image, u32 size, SPropTreeFault* fault) {
    Checker c{image, size, fault, {}, nullptr};
    if (!image || size < PROPTREE_ROOT_OFFSET + 4) return c.Fail(0, "file shorter than its header");
    c.seenNode.assign(size / 4 + 1, 0);
    return c.Node(load_be_u32(image + PROPTREE_ROOT_OFFSET), 0);
}

// Releases the old tree first, so after a refusal no tree is in use. The image is kept by address
// and must stay in place until the release.
bool PropTreeUseImage(const u8* image, u32 size, const char* name) {
    SPropTreeFault fault;
    ReleasePropBSPTree();
    if (!PropTreeCheckImage(image, size, &fault)) {
        DebugMsg("ERROR: prop tree %s refused at offset 0x%X: %s\n", name ? name : "", fault.offset, fault.what.c_str());
        return false;
    }
    ResetLoadState(name);
    s_isLeaf.assign(size / 4 + 1, 0);
    // A second walk over the image just accepted, this time to mark the leaf starts for
    // `IsLeafOffset`. It needs its own `seenNode`, and its result is ignored since the same checks
    // have already passed.
    Checker marker{image, size, nullptr, {}, &s_isLeaf};
    marker.seenNode.assign(size / 4 + 1, 0);
    marker.Node(load_be_u32(image + PROPTREE_ROOT_OFFSET), 0);
    g_pPBSPHeader = image;
    g_uPBSPSize = size;
    g_uPBSPHead = load_be_u32(image + PROPTREE_ROOT_OFFSET);
    return true;
}

// A restart within the level keeps the tree it has. A missing name or file only leaves the level
// without proximity triggers, while a damaged file fails the load.
void LoadPropBSPTree(const char* name, bool reload) {
    if (reload && g_pPBSPHeader) return;
    ReleasePropBSPTree();
    if (!name || !name[0]) {
        DebugMsg("LoadPropBSPTree: the level names no prop tree: no proximity triggers\n");
        return;
    }
    int size = 0;
    const u8* image = static_cast<const u8*>(BSFileLoad(name, &size));
    if (!image || size <= 0) {
        DebugMsg("LoadPropBSPTree: prop tree %s not found: no proximity triggers\n", name);
        return;
    }
    SPropTreeFault fault;
    // Checked here, ahead of the same check in `PropTreeUseImage`, because only this path turns a
    // fault into a failed level load.
    if (!PropTreeCheckImage(image, static_cast<u32>(size), &fault)) {
        TLT_FailLoad("ERROR: prop tree %s refused at offset 0x%X: %s\n", name, fault.offset, fault.what.c_str());
        return;
    }
    PropTreeUseImage(image, static_cast<u32>(size), name);
}

// Works with no tree loaded too, and both loading paths call it before taking a new image. Offsets
// still held in objects' `_ProximityData` are not touched; `IsLeafOffset` sorts them out at the
// next update.
void ReleasePropBSPTree() {
    s_isLeaf.clear();
    // The flexible volume fields' offsets belong to the property data released with the tree.
    proptree::s_flex = proptree::FlexOffsets{};
    g_pPBSPHeader = nullptr;
    g_uPBSPSize = 0;
    g_uPBSPHead = 0;
    g_pTriggeringPlayer = nullptr;
}

void PropTreeSetBotTriggerHook(PropTreeBotTriggerHook hook) {
    proptree::s_botHook = hook;
}

// --- volume tests ------------------------------------------------------------------------------------

bool IsPointInTrigger(const CVector3& point, const KVT_core_Struct* r) {
    // A record too short for its volume fields is outside everything.
    if (!r || r->header.size < 0x34) return false;
    // The volume type, then its three sizes in sixteenths.
    s16 volume[4] = {r->proximityType, r->proximity[0], r->proximity[1], r->proximity[2]};
    // The position and orientation in the header are converted for every record, but these four
    // values lie past it, so an unconverted record has them read again byte by byte.
    if (!proptree::HasConvertedCore(r))
        for (int i = 0; i < 4; ++i)
            volume[i] = static_cast<s16>(load_be_u16(reinterpret_cast<const u8*>(r) + 0x2C + 2 * i));
    const CVector3 d(point.x - r->header.position[0], point.y - r->header.position[1], point.z - r->header.position[2]);
    // Sixteenths to world units: a stored 40 is 2.5.
    const float p1 = volume[1] / 16.0f, p2 = volume[2] / 16.0f, p3 = volume[3] / 16.0f;
    switch (volume[0]) {
    // Sphere, compared in squares to save the root. A stored 48 is radius 3, and a point 2, 2 and
    // 1 away gives 9 >= 9, which is inside.
    case 0: return p1 * p1 >= d.x * d.x + d.y * d.y + d.z * d.z;
    // Upright cylinder that ignores the orientation: radius, then top, then bottom relative to the
    // position. Stored 32, 48, -16 mean radius 2, from 1 below to 3 above.
    case 1:
        if (d.x * d.x + d.y * d.y > p1 * p1) return false;
        return p3 <= d.z && d.z <= p2;
    // Oriented box. Projecting the offset on the box's own axes gives its local coordinates, and
    // the sizes are half-extents, measured from the centre. Their sign is dropped, so a negative
    // size acts like a positive one.
    case 2: {
        CQuaternion q;
        q.Set(r->header.orientation[0], r->header.orientation[1], r->header.orientation[2], r->header.orientation[3]);
        CMatrix m;
        q.GetMatrix(m);
        const CVector3 r0 = m.GetRight(), r1 = m.GetFront(), r2 = m.GetUp();
        auto dot = [&](const CVector3& a) { return a.x * d.x + a.y * d.y + a.z * d.z; };
        return std::fabs(dot(r0)) <= std::fabs(p1) && std::fabs(dot(r1)) <= std::fabs(p2) &&
               std::fabs(dot(r2)) <= std::fabs(p3);
    }
    default: return false;
    }
}

bool IsPointInTrigger(const CVector3& point, TriggerObject& trigger) {
    if (trigger.IsFlexible()) {
        FlexProp property(static_cast<FlexPropRecord*>(trigger.m_pData));
        return IsPointInFlexTrigger(point, &property);
    }
    return IsPointInTrigger(point, static_cast<const KVT_core_Struct*>(trigger.m_pData));
}

bool IsPointInFlexTrigger(const CVector3& point, FlexProp* property) {
    if (!property || !*property) return false;
    if (!s_flex.known) {
        // Set before the lookups and whatever they return, so a missing field is not searched for
        // again at each test. The offsets come from the first property tested and serve the later
        // ones until the tree is released.
        s_flex.known = true;
        s_flex.volumeType = property->GetFieldOffset(FlexPropKey("VolumeType"));
        s_flex.radius = property->GetFieldOffset(FlexPropKey("Radius"));
        s_flex.bottom = property->GetFieldOffset(FlexPropKey("CylinderBottom"));
        s_flex.top = property->GetFieldOffset(FlexPropKey("CylinderTop"));
        s_flex.boxX = property->GetFieldOffset(FlexPropKey("BoxX"));
        s_flex.boxY = property->GetFieldOffset(FlexPropKey("BoxY"));
        s_flex.boxZ = property->GetFieldOffset(FlexPropKey("BoxZ"));
    }
    // A cached offset outside this property's record reads as outside the volume.
    auto word = [&](int offset, u32* out) {
        // A negative offset stands for a field that was not found. The caller then gets false and
        // the volume counts as not containing the point.
        const u32* w = offset >= 0 ? property->GetData(offset) : nullptr;
        if (w) *out = *w;
        return w != nullptr;
    };
    auto real = [&](int offset, float* out) {
        u32 w;
        if (!word(offset, &w)) return false;
        // Copies the bits, since the field is delivered as an integer word; a plain conversion
        // would turn its bit pattern into a huge number.
        std::memcpy(out, &w, sizeof *out);
        return true;
    };
    u32 type;
    if (!word(s_flex.volumeType, &type)) return false;
    CMatrix m;
    property->GetMatrix(m);
    const CVector3 pos = m.GetPos();
    const CVector3 d(point.x - pos.x, point.y - pos.y, point.z - pos.z);
    float radius, bottom, top, bx, by, bz;
    // The same three shapes as for fixed records, but the sizes are floats in world units, and
    // each shape asks only for the fields it uses.
    switch (static_cast<s32>(type)) {
    case 0:
        if (!real(s_flex.radius, &radius)) return false;
        return radius * radius >= d.x * d.x + d.y * d.y + d.z * d.z;
    case 1:
        if (!real(s_flex.radius, &radius) || !real(s_flex.bottom, &bottom) || !real(s_flex.top, &top)) return false;
        if (d.x * d.x + d.y * d.y > radius * radius) return false;
        return bottom <= d.z && d.z <= top;
    case 2: {
        if (!real(s_flex.boxX, &bx) || !real(s_flex.boxY, &by) || !real(s_flex.boxZ, &bz)) return false;
        auto dot = [&](const CVector3& a) { return a.x * d.x + a.y * d.y + a.z * d.z; };
        return std::fabs(dot(m.GetRight())) <= std::fabs(bx) && std::fabs(dot(m.GetFront())) <= std::fabs(by) &&
               std::fabs(dot(m.GetUp())) <= std::fabs(bz);
    }
    default: return false;
    }
}

bool IsPointInLightVolume(const CVector3& point, const BPDLightVolume* volume) {
    if (!volume) return false;
    // A volume without planes has no limits and contains every point.
    if (volume->numPlanes <= 0 || !volume->planes) return true;
    const PropPlane4* planes = volume->planes.get();
    for (s32 i = 0; i < volume->numPlanes; ++i) {
        const PropPlane4& q = planes[i];
        // Inside means on the non-negative side of every plane, so the volume is convex and its
        // faces belong to it. Plane (1, 0, 0, -5) keeps the points with x of at least 5.
        if (q.a * point.x + q.b * point.y + q.c * point.z + q.d < 0.0f) return false;
    }
    return true;
}

// --- updates -----------------------------------------------------------------------------------------

int UpdateProximityTriggerState(BSGO_Basic* object, bool isEnemy, bool skipFlexible, bool lightsOnly) {
    if (!object || !g_pPBSPHeader) return 0;
    _ProximityData* data = object->GetProximityData();
    if (!data) return 0;
    if (object->m_pScriptObject && object->m_pScriptObject->m_iUniqueID == -1) return 0;
    ISceneNode* node = object->GetSceneNode();
    if (!node) return 0;
    CVector3 p;
    node->GetPosition(p);
    // Leaf offsets kept from another tree (a player's handle outlives a level's tree) are never
    // followed: the object starts afresh.
    if (!IsLeafOffset(data->currentLeaf) || !IsLeafOffset(data->previousLeaf)) *data = _ProximityData{};
    // Bits past a leaf's references (data kept from another tree) are dropped.
    auto bits = [](u32 leaf) { return leaf ? (LeafCount(leaf) >= 32 ? ~0u : (1u << LeafCount(leaf)) - 1) : 0u; };
    data->currentMask &= bits(data->currentLeaf);
    data->previousMask &= bits(data->previousLeaf);
    // Objects mostly stay within their leaf, so its bounds are tried before the walk from the
    // root.
    if (data->currentLeaf && LeafContains(data->currentLeaf, p))
        CheckLeafsTriggers(data->currentLeaf, p, *data, isEnemy, skipFlexible, lightsOnly);
    else
        CheckFullTree(p, *data, isEnemy, skipFlexible, lightsOnly);
    TriggerEnterAndLeaveMessages(object, isEnemy);
    return static_cast<int>(LeafCount(data->currentLeaf));
}

// Updates one object at once, outside the per-frame pass. It is treated as an enemy, with flexible
// triggers included unless `lightsOnly` is set.
int ForceUpdateProximityTriggerStatus(BSGO_Basic* object, bool lightsOnly) {
    ++g_PropTreeLog.forcedUpdates;
    g_PropTreeLog.lastForced = object;
    return UpdateProximityTriggerState(object, true, false, lightsOnly);
}

namespace proptree {

// Calls `f(ref)` for every reference of the object's leaf that the object is inside.
template <typename F> void ForEachReferenceInside(BSGO_Basic* object, F f) {
    if (!object || !g_pPBSPHeader) return;
    _ProximityData* data = object->GetProximityData();
    if (!data || !data->currentLeaf || !IsLeafOffset(data->currentLeaf)) return;
    const u32 leaf = data->currentLeaf;
    const u32 n = LeafCount(leaf);
    for (u32 i = 0; i < n; ++i)
        if (data->currentMask & (1u << i)) f(LeafRef(leaf, i));
}

// The flexible trigger (a script object's) a reference names, or none.
TriggerObject* ScriptTriggerOf(unsigned short ref) {
    // Turned away before `Resolve`, so a reference of another kind is simply skipped and never
    // reported as bad.
    if (ref >> 14 != PROPTREE_KIND_FLEXIBLE) return nullptr;
    TriggerObject* trigger;
    BPDLightVolume* light;
    return Resolve(ref, &trigger, &light) ? trigger : nullptr;
}

} // namespace proptree

void TriggerActivateMessages(BSGO_Basic* object, bool isEnemy) {
    proptree::ForEachReferenceInside(object, [&](u16 ref) {
        TriggerObject* trigger;
        BPDLightVolume* light;
        // Light volumes share the reference list but have no activation.
        if (!Resolve(ref, &trigger, &light) || light) return;
        if (trigger->IsFlexible()) {
            g_pTriggeringPlayer = PlayerOf(object);
            FlexEvent(trigger, PROX_EVENT_PLAYER_ACTIVATE, object);
        } else if (RecordKind(FixedRecord(*trigger)) != 0) {
            SendList(RecordList(FixedRecord(*trigger), isEnemy ? LIST_ENEMY_ACTIVATE : LIST_PLAYER_ACTIVATE), trigger,
                     object->m_pScriptObject);
        }
    });
}

void TriggerDeActivateMessages(BSGO_Basic* object, bool flag) {
    proptree::ForEachReferenceInside(object, [&](u16 ref) { TriggerDeActivateMessageList(object, ref, flag); });
}

void TriggerDeActivateMessageList(BSGO_Basic* object, unsigned short entry, bool) {
    // Only flexible triggers know deactivation; the fixed record's six lists cover enter, exit and
    // activation.
    if (!object || entry >> 14 != PROPTREE_KIND_FLEXIBLE) return;
    g_pTriggeringPlayer = PlayerOf(object);
    if (TriggerObject* trigger = proptree::ScriptTriggerOf(entry)) FlexEvent(trigger, PROX_EVENT_PLAYER_DEACTIVATE, object);
}

void TriggerSelectMessages(BSGO_Basic* object) {
    proptree::ForEachReferenceInside(object, [&](u16 ref) { TriggerSelectMessageList(object, ref); });
}

void TriggerSelectMessageList(BSGO_Basic* object, unsigned short entry) {
    if (!object) return;
    if (TriggerObject* trigger = proptree::ScriptTriggerOf(entry)) FlexEvent(trigger, PROX_EVENT_PLAYER_SELECT, object);
}

namespace proptree {

// Any one of these flags makes a box or tank worth updating in the per-frame pass.
constexpr u32 kMovedBits = CStaticObject::FLAG_SCRIPT_TRANSLATE | CStaticObject::FLAG_SCRIPT_ROTATE |
                           CStaticObject::FLAG_MOTION_PLAYBACK;
constexpr u32 kPlayerRelativeMotion = 0x00100000u;

// Walks a kind list; the next handle is read first, since a handler may unlink the current one.
template <typename F> void ForEach(BSGO_Basic* head, F f) {
    for (BSGO_Basic* o = head; o;) {
        // The handler must leave this next object alive, since the walk goes on from the saved
        // pointer.
        BSGO_Basic* next = o->m_pNext;
        f(o);
        o = next;
    }
}

} // namespace proptree

// The per-frame pass: players first, then the other kinds, all of which are tested as enemies. The
// log counts the call even when no tree is loaded.
void UpdateProximityTriggerStatus() {
    ++g_PropTreeLog.updates;
    g_PropTreeLog.clockAtUpdate = BSTimerCurrentTime();
    if (!g_pPBSPHeader) return;
    for (int i = 0; i < g_scene.NumPlayers(); ++i) {
        CPlayerObject* player = g_scene.GetPlayer(i);
        if (player && player->ChecksTriggers()) UpdateProximityTriggerState(&player->m_bsgoPlayer, false, false, false);
    }
    ForEach(g_pGermanList, [](BSGO_Basic* o) { UpdateProximityTriggerState(o, true, false, false); });
    // Animated mechanics skip flexible triggers, so they affect only light volumes and fixed
    // records.
    ForEach(g_pAnimatedMechList, [](BSGO_Basic* o) { UpdateProximityTriggerState(o, true, true, false); });
    ForEach(g_pBoxList, [](BSGO_Basic* o) {
        ISceneNode* node = o->GetSceneNode();
        CStaticObject* object = node ? node->AsStaticObject() : nullptr;
        // A box with none of the flags keeps its last leaf and mask and sends nothing. With the
        // player-relative flag it is still updated, but flexible triggers are left out.
        if (object && (object->m_flags & kMovedBits))
            UpdateProximityTriggerState(o, true, (object->m_flags & kPlayerRelativeMotion) != 0, false);
    });
    ForEach(g_pTankList, [](BSGO_Basic* o) {
        ISceneNode* node = o->GetSceneNode();
        CStaticObject* object = node ? node->AsStaticObject() : nullptr;
        if (object && (object->m_flags & kMovedBits)) UpdateProximityTriggerState(o, true, false, false);
    });
}
