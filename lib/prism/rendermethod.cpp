// The render-method record and the library's list of render methods.

#include "lib/prism/rendermethod.h"

namespace PrismInternal {
constinit Prism::RenderMethod* gpRenderMethodList = nullptr;
} // namespace PrismInternal

namespace Prism {

RenderMethod::RenderMethod(RenderFunction render, const char* const* fieldNames, const int* fieldSizes,
                           const char* name)
    : mRenderFunction(render), mFieldNames(fieldNames), mFieldSizes(fieldSizes), mName(name),
      mpNext(PrismInternal::gpRenderMethodList) {
    PrismInternal::gpRenderMethodList = this;
}

} // namespace Prism
