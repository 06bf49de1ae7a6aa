// Geometry primitive state: the setters, Use with its cache of the last state applied, the
// render context's states and the vertex descriptor.

#include "lib/prism/geoprimstate.h"

#include "lib/prism/rendercontext.h"
#include "platform/gx/gx.h"

namespace Prism {

// Translates a state record into GX calls, leaving out some whose values match the last state
// applied. The setters only change the record; Use sends it to the hardware, comparing it with
// gCurrentState and then storing it there. Culling and depth also depend on frame-wide settings,
// so they bypass that comparison, and SetRenderContextStates can send them again from the stored
// state. The vertex descriptor has a separate cache of its attribute set and data type.
constinit GeoPrimStateExtension GeoPrimStateExtension::gCurrentState{};
constinit int GeoPrimStateExtension::gStateInitialized = 0;
constinit int GeoPrimStateExtension::gCullClockwise = 0;
constinit int GeoPrimStateExtension::gZWritesEnable = 1;
constinit int GeoPrimStateExtension::gColourWritesEnable = 1;
constinit unsigned GeoPrimStateExtension::gVertexFormat = 0;
constinit unsigned GeoPrimStateExtension::gVertexDataType = 0;

namespace {

// A state's words may come from a model object: only the bits the hardware field holds are sent.
GXCompare Compare(s32 v) {
    return static_cast<GXCompare>(v & 7);
}
GXBlendFactor Factor(s32 v) {
    return static_cast<GXBlendFactor>(v & 7);
}

// Culling and depth mode from a state and the frame's settings; sent every time.
void SendCullAndDepth(const GeoPrimStateExtension& s) {
    bool clockwise = GeoPrimStateExtension::gCullClockwise != 0;
    // Zero leaves the choice to the frame's setting; 2 means clockwise and other values the
    // opposite. mDepthWrites below works alike, with 1 for on and other nonzero values for off.
    if (s.mCullDirection != 0) clockwise = s.mCullDirection == 2;
    GXSetCullMode(s.mCullEnable != 0 ? (clockwise ? GX_CULL_FRONT : GX_CULL_BACK) : GX_CULL_NONE);

    bool writes = GeoPrimStateExtension::gZWritesEnable != 0;
    if (s.mDepthWrites != 0) writes = s.mDepthWrites == 1;
    // The depth test itself stays enabled; only the comparison and the writes vary.
    GXSetZMode(GX_TRUE, Compare(s.mDepthTestMethod), writes ? GX_TRUE : GX_FALSE);
}

void SendBlend(int mode, const GeoPrimStateExtension& s) {
    switch (mode) {
    case ABM_BLEND:
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        break;
    case ABM_ADD:
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_COPY);
        break;
    case ABM_ATTENUATE:
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ZERO, GX_LO_COPY);
        break;
    case ABM_MODULATE:
        GXSetBlendMode(GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_ZERO, GX_LO_COPY);
        break;
    case ABM_SUBTRACT:
        // GX subtracts the source from the destination in this mode and ignores both factors.
        GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
        break;
    case ABM_CUSTOM:
        GXSetBlendMode(static_cast<GXBlendMode>(s.mCustomBlendMode & 7), Factor(s.mCustomSourceFactor),
                       Factor(s.mCustomDestFactor), static_cast<GXLogicOp>(s.mCustomLogicOp & 15));
        break;
    default: // off, opaque, and modes that do not exist
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        break;
    }
    // Moves the depth comparison behind texturing, so that pixels rejected by the alpha test leave
    // no depth behind.
    GXSetZCompLoc(GX_FALSE);
}

// Hardware attribute of each bit of an attribute set.
GXAttr AttributeOfBit(unsigned bit) {
    if (bit <= 10) return static_cast<GXAttr>(bit); // matrix indices, position, normal
    if (bit == 11) return GX_VA_NBT;
    // GX numbers the combined normal, binormal and tangent attribute apart from the others, so the
    // bits after it sit one too high: bit 12 is attribute 11, the first colour.
    return static_cast<GXAttr>(bit - 1); // colours and texture coordinates
}

} // namespace

