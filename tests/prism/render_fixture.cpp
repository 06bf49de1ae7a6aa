/*
 * Captures the bytes a draw writes into the command FIFO, and builds the big-endian vertex data
 * and the primitives that the render tests draw. A mark remembers the write offset at its
 * construction and later copies from there up to the current offset. A test primitive points into
 * its data object, which therefore has to outlive it and keep its vectors unresized. The draw
 * state is static, so it is reset around each test.
 */
#include "tests/prism/render_fixture.h"

#include "lib/prism/rendermethod.h"
#include "platform/bytes.h"

#include <cstring>

namespace prism_test {

namespace {

u64 WritePosition() {
    void* read = nullptr;
    void* write = nullptr;
    GXGetFifoPtrs(GXGetCPUFifo(), &read, &write);
    return static_cast<u64>(static_cast<u8*>(write) - GXGetCPUFifo()->base);
}

} // namespace

FifoMark::FifoMark() : m_at(WritePosition()) {}

std::vector<u8> FifoMark::Bytes() const {
    const GXFifoObj* fifo = GXGetCPUFifo();
    const u64 size = fifo->size;
    const u64 end = WritePosition();
    std::vector<u8> out;
    // The FIFO is a ring, so positions are compared modulo its size. With a size of 256, a mark at
    // 250 and an end at 4, bytes 250 to 255 and then 0 to 3 are copied. A mark can therefore cover
    // less than one full turn.
    for (u64 at = m_at; at % size != end % size; ++at)
        out.push_back(fifo->base[at % size]);
    return out;
}

PrimData::PrimData(int vertices, Prism::PrimitiveType type) {
    // The arrays hold 16 vertices more than are drawn: 3 vertices give 19 entries, and TestPrim
    // sets the field counts to 19, not 3.
    const int room = vertices + 16;
    positions.resize(size_t(room) * 12);
    colours.resize(size_t(room) * 4);
    uvs.resize(size_t(room) * 8);
    for (int i = 0; i < room; ++i) {
        // The x coordinate equals the index, so a decoded vertex shows which entry it was read
        // from.
        const float xyz[3] = {float(i), float(i % 7), -1.0f};
        for (int k = 0; k < 3; ++k)
            store_be_u32(&positions[size_t(i) * 12 + 4 * k], std::bit_cast<u32>(xyz[k]));
        store_be_u32(&colours[size_t(i) * 4], 0x10203040u + u32(i));
        store_be_u32(&uvs[size_t(i) * 8], std::bit_cast<u32>(0.5f));
        store_be_u32(&uvs[size_t(i) * 8 + 4], std::bit_cast<u32>(0.25f));
    }
    state.SetPrimitiveType(type);
    SetCount(vertices);
}

void PrimData::SetCount(int vertices) {
    store_be_u32(parameters, static_cast<u32>(vertices));
}

void PrimData::SetComputation(s16 value) {
    computation[0] = u8(u16(value) >> 8);
    computation[1] = u8(value);
}

TestPrim::TestPrim(Prism::RenderMethod& method, PrimData& data) {
    prim.SetRenderMethod(&method);
    Prism::GeoPrimField* f = prim.Fields();
    f[0].SetData(data.parameters);
    f[1].SetData(data.positions.data());
    f[1].mCount = static_cast<s32>(data.positions.size() / 12);
    f[2].SetData(data.colours.data());
    f[2].mCount = static_cast<s32>(data.colours.size() / 4);
    f[3].SetData(&data.state);
    // Field 4: the UVs of Test_PosColourUV, the computation value of Test_Blocks.
    if (&method == &rm_Test_Blocks) f[4].SetData(data.computation);
    else f[4].SetData(data.uvs.data());
}

void RenderTest::SetUp() {
    DeviceTest::SetUp();
    NewModel();
    for (int& calls : gBlockCalls)
        calls = 0;
    Take();
}

void RenderTest::TearDown() {
    // The list may be a local of the test that has just ended, so the pointer must not survive
    // into the next one.
    PrismInternal::gpDisplayList = nullptr;
    PrismInternal::gDisplayListSize = 0;
    PrismInternal::CurrentVariation = 0;
    PrismInternal::gpDrawnObject = nullptr;
    Prism::RenderMethod::gCleanUpFunction = nullptr;
    DeviceTest::TearDown();
}

void RenderTest::NewModel() {
    // With no last identifier and block index -1, the next primitive matches nothing drawn before
    // and sets itself up in full.
    Prism::GeoPrim::gLastIdentifier = nullptr;
    Prism::GeoPrim::gLastCompBlockIdx = -1;
}

} // namespace prism_test
