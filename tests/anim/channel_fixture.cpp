/*
 * Collects channel maps in one bank and makes animations from them by image offset. Call Add
 * first, then Load, then Make, since MapAt needs the loaded image.
 */
#include "tests/anim/channel_fixture.h"

namespace anim_test {

void ChannelTest::TearDown() {
    // Animations go before the bank that holds their maps, and both before the base teardown.
    for (FnAnim* anim : made)
        MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);
    made.clear();
    loaded.reset();
    AnimTest::TearDown();
}

size_t ChannelTest::Add(size_t offset) {
    w.add_animation(0x100 + next++, offset);
    return offset;
}

AnimBank* ChannelTest::Load() {
    loaded = std::make_unique<LoadedBank>(w.finish().image);
    return loaded->bank();
}

const AnimMemoryMap* ChannelTest::MapAt(size_t offset) {
    return reinterpret_cast<const AnimMemoryMap*>(loaded->image().data() + offset);
}

FnAnim* ChannelTest::Make(size_t offset) {
    FnAnim* anim = MemoryPoolManager::gMemoryManager->NewFnAnimAux(MapAt(offset));
    if (anim) made.push_back(anim);
    return anim;
}

} // namespace anim_test
