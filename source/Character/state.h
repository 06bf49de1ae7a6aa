#pragma once
// Authored states as far as the tasks that play them need one: the state's own animation bank
// (null: the state names animations by their ids in the level bank) and `Cache`, which makes the
// animation handle of one of the state's animation slots. Loading states from their files comes
// later; tests make states in memory. Main thread.

#include "source/Character/animation.h"
#include "source/Character/resource.h"

namespace PrismAnim {
class AnimBank;
}

namespace Norv {
namespace Character {

class State : public Resource {
public:
    explicit State(PrismAnim::AnimBank* bank = nullptr) : m_pBank(bank) {}

    PrismAnim::AnimBank* GetBank() const { return m_pBank; }
    // A new handle on the slot's animation: an index into the state's bank, or an id in the level
    // bank for a state without one.
    Resource::Pointer<Animation> Cache(unsigned int slot) const { return Animation::Alloc(slot, m_pBank); }

private:
    PrismAnim::AnimBank* m_pBank;
};

} // namespace Character
} // namespace Norv