bool GeoPrimStateExtension::SetZWritesEnable(bool on) {
    // Either value overrides gZWritesEnable; a state follows the frame's setting only while this
    // word is 0.
    mDepthWrites = on ? 1 : 2;
    return true;
}

bool GeoPrimStateExtension::SetCullDirection(CullDirection direction) {
    mCullDirection = direction == CD_CLOCKWISE ? 2 : 1;
    return true;
}

bool GeoPrimStateExtension::SetBlendMode(int blendMode, int sourceFactor, int destFactor, int logicOp) {
    mCustomBlendMode = blendMode;
    mCustomSourceFactor = sourceFactor;
    mCustomDestFactor = destFactor;
    mCustomLogicOp = logicOp;
    // Selects the custom mode as well, so a later SetAlphaBlendMode with another mode puts these
    // four values out of use.
    mAlphaBlendMode = ABM_CUSTOM;
    return true;
}

// Answers false when the state switches to chroma key from another transparency method; the
// remaining settings are applied all the same.
bool GeoPrimStateExtension::Use() const {
    GeoPrimStateExtension& current = gCurrentState;
    if (!gStateInitialized) {
        // Every byte made different, so that everything below is sent.
        current = *this;
        auto* bytes = reinterpret_cast<unsigned char*>(&current);
        // Adding one changes a byte whatever it holds, since 0xFF wraps to 0.
        for (size_t i = 0; i < sizeof current; ++i)
            ++bytes[i];
        gStateInitialized = 1;
    }

    SendCullAndDepth(*this);

    const int transparency = mTransparencyMethod;
    int blend = mAlphaBlendMode;
    bool result = true;
    if (transparency != current.mTransparencyMethod) {
        // Going opaque uses -1, which SendBlend treats as blending off. Going to alpha spoils the
        // cached mode instead: if the opaque state before it had stored mode 2, the cache becomes
        // 3, so an alpha state with mode 2 still has its blending sent.
        if (transparency == TM_OPAQUE)
            blend = -1;
        else if (transparency == TM_ALPHA)
            current.mAlphaBlendMode = blend + 1;
        else if (transparency == TM_CHROMAKEY)
            result = false;
    }
    // The custom mode is sent again on every alpha Use, because its factors are not part of the
    // comparison.
    if ((blend != current.mAlphaBlendMode || blend == ABM_CUSTOM) && (transparency == TM_ALPHA || blend == -1))
        SendBlend(blend, *this);

    // Comparison, reference value and enabling share one GX call. If the reference goes from 16 to
    // 32 with the test left on, the cached enable word is cleared, so the check below sees a
    // difference and sends the call.
    if ((mAlphaCompareValue.get() != current.mAlphaCompareValue.get() ||
         mAlphaTestMethod.get() != current.mAlphaTestMethod.get()) &&
        mAlphaTestEnable != 0)
        current.mAlphaTestEnable = 0;
    if (mAlphaTestEnable.get() != current.mAlphaTestEnable.get()) {
        if (mAlphaTestEnable != 0)
            GXSetAlphaCompare(Compare(mAlphaTestMethod), static_cast<u8>(mAlphaCompareValue.get()), GX_AOP_OR,
                              GX_NEVER, 0);
        else
            GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
    }

    AlphaWritesOverride alphaWrites;
    RenderContextExtensionBase::GetAlphaWritesOverride(alphaWrites);
    // The state's own setting is sent only while the override reads -1.
    if (alphaWrites == -1 && mAlphaWrites.get() != current.mAlphaWrites.get())
        GXSetAlphaUpdate(mAlphaWrites != 0 ? GX_TRUE : GX_FALSE);

    // Also replaces the values altered above to force a send, so the cache again holds the real
    // state.
    current = *this;
    return result;
}

void GeoPrimStateExtension::SetRenderContextStates() {
    // Uses the last state applied together with the present frame settings, so a change to those
    // takes effect without another Use.
    SendCullAndDepth(gCurrentState);
    GXSetColorUpdate(gColourWritesEnable ? GX_TRUE : GX_FALSE);
}

