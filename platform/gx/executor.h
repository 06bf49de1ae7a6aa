#pragma once
// The execution seam of the graphics processor: the command decoder calls an installed executor for
// every draw and copy, in stream order, with the decoded state at that point. The software rasteriser
// (platform/gx/raster) implements it; with none installed (the null back end) draws and copies are
// only journaled and a display copy writes nothing.
//
// Calls come from whichever thread executes the command stream (the CPU thread in the synchronous
// mode), never two at a time. The state and vertex references are valid only during the call.
// Memory handed to a copy has been checked writable for `destBytes`; a copy whose destination is not
// is reported by the decoder and never reaches the executor.

#include "platform/gx/gx_state.h"

struct GxCopyRequest {
    u32 destAddr;  // console address of the destination
    u8* dest;      // the same memory
    u32 destBytes; // bytes the copy writes (external frame buffer: stride x lines x 2; texture: the
                   // tiled size of the destination format)
    bool clear;    // afterwards clear the embedded frame buffer to the copy-clear colour and depth
};

class GxExecutor {
public:
    virtual ~GxExecutor() = default;

    // One primitive command: `count` vertices of `prim` (GXPrimitive, vertex format stripped).
    virtual void draw(const GxPipelineState& state, GXPrimitive prim, const DecodedVertex* vertices,
                      u32 count) = 0;

    // Embedded frame buffer -> external frame buffer (YUV 4:2:2, `state.copy` display fields).
    virtual void copyDisplay(const GxPipelineState& state, const GxCopyRequest& request) = 0;

    // Embedded frame buffer -> texture in memory (`state.copy` texture fields).
    virtual void copyTexture(const GxPipelineState& state, const GxCopyRequest& request) = 0;

    // The texture cache must be dropped (texel memory may have changed).
    virtual void invalidateTextureCache() {}

    // Everything drawn so far must be visible to a following copy or read.
    virtual void pixModeSync() {}

    // The frame in progress was abandoned; the embedded frame buffer is undefined.
    virtual void abortFrame() {}
};
