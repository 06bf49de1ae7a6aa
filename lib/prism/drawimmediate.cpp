// Immediate-mode drawing: the array drawer and the Gouraud and textured vertex drawers.

#include "lib/prism/drawimmediate.h"

#include "lib/prism/message.h"
#include "lib/prism/model.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/rendertemplate.h"
#include "lib/prism/viewport.h"
#include "platform/bytes.h"
#include "platform/gx/gx.h"
#include "platform/os/os.h"

#include <cstring>

namespace Prism {

// Draws vertex arrays by pointing the fields of a geometry primitive at successive parts of them
// and drawing a private model once per batch. SingleDraw builds on this: its vertices go into
// fixed buffers that Init binds to an embedded DrawArray, and a full buffer, End or a flush turns
// the pending count into a Draw. The array's lock marks the time in which vertices are being
// written, and Draw refuses to run during it, so the drawing paths unlock first. Init must succeed
// before vertices can be drawn.
alignas(32) unsigned char DrawArray::gParameters[16] = {};
int DrawArray::gRefusedDraws = 0;

namespace {

const char* const kRecordsLabel = "mUserVarData";
const char* const kDisplayListLabel = "Prism::DrawArray Display List";

// Names are compared by content and the first match on the list wins. A null answer is passed on
// by the SingleDraw constructor and is caught later, in Init.
RenderMethod* MethodNamed(const char* name) {
    for (RenderMethod* m = PrismInternal::gpRenderMethodList; m; m = m->mpNext)
        if (std::strcmp(m->mName, name) == 0) return m;
    return nullptr;
}

// A buffer with its leading 32-bit byte count; answers the data behind the count.
unsigned char* AllocateBuffer(unsigned bytes, const char* label) {
    // The count in front lets FreeBuffer give PrismFree the full block size without the owner
    // storing it. The 192 coordinates take 2304 bytes, so the block is 2308 bytes long and the
    // caller's pointer starts 4 bytes in.
    auto* block = static_cast<unsigned char*>(PrismInternal::PrismMalloc(bytes + 4, label));
    if (!block) return nullptr;
    store_be_u32(block, bytes);
    std::memset(block + 4, 0, bytes);
    return block + 4;
}

// Takes the pointer by reference and clears it, so a second call does nothing and Init can see
// that the buffer has to be made again.
void FreeBuffer(unsigned char*& data) {
    if (!data) return;
    unsigned char* block = data - 4;
    PrismInternal::PrismFree(block, load_be_u32(block) + 4);
    data = nullptr;
}

} // namespace

// --- DrawArray -----------------------------------------------------------------------------------

DrawArray::DrawArray() {
    mpModel = new DynamicModel;
    if (!mpModel) PrintMessage(0, "DrawArray: no memory for the model\n");
    mpDisplayList = static_cast<unsigned char*>(PrismInternal::PrismMalloc(kDisplayListSize, kDisplayListLabel));
    if (mpDisplayList) {
        std::memset(mpDisplayList, 0, kDisplayListSize);
        // An all-ones first word marks the list as not yet built, which is what Draw looks for
        // before it offers the list to the method.
        store_be_u32(mpDisplayList, 0xFFFFFFFFu);
    }
}

DrawArray::~DrawArray() {
    if (mpUserVarData) PrismInternal::PrismFree(mpUserVarData, unsigned(mNumVars) * sizeof(UserVar));
    delete mpModel;
    if (mpDisplayList) PrismInternal::PrismFree(mpDisplayList, kDisplayListSize);
}

int DrawArray::OverlapOf(PrimitiveType type) {
    switch (type) {
    case PT_QUADLIST:
    case PT_TRIANGLELIST:
    case PT_LINELIST:
    case PT_POINTLIST:
    case PT_SPRITE: return 0;
    case PT_TRIANGLESTRIP: return 2;
    default: return -1;
    }
}

// The new records are allocated and the primitive added before the old records are freed, so on
// failure the previous binding stays usable. The new records start with stride 0 and no data, so
// variables must be bound again after a change of primitive.
bool DrawArray::SetGeoPrim(GeoPrim* prim) {
    RenderMethod* method = prim ? prim->GetRenderMethod() : nullptr;
    if (!method || !mpModel) return false;
    const int vars = method->FieldCount();
    auto* records = static_cast<UserVar*>(PrismInternal::PrismMalloc(unsigned(vars) * sizeof(UserVar), kRecordsLabel));
    if (!records && vars > 0) return false;
    if (mpModel->AddGeoPrim(prim) < 0) {
        if (records) PrismInternal::PrismFree(records, unsigned(vars) * sizeof(UserVar));
        return false;
    }
    // The size is worked out from mNumVars, which still counts the old records here; it may change
    // only after this call.
    if (mpUserVarData) PrismInternal::PrismFree(mpUserVarData, unsigned(mNumVars) * sizeof(UserVar));
    for (int i = 0; i < vars; ++i)
        records[i] = UserVar{nullptr, 0, -1};
    mpUserVarData = records;
    mNumVars = vars;
    mpGeoPrim = prim;
    return true;
}

bool DrawArray::SetPrimitiveType(PrimitiveType type) {
    mOverlap = OverlapOf(type);
    if (mOverlap == -1) return false;
    mPrimitiveType = type;
    mBatchLimit = kBatchLimit;
    // Batches advance by less than their length when the type shares vertices: a triangle strip
    // has overlap 2, so the step is 65533 while a batch holds up to 65535.
    mBatchStep = kBatchLimit - mOverlap;
    return true;
}

int DrawArray::VarIndex(const char* name) const {
    const RenderMethod* method = mpGeoPrim ? mpGeoPrim->GetRenderMethod() : nullptr;
    if (!method || !name) return -1;
    // The name table may end early with a null entry, so the loop stops at whichever comes first,
    // that entry or the record count.
    for (int i = 0; i < mNumVars && method->mFieldNames[i]; ++i)
        if (std::strcmp(method->mFieldNames[i], name) == 0) return i;
    return -1;
}

// An unknown name leaves the index at -1, and Draw then skips binding the shared parameter block.
bool DrawArray::SetParamName(const char* name) {
    mParamIndex = VarIndex(name);
    return mParamIndex != -1;
}

bool DrawArray::SetVar(const char* name, void* data, int stride, int count) {
    return SetVar(VarIndex(name), data, stride, count);
}

bool DrawArray::SetVar(int index, void* data, int stride, int count) {
    if (index < 0 || index >= mNumVars) return false;
    if (reinterpret_cast<uintptr_t>(data) & 3u)
        PrintMessage(0, "DrawArray: User Var: %s is not aligned to %d-byte boundary!\n",
                     mpGeoPrim->GetRenderMethod()->mFieldNames[index], 4);
    UserVar& record = mpUserVarData[index];
    record.mpData = data;
    record.mStride = stride;
    // A constant goes into the primitive's field at once and Draw passes over its record. An array
    // is just noted here, because its field has to be moved for each batch.
    if (stride == 0) {
        GeoPrimField& field = mpGeoPrim->Fields()[index];
        field.mCount = 1;
        field.SetData(data);
    } else {
        record.mCount = count;
    }
    return true;
}

bool DrawArray::Draw(int vertices) {
    if (mLocked || !mpGeoPrim) return false;
    if (mBatchStep <= 0) {
        // No primitive type was ever set: there is no batch step to cut the array by.
        if (gRefusedDraws++ == 0) PrintMessage(0, "DrawArray: draw before a primitive type was set; refused\n");
        return false;
    }
    mNumVertices = vertices;
    if (vertices <= 0) {
        // Nothing to draw: no batch at all, where the count formula would give one empty batch.
        mNumBatches = 0;
        return true;
    }
    // Taking off the overlap and one more keeps an exact fit from producing an extra batch. For a
    // strip, 65535 vertices give 65532 / 65533 + 1 = 1 batch, while 65536 give 65533 / 65533 + 1 =
    // 2, the second starting at 65533 with 3 vertices.
    mNumBatches = (vertices - mOverlap - 1) / mBatchStep + 1;

    // The first byte of a built list is compared with the primitive type, so a list made for
    // another type is not offered again.
    if (mpDisplayList && (load_be_u32(mpDisplayList) == 0xFFFFFFFFu ||
                          mpDisplayList[0] == static_cast<unsigned char>(mPrimitiveType))) {
        PrismInternal::gpDisplayList = mpDisplayList;
        PrismInternal::gDisplayListSize = kDisplayListSize;
    }
    GeoPrimField* fields = mpGeoPrim->Fields();
    for (int b = 0; b < mNumBatches; ++b) {
        const int start = b * mBatchStep;
        const int count = vertices - start < mBatchLimit ? vertices - start : mBatchLimit;
        if (count <= 0) continue; // an unsplittable type's step can leave a last batch empty
        store_be_u32(gParameters, static_cast<u32>(count));
        for (int i = 0; i < mNumVars; ++i) {
            const UserVar& record = mpUserVarData[i];
            if (record.mStride == 0) continue;
            // A count of -1 follows the batch, so a short last batch is bound with its own length;
            // a fixed count is passed through unchanged.
            fields[i].mCount = record.mCount == -1 ? count : record.mCount;
            fields[i].SetData(static_cast<unsigned char*>(record.mpData) + ptrdiff_t(start) * record.mStride);
        }
        if (mParamIndex >= 0) {
            fields[mParamIndex].mCount = 1;
            fields[mParamIndex].SetData(gParameters);
        }
        mpModel->Draw();
    }
    // The globals are cleared so that a later draw elsewhere does not pick up this array's scratch
    // list.
    PrismInternal::gpDisplayList = nullptr;
    PrismInternal::gDisplayListSize = 0;
    return true;
}

bool DrawArray::SetLocalMatrix(const MATRIX4& m) {
    if (mpModel) mpModel->SetModelMatrix(m);
    return true;
}

// --- the vertex drawers ----------------------------------------------------------------------------

namespace detail {

SingleDraw::SingleDraw(const char* method, PrimitiveType type, bool textured) : mType(type), mTextured(textured) {
    // The lookup happens once, here, and Init does not repeat it, so the render method has to be
    // on the list before a drawer is constructed.
    mGeoPrim.SetRenderMethod(MethodNamed(method));
}

SingleDraw::~SingleDraw() {
    FreeBuffers();
}

void SingleDraw::FreeBuffers() {
    FreeBuffer(mpCoords);
    FreeBuffer(mpColours);
    FreeBuffer(mpUVs);
}

bool SingleDraw::Init() {
    if (!mpCoords) {
        mpCoords = AllocateBuffer(kBatch * 12, mTextured ? "Prism::SingleDraw Coord  Buf" : "Prism::SingleDraw Coord Buf");
        mpColours = AllocateBuffer(kBatch * 4, "Prism::SingleDraw Colour Buf");
        if (mTextured) mpUVs = AllocateBuffer(kBatch * 8, "Prism::SingleDraw UV     Buf");
        // The buffers are kept all together or not at all. AddVertex relies on this when it tests
        // just mpCoords before writing to the others.
        if (!mpCoords || !mpColours || (mTextured && !mpUVs)) {
            PrintMessage(0, "Prism::SingleDraw: no memory for the vertex buffers\n");
            FreeBuffers();
            return false;
        }
    }
    mState.SetPrimitiveType(mType);
    if (!mGeoPrim.GetRenderMethod()) {
        PrintMessage(0, "Prism::SingleDraw: render method not registered; nothing will be drawn\n");
        return false;
    }
    // A repeated Init keeps the buffers and the primitive already set, and goes on to bind the
    // variables anew.
    if (mArray.mpGeoPrim != &mGeoPrim && !mArray.SetGeoPrim(&mGeoPrim)) return false;
    mArray.SetPrimitiveType(mType);
    mArray.SetParamName("Parameters");
    mArray.SetVar("Coordinates", mpCoords, 12, -1);
    mArray.SetVar("Colours", mpColours, 4, -1);
    if (mTextured) {
        mArray.SetVar("UV", mpUVs, 8, -1);
        mArray.SetVar("Texture", nullptr, 0, 0);
    }
    // This is the initial binding; Draw points the field at the shared block for each batch, since
    // SetParamName chose this variable above.
    mArray.SetVar("Parameters", mParameters, 0, 0);
    mArray.SetVar("State", &mState, 0, 0);
    mArray.SetVar("MVMatrix", ViewPort::gpModelViewProjectionMatrix, 0, 0);
    mPending = 0;
    return true;
}

void SingleDraw::Lock() {
    mArray.mLocked = 1;
}

void SingleDraw::DrawPending() {
    if (mArray.mLocked) {
        const RenderMethod* method = mGeoPrim.GetRenderMethod();
        for (int i = 0; method && i < mArray.mNumVars; ++i) {
            const DrawArray::UserVar& record = mArray.mpUserVarData[i];
            if (record.mStride != 0 && record.mCount > 0)
                DCStoreRangeNoSync(record.mpData, u32(record.mCount) * u32(method->mFieldSizes[i]));
        }
        // The same buffer addresses are filled again and again, so vertices cached from an earlier
        // batch must be discarded before the next draw.
        GXInvalidateVtxCache();
        PPCSync();
    }
    // Draw refuses a locked array, so the lock has to go first.
    mArray.mLocked = 0;
    mArray.Draw(mPending);
    mPending = 0;
}

void SingleDraw::Begin(PrimitiveType type) {
    if (type != mType) {
        // Pending vertices belong to the old type, so they are dealt with before any type is
        // changed.
        InternalFlush(); // dropped inside a pair: the array is locked
        mType = type;
        mArray.SetPrimitiveType(type);
        mState.SetPrimitiveType(type);
    }
    // The graphics processor may still be reading the buffers from an earlier draw, so writing
    // starts after it is done.
    RenderContextExtension::WaitForDrawsToComplete();
    Lock();
}

void SingleDraw::End() {
    DrawPending();
}

void SingleDraw::InternalFlush() {
    if (!mArray.mLocked) mArray.Draw(mPending);
    mPending = 0;
}

int SingleDraw::NextSlot() {
    // A full buffer is drawn when the next vertex arrives, not when the last slot is filled. At
    // 192 vertices a strip copies slots 190 and 191 to 0 and 1, and the new vertex gets slot 2.
    // Triangle and quad lists carry nothing, as 192 divides by both 3 and 4.
    if (mPending == kBatch) {
        DrawPending();
        // The wait must come before the copies below, which overwrite slots that the draw just
        // issued reads from.
        RenderContextExtension::WaitForDrawsToComplete();
        Lock();
        // A strip goes on from where the drawn batch ended.
        const int carried = mType == PT_TRIANGLESTRIP ? 2 : mType == PT_LINESTRIP ? 1 : 0;
        for (int i = 0; i < carried; ++i) {
            const int from = kBatch - carried + i;
            std::memcpy(mpCoords + 12 * i, mpCoords + 12 * from, 12);
            std::memcpy(mpColours + 4 * i, mpColours + 4 * from, 4);
            if (mpUVs) std::memcpy(mpUVs + 8 * i, mpUVs + 8 * from, 8);
        }
        mPending = carried;
    }
    return mPending++;
}

void SingleDraw::Store(int slot, const COORD3& position, Colour colour) {
    unsigned char* at = mpCoords + 12 * slot;
    store_be_f32(at, position.x);
    store_be_f32(at + 4, position.y);
    store_be_f32(at + 8, position.z);
    store_be_u32(mpColours + 4 * slot, colour);
}

} // namespace detail

DrawGouraud::DrawGouraud() : SingleDraw("SingleDrawGouraud", PT_POINTLIST, false) {}

void DrawGouraud::AddVertex(const COORD3& position, const Colour& colour) {
    if (!mpCoords) return; // not initialised
    Store(NextSlot(), position, colour);
}

DrawTextured::DrawTextured() : SingleDraw("SingleDrawTexture", PT_TRIANGLESTRIP, true) {}

void DrawTextured::AddVertex(const COORD3& position, const Colour& colour, const COORD2& uv) {
    if (!mpCoords) return; // not initialised
    // Each call uses up a slot, so it is made once and the result shared by all three buffers.
    const int slot = NextSlot();
    Store(slot, position, colour);
    store_be_f32(mpUVs + 8 * slot, uv.x);
    store_be_f32(mpUVs + 8 * slot + 4, uv.y);
}

void DrawTextured::SetTexture(TAR* texture) {
    // Vertices already collected were meant for the old texture, so they go first; inside a
    // Begin/End pair they are discarded instead. Init binds a null texture, so the texture has to
    // be set after it.
    InternalFlush();
    mArray.SetVar("Texture", texture, 0, 0);
}

// Nothing is flushed here, so vertices still pending are drawn after the matrix has changed. Call
// InternalFlush first, outside a pair, when they need the old one.
void DrawTextured::SetModelMatrix(const MATRIX4& m) {
    mArray.SetLocalMatrix(m);
}

} // namespace Prism
