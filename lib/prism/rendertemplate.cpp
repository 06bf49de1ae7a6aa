// The render-function template and the primitive submission.

#include "lib/prism/rendertemplate.h"

#include "lib/prism/rendercontext.h"
#include "lib/prism/tar.h"
#include "lib/prism/tevstage.h"
#include "platform/os/os.h"

#include <cstring>

namespace PrismInternal {

// Draws one primitive from a method's description. RenderPrimitive has the p-code fill a draw
// record, redoes the GX set-up that the record's change flags call for, points the vertex arrays
// and runs the computation block, which ends in Submit. Submit applies the block's state, then
// calls the primitive's display list or lets DefaultSubmission make up sequential indices.
// StaticData keeps a method's attribute count, index widths and state between primitives, and the
// set-up steps must fill it before the block runs.
constinit void* gpDisplayList = nullptr;
constinit unsigned gDisplayListSize = 0;

namespace {

constexpr GXColor kWhite = {255, 255, 255, 255};

// The call-display-list command written straight into the FIFO, without the library's state flush.
void CallListDirect(const void* list, unsigned size) {
    // The width of each write decides how many bytes enter the FIFO, so the command must go out as
    // one byte and two 32-bit words.
    GXWGFifo.u8 = 0x40;
    GXWGFifo.u32 = ptr32<const void>(list).word();
    GXWGFifo.u32 = size;
}

// One vertex's indices, the 8-bit value i once per attribute, in the widths the hardware port
// takes most cheaply.
void WriteIndices8(unsigned i, int attributes) {
    // Only the low byte is kept, so vertices stay distinct only while i is below 256.
    const u8 b = static_cast<u8>(i);
    switch (attributes) {
    // The multiplication copies the byte into all four positions: i = 5 gives 0x05050505, four
    // indices in one write.
    case 4: GXWGFifo.u32 = 0x01010101u * b; break;
    case 3:
        GXWGFifo.u16 = static_cast<u16>(0x0101u * b);
        GXWGFifo.u8 = b;
        break;
    case 2: GXWGFifo.u16 = static_cast<u16>(0x0101u * b); break;
    case 1: GXWGFifo.u8 = b; break;
    default:
        for (int a = 0; a < attributes; ++a)
            GXWGFifo.u8 = b;
        break;
    }
}

void WriteIndices16(unsigned i, int attributes) {
    const u16 h = static_cast<u16>(i);
    // Holds the index twice, so i = 0x0102 gives 0x01020102 and one write serves two attributes.
    const u32 both = u32(h) << 16 | h;
    switch (attributes) {
    case 4:
        GXWGFifo.u32 = both;
        GXWGFifo.u32 = both;
        break;
    case 3:
        GXWGFifo.u32 = both;
        GXWGFifo.u16 = h;
        break;
    case 2: GXWGFifo.u32 = both; break;
    case 1: GXWGFifo.u16 = h; break;
    default:
        for (int a = 0; a < attributes; ++a)
            GXWGFifo.u16 = h;
        break;
    }
}

// Fills up to a multiple of 32 with zero bytes, which the graphics processor reads as no-ops.
// `written` has to include the three header bytes: 35 bytes written are followed by 29 zeros.
void PadTo32(unsigned written) {
    while (written % 32 != 0) {
        GXWGFifo.u8 = 0;
        ++written;
    }
}

// Lays out a complete draw command: the primitive byte, the vertex count high byte first (300
// becomes 0x01, 0x2C), then each vertex's index once per attribute. Clearing the buffer first
// leaves no-ops after the last index. The cache is stored at the end because the graphics
// processor reads the list from main memory.
void BuildScratchList(unsigned char* list, unsigned size, u8 primitive, unsigned vertices, int attributes) {
    std::memset(list, 0, size);
    list[0] = primitive;
    list[1] = static_cast<unsigned char>(vertices >> 8);
    list[2] = static_cast<unsigned char>(vertices);
    unsigned at = 3;
    for (unsigned i = 0; i < vertices; ++i)
        for (int a = 0; a < attributes && at < size; ++a)
            list[at++] = static_cast<unsigned char>(i);
    DCStoreRange(list, size);
}

} // namespace

void DefaultSubmission(const PCodeData& pd, StaticData& sd) {
    Prism::PrimitiveType type = Prism::PT_TRIANGLELIST;
    sd.mState->GetPrimitiveType(type);
    const u8 primitive = static_cast<u8>(type);
    // Without a stream there is nothing that tells the vertex count, so it is taken from the first
    // four bytes of field 0, big-endian.
    const void* parameters = pd.mFields[0].Data();
    if (!parameters) return;
    const s32 count = static_cast<s32>(load_be_u32(parameters));
    const int n = sd.mNumAttributes;
    if (count < 0 || n <= 0) return;

    if (gpDisplayList && gDisplayListSize > 3) {
        // Both the scratch list and the remainder written below use one-byte indices, so the 8-bit
        // index type must be in force before either is sent.
        Prism::GeoPrimStateExtension::SetCurrentVertex(sd.mVertexAttributes, GX_INDEX8);
        // The vertices that fit behind the 3-byte header, rounded down to a multiple of 12 so that
        // no separate line, triangle or quad is split between two lists. With 512 bytes and 4
        // attributes, 509 / 4 = 127 becomes 120.
        const unsigned perList = ((gDisplayListSize - 3) / static_cast<unsigned>(n)) / 12 * 12;
        if (perList == 0) return;
        unsigned char* list = static_cast<unsigned char*>(gpDisplayList);
        // A first word of -1 marks a list not yet built. Building overwrites the mark and later
        // draws reuse the contents, so a list serves one primitive type and one attribute count
        // until -1 is put back.
        if (load_be_u32(list) == 0xFFFFFFFFu) BuildScratchList(list, gDisplayListSize, primitive, perList, n);
        // Adds the 3 header bytes and rounds up to 32: 120 vertices of 4 attributes need 483
        // bytes, and the call passes 512.
        const unsigned length = (perList * static_cast<unsigned>(n) + 34) & ~31u;
        // A strip's next list has to repeat the last two vertices, or the triangles across the
        // seam would be lost. The step stays even, which keeps the winding: 120 becomes 118.
        const unsigned step = primitive == GX_TRIANGLESTRIP ? perList - 2 : perList;
        unsigned remaining = static_cast<unsigned>(count);
        bool first = true;
        // The list always holds indices from 0, so the arrays move instead. With 120 per list, 300
        // separate vertices take two calls and leave 60; a strip goes 300, 182, 64.
        while (remaining >= perList) {
            // The first call lets the library flush pending state; the following ones skip that,
            // as only the arrays have moved since.
            if (first) GXCallDisplayList(list, length);
            else CallListDirect(list, length);
            first = false;
            Prism::RenderMethod::IncrementArrays(static_cast<int>(step));
            remaining -= step;
        }
        // A begin with zero vertices draws nothing but makes the library flush its pending state.
        // The real header with the primitive and count is then written by hand.
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 0);
        GXWGFifo.u8 = primitive;
        GXWGFifo.u16 = static_cast<u16>(remaining);
        for (unsigned i = 0; i < remaining; ++i)
            WriteIndices8(i, n);
        PadTo32(remaining * static_cast<unsigned>(n) + 3);
        return;
    }

