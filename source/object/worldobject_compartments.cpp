// Co-op hop counts from the objective's compartment over the level's connection masks.
#include "source/object/worldobject.h"

#include "source/ai_script/bsutil.h"
#include "source/ai_script/compartmentlinks.h"

namespace worldobject_compartments {
namespace {

constexpr int kSeparator = -1;

int clamp_count(int count) {
    return count > COOP_MAX_COMPARTMENTS ? COOP_MAX_COMPARTMENTS : count;
}

// A first-in first-out queue of ids and level separators. Each id enters once (the visited mask
// admits it) and at most one separator per level is in it, so 2 x 32 + 2 entries always suffice.
class HopQueue {
public:
    bool push(int value) {
        if (m_count == kCapacity) return false;
        m_items[(m_head + m_count) % kCapacity] = value;
        ++m_count;
        return true;
    }
    int pop() {
        const int value = m_items[m_head];
        m_head = (m_head + 1) % kCapacity;
        --m_count;
        return value;
    }
    int size() const { return m_count; }
    int front() const { return m_items[m_head]; }

private:
    static constexpr int kCapacity = 2 * COOP_MAX_COMPARTMENTS + 2;
    int m_items[kCapacity] = {};
    int m_head = 0;
    int m_count = 0;
};

} // namespace
} // namespace worldobject_compartments

int CWorldObject::GetAllNeighbours(int compartment, int count, u32* visited, int out[32]) {
    if (!g_pCptConnectionData || !visited || compartment < 0 || compartment >= COOP_MAX_COMPARTMENTS) return 0;
    count = worldobject_compartments::clamp_count(count);
    const u32 mask = g_pCptConnectionData[compartment];
    int n = 0;
    for (int j = 0; j < count; j++) {
        const u32 bit = CompartmentBit(j);
        if ((mask & bit) && !(*visited & bit)) {
            *visited |= bit;
            out[n++] = j;
        }
    }
    return n;
}

void CWorldObject::AssignCptDistancesFromObjective(int count, int objective, int expected) {
    using worldobject_compartments::HopQueue;
    using worldobject_compartments::kSeparator;
    if (!g_pCptConnectionData || !g_pCptDistancesFromObjective) return;
    count = worldobject_compartments::clamp_count(count);
    if (count <= 0 || objective < 0 || objective >= count) return;

    HopQueue queue;
    queue.push(objective);
    queue.push(kSeparator);
    u32 visited = CompartmentBit(objective);
    int level = 0;
    while (!(visited == static_cast<u32>(expected) && queue.size() <= 1)) {
        // Only the separator left: what the search has not reached cannot be reached.
        if (queue.size() == 1 && queue.front() == kSeparator) break;
        const int entry = queue.pop();
        if (entry == kSeparator) {
            ++level;
            queue.push(kSeparator);
            continue;
        }
        g_pCptDistancesFromObjective[entry] = level;
        int neighbours[COOP_MAX_COMPARTMENTS];
        const int n = GetAllNeighbours(entry, count, &visited, neighbours);
        for (int i = 0; i < n; i++)
            queue.push(neighbours[i]);
    }
}
