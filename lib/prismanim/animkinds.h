#pragma once
// The table of animation kinds: what the memory manager and the bank need to know of each of the
// 26 kinds to create, check and prepare it. Every kind's source file defines its `KindOps`, and
// `gKindOps` (animkinds.cpp) lists them; a kind whose entry is null, or whose entry constructs
// nothing, is not built, and everything that would make one gives null.
//
// Where an object comes from is fixed per kind (`GetKindOrigin`):
//   pool   created in the pool and bound to a map of the bank (`NewFnAnimAux(map)`);
//   owner  created by kind and configured by its owner (kinds 3 to 9), never from a map;
//   bank   one shared native object per map, made when the bank is prepared (kinds 22, 23, 25);
//          deleting it through the manager leaves it alone.
//
// A kind's `check` runs while its bank is constructed, before anything of the map is used: it reads
// only through the `MapCheck` it is given (animbank.h) and refuses the map, with a message, on any
// fault. Its `prepare` runs once per accepted map afterwards (the bank's constructor, or a
// container preparing its children) and keeps whatever the map needs natively with the bank.
// Tests may swap an entry to install a kind of their own, and restore it.

#include "lib/prismanim/fnanim.h"

namespace PrismAnim {

class AnimBank;
class MapCheck;

enum class KindOrigin : u8 { Pool, Owner, Bank };

struct KindOps {
    // sizeof the host object: the pool hands out blocks of it rounded up to 16.
    u32 size;
    // Constructs the kind's object in a block of `size` bytes (16-aligned); null while the kind is
    // only checked.
    FnAnim* (*construct)(void* block);
    // Checks the kind's own fields after the map's head; null when the head is all there is.
    bool (*check)(MapCheck& check);
    // One-time preparation of an accepted map; null when the kind needs none.
    bool (*prepare)(AnimBank& bank, const AnimMemoryMap* map);
};

extern const KindOps* gKindOps[AnimTypeId::NumTypes];

// The built kinds' operations, each defined beside its kind.
extern const KindOps gDeltaLerpChanOps;
extern const KindOps gDeltaQuatChanOps;
extern const KindOps gKeyLerpChanOps;
extern const KindOps gKeyQuatChanOps;
extern const KindOps gDeltaQOps;
extern const KindOps gDeltaQFastOps;
extern const KindOps gDeltaSingleQOps;
extern const KindOps gDeltaF3Ops;
extern const KindOps gDeltaF1Ops;
// Raw, event, state and phase channels (channels.h), containers (containers.h), the bank's own
// animations (stateless.h).
extern const KindOps gRawPoseOps;
extern const KindOps gRawEventOps;
extern const KindOps gRawLinearOps;
extern const KindOps gCycleOps;
extern const KindOps gGraftOps;
extern const KindOps gPoseMirrorOps;
extern const KindOps gPhaseOps;
extern const KindOps gCompoundOps;
extern const KindOps gStateOps;
extern const KindOps gStatelessQOps;
extern const KindOps gStatelessF3Ops;
extern const KindOps gCsisEventOps;
extern const KindOps gPoseAnimOps;
// Blenders (blenders.h, locomotion.h).
extern const KindOps gEventBlenderOps;
extern const KindOps gPoseBlenderOps;
extern const KindOps gRunBlenderOps;
extern const KindOps gTurnBlenderOps;

KindOrigin GetKindOrigin(int kind);

// The built kind's operations, or null (kind not built or outside 0-25).
inline const KindOps* GetKindOps(int kind) {
    return kind >= 0 && kind < AnimTypeId::NumTypes ? gKindOps[kind] : nullptr;
}

// Map offset of the kind's attribute-block pointer (0: the kind has none).
u32 GetKindAttributeOffset(int kind);

} // namespace PrismAnim
