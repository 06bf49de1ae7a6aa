#pragma once
// Immediate-mode drawing: vertices made up each frame (sprites, screen quads, fades, decals,
// tracers, profiler bars) fed to a render method through a geometry primitive built in code and a
// private dynamic model.
//
// `Prism::DrawArray` draws vertex arrays the caller owns (big-endian, as the graphics processor
// reads them). `SetGeoPrim` takes the primitive and makes one variable record per field of its
// method (data, stride, count; count -1 = the batch's vertex count). `Draw(n)` cuts n vertices into
// batches the hardware takes in one draw: at most the batch limit (65535) each, consecutive
// batches `overlap` vertices apart (0 for quads, triangles, lines, points and sprites; 2 for
// triangle strips; -1, not splittable, for line strips, fans, loops, quad strips and polygons, for
// which `SetPrimitiveType` answers false and keeps the previous type, limit and step). For each
// batch every record with a stride moves its field to (count, data + start x stride) and the
// Parameters field points to the shared 16-byte parameter block whose first word (big-endian) is
// the batch's vertex count; the 260-byte scratch display list is offered to the method
// (`PrismInternal::gpDisplayList`) while it is unbuilt (first word -1) or was built for the same
// primitive code. A misaligned `SetVar` pointer is reported at message level 0 and bound anyway.
// Refused: `Draw` while locked (false), and a draw before any primitive type was set (batch step
// 0: reported, false). A draw of 0 vertices sends no batch.
//
// `Prism::DrawGouraud` ("SingleDrawGouraud") and `Prism::DrawTextured` ("SingleDrawTexture") collect
// vertices one by one in 192-vertex buffers made once by `Init` (no allocation while drawing) and
// draw them through their embedded array: `Begin(type)` draws what is pending when the type
// changes (drops it inside a `Begin`/`End` pair), waits until the graphics processor has executed
// every queued command (`RenderContextExtension::WaitForDrawsToComplete`) and locks the array;
// `AddVertex` draws a full buffer and waits again, continuing a triangle strip with vertices 190
// and 191 and a line strip with 191; `End` flushes the caches, unlocks and draws; `InternalFlush`
// draws the pending vertices unless locked and empties the buffer either way. "MVMatrix" is bound
// to the matrix `ViewPort::gpModelViewProjectionMatrix` points to at `Init`. `SetTexture` flushes,
// then binds the texture. The drawers find their render method by name among the registered ones;
// without it they draw nothing.
//
// Main thread only, while drawing; one draw at a time uses the shared parameter block and the
// display-list globals.

#include "lib/prism/geoprim.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/prism_memory.h"
#include "lib/prism/prism_types.h"

namespace Prism {

class DynamicModel;
class TAR;

class DrawArray : public PrismInternal::PrismAllocated {
public:
    static constexpr int kBatchLimit = 65535;
    static constexpr unsigned kDisplayListSize = 260;

    struct UserVar {
        void* mpData;
        int mStride; // bytes; 0 = a constant bound once
        int mCount;  // -1 = the batch's vertex count
    };

    DrawArray();
    ~DrawArray();
    DrawArray(const DrawArray&) = delete;
    DrawArray& operator=(const DrawArray&) = delete;

    bool SetGeoPrim(GeoPrim* prim);
    bool SetPrimitiveType(PrimitiveType type);
    bool SetParamName(const char* name);
    bool SetVar(const char* name, void* data, int stride, int count);
    bool SetVar(int index, void* data, int stride, int count);
    bool Draw(int vertices);
    bool SetLocalMatrix(const MATRIX4& m);

    // The index of the method's variable of that name, or -1.
    int VarIndex(const char* name) const;
    // Vertices shared by consecutive batches of a type; -1 when the type cannot be split.
    static int OverlapOf(PrimitiveType type);

    PrimitiveType mPrimitiveType = PT_POINTLIST;
    DynamicModel* mpModel = nullptr;
    GeoPrim* mpGeoPrim = nullptr;
    UserVar* mpUserVarData = nullptr;
    int mNumVars = 0;
    int mNumBatches = 0;
    int mLocked = 0;
    int mNumVertices = 0;
    int mBatchLimit = 0;
    int mBatchStep = 0;
    int mParamIndex = -1;
    int mOverlap = 0;
    unsigned char* mpDisplayList = nullptr; // kDisplayListSize bytes

    // The parameter block every draw shares; its first word is the batch's vertex count.
    alignas(32) static unsigned char gParameters[16];
    static int gRefusedDraws; // draws before a primitive type was set
};

namespace detail {

// What DrawGouraud and DrawTextured share: the buffers, the embedded array, the pairs and flushes.
class SingleDraw : public PrismInternal::PrismAllocated {
public:
    static constexpr int kBatch = 192;

    SingleDraw(const SingleDraw&) = delete;
    SingleDraw& operator=(const SingleDraw&) = delete;

    bool Init();
    void Begin(PrimitiveType type);
    void End();
    void InternalFlush();
    GeoPrimState& GetState() { return mState; }

    DrawArray& GetArray() { return mArray; }
    int GetPending() const { return mPending; }
    PrimitiveType GetType() const { return mType; }

protected:
    SingleDraw(const char* method, PrimitiveType type, bool textured);
    ~SingleDraw();
    // The slot of the next vertex, after drawing a full buffer.
    int NextSlot();
    void Store(int slot, const COORD3& position, Colour colour);

    unsigned char* mpCoords = nullptr;  // kBatch x 12 bytes (x, y, z big-endian floats)
    unsigned char* mpColours = nullptr; // kBatch x 4 bytes (red, green, blue, alpha)
    unsigned char* mpUVs = nullptr;     // kBatch x 8 bytes (s, t big-endian floats), textured only
    int mPending = 0;
    DrawArray mArray;
    PrimitiveType mType;
    GeoPrimWithFields<7> mGeoPrim;
    GeoPrimState mState;
    alignas(16) unsigned char mParameters[16] = {};

private:
    // Draws the pending vertices (flushing the caches when locked) and unlocks.
    void DrawPending();
    void Lock();
    void FreeBuffers();
    bool mTextured;
};

} // namespace detail

class DrawGouraud : public detail::SingleDraw {
public:
    DrawGouraud();
    void AddVertex(const COORD3& position, const Colour& colour);
};

class DrawTextured : public detail::SingleDraw {
public:
    DrawTextured();
    void AddVertex(const COORD3& position, const Colour& colour, const COORD2& uv);
    void SetTexture(TAR* texture);
    void SetModelMatrix(const MATRIX4& m);
};

} // namespace Prism
