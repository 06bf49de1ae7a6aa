#pragma once
// The software rasteriser as the graphics processor's executor: the command decoder calls it for every
// draw and copy with the decoded state (platform/gx/executor.h); it maps that state to the
// rasteriser's inputs once per draw, decodes and caches textures, rasterises into its embedded frame
// buffer and performs the display and texture copies into console memory.
//
// Install it with `platform::gx_set_executor(&executor)` (platform/gx/gx_host.h), or `install()`
// for the process-wide instance. Calls arrive on the thread that executes the command stream, one at
// a time. Codes outside their enumeration (a corrupt stream) are replaced by the nearest sound choice
// and reported once through platform::host_error; nothing is read outside the memory the decoder
// checked.

#include "platform/gx/executor.h"
#include "platform/gx/raster/copy.h"
#include "platform/gx/raster/raster.h"
#include "platform/gx/raster/texture_cache.h"

#include <vector>

namespace gx::raster {

class RasterExecutor final : public GxExecutor {
public:
    RasterExecutor();

    void draw(const GxPipelineState& state, GXPrimitive prim, const DecodedVertex* vertices,
              u32 count) override;
    void copyDisplay(const GxPipelineState& state, const GxCopyRequest& request) override;
    void copyTexture(const GxPipelineState& state, const GxCopyRequest& request) override;
    void invalidateTextureCache() override { m_textures.invalidate(); }
    void abortFrame() override {}

    Efb& efb() { return m_efb; }
    Rasteriser& rasteriser() { return m_raster; }
    const TextureCache& textures() const { return m_textures; }
    // Draws through the reference pixel path instead of the fast one (tests).
    void use_reference(bool on) { m_reference = on; }
    // Display copies leave their conversion until the video presents the buffer (the host's front
    // end turns this on: nothing but the video reads external frame buffers). Off by default, so
    // that the buffer holds the picture as soon as the copy has executed.
    void defer_display_copies(bool on) { m_deferDisplayCopies = on; }
    // Display copies are checked but write nothing (a run whose video shows, dumps and digests no
    // picture: the host has no presenter, so nothing would ever convert them); their clears still
    // execute.
    void drop_display_copies(bool on) { m_dropDisplayCopies = on; }
    // Draws are dropped (the host's --no-draw): the state, the copies and the clears still execute.
    void skip_draws(bool on) { m_skipDraws = on; }

    // Maps a decoded state to the rasteriser's draw state; texture maps are resolved through the cache.
    void map_state(const GxPipelineState& in, DrawState& out);

private:
    void set_pixel_format(const GxPipelineState& state);
    // A copy's clear: the copied rectangle to the copy-clear colour and depth.
    void clear_copied(const GxCopySettings& copy, u32 left, u32 top, u32 width, u32 height);

    Efb m_efb;
    Rasteriser m_raster;
    XfMemory m_xf;
    TextureCache m_textures;
    std::vector<Vertex> m_vertices;
    bool m_reference = false;
    bool m_deferDisplayCopies = false;
    bool m_dropDisplayCopies = false;
    bool m_skipDraws = false;
};

// The process-wide executor, installed as the graphics processor's executor.
RasterExecutor& install();

} // namespace gx::raster
