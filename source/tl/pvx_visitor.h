#pragma once
// The callback interface through which a container hands its elements to other code, one at a
// time. `Visit` returns true to stop the walk that calls it. Main thread.

namespace pvx {

template <typename T> class IVisitor {
public:
    virtual ~IVisitor() = default;
    virtual bool Visit(T& element) = 0;
};

} // namespace pvx
