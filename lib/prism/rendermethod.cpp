// The render-method record, the library's list of render methods and the vertex-array table.

#include "lib/prism/rendermethod.h"

#include "lib/prism/geoprimstate.h"

namespace PrismInternal {

// Threads method objects onto a singly linked list as they are constructed, and keeps a memory
// copy of the base and stride behind each vertex array. SetArray writes the hardware and the copy
// together. IncrementArrays reads the current attribute set and has Advance move the copied bases
// and send them out again, so an array must have gone through SetArray before it can be advanced.
constinit Prism::RenderMethod* gpRenderMethodList = nullptr;

// Compares addresses only and never reads through `address`, so a value that points to no method
// may be asked about.
Prism::RenderMethod* FindRenderMethod(const void* address) {
    for (Prism::RenderMethod* method = gpRenderMethodList; method; method = method->mpNext)
        if (method == address) return method;
    return nullptr;
}

} // namespace PrismInternal

namespace Prism {

constinit RenderMethod::CleanUpFunction RenderMethod::gCleanUpFunction = nullptr;
constinit const void* RenderMethod::gVertexArrays[26] = {};
constinit unsigned char RenderMethod::gVertexStrides[26] = {};

RenderMethod::RenderMethod(RenderFunction render, const char* const* fieldNames, const int* fieldSizes,
                           const char* name, const PrismInternal::MethodDescription* description)
    : mRenderFunction(render), mFieldNames(fieldNames), mFieldSizes(fieldSizes), mName(name),
      mpNext(PrismInternal::gpRenderMethodList), mpDescription(description) {
    PrismInternal::gpRenderMethodList = this;
}

int RenderMethod::FieldCount() const {
    int n = 0;
    while (mFieldNames && mFieldNames[n])
        ++n;
    return n;
}

void RenderMethod::SetArray(GXAttr attribute, const void* base, unsigned char stride) {
    GXSetArray(attribute, base, stride);
    // The hardware call above is made for any attribute, but only numbers 0 to 25 have a slot to
    // be remembered in.
    if (attribute >= 0 && attribute < 26) {
        gVertexArrays[attribute] = base;
        gVertexStrides[attribute] = stride;
    }
}

namespace {

void Advance(GXAttr attribute, int vertices) {
    const unsigned char* base = static_cast<const unsigned char*>(RenderMethod::gVertexArrays[attribute]);
    // Strides are in bytes: 12 vertices at stride 6 move the base by 72.
    base += static_cast<long>(vertices) * RenderMethod::gVertexStrides[attribute];
    RenderMethod::gVertexArrays[attribute] = base;
    GXSetArray(attribute, base, RenderMethod::gVertexStrides[attribute]);
}

} // namespace

void RenderMethod::IncrementArrays(int vertices) {
    unsigned set = 0, type = 0;
    // The bits of the set are not hardware attribute numbers: colour 0 is bit 12, and texture
    // coordinate t is bit 14 + t.
    GeoPrimStateExtension::GetCurrentVertex(set, type);
    if (set & (1u << 9)) Advance(GX_VA_POS, vertices);
    if (set & (1u << 10)) Advance(GX_VA_NRM, vertices);
    if (set & (1u << 12)) Advance(GX_VA_CLR0, vertices);
    if (set & (1u << 14)) Advance(GX_VA_TEX0, vertices);
    // Colour 1 and texture coordinates 1 to 7: bits 13 and 15-21.
    if (!(set & 0x3FA000u)) return;
    if (set & (1u << 13)) Advance(GX_VA_CLR1, vertices);
    for (int t = 1; t < 8; ++t)
        if (set & (1u << (14 + t))) Advance(static_cast<GXAttr>(GX_VA_TEX0 + t), vertices);
}

} // namespace Prism
