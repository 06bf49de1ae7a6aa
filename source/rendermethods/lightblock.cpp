// The directional lights of the light block.
#include "source/rendermethods/lightblock.h"

#include "lib/prism/geoprim.h"
#include "platform/gx/gx.h"
#include "source/rendermethods/fielddata.h"
#include "source/system/debugmsg.h"

namespace RenderMethods {

namespace {

constexpr GXColor kWhite = {255, 255, 255, 255};
constexpr float kDirectionalDistance = 1048576.0f; // 2^20

GXColor BlockColour(const u8* rgb) {
    // Truncation rounds down within the scale: 0.5 becomes 127.5 and is stored as 127.
    return GXColor{LowByteOfTruncated(ReadFloat(rgb, 0) * 255.0f),
                   LowByteOfTruncated(ReadFloat(rgb, 1) * 255.0f),
                   LowByteOfTruncated(ReadFloat(rgb, 2) * 255.0f), 255};
}

// The block as it may be read: data of a primitive built by code, or all 112 bytes inside the
// object being drawn or inside the registered variable the field names.
const void* ReadableBlock(const void* lightSources) {
    // A null block passes straight through, so an object without lights is not counted as a
    // foreign block.
    if (!lightSources || PrismInternal::DrawnReadableBytes(lightSources, kLightBlockSize) >= kLightBlockSize)
        return lightSources;
    // The post-increment counts each refused block but prints the warning for the first one only,
    // as this can run for every object drawn.
    if (gForeignLightBlocks++ == 0)
        DebugMsg("WARNING: render method: a light block that lies neither inside the model object nor in a "
                 "registered variable of 112 bytes; no lights\n");
    return nullptr;
}

} // namespace

int gForeignLightBlocks = 0;

u32 LoadLightBlock(const void* lightSources, const void* viewMatrix) {
    lightSources = ReadableBlock(lightSources);
    Prism::Transform rotation = ReadMatrix(viewMatrix);
    // Directions go through TransformPoint below, which would add the view translation; clearing
    // it leaves the rotation part alone to act on them.
    rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
    rotation.m[3][3] = 1.0f;

    // The channel is set up before the null check, so a missing block still leaves defined
    // registers and not those of the previous draw.
    GXSetNumChans(1);
    GXSetChanMatColor(GX_COLOR0A0, kWhite);
    const u8* block = static_cast<const u8*>(lightSources);
    GXSetChanAmbColor(GX_COLOR0A0, block ? BlockColour(block + 96) : GXColor{0, 0, 0, 255});
    if (!block) return 0;

    u32 mask = 0;
    for (int i = 0; i < 3; ++i) {
        const u8* colour = block + 48 + 16 * i;
        // An exact test: a very dim light is still loaded.
        if (ReadFloat(colour, 0) == 0.0f && ReadFloat(colour, 1) == 0.0f && ReadFloat(colour, 2) == 0.0f)
            continue;
        const u8* direction = block + 16 * i;
        const COORD3 d = {ReadFloat(direction, 0), ReadFloat(direction, 1), ReadFloat(direction, 2)};
        COORD3 p;
        rotation.TransformPoint(d, p);
        GXLightObj light{};
        GXInitLightColor(&light, BlockColour(colour));
        GXInitLightPos(&light, p.x * kDirectionalDistance, p.y * kDirectionalDistance,
                       p.z * kDirectionalDistance);
        // The slot follows the block index even when earlier lights are skipped: with only lights
        // 0 and 2 coloured, the mask is 1 | 4 = 5.
        const u32 id = GX_LIGHT0 << i;
        GXLoadLightObjImm(&light, static_cast<GXLightID>(id));
        mask |= id;
    }
    return mask;
}

} // namespace RenderMethods
