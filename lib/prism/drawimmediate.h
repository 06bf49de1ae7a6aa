#pragma once
// Immediate-mode drawing: `Prism::DrawGouraud` collects coloured vertices one by one and draws them.
//
// PLACEHOLDER until the immediate drawers (DrawArray, DrawGouraud, DrawTextured) are built on the
// render-function template: only what the profiler's charts use, with the real signatures. It draws
// its vertices straight through the graphics processor interface (position and colour, direct, in
// the identity matrix slot, with the current projection), in batches of up to 192 vertices; a
// triangle strip or line strip that fills a batch continues into the next one. Its own primitive
// state (`GetState`) is applied for every batch. Main thread.

#include "lib/prism/geoprimstate.h"
#include "lib/prism/prism_types.h"

namespace Prism {

class DrawGouraud : public PrismInternal::PrismAllocated {
public:
    static constexpr int kBatch = 192;

    DrawGouraud();
    DrawGouraud(const DrawGouraud&) = delete;
    DrawGouraud& operator=(const DrawGouraud&) = delete;

    bool Init();
    void Begin(PrimitiveType type);
    void AddVertex(const COORD3& position, const Colour& colour);
    void End();
    // Draws the pending vertices and empties the buffer.
    void InternalFlush();
    GeoPrimState& GetState() { return mState; }

private:
    COORD3 mCoords[kBatch];
    Colour mColours[kBatch];
    int mPending = 0;
    PrimitiveType mType = PT_POINTLIST;
    GeoPrimState mState;
};

} // namespace Prism
