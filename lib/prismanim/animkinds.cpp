// The kinds table: which kinds are built, and where each kind's objects come from.

#include "lib/prismanim/animkinds.h"

namespace PrismAnim {

// Kinds are listed here as they are built.
const KindOps* gKindOps[AnimTypeId::NumTypes] = {};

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
