#pragma once
// The flat 2-D set-up of full-screen pictures and message text: one texture-environment stage
// whose colour and alpha are texture 0's, one colour channel, no culling, no depth test or write,
// every pixel passing the alpha test, and the given blending. Whoever draws next must send its own
// state again (the callers forget the cached render state afterwards). Main thread, while drawing.

#include "platform/gx/gx.h"

// The vertex attributes (GeoPrimStateExtension::SetCurrentVertex bits) of such drawing: a
// position and texture coordinate 0.
constexpr unsigned kPositionTexture0Vertex = (1u << 9) | (1u << 14);

void UseTextureColourState(GXBlendMode mode, GXBlendFactor source, GXBlendFactor destination);
