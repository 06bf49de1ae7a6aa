// The global colour modifier.
#include "source/display/globalcolormodifier.h"

#include "source/display/rendervariable.h"

// The scale starts at (1, 1, 1, 1) (1.0 big-endian) before `Init` too: nothing draws faded by default.
GlobalColorModifier::SColour GlobalColorModifier::scale{
    {{{0x3F, 0x80, 0, 0}}, {{0x3F, 0x80, 0, 0}}, {{0x3F, 0x80, 0, 0}}, {{0x3F, 0x80, 0, 0}}}};
GlobalColorModifier::SColour GlobalColorModifier::offset;
const CNormColor GlobalColorModifier::defaultScale(1.0f, 1.0f, 1.0f, 1.0f);
const CNormColor GlobalColorModifier::defaultOffset(0.0f, 0.0f, 0.0f, 0.0f);

namespace {

// Each assignment converts a float to the record's big-endian form, and Load converts it back. The
// order red, green, blue, alpha is the layout the render methods read, so both functions must keep
// to it.
void Store(GlobalColorModifier::SColour& to, const CNormColor& colour) {
    to.c[0] = colour.r;
    to.c[1] = colour.g;
    to.c[2] = colour.b;
    to.c[3] = colour.a;
}

CNormColor Load(const GlobalColorModifier::SColour& from) {
    return CNormColor(from.c[0], from.c[1], from.c[2], from.c[3]);
}

} // namespace

void GlobalColorModifier::Init() {
    // The defaults are stored first, so both records hold valid colours when they are registered.
    // What is registered is the address of static storage, so later setters write into the same 16
    // bytes.
    SetDefaults();
    RegisterRenderVariable("GlobalColorScale", &scale, sizeof scale);
    RegisterRenderVariable("GlobalColorOffset", &offset, sizeof offset);
}

void GlobalColorModifier::SetDefaults() {
    Store(scale, defaultScale);
    Store(offset, defaultOffset);
}

void GlobalColorModifier::SetScale(const CNormColor& colour) {
    Store(scale, colour);
}

void GlobalColorModifier::SetOffset(const CNormColor& colour) {
    Store(offset, colour);
}

void GlobalColorModifier::SetScale(const CColor& colour) {
    // A channel of 128 becomes about 0.502, and 0 stays 0.
    constexpr float kByteToUnit = 0.003921569f; // 1/255
    Store(scale, CNormColor(colour.r * kByteToUnit, colour.g * kByteToUnit, colour.b * kByteToUnit,
                            colour.a * kByteToUnit));
}

CNormColor GlobalColorModifier::GetScale() {
    // The caller gets a copy; changing it leaves the record alone.
    return Load(scale);
}

CNormColor GlobalColorModifier::GetOffset() {
    return Load(offset);
}
