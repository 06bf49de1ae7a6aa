// The compartment light cache: the frame's slots and the render table.
#include "source/compartment/lightcache.h"

#include "source/display/rendervariable.h"
#include "source/game_logic/gameloop.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cstring>

CLightCache::SSlot CLightCache::ms_slots[CLightCache::kNumSlots];
// The slot of the latest `AcquireSlot`, or -1 when that call found none free.
int CLightCache::ms_iCurrSlot = 0;
// The highest slot handed out this frame; slots are given in order, so those above it have no
// owner.
int CLightCache::ms_iLastSlot = 0;
int CLightCache::ms_iCurrFrame = -1;
CLightCache::CLightBlock CLightCache::ms_CompartmentLights;

namespace {
bool s_bLightCacheSlotsReported = false;
} // namespace

void CLightCache::CLightBlock::AddLight(const CNormColor& colour, const CVector3& position, float radius) {
    const int n = m_numLights.get();
    // A full block drops further lights silently.
    if (n < 0 || n >= kNumLights) return;
    SLight& light = m_lights[n];
    light.red = Clamp0to255(colour.r);
    light.green = Clamp0to255(colour.g);
    light.blue = Clamp0to255(colour.b);
    light.radius = radius;
    light.x = position.x;
    light.y = position.y;
    light.z = position.z;
    light.one = 1.0f;
    // The count doubles as the index of the next free light, so it moves only once the entry is
    // filled.
    m_numLights = n + 1;
}

void CLightCache::RegisterTable() {
    // The block's address is registered, and `CopyToRenderTable` later writes to that same memory.
    RegisterRenderVariable("Compartment::Lights", &ms_CompartmentLights, sizeof ms_CompartmentLights);
}

// Within a frame a compartment keeps its slot: A gets 0, B gets 1, and A again gets 0 with its
// lights emptied. The caller must handle -1.
int CLightCache::AcquireSlot(const CCompartment* compartment) {
    const int frame = GetFrameCount();
    if (frame != ms_iCurrFrame) {
        ms_iCurrSlot = 0;
        ms_iLastSlot = 0;
        ms_iCurrFrame = frame;
        // Owners of the previous frame must go, or `FindSlot` would hand out their old lights. The
        // blocks themselves are emptied only when acquired.
        for (SSlot& slot : ms_slots)
            slot.owner = nullptr;
        ms_slots[0].owner = compartment;
    } else if (const int owned = FindSlot(compartment); owned >= 0) {
        ms_iCurrSlot = owned;
    } else if (ms_iLastSlot + 1 < kNumSlots) {
        ms_iCurrSlot = ++ms_iLastSlot;
        ms_slots[ms_iCurrSlot].owner = compartment;
    } else {
        // Four compartments with trees are drawn per frame; a fifth culls without lights rather than
        // take a slot that does not exist.
        if (!s_bLightCacheSlotsReported)
            DebugMsg("WARNING: more than %d compartments culled in one frame; the others get no lights\n",
                     kNumSlots);
        s_bLightCacheSlotsReported = true;
        // Leaving the old index would point at another compartment's slot.
        ms_iCurrSlot = -1;
        return -1;
    }
    ms_slots[ms_iCurrSlot].block.Reset();
    return ms_iCurrSlot;
}

int CLightCache::FindSlot(const CCompartment* compartment) {
    for (int i = 0; i < kNumSlots; ++i)
        if (ms_slots[i].owner == compartment) return i;
    return -1;
}

void CLightCache::CopyLightsFor(const CCompartment* compartment) {
    // Null is caught first because free slots have a null owner and would match it.
    const int slot = compartment ? FindSlot(compartment) : -1;
    if (slot < 0) return;
    const CLightBlock& block = ms_slots[slot].block;
    CopyToRenderTable(block, block.GetNumLights());
}

void CLightCache::CopyToRenderTable(const CLightBlock& block, int count) {
    count = std::min(std::min(count, block.GetNumLights()), kNumLights);
    // With nothing to copy, the table keeps its previous lights. The test also keeps a negative
    // count from becoming a huge size in the copy.
    if (count <= 0) return;
    std::memcpy(static_cast<void*>(ms_CompartmentLights.m_lights), block.m_lights, sizeof(SLight) * size_t(count));
}

void CLightCache::ResetClass() {
    for (SSlot& slot : ms_slots) {
        slot.block.Reset();
        slot.owner = nullptr;
    }
    ms_iCurrSlot = 0;
    ms_iLastSlot = 0;
    ms_iCurrFrame = -1;
    s_bLightCacheSlotsReported = false;
}
