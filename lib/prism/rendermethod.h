#pragma once
// The render-method record: a named drawing function for one kind of material with the names and
// sizes of the fields it expects in a geometry primitive. Each render method is one static object
// whose constructor (a static constructor, before main) pushes it onto the library's list
// `PrismInternal::gpRenderMethodList`; the device registers every method on the list with the
// dynamic loader under its own name, so that model objects bind their primitives to it by name.
// The list is constant-initialised (so static constructors may push in any order) and never
// changes once main has started.
//
// Methods made from the render-function template (`rendertemplate.h`) also carry their description,
// which the model checks read (field count, upload slots, scratch entries). Method objects are
// native: a primitive holds the 32-bit address of one.
//
// The vertex-array table: `SetArray` sets a hardware array and remembers its base and stride;
// `IncrementArrays` moves the arrays of the current vertex attribute set on by a number of vertices
// (position, normal, colour 0, texture coordinate 0, then colour 1 and texture coordinates 1-7 when
// the set holds any of them; matrix indices are not moved). Main thread only.

#include "platform/gx/gx.h"

namespace PrismInternal {
struct MethodDescription;
} // namespace PrismInternal

namespace Prism {

struct GeoPrim;

class RenderMethod {
public:
    typedef void (*RenderFunction)(GeoPrim* primitive);

    // fieldNames ends with a null entry; fieldSizes has one size in bytes per name.
    RenderMethod(RenderFunction render, const char* const* fieldNames, const int* fieldSizes, const char* name,
                 const PrismInternal::MethodDescription* description = nullptr);

    // The number of field names.
    int FieldCount() const;

    static void SetArray(GXAttr attribute, const void* base, unsigned char stride);
    static void IncrementArrays(int vertices);

    RenderFunction mRenderFunction;
    const char* const* mFieldNames;
    const int* mFieldSizes;
    const char* mName;
    RenderMethod* mpNext;
    const PrismInternal::MethodDescription* mpDescription;

    // A one-shot hook run before the next change of method and at the end of a model's draw. Nothing
    // in the library sets it.
    typedef void (*CleanUpFunction)();
    static CleanUpFunction gCleanUpFunction;
    static const void* gVertexArrays[26]; // by hardware attribute number
    static unsigned char gVertexStrides[26];
};

} // namespace Prism

namespace PrismInternal {
extern Prism::RenderMethod* gpRenderMethodList; // newest first

// The registered method at `address`, or null when no method on the list is there.
Prism::RenderMethod* FindRenderMethod(const void* address);
} // namespace PrismInternal