    // A count the 16-bit header cannot hold would desynchronise the command stream.
    if (count > 0xFFFF) return;
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 0);
    GXWGFifo.u8 = primitive;
    GXWGFifo.u16 = static_cast<u16>(count);
    for (unsigned i = 0; i < static_cast<unsigned>(count); ++i)
        WriteIndices16(i, n);
    // Indices are two bytes each here, hence the factor 2; the 3 is the header.
    PadTo32(2 * static_cast<unsigned>(count) * static_cast<unsigned>(n) + 3);
}

void Submit(const PCodeData& pd, StaticData& sd) {
    if (!sd.mState) return; // a block without a state has nothing to draw with
    sd.mState->Use();
    if (!sd.mCurrentVertexSet) Prism::GeoPrimStateExtension::SetCurrentVertex(sd.mVertexAttributes, GX_INDEX16);
    Prism::TevStage::SetHardware();
    // A method that does not test for the default goes on to its display list even when the
    // default p-code is in use. A record without a method is tested.
    const bool testsDefault = !pd.mpMethod || pd.mpMethod->testsDefault;
    if (testsDefault && pd.mUsingDefault) {
        DefaultSubmission(pd, sd);
        return;
    }
    if (!pd.mDisplayList) return;
    if (pd.mDirectCall) CallListDirect(pd.mDisplayList, pd.mDisplayListSize);
    else GXCallDisplayList(pd.mDisplayList, pd.mDisplayListSize);
}

