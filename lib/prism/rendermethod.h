#pragma once
// The render-method record: a named drawing function for one kind of material with the names and
// sizes of the fields it expects in a geometry primitive. Each render method is one static object
// whose constructor (a static constructor, before main) pushes it onto the library's list
// `PrismInternal::gpRenderMethodList`; the device registers every method on the list with the
// dynamic loader under its own name, so that model objects bind their primitives to it by name.
// The list is constant-initialised (so static constructors may push in any order) and never
// changes once main has started.

namespace Prism {

struct GeoPrim;

class RenderMethod {
public:
    typedef void (*RenderFunction)(GeoPrim* primitive);

    // fieldNames ends with a null entry; fieldSizes has one size in bytes per name.
    RenderMethod(RenderFunction render, const char* const* fieldNames, const int* fieldSizes, const char* name);

    RenderFunction mRenderFunction;
    const char* const* mFieldNames;
    const int* mFieldSizes;
    const char* mName;
    RenderMethod* mpNext;
};

} // namespace Prism

namespace PrismInternal {
extern Prism::RenderMethod* gpRenderMethodList; // newest first
} // namespace PrismInternal
