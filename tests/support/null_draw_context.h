#pragma once
// A draw context for tests, benchmarks and fuzz targets that queue and run commands outside the
// scene: it begins and ends nothing, clears nothing and holds every sphere in view.
#include "source/display/drawcontext.h"

namespace shooter_test {

class NullDrawContext : public CDrawContext {
public:
    using CDrawContext::CDrawContext;
    void BeginDraw(bool) override {}
    void EndDraw() override {}
    void ClearZBuffer() override {}
    bool IsSphereInView(const CVector3&, float) override { return true; }
};

} // namespace shooter_test
