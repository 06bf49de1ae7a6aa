// Front-end objects: construction, the copy, scripts and position changes.
#include "source/FEEngine/feobject.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fepool.h"
#include "source/system/debugmsg.h"

// --- construction ------------------------------------------------------------------------------

FEObject::FEObject() : guid(FEEngine::SysGUID++) {}

FEObject::FEObject(const FEObject& source, bool shareKeys)
    : guid(FEEngine::SysGUID++), type(source.type), flags(source.flags), renderContext(source.renderContext),
      resourceIndex(source.resourceIndex), resourceHandle(source.resourceHandle) {
    // The values arrive with the next evaluation of the copy's tracks.
    SetDataSize(source.dataSize);
    // SetName also derives the hash, and for a null name that gives 0xFFFFFFFF, so the source's
    // stored hash has to be put back afterwards.
    SetName(source.name);
    if (!source.name) nameHash = source.nameHash; // the file's hash when no name was kept
    for (auto* r = static_cast<FEMessageResponse*>(source.responses.head); r;
         r = static_cast<FEMessageResponse*>(r->next))
        responses.AddTail(new FEMessageResponse(*r));

    // Appending in source order keeps both lists parallel, which the follow-on loop below depends
    // on when it walks them in step.
    for (auto* s = static_cast<FEScript*>(source.scripts.head); s; s = static_cast<FEScript*>(s->next))
        scripts.AddTail(new FEScript(*s, shareKeys));
    // Assigned directly, not through SetCurrentScript: the data block is still zeroed, so move-to
    // deltas worked out now would start from zero, and with shared keys they would be written into
    // the source's own keys.
    if (source.currentScript) currentScript = FindScript(source.currentScript->nameHash);
    // Follow-ons point at the copies with the same hashes.
    auto* copy = static_cast<FEScript*>(scripts.head);
    // Runs only after every script is copied, because a follow-on may stand later in the list than
    // the script that names it.
    for (auto* s = static_cast<FEScript*>(source.scripts.head); s && copy;
         s = static_cast<FEScript*>(s->next), copy = static_cast<FEScript*>(copy->next))
        copy->nextScript = s->nextScript ? FindScript(s->nextScript->nameHash) : nullptr;
}

FEObject::~FEObject() {
    ObjDataPool.Free(data);
    Pvx_free(name);
    // The lists delete the scripts and responses.
}

FEObject* FEObject::Clone(bool shareKeys) {
    return FE_NEW(FEObject)(*this, shareKeys);
}

void FEObject::SetDataSize(unsigned long size) {
    // The old block goes back before the new one is taken, so field values do not survive a
    // resize. If no block comes back, dataSize stays 0 and the bounds-checked helpers refuse every
    // access.
    ObjDataPool.Free(data);
    data = ObjDataPool.Alloc(size);
    dataSize = data ? static_cast<u32>(size) : 0;
    // The pool hands blocks out as they were left.
    if (data) std::memset(data, 0, dataSize);
}

void FEObject::SetName(const char* newName) {
    // Duplicated before the old name is freed, so newName may point at the present name.
    char* copy = FE_STRDUP(newName);
    Pvx_free(name);
    name = copy;
    nameHash = FEHashUpper(name);
}

// --- scripts -----------------------------------------------------------------------------------

FEScript* FEObject::FindScript(unsigned long hash) const {
    for (auto* s = static_cast<FEScript*>(scripts.head); s; s = static_cast<FEScript*>(s->next))
        if (s->nameHash == hash) return s;
    return nullptr;
}

FEMessageResponse* FEObject::FindResponse(unsigned long message) const {
    for (auto* r = static_cast<FEMessageResponse*>(responses.head); r; r = static_cast<FEMessageResponse*>(r->next))
        if (r->message == message) return r;
    return nullptr;
}

void FEObject::SetCurrentScript(FEScript* script) {
    // Set before the call below, which works on currentScript. A null script just leaves the
    // object with none.
    currentScript = script;
    if (script) SetupMoveToTracks();
}

void FEObject::SetScript(FEScript* script, bool restart) {
    // Without restart, asking for the running script again leaves its clock and its move-to keys
    // alone.
    if (!restart && script == currentScript) return;
    SetCurrentScript(script);
    if (script) script->currentTime = 0;
}

void FEObject::SetScript(unsigned long hash, bool restart) {
    FEScript* script = FindScript(hash);
    if (!script) {
        DebugMsg("FEObject::SetScript: object %08x has no script %08lx\n", guid, hash);
        return;
    }
    SetScript(script, restart);
}

