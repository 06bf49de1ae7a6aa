// The delta and key channels (kinds 10 to 13): binding, evaluation and the bank's check.

#include "lib/prismanim/fndeltachan.h"

#include "lib/prismanim/animbank.h"
#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/deltadata.h"
#include "lib/prismanim/deltastream.h"
#include "lib/prismanim/quaternion.h"

#include <cstring>
#include <new>

namespace PrismAnim {

namespace {

// Map fields.
constexpr u32 kDataAt = 4;
constexpr u32 kNumFramesAt = 8, kDeltaOutputsAt = 10;          // DeltaChan
constexpr u32 kKeyTimesAt = 8, kNumKeysAt = 12, kKeyOutputsAt = 14; // KeyDeltaChan

bool IsKeyKind(int kind) {
    return kind == AnimTypeId::KeyLerpChan || kind == AnimTypeId::KeyQuatChan;
}

// This has to agree with the stride each class's constructor hands to FnStreamChan: the check
// divides by this one, evaluation by that one.
u32 StrideOf(int kind) {
    return kind == AnimTypeId::DeltaQuatChan || kind == AnimTypeId::KeyQuatChan ? 4 : 1;
}

const u8* Address(u32 word) {
    return word ? ptr32<const u8>::from_word(word).get() : nullptr;
}

} // namespace

// --- DeltaStreamState -------------------------------------------------------------------------------

u32 DeltaStreamState::Output(u32 g) const {
    return load_be_u16(outputs + 2 * size_t(g));
}

void DeltaStreamState::Release() {
    FreeDeltaBuffer(values);
    FreeDeltaBuffer(list);
    values = nullptr;
    list = nullptr;
    listCount = 0;
    capacity = 0;
}

// The binding is cleared before any test, so each early return leaves data null and Ready then
// refuses to evaluate. data is set again only once the value buffer is in hand.
bool DeltaStreamState::Bind(const AnimMemoryMap* map, int kind) {
    data = nullptr;
    outputs = keyTimes = nullptr;
    count = numValues = 0;
    curFrame = -1;
    if (!map || map->GetType() != kind || !AnimBank::IsAccepted(map)) return false;
    const u8* m = map->Bytes();
    const bool key = IsKeyKind(map->GetType());
    const DeltaCompressedData* stream = DeltaCompressedData::At(Address(load_be_u32(m + kDataAt)));
    const u32 n = stream->GetNumValues();
    // The buffer only grows: a stream of 40 values after one of 100 keeps the 100-float buffer.
    // capacity drops to 0 before the allocation, so a failure cannot leave a size without a
    // buffer.
    if (n > capacity) {
        FreeDeltaBuffer(values);
        values = nullptr;
        capacity = 0;
        if (n) {
            values = static_cast<float*>(NewDeltaBuffer(u32(sizeof(float)) * n, "the values of a delta channel"));
            if (!values) return false;
            capacity = n;
        }
    }
    // Cleared, so that a value no evaluation has decoded yet reads as 0.
    if (values) std::memset(values, 0, sizeof(float) * capacity);
    data = stream;
    numValues = n;
    if (key) {
        keyTimes = Address(load_be_u32(m + kKeyTimesAt));
        count = load_be_u16(m + kNumKeysAt);
        outputs = m + kKeyOutputsAt;
    } else {
        count = load_be_u16(m + kNumFramesAt);
        outputs = m + kDeltaOutputsAt;
    }
    // The list keeps the groups of the first mask that the new stream still has.
    int kept = 0;
    // Compacts in place: kept never runs ahead of i, so no entry is overwritten before it is read.
    // With {1, 4, 6} and 5 groups left the result is {1, 4}.
    for (int i = 0; i < listCount; ++i)
        if (list[i] < Groups()) list[kept++] = list[i];
    listCount = kept;
    return true;
}

// A masked evaluation advances curFrame while only the listed groups take in the rows, so the
// others fall behind. Setting curFrame to -1 makes the next MoveTo rebuild from the start instead
// of adding rows to stale values. The test is on the pointer, not on the mask's bits.
void DeltaStreamState::Restart(const BoneMask* mask) {
    if (mask != lastMask) {
        lastMask = mask;
        curFrame = -1;
    }
}

bool DeltaStreamState::EnsureList(const BoneMask* mask) {
    // Without values there is nothing to select and list stays null, so a later stream with values
    // can still have one built.
    if (list || numValues == 0) return true;
    list = static_cast<u16*>(NewDeltaBuffer(u32(sizeof(u16)) * numValues, "the selection list of a delta channel"));
    if (!list) return false;
    listCount = 0;
    // A group's bone comes from its first output index: 27 / 12 is bone 2. Room for one entry per
    // value was reserved, which is enough at either stride.
    for (u32 g = 0; g < Groups(); ++g)
        if (mask->Test(int(Output(g) / SQT_FLOATS))) list[listCount++] = u16(g);
    return true;
}

bool DeltaStreamState::Ready(const BoneMask* mask) {
    if (!data || (numValues && !values)) return false;
    return !mask || EnsureList(mask);
}

// values is both source and destination: the rows up to frame are accumulated onto what the buffer
// already holds. curFrame must therefore change together with the buffer, and successive calls
// must cover the same groups.
void DeltaStreamState::MoveTo(int frame, bool listed) {
    if (listed)
        data->DecompressValues(int(stride), curFrame, frame, values, values, listCount, list);
    else
        data->DecompressValues(0, int(numValues), curFrame, frame, values, values);
    curFrame = frame;
}

void DeltaStreamState::CopyOut(float* pose, bool listed) const {
    const int groups = listed ? listCount : int(Groups());
    for (int k = 0; k < groups; ++k) {
        const u32 g = listed ? list[k] : u32(k);
        const u32 at = Output(g);
        // With stride 4, group 2 reads values 8 to 11 and writes four floats in a row from its
        // single output index.
        for (u32 j = 0; j < stride; ++j)
            pose[at + j] = values[stride * g + j];
    }
}

// --- FnStreamChan ------------------------------------------------------------------------------

FnStreamChan::~FnStreamChan() {
    mState.Release();
}

void FnStreamChan::SetAnimMemoryMap(const AnimMemoryMap* map) {
    FnAnimMemoryMap::SetAnimMemoryMap(map);
    // Bind's answer is dropped here: after a failure data is null, and evaluation, GetLength and
    // the bone query answer false.
    mState.Bind(map, GetType());
}

bool FnStreamChan::GetAnimatedBonesAux(BoneMask* mask, int& count, int& lowest, int& highest) {
    if (!mState.data || !mask) return false;
    for (u32 g = mState.Groups(); g-- > 0;)
        AddAnimatedBone(mask, int(mState.Output(g) / SQT_FLOATS), count, lowest, highest);
    return true;
}

bool FnStreamChan::EvalSQT(float t, float* pose, const BoneMask* mask) {
    // The two entry points hand over to each other only in the case the other handles itself, so
    // the calls cannot go round. Both settle a change of mask before Evaluate, which does not look
    // for one.
    if (mask) return EvalSQTMask(t, pose, mask);
    mState.Restart(nullptr);
    return Evaluate(t, pose, nullptr);
}

bool FnStreamChan::EvalSQTMask(float t, float* pose, const BoneMask* mask) {
    if (!mask) return EvalSQT(t, pose, nullptr);
    mState.Restart(mask);
    return Evaluate(t, pose, mask);
}

// --- FnDeltaChan --------------------------------------------------------------------------------

bool FnDeltaChan::GetLength(float& length) const {
    if (!mState.data) return false;
    // The last frame counts a whole tick: 30 frames lie at ticks 0 to 29 and give a length of 30.
    length = float(mState.count);
    return true;
}

void FnDeltaChan::Eval(float, float t, float* out) {
    Evaluate(t, out, nullptr);
}

bool FnDeltaChan::Evaluate(float t, float* pose, const BoneMask* mask) {
    DeltaStreamState& s = mState;
    if (!s.Ready(mask)) return false;
    const bool listed = mask != nullptr;
    const int stride = int(s.stride);
    // Frames lie at ticks 0, 1, 2, ...: the lookup without a table.
    const DeltaTime at = FindDeltaFrame(t, s.count, nullptr, s.curFrame);
    const int f = at.frame;
    // The buffer stays at frame f. The row to f + 1 is blended into pose below without advancing
    // curFrame, so a later time within the same tick starts from the same values.
    s.MoveTo(f, listed);
    if (!at.interpolate) {
        s.CopyOut(pose, listed);
    } else if (listed) {
        s.data->DecompressValuesIndexed(f, f + 1, s.values, pose, stride, s.outputs, s.listCount, at.frac, s.list);
    } else {
        s.data->DecompressValuesIndexed(0, int(s.numValues), f, f + 1, s.values, pose, stride, s.outputs, at.frac);
    }
    return true;
}

bool FnDeltaLerpChan::EvalWeights(float t, float* out) {
    return Evaluate(t, out, nullptr);
}

bool FnDeltaLerpChan::EvalVel2D(float t, float* out) {
    return Evaluate(t, out, nullptr);
}

// --- FnKeyDeltaChan -------------------------------------------------------------------------------

bool FnKeyDeltaChan::GetLength(float& length) const {
    // The table leaves out key 0, so the last key's tick is entry count - 2: keys at 0, 5 and 12
    // store {5, 12}, entry 1 is 12 and the length is 13.
    if (!mState.data) return false;
    // One key has no table: it lasts a tick.
    length = mState.count < 2 ? 1.0f : float(load_be_u16(mState.keyTimes + 2 * size_t(mState.count - 2)) + 1);
    return true;
}

void FnKeyDeltaChan::Eval(float, float t, float* out) {
    EvalSQT(t, out, nullptr);
}

bool FnKeyDeltaChan::Evaluate(float t, float* pose, const BoneMask* mask) {
    DeltaStreamState& s = mState;
    if (!s.Ready(mask)) return false;
    const bool listed = mask != nullptr;
    // Key k's tick is 0 or keyTimes[k - 1]; one key reads no table. Before key 0, on a key's tick
    // and past the last key the key's values hold.
    const DeltaTime at = FindDeltaFrame(t, s.count, s.count > 1 ? s.keyTimes : nullptr, s.curFrame);
    const int k = at.frame;
    s.MoveTo(k, listed);
    if (!at.interpolate) {
        s.CopyOut(pose, listed);
        return true;
    }
    if (s.stride == 1) {
        if (listed)
            s.data->DecompressValuesIndexed(k, k + 1, s.values, pose, 1, s.outputs, s.listCount, at.frac, s.list);
        else
            s.data->DecompressValuesIndexed(0, int(s.numValues), k, k + 1, s.values, pose, 1, s.outputs, at.frac);
        return true;
    }
    // Quaternions: the next key's beside the held one, blended the shorter way round.
    const int groups = listed ? s.listCount : int(s.Groups());
    for (int i = 0; i < groups; ++i) {
        const u32 g = listed ? s.list[i] : u32(i);
        const float* held = s.values + 4 * size_t(g);
        float next[4];
        // The next key goes into a local, so the held quaternion in values stays at key k, as
        // curFrame says.
        s.data->DecompressValues(int(4 * g), 4, k, k + 1, held, next);
        const COORD4 a{held[0], held[1], held[2], held[3]}, b{next[0], next[1], next[2], next[3]};
        const COORD4 q = QuatBlendShorter(a, b, at.frac);
        std::memcpy(pose + s.Output(g), &q, sizeof q);
    }
    return true;
}

// --- the bank's check ------------------------------------------------------------------------------

bool CheckDeltaChanMap(MapCheck& check) {
    const int kind = check.Kind();
    const bool key = IsKeyKind(kind);
    const u32 stride = StrideOf(kind);
    const ByteView map = check.Map();
    const u32 head = key ? kKeyOutputsAt : kDeltaOutputsAt;
    if (!map.has(0, head)) return check.Refuse("the head (%u bytes) runs past the image", head);
    const char* countName = key ? "numKeys" : "numFrames";
    const u32 count = map.be_u16(key ? kNumKeysAt : kNumFramesAt);
    // Refused before count - 1 is formed below: at 0 the unsigned subtraction would wrap to a huge
    // number of rows.
    if (count == 0) return check.Refuse("%s is 0", countName);
    u32 n = 0;
    if (!CheckDeltaStream(check, map.be_u32(kDataAt), count - 1, "data", n)) return false;
    if (n % stride) return check.Refuse("a quaternion stream holds %u values, not a multiple of 4", n);
    const u32 groups = n / stride;
    // The product is formed in 64 bits so that a large group count cannot wrap. In a DeltaQuatChan
    // map, 8 values make 2 groups and so 4 bytes of indices from offset 10.
    if (!map.has(head, 2 * u64(groups)))
        return check.Refuse("outputIndices (%u entries) run past the image", groups);
    // Each index is checked together with its stride, as CopyOut writes that many floats with no
    // bounds test of its own.
    for (u32 g = 0; g < groups; ++g)
        if (!check.Output(map.be_u16(head + 2 * size_t(g)), stride, "outputIndices")) return false;
    // A key map stores count - 1 ticks, so one key asks for zero entries; the delta maps have no
    // table to check.
    return !key || CheckKeyTimes(check, map.be_u32(kKeyTimesAt), count - 1, false);
}

namespace {
// Builds the object in the caller's block; the size in the same KindOps row has to be that of the
// same T.
template <typename T> FnAnim* Construct(void* block) {
    return new (block) T;
}
} // namespace

const KindOps gDeltaLerpChanOps = {u32(sizeof(FnDeltaLerpChan)), Construct<FnDeltaLerpChan>, CheckDeltaChanMap,
                                   nullptr};
const KindOps gDeltaQuatChanOps = {u32(sizeof(FnDeltaQuatChan)), Construct<FnDeltaQuatChan>, CheckDeltaChanMap,
                                   nullptr};
const KindOps gKeyLerpChanOps = {u32(sizeof(FnKeyLerpChan)), Construct<FnKeyLerpChan>, CheckDeltaChanMap, nullptr};
const KindOps gKeyQuatChanOps = {u32(sizeof(FnKeyQuatChan)), Construct<FnKeyQuatChan>, CheckDeltaChanMap, nullptr};

} // namespace PrismAnim
