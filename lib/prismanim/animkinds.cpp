// The kinds table: which kinds are built, and where each kind's objects come from.

#include "lib/prismanim/animkinds.h"

namespace PrismAnim {

const KindOps* gKindOps[AnimTypeId::NumTypes] = {
    &gRawPoseOps,         // 0 raw pose channel
    &gRawEventOps,        // 1 raw event channel
    &gRawLinearOps,       // 2 raw linear channel
    &gCycleOps,           // 3 cycle
    &gEventBlenderOps,    // 4 event blender
    &gGraftOps,           // 5 graft
    &gPoseBlenderOps,     // 6 pose blender
    &gPoseMirrorOps,      // 7 pose mirror
    &gRunBlenderOps,      // 8 run blender
    &gTurnBlenderOps,     // 9 turn blender
    &gDeltaLerpChanOps,   // 10
    &gDeltaQuatChanOps,   // 11
    &gKeyLerpChanOps,     // 12
    &gKeyQuatChanOps,     // 13
    &gPhaseOps,           // 14 phase channel
    &gCompoundOps,        // 15 compound channel
    &gStateOps,           // 16 raw state channel
    &gDeltaQOps,          // 17
    &gDeltaQFastOps,      // 18
    &gDeltaSingleQOps,    // 19
    &gDeltaF3Ops,         // 20
    &gDeltaF1Ops,         // 21
    &gStatelessQOps,      // 22 stateless rotation
    &gStatelessF3Ops,     // 23 stateless float triples
    &gCsisEventOps,       // 24 event channel
    &gPoseAnimOps,        // 25 pose animation
};

KindOrigin GetKindOrigin(int kind) {
    switch (kind) {
    case AnimTypeId::Cycle:
    case AnimTypeId::EventBlender:
    case AnimTypeId::Graft:
    case AnimTypeId::PoseBlender:
    case AnimTypeId::PoseMirror:
    case AnimTypeId::RunBlender:
    case AnimTypeId::TurnBlender:
        return KindOrigin::Owner;
    case AnimTypeId::StatelessQ:
    case AnimTypeId::StatelessF3:
    case AnimTypeId::PoseAnim:
        return KindOrigin::Bank;
    default:
        return KindOrigin::Pool;
    }
}

u32 GetKindAttributeOffset(int kind) {
    switch (kind) {
    case AnimTypeId::CompoundChannel:
    case AnimTypeId::StatelessQ:
    case AnimTypeId::StatelessF3:
        return 4;
    default:
        return 0;
    }
}

} // namespace PrismAnim
