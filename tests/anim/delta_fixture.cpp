#include "tests/anim/delta_fixture.h"

namespace anim_test {

using namespace tools::anim;

DeltaMapInBank::DeltaMapInBank(const DeltaMapData& data, DeltaBreak broken)
    : written(WriteDeltaBank(data, broken)), m_bank(std::make_unique<LoadedBank>(written.bank.image)) {}

DeltaMapInBank::~DeltaMapInBank() {
    for (FnAnim* anim : m_anims)
        MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);
}

FnAnim* DeltaMapInBank::New() {
    if (!map()) return nullptr;
    FnAnim* anim = MemoryPoolManager::gMemoryManager->NewFnAnimAux(map());
    if (anim) m_anims.push_back(anim);
    return anim;
}

DeltaMapData ZeroDeltaData(u16 kind, int elements, int frames, u8 keyShift, int constants, bool keyTimes) {
    DeltaMapData d;
    d.kind = kind;
    const DeltaFormat& f = d.Format();
    d.numFrames = u16(frames);
    d.keyShift = keyShift;
    for (int e = 0; e < elements; ++e)
        d.indices.push_back(u16(f.indexBytes == 1 ? e : SQT_FLOATS * e + 8));
    d.physical.assign(size_t(elements) * f.physicalBytes, 0);
    const int shift = keyShift & 63;
    for (int frame = 0; frame < frames; ++frame) {
        const bool key = (frame & ((1 << shift) - 1)) == 0;
        d.frames.emplace_back(size_t(elements) * (key ? f.keyBytes : f.rowBytes), u8(0));
    }
    if (keyTimes) {
        d.hasKeyTimes = true;
        for (int frame = 1; frame < frames; ++frame)
            d.keyTimes.push_back(u16(2 * frame));
    }
    if (f.constValueBytes) {
        for (int c = 0; c < constants; ++c)
            d.constIndices.push_back(u16(f.indexBytes == 1 ? 80 - c : SQT_FLOATS * (80 - c)));
        d.constValues.assign(size_t(constants) * f.constValueBytes, 0);
    }
    return d;
}

} // namespace anim_test
