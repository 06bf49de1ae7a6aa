// Character animation class calls (placeholder).
#include "source/Character/animation.h"

#include "lib/prism/dynamicloader.h"
#include "platform/bytes.h"
#include "source/display/rendervariable.h"

int Norv::Character::Animation::s_inits = 0;
int Norv::Character::Animation::s_updates = 0;
int Norv::Character::Animation::s_shutdowns = 0;
int Norv::Character::SkeletonData::s_shutdowns = 0;

alignas(32) unsigned char Norv::Character::SkeletonData::s_animationBuffer[kAnimationMatrices * kMatrixBytes] = {};

void Norv::Character::Animation::Init() {
    ++s_inits;
    unsigned char* buffer = SkeletonData::s_animationBuffer;
    for (int m = 0; m < SkeletonData::kAnimationMatrices; ++m)
        for (int i = 0; i < 16; ++i)
            store_be_f32(buffer + m * SkeletonData::kMatrixBytes + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    RegisterRenderVariable("PrismAnimationBuffer", buffer, sizeof SkeletonData::s_animationBuffer);
}

void Norv::Character::SkeletonData::Shutdown() {
    ++s_shutdowns;
    Prism::DynamicLoader::UnRegisterVar("PrismAnimationBuffer");
}