void RenderPrimitive(const MethodDescription& method, Prism::GeoPrim* prim) {
    StaticData& sd = *method.staticData;
    const MethodStatics& statics = method.statics;

    // 1. The draw record and the p-code.
    PCodeData pd;
    pd.mIdentifier = statics.identifier;
    pd.mVolatileData = statics.volatileData;
    pd.mLastVolatileSource = statics.lastVolatileSource;
    pd.mNumVolatiles = statics.numVolatiles;
    pd.mScratchFixed = statics.scratchFixed;
    pd.mNumScratchFixed = statics.numScratchFixed;
    pd.mScratchSized = statics.scratchSized;
    pd.mNumScratchSized = statics.numScratchSized;
    pd.mDefaultPCode = statics.defaultPCode;
    pd.mpMethod = &method;
    if (!ProcessPCode(pd, prim, method.computationField)) {
        // Nothing of the method was set up: the next primitive, of whatever method, sets itself up.
        Prism::GeoPrim::gLastIdentifier = nullptr;
        // Fields moved by the variation run must go back on this exit too, not just after step 7.
        UndoVariations(pd);
        return;
    }

    // 2. Colour channel 0 and the texture set-up start over with a new block.
    if (pd.mCompBlockChanged) {
        GXSetChanAmbColor(GX_COLOR0A0, kWhite);
        GXSetChanMatColor(GX_COLOR0A0, kWhite);
        Prism::TevStage::ResetToDefault();
        Prism::TARExtension::ResetTexCoordGens();
    }

    // 3. The vertex descriptor, when the method or an index width changed.
    bool widthsDiffer = false;
    for (int a = 0; a < method.numAttributes; ++a) {
        const int c = method.attributes[a].component;
        // Widths are compared only for components this method uses, since the others do not enter
        // its descriptor.
        if (pd.mIndex8[c] != sd.mIndex8[c]) widthsDiffer = true;
    }
    if (pd.mMethodChanged || widthsDiffer) {
        // The new descriptor waits in the library's state, and the raw list command would not
        // flush it. Clearing the flag makes Submit take GXCallDisplayList.
        pd.mDirectCall = 0;
        // Drops the attributes of the previous method, which would otherwise still be expected in
        // the vertex stream.
        GXClearVtxDesc();
        if (method.directMatrixIndex) GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
        for (int a = 0; a < method.numAttributes; ++a) {
            const VertexAttribute& attribute = method.attributes[a];
            sd.mIndex8[attribute.component] = pd.mIndex8[attribute.component];
            GXSetVtxDesc(attribute.attribute, pd.mIndex8[attribute.component] ? GX_INDEX8 : GX_INDEX16);
        }
    }

    // 4. Formats, generators and channels, when the method changed.
    if (pd.mMethodChanged) {
        for (int a = 0; a < method.numAttributes; ++a) {
            const VertexAttribute& attribute = method.attributes[a];
            Prism::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, attribute.attribute, attribute.count,
                                                             attribute.type, attribute.fraction);
        }
        for (int g = 0; g < method.numTexGens; ++g) {
            const TexCoordGen& gen = method.texGens[g];
            Prism::TARExtension::SetTexCoordGen(gen.coordinate, gen.type, gen.source, gen.matrix, gen.normalise,
                                                gen.postMatrix);
        }
        Prism::TARExtension::SetNumTexGens(method.numTexGens);
        GXSetNumChans(static_cast<u8>(method.numChannels));
        sd.mNumAttributes = method.numAttributes;
        sd.mVertexAttributes = method.attributeSet;
        sd.mCurrentVertexSet = 1;
        Prism::GeoPrimStateExtension::SetCurrentVertex(method.attributeSet, 0xFFFFFFFFu);
        if (method.vertexColours) sd.mVertexColours = 1;
    }

    // 5. The arrays, every primitive.
    for (int a = 0; a < method.numAttributes; ++a) {
        const VertexAttribute& attribute = method.attributes[a];
        const void* source = attribute.upload ? statics.volatileData[attribute.source]
                                              : pd.mFields[attribute.source].Data();
        // Needed even when the method is unchanged: field data can differ between primitives, and
        // a default submission may have left the bases advanced.
        Prism::RenderMethod::SetArray(attribute.attribute, source, attribute.stride);
    }

    // 6. The computation block.
    if (method.block3 || method.block4) {
        if (pd.mCompBlock == 3 && method.block3) method.block3(pd, sd);
        else if (pd.mCompBlock == 4 && method.block4) method.block4(pd, sd);
    } else if (method.block0) {
        method.block0(pd, sd);
    }

    // 7. The fields moved by the variation run go back.
    UndoVariations(pd);
}

} // namespace PrismInternal
