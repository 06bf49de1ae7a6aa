// Primitive states made while model objects are linked, from property strings.

#include "lib/prism/geoprimstate.h"

#include "lib/prism/message.h"
#include "lib/prism/property.h"
#include "platform/gx/gx_enums.h"

#include <cstdio>
#include <cstring>

namespace PrismInternal {

namespace {

// Turns a property string into a heap-allocated primitive state while model objects are linked.
// The constructor parses the string into a list, starts from the default state and passes each
// property by name either to the platform handler or to the common one, which convert the words
// through the keyword tables and call the state's setters. Two platform properties don't touch the
// state: they check their values and then program the vertex set-up at once. Handlers read
// `values` only after checking `count`, and a property with a wrong count or an unknown name
// changes nothing.
bool Named(const Property& p, const char* name) {
    return std::strcmp(p.name, name) == 0;
}

// Reads the first value without a check, so callers must have seen a count of 1 before.
int Common(const Property& p) {
    return StringToCommonStateEnum(p.values[0]);
}

// Attributes that have a format in a vertex format.
bool HasFormat(int attribute) {
    // With the table's numbers this accepts 9 to 20 and 25; matrix indices such as VA_PNMTXIDX
    // (0), the array words and VA_NULL (255) are turned down.
    return (attribute >= GX_VA_POS && attribute <= GX_VA_TEX7) || attribute == GX_VA_NBT;
}

// The properties that act on the hardware at once are refused when a value is not one it takes.
void SetCurrentVertex(const Property& p) {
    const unsigned attributes = static_cast<unsigned>(PropertyParser::ReadInt(p.values[0]));
    const unsigned dataType = static_cast<unsigned>(PropertyParser::ReadInt(p.values[1]));
    // The attribute mask has 22 bits, 0 to 21, so 0x2600 (position, normal, second colour) passes
    // and 0x400000 is refused. The data type may be 0 to GX_INDEX16, or -1, which the cast has
    // made 0xFFFFFFFF; other negative numbers become huge and fail the same comparison.
    if ((attributes >> 22) != 0 || (dataType > GX_INDEX16 && dataType != 0xFFFFFFFFu)) {
        Prism::PrintMessage(0, "Prism::GeoPrimState: GCEXTOBJ_SetCurrentVertex(%s, %s) is not a vertex set-up; "
                               "ignored\n",
                            p.values[0], p.values[1]);
        return;
    }
    Prism::GeoPrimStateExtension::SetCurrentVertex(attributes, dataType);
}

// A keyword of the platform table's family `prefix` (a word of another family is not taken).
bool PlatformWord(const char* word, const char* prefix, int& value) {
    const bool known = StringToPlatformStateEnum(word, value); // every unknown word is reported
    // "Prism::GCBL_ONE" is a known word with value 1, which as an attribute would mean a texture
    // matrix index; the prefix test refuses it. A null word never reaches `strncmp`, because it
    // isn't known.
    return known && std::strncmp(word, prefix, std::strlen(prefix)) == 0;
}

void SetAttributeFormat(const Property& p) {
    const int format = PropertyParser::ReadInt(p.values[0]);
    int attribute = 0, count = 0, type = 0;
    // In the two lines below the call stands to the left of `&& known`, so each word is looked up,
    // and reported if unknown, even after an earlier one has failed.
    bool known = PlatformWord(p.values[1], "Prism::GCA_", attribute);
    known = PlatformWord(p.values[2], "Prism::GCCC_", count) && known;
    known = PlatformWord(p.values[3], "Prism::GCCT_", type) && known;
    // The format is a plain number from 0 to 7, not a keyword, hence its own range check.
    if (!known || format < GX_VTXFMT0 || format > GX_VTXFMT7 || !HasFormat(attribute)) {
        Prism::PrintMessage(0, "Prism::GeoPrimState: GCEXTOBJ_SetAttributeFormat(%s, %s, %s, %s) is not a vertex "
                               "format; ignored\n",
                            p.values[0], p.values[1], p.values[2], p.values[3]);
        return;
    }
    // The low byte of the format number goes as the fraction.
    Prism::GeoPrimStateExtension::SetAttributeFormat(format, attribute, count, type,
                                                     static_cast<unsigned char>(format & 0xFF));
}

void HandlePlatformProp(Prism::GeoPrimState& state, const Property& p) {
    if (Named(p, "GCEXTOBJ_SetZWritesEnable")) {
        if (p.count == 1) state.SetZWritesEnable(PropertyParser::ReadFlag(p.values[0]));
    } else if (Named(p, "GCEXTOBJ_SetCullDirection")) {
        // The word gives 0 or 1 and the setter stores 2 or 1, keeping 0 for "follows the frame".
        // An unknown word gives 0 and so ends up as clockwise.
        if (p.count == 1) state.SetCullDirection(static_cast<Prism::CullDirection>(Common(p)));
    } else if (Named(p, "GCEXTOBJ_SetBlendMode")) {
        // The words are mode, source factor, destination factor and logic operation: GCBM_BLEND,
        // GCBL_SRCALPHA, GCBL_INVSRCALPHA, GCLO_NOOP arrive as 1, 4, 5, 5.
        if (p.count == 4)
            state.SetBlendMode(StringToPlatformStateEnum(p.values[0]), StringToPlatformStateEnum(p.values[1]),
                               StringToPlatformStateEnum(p.values[2]), StringToPlatformStateEnum(p.values[3]));
    } else if (Named(p, "GCEXTOBJ_SetCurrentVertex")) {
        if (p.count == 2) SetCurrentVertex(p);
    } else if (Named(p, "GCEXTOBJ_SetAttributeFormat")) {
        if (p.count == 4) SetAttributeFormat(p);
    }
}

} // namespace

bool HandleDefaultStateProp(Prism::GeoPrimState& state, const Property& p) {
    using namespace Prism;
    // Has to come first: everything below reads `values[0]`.
    if (p.count != 1) return false;
    const char* value = p.values[0];
    if (Named(p, "SetPrimitiveType")) {
        state.SetPrimitiveType(static_cast<PrimitiveType>(Common(p)));
    } else if (Named(p, "SetShading")) {
        // The setter keeps nothing and returns false, but the word is still looked up, so a
        // misspelt one is reported, and the property counts as handled.
        state.SetShading(static_cast<Shading>(Common(p)));
    } else if (Named(p, "SetCullEnable")) {
        state.SetCullEnable(PropertyParser::ReadFlag(value));
    } else if (Named(p, "SetTextureEnable")) {
        state.SetTextureEnable(PropertyParser::ReadFlag(value));
    } else if (Named(p, "SetTextureCoordType")) {
        state.SetTextureCoordType(static_cast<TextureCoordType>(Common(p)));
    } else if (Named(p, "SetDepthTestMethod")) {
        state.SetDepthTestMethod(static_cast<DepthTestMethod>(Common(p)));
    } else if (Named(p, "SetTransparencyMethod")) {
        state.SetTransparencyMethod(static_cast<TransparencyMethod>(Common(p)));
    } else if (Named(p, "SetChromaColour")) {
        unsigned colour = 0;
        // The value must begin with "0x"; if it doesn't match, `colour` keeps its 0.
        std::sscanf(value, "0x%x", &colour);
        state.SetChromaColour(colour);
    } else if (Named(p, "SetAlphaBlendMode")) {
        state.SetAlphaBlendMode(static_cast<AlphaBlendMode>(Common(p)));
    } else if (Named(p, "SetAlphaTestEnable")) {
        state.SetAlphaTestEnable(PropertyParser::ReadFlag(value));
    } else if (Named(p, "SetAlphaCompareValue")) {
        state.SetAlphaCompareValue(PropertyParser::ReadInt(value));
    } else if (Named(p, "SetAlphaTestMethod")) {
        state.SetAlphaTestMethod(static_cast<AlphaTestMethod>(Common(p)));
    } else {
        return false;
    }
    return true;
}

void* RuntimeAllocGeoPrimStateConstructor(const char* properties, Prism::DynamicLoader*, int&, bool& owned,
                                          const char*) {
    const PropertyList list(properties);
    if (!list.ok()) return nullptr;
    auto* state = new Prism::GeoPrimState;
    if (!state) {
        Prism::PrintMessage(0, "Prism::GeoPrimState: could not allocate a state for \"%s\"\n", properties);
        return nullptr;
    }
    // Properties apply in the order of the string, so where two set the same field the later one
    // wins. The handlers' answers are not used: an unknown property does not stop the others.
    for (const Property& p : list) {
        if (Named(p, "UID"))
            owned = true;
        else if (std::strncmp(p.name, "GCEXTOBJ", 8) == 0)
            HandlePlatformProp(*state, p);
        else
            HandleDefaultStateProp(*state, p);
    }
    return state;
}

// The cast must name the type the constructor allocated, so `object` has to be a pointer that came
// from there, or null, which `delete` ignores.
void RuntimeAllocGeoPrimStateDestructor(void* object, int) {
    delete static_cast<Prism::GeoPrimState*>(object);
}

} // namespace PrismInternal
