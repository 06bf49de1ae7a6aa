#pragma once
// Primitives of the test render methods over a device with its journal: vertex data, states and
// parameters in console memory (big-endian, as model objects hold them), the bytes a draw wrote
// into the command FIFO, and the draw state reset as a model's draw resets it.

#include "lib/prism/geoprim.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/rendertemplate.h"
#include "tests/prism/prism_fixture.h"
#include "tests/prism/test_methods.h"

#include <memory>
#include <vector>

namespace prism_test {

// The bytes written into the command FIFO from construction to `Bytes`.
class FifoMark {
public:
    FifoMark();
    std::vector<u8> Bytes() const;

private:
    u64 m_at = 0;
};

// Vertex data of one primitive: parameters (count), positions, colours, UVs, state, computation value.
struct PrimData {
    explicit PrimData(int vertices, Prism::PrimitiveType type = Prism::PT_TRIANGLELIST);
    alignas(32) u8 parameters[16] = {};
    std::vector<u8> positions; // f32 xyz big-endian
    std::vector<u8> colours;   // RGBA8
    std::vector<u8> uvs;       // f32 st big-endian
    Prism::GeoPrimState state;
    u8 computation[4] = {};
    void SetCount(int vertices);
    void SetComputation(s16 value);
};

// A primitive of a test method over PrimData.
struct TestPrim {
    TestPrim(Prism::RenderMethod& method, PrimData& data);
    Prism::GeoPrimWithFields<5> prim;
    void Draw() { prim.GetRenderMethod()->mRenderFunction(&prim); }
};

class RenderTest : public DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // As a model's draw begins: the next primitive sees a change of method.
    static void NewModel();
};

} // namespace prism_test
