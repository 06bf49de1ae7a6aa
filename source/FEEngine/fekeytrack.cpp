// Key tracks: key lookup, insertion and the track copy.
#include "source/FEEngine/fekeytrack.h"

#include "source/system/debugmsg.h"

#include <algorithm>

// --- copies ------------------------------------------------------------------------------------

void FEKeyTrack::CopyHeader(const FEKeyTrack& source) {
    paramType = source.paramType;
    paramSize = source.paramSize;
    interpType = source.interpType;
    // The done bit travels with the end mode, so a copy of a finished track is skipped by
    // FEKeyInterpFast as well.
    interpAction = source.interpAction;
    length = source.length;
    dataOffset = source.dataOffset;
    baseKey = source.baseKey;
}

void FEKeyTrack::CopyFrom(const FEKeyTrack& source, bool shareKeys) {
    // Without this test a track assigned to itself would purge its keys before copying them.
    if (this == &source) return;
    // Borrowing goes to the list that owns the keys, so that the copy does not depend on the
    // source track staying alive.
    FERefList* owner = const_cast<FERefList&>(source.deltaKeys).GetOwner();
    // A source that borrows is borrowed from even when shareKeys is false, so plain assignment
    // copies keys only from a track that owns them.
    const bool borrow = shareKeys || source.deltaKeys.IsReference();
    CopyHeader(source);
    // If B borrows from A and A is assigned from B, A takes B's header but must keep its keys:
    // purging them would empty the list B reads.
    if (borrow && owner == &deltaKeys) return; // the source shows this track's own keys
    // Own keys go; a borrowed list is only forgotten.
    if (deltaKeys.IsReference())
        deltaKeys.ReferenceList(nullptr);
    else
        deltaKeys.Purge();
    if (borrow) {
        deltaKeys.ReferenceList(owner);
        return;
    }
    // Null puts the first copy at the head; each later copy goes behind the one before, which
    // keeps the time order without a search.
    FEMinNode* after = nullptr;
    for (const FEKeyNode* key = source.GetFirstDeltaKey(); key; key = key->Next()) {
        auto* copy = new FEKeyNode(*key);
        deltaKeys.AddNode(after, copy);
        after = copy;
    }
}

FEKeyTrack& FEKeyTrack::operator=(const FEKeyTrack& source) {
    CopyFrom(source, false);
    return *this;
}

// --- keys --------------------------------------------------------------------------------------

FEKeyNode* FEKeyTrack::GetDeltaKeyAt(long t) const {
    FEKeyNode* key = GetFirstDeltaKey();
    if (!key) return nullptr;
    // With keys at 0, 10 and 20, t = 10 gives the key at 10, t = 11 the one at 20, and t = 50
    // stops at the last key, 20.
    while (key->time < t && key->Next())
        key = key->Next();
    return key;
}

FEKeyNode* FEKeyTrack::GetKeyAt(long t) {
    if (t < 0 || !HasDeltaKeys()) return &baseKey;
    return GetDeltaKeyAt(t);
}

bool FEKeyTrack::InsertKey(FEKeyNode* key) {
    if (!key) return false;
    if (deltaKeys.IsReference()) {
        DebugMsg("FEKeyTrack::InsertKey: the track borrows its keys; key at %d refused\n", key->time);
        return false;
    }
    // Behind the last key that is not later than the new one.
    FEMinNode* after = deltaKeys.GetTail();
    // With keys at 10, 10 and 20, a new key at 10 passes 20 and lands behind the second 10. If
    // every key is later, after ends as null and the new key becomes the head.
    while (after && static_cast<FEKeyNode*>(after)->time > key->time)
        after = after->prev;
    deltaKeys.AddNode(after, key);
    return true;
}

FEKeyNode* FEKeyTrack::CreateKeyAt(long t) {
    for (FEKeyNode* key = GetFirstDeltaKey(); key; key = key->Next())
        if (key->time == t) return key;
    auto* key = new FEKeyNode;
    key->time = static_cast<s32>(t);
    if (!InsertKey(key)) {
        // A refused key still belongs to this method, so it is freed here.
        delete key;
        return nullptr;
    }
    return key;
}

bool FEKeyTrack::SetKeyValueAt(long t, const FEVector3& v) {
    // With the done bit left set, FEKeyInterpFast would skip the track and the new value would not
    // reach the field.
    ClearDone();
    if (t == -1) {
        baseKey.Set(v);
        return false;
    }
    // This has to be asked before CreateKeyAt, after which a key at t exists either way.
    const bool existed = [&] {
        for (FEKeyNode* key = GetFirstDeltaKey(); key; key = key->Next())
            if (key->time == t) return true;
        return false;
    }();
    FEKeyNode* key = CreateKeyAt(t);
    if (!key) return false;
    const auto base = baseKey.Get<FEVector3>();
    // FEInterpLinear adds the base back: base x 10 and v.x 25 store 15. Changing the base later
    // therefore shifts the result of every delta key.
    key->Set(FEVector3{v.x - base.x, v.y - base.y, v.z - base.z});
    return !existed;
}

bool FEKeyTrack::SetKeyValueAt(long t, const FEColor& c) {
    ClearDone();
    if (t == -1) {
        baseKey.Set(c);
        return false;
    }
    const bool existed = [&] {
        for (FEKeyNode* key = GetFirstDeltaKey(); key; key = key->Next())
            if (key->time == t) return true;
        return false;
    }();
    FEKeyNode* key = CreateKeyAt(t);
    if (!key) return false;
    key->Set(c - baseKey.Get<FEColor>());
    return !existed;
}

// --- bounds ------------------------------------------------------------------------------------

u32 FEKeyTrack::GetValueSize() const {
    // The type is checked before it indexes the size table, since it may lie outside it. An
    // unknown type counts by paramSize alone.
    const u32 typeSize = paramType < FE_NUM_PARAM_TYPES ? static_cast<u32>(FEKeyTypeSize[paramType]) : 0;
    return std::max<u32>(paramSize, typeSize);
}

bool FEKeyTrack::FitsDataBlock(u32 dataSize) const {
    // A negative offset must be refused before GetByteOffset turns it into a huge unsigned number.
    // At word offset 16, a 12-byte value needs a block of at least 76 bytes.
    if (dataOffset < 0 || paramSize > FE_KEY_VALUE_SIZE) return false;
    return GetByteOffset() + GetValueSize() <= dataSize;
}