void GeoPrimStateExtension::SetCurrentVertex(unsigned attributes, unsigned dataType) {
    if (attributes == gVertexFormat && dataType == gVertexDataType) return;
    // With this value the request is only recorded and the descriptor left alone; a later call
    // with a real data type differs from it and is sent in full.
    if (dataType != 0xFFFFFFFFu) {
        GXClearVtxDesc();
        for (unsigned bit = 0; bit <= 21; ++bit) {
            if (!(attributes & (1u << bit))) continue;
            // The matrix indices in bits 0 to 8 are always stored directly in the vertex; dataType
            // applies to the rest. A set of 0x600 holds bits 9 and 10, position and normal, both
            // of that type.
            GXSetVtxDesc(AttributeOfBit(bit), bit <= 8 ? GX_DIRECT : static_cast<GXAttrType>(dataType));
        }
    }
    gVertexFormat = attributes;
    gVertexDataType = dataType;
}

void GeoPrimStateExtension::GetCurrentVertex(unsigned& attributes, unsigned& dataType) {
    attributes = gVertexFormat;
    dataType = gVertexDataType;
}

void GeoPrimStateExtension::SetAttributeFormat(int format, int attribute, int count, int type,
                                               unsigned char fraction) {
    // Not cached. For fixed-point types `fraction` is the number of fraction bits: with 8, a
    // stored 256 reads as 1.0.
    GXSetVtxAttrFmt(static_cast<GXVtxFmt>(format), static_cast<GXAttr>(attribute), static_cast<GXCompCnt>(count),
                    static_cast<GXCompType>(type), fraction);
}

// --- GeoPrimState ------------------------------------------------------------------------------------

GeoPrimState::GeoPrimState() {
    mPrimitiveType = PT_TRIANGLELIST;
    mDepthTestMethod = DTM_LEQUAL;
    mAlphaBlendMode = ABM_OFF;
    mAlphaCompareValue = 16;
    mAlphaTestMethod = ATM_GREATER;
    mTransparencyMethod = TM_OPAQUE;
    // Alpha testing starts enabled although the state is opaque; Use handles the two
    // independently.
    mAlphaTestEnable = 1;
    mCullEnable = 0;
    mAlphaWrites = 1;
}

bool GeoPrimState::SetPrimitiveType(PrimitiveType type) {
    // These types are replaced by a point list, so the record changes even though the answer is
    // false.
    if (type >= PT_SPRITE && type <= PT_LINELOOP) {
        mPrimitiveType = PT_POINTLIST;
        return false;
    }
    mPrimitiveType = type;
    return true;
}

bool GeoPrimState::GetPrimitiveType(PrimitiveType& type) const {
    type = static_cast<PrimitiveType>(mPrimitiveType.get());
    return true;
}

bool GeoPrimState::SetCullEnable(bool on) {
    mCullEnable = on ? 1 : 0;
    return true;
}

bool GeoPrimState::SetDepthTestMethod(DepthTestMethod method) {
    mDepthTestMethod = method;
    return true;
}

bool GeoPrimState::SetAlphaBlendMode(AlphaBlendMode mode) {
    // Reaches the hardware only while the transparency method is alpha.
    mAlphaBlendMode = mode;
    return true;
}

bool GeoPrimState::SetAlphaTestEnable(bool on) {
    mAlphaTestEnable = on ? 1 : 0;
    return true;
}

bool GeoPrimState::SetAlphaCompareValue(int value) {
    // Kept as given, but Use sends only the low eight bits: 256 would act as 0.
    mAlphaCompareValue = value;
    return true;
}

bool GeoPrimState::SetAlphaTestMethod(AlphaTestMethod method) {
    mAlphaTestMethod = method;
    return true;
}

bool GeoPrimState::SetTransparencyMethod(TransparencyMethod method) {
    mTransparencyMethod = method;
    return true;
}

bool GeoPrimState::GetTransparencyMethod(TransparencyMethod& method) const {
    method = static_cast<TransparencyMethod>(mTransparencyMethod.get());
    return true;
}

} // namespace Prism