void FEObject::SetupMoveToTracks() {
    FEScript* script = currentScript;
    if (!script) return;
    for (s32 i = 0; i < script->trackCount; ++i) {
        FEKeyTrack& track = script->tracks[i];
        // Comes before the interpolation test so that tracks of every type lose their done bit,
        // not just the move-to ones.
        track.ClearDone();
        if (track.interpType != FE_INTERP_MOVE_TO && track.interpType != FE_INTERP_MOVE_TO_UNUSED) continue;
        // The key list's owner holds the key, even when the track borrows it.
        FEKeyNode* first = track.GetFirstDeltaKey();
        // A field outside the block would read as zero and produce a false delta, so such a track
        // keeps the key it has.
        if (!first || !track.FitsDataBlock(dataSize)) continue;
        const u32 at = track.GetByteOffset();
        const FEKeyNode& base = track.baseKey;
        switch (track.paramType) {
        case FE_PARAM_INTEGER:
            // Subtracted as unsigned so that extreme values wrap instead of overflowing. With the
            // field at 10 and the base at 4 the key becomes 6, and base plus key gives back 10.
            first->Set(static_cast<s32>(GetData<u32>(at) - base.Get<u32>()));
            break;
        case FE_PARAM_FLOAT:
            first->Set(GetData<float>(at) - base.Get<float>());
            break;
        case FE_PARAM_VECTOR2: {
            const auto c = GetData<FEVector2>(at), b = base.Get<FEVector2>();
            first->Set(FEVector2{c.x - b.x, c.y - b.y});
            break;
        }
        case FE_PARAM_VECTOR3: {
            const auto c = GetData<FEVector3>(at), b = base.Get<FEVector3>();
            first->Set(FEVector3{c.x - b.x, c.y - b.y, c.z - b.z});
            break;
        }
        case FE_PARAM_QUATERNION:
            first->Set(FEQuatDifference(GetData<FEQuaternion>(at), base.Get<FEQuaternion>()));
            break;
        case FE_PARAM_COLOR:
            // The difference is not clamped, so a channel going from base 200 to a present 50
            // keeps its -150.
            first->Set(GetData<FEColor>(at) - base.Get<FEColor>());
            break;
        default:
            break;
        }
    }
}

// --- position ----------------------------------------------------------------------------------

u32 FEObject::GetDataOffset(FEKeyTrack_Indices index) {
    // The table counts 4-byte words: the position track, index 2, has word 7 and so byte 28, where
    // GetPosition reads. The 0 for a bad index is also the colour's offset, so it cannot serve as
    // an error mark.
    if (index < 0 || index >= FE_NUM_TRACK_INDICES) return 0;
    return static_cast<u32>(FETrackOffsets[index]) * 4;
}

void FEObject::SetTrackValue(FEKeyTrack_Indices index, const FEVector3& value, bool relative) {
    const auto apply = [&](FEVector3 v) {
        return relative ? FEVector3{v.x + value.x, v.y + value.y, v.z + value.z} : value;
    };
    // Covers all scripts, not just the current one, so the new value still holds after a script
    // change. A relative move shifts each base from its own value: bases of 10 and 50 moved by 5
    // become 15 and 55, while an absolute value replaces both.
    for (auto* s = static_cast<FEScript*>(scripts.head); s; s = static_cast<FEScript*>(s->next)) {
        FEKeyTrack* track = s->FindTrack(index);
        if (!track) continue;
        track->baseKey.Set(apply(track->baseKey.Get<FEVector3>()));
        track->ClearDone();
    }
    // The block is updated as well, so GetData returns the new value at once, before the tracks
    // are next evaluated.
    const u32 at = GetDataOffset(index);
    SetData(at, apply(GetData<FEVector3>(at)));
}

namespace fe_object_position {

// The bounds are doubles, so the comparison is made in double precision. A NaN fails both tests
// and counts as a move.
bool close_to(float v, float w) {
    return w - 1e-6 <= v && v <= w + 1e-6;
}

} // namespace fe_object_position

void FEObject::SetPosition(const FEVector3& position, bool relative) {
    using fe_object_position::close_to;
    if (type >= 256) return;
    // A relative position is itself the distance moved, so it is compared with zero; an absolute
    // one is compared with the present position. This must be read before SetTrackValue overwrites
    // it.
    const FEVector3 from = relative ? FEVector3{} : GetPosition();
    const bool still = close_to(position.x, from.x) && close_to(position.y, from.y) && close_to(position.z, from.z);
    if (!still) flags |= FE_OBJ_CHANGED;
    // Runs even for a nil move, because the base keys of other scripts may differ from the value
    // in the data block.
    SetTrackValue(FE_TRACK_POSITION, position, relative);
}

// --- kinds -------------------------------------------------------------------------------------

FEObject* FEImage::Clone(bool shareKeys) {
    // Each kind overrides Clone to build its own class, so a copy made through an FEObject pointer
    // keeps the fields of the derived type.
    return FE_NEW(FEImage)(*this, shareKeys);
}
FEObject* FEColoredImage::Clone(bool shareKeys) {
    return FE_NEW(FEColoredImage)(*this, shareKeys);
}
FEObject* FEAnimImage::Clone(bool shareKeys) {
    return FE_NEW(FEAnimImage)(*this, shareKeys);
}
FEObject* FESimpleImage::Clone(bool shareKeys) {
    return FE_NEW(FESimpleImage)(*this, shareKeys);
}
FEObject* FEMovie::Clone(bool shareKeys) {
    return FE_NEW(FEMovie)(*this, shareKeys);
}

FEString::FEString(const FEString& source, bool shareKeys)
    : FEObject(source, shareKeys), text(source.text), justification(source.justification), sl(source.sl),
      sw(source.sw) {
    // SetLabel raises FE_OBJ_CHANGED, so a copied string starts out marked as changed whatever the
    // source's flags were.
    SetLabel(source.label);
    if (!source.label) labelHash = source.labelHash; // the file's hash when no label name was kept
    // Copying the text need not bring its spare room along, so the buffer is grown to the source's
    // capacity.
    if (text.GetCapacity() < source.text.GetCapacity()) text.SetLength(source.text.GetCapacity());
}

FEString::~FEString() {
    Pvx_free(label);
}

FEObject* FEString::Clone(bool shareKeys) {
    return FE_NEW(FEString)(*this, shareKeys);
}

void FEString::SetLabel(const char* newLabel) {
    // As in SetName, the copy is made first so that newLabel may be the present label.
    char* copy = FE_STRDUP(newLabel);
    Pvx_free(label);
    label = copy;
    labelHash = FEHashUpper(label);
    flags |= FE_OBJ_CHANGED;
}
