#pragma once
// A draw context that queues commands but runs nothing: no graphics device behind it, every sphere
// in view. For tests that look at what a node queues or stores while it draws.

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
