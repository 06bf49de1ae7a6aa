#pragma once
// Channel maps in a bank for the channel tests: the maps are written with tools/anim's writers,
// each added as an animation so that the bank checks it, and animations are made from any map
// through the memory manager (a bank hands out only its top-level kinds by index).

#include "tests/anim/anim_fixture.h"
#include "tests/support/anim_recorder.h"
#include "tools/anim/channel_writer.h"

namespace anim_test {

class ChannelTest : public AnimTest {
protected:
    void TearDown() override;

    // Adds the map at `offset` as the next animation and answers the offset.
    size_t Add(size_t offset);
    // Finishes and loads the bank (null when refused whole).
    AnimBank* Load();
    // The map at an image offset of the loaded bank.
    const AnimMemoryMap* MapAt(size_t offset);
    // A new animation of the map at `offset` (deleted at the end of the test), or null.
    FnAnim* Make(size_t offset);
    template <typename T> T* MakeAs(size_t offset) { return static_cast<T*>(Make(offset)); }
    // Whether entry `index` was accepted.
    bool Accepted(u32 index) { return loaded && loaded->bank() && loaded->bank()->GetMap(index) != nullptr; }

    tools::anim::BankWriter w;
    std::unique_ptr<LoadedBank> loaded;
    std::vector<FnAnim*> made;
    u32 next = 0;
};

} // namespace anim_test
