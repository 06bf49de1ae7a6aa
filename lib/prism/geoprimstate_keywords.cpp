// The keyword tables of primitive-state property strings.

#include "lib/prism/geoprimstate.h"
#include "lib/prism/keywords.h"
#include "lib/prism/message.h"

namespace PrismInternal {

namespace {

// --- the common table ---
constexpr Keyword kPrimitiveTypes[] = {
    {"POINTLIST", 184},     {"LINELIST", 168},   {"LINESTRIP", 176}, {"LINELOOP", -1},
    {"TRIANGLELIST", 144},  {"TRIANGLESTRIP", 152}, {"TRIANGLEFAN", 160}, {"QUADLIST", 128},
    {"QUADSTRIP", -2},      {"POLYGON", -3},     {"SPRITE", -4},
};
constexpr Keyword kShadings[] = {{"FLAT", 0}, {"GOURAUD", 1}, {"SPECULAR", 2}};
constexpr Keyword kBlendModes[] = {{"OFF", 0},      {"BLEND", 1},    {"ADD", 2},    {"ATTENUATE", 3},
                                   {"MODULATE", 4}, {"SUBTRACT", 5}, {"CUSTOM", 6}};
// One table serves both the alpha test and the depth test, whose enums give the same eight words
// the same numbers; a change here moves both families.
constexpr Keyword kCompares[] = {{"NEVER", 0},   {"LESS", 1},     {"EQUAL", 2},  {"LEQUAL", 3},
                                 {"GREATER", 4}, {"NOTEQUAL", 5}, {"GEQUAL", 6}, {"ALWAYS", 7}};
constexpr Keyword kTransparencies[] = {{"OPAQUE", 0}, {"ALPHA", 1}, {"CHROMAKEY", 2}};
constexpr Keyword kTextureCoordTypes[] = {{"STQ", 0}, {"UV", 1}};
constexpr Keyword kCullDirections[] = {{"CLOCKWISE", 0}, {"COUNTERCLOCKWISE", 1}};
constexpr Keyword kDepthBufferTypes[] = {{"NONE", 0}, {"Z", 1}, {"W", 2}};

// No prefix here is the start of another, which the lookup needs because it stops at the first
// family that fits. "Prism::TM_ALPHA" skips the ATM_ and DTM_ families, as prefixes are compared
// from the front, and gives 1 from kTransparencies.
constexpr KeywordFamily kCommonFamilies[] = {
    MakeFamily("Prism::PT_", kPrimitiveTypes),  MakeFamily("Prism::S_", kShadings),
    MakeFamily("Prism::ABM_", kBlendModes),     MakeFamily("Prism::ATM_", kCompares),
    MakeFamily("Prism::TM_", kTransparencies),  MakeFamily("Prism::DTM_", kCompares),
    MakeFamily("Prism::TCT_", kTextureCoordTypes), MakeFamily("Prism::CD_", kCullDirections),
    MakeFamily("Prism::DBT_", kDepthBufferTypes),
};

// --- the platform table (the graphics processor's values) ---
constexpr Keyword kHardwareBlendModes[] = {
    {"NONE", 0}, {"BLEND", 1}, {"LOGIC", 2}, {"SUBTRACT", 3}, {"MAX", 4}};
// SRCCLR and DSTCLR share the value 2 and their inverses share 3, so a factor can't be turned back
// into its word; the lookup goes from word to number only.
constexpr Keyword kBlendFactors[] = {{"ZERO", 0},        {"ONE", 1},         {"SRCCLR", 2},
                                     {"INVSRCCLR", 3},   {"SRCALPHA", 4},    {"INVSRCALPHA", 5},
                                     {"DSTALPHA", 6},    {"INVDSTALPHA", 7}, {"DSTCLR", 2},
                                     {"INVDSTCLR", 3}};
constexpr Keyword kLogicOps[] = {{"CLEAR", 0}, {"AND", 1},    {"REVAND", 2},  {"COPY", 3},
                                 {"INVAND", 4}, {"NOOP", 5},  {"XOR", 6},     {"OR", 7},
                                 {"NOR", 8},   {"EQUIV", 9},  {"INV", 10},    {"REVOR", 11},
                                 {"INVCOPY", 12}, {"INVOR", 13}, {"NAND", 14}, {"SET", 15}};
// These numbers are not the bit positions of `GeoPrimStateExtension::SetCurrentVertex`: VA_CLR0 is
// 11 here but the first colour is bit 12 there, since that mask keeps bit 11 for
// normal/binormal/tangent.
constexpr Keyword kAttributes[] = {
    {"VA_PNMTXIDX", 0},       {"VA_TEX0MTXIDX", 1},     {"VA_TEX1MTXIDX", 2},     {"VA_TEX2MTXIDX", 3},
    {"VA_TEX3MTXIDX", 4},     {"VA_TEX4MTXIDX", 5},     {"VA_TEX5MTXIDX", 6},     {"VA_TEX6MTXIDX", 7},
    {"VA_TEX7MTXIDX", 8},     {"VA_POS", 9},            {"VA_NRM", 10},           {"VA_CLR0", 11},
    {"VA_CLR1", 12},          {"VA_TEX0", 13},          {"VA_TEX1", 14},          {"VA_TEX2", 15},
    {"VA_TEX3", 16},          {"VA_TEX4", 17},          {"VA_TEX5", 18},          {"VA_TEX6", 19},
    {"VA_TEX7", 20},          {"VA_POS_MTX_ARRAY", 21}, {"VA_NRM_MTX_ARRAY", 22}, {"VA_TEX_MTX_ARRAY", 23},
    {"VA_LIGHT_ARRAY", 24},   {"VA_NBT", 25},           {"VA_MAX_ATTR", 26},      {"VA_NULL", 255},
};
// The numbers repeat because a count is read together with its attribute: 1 is XYZ for a position,
// NBT for a normal, RGBA for a colour and ST for a texture coordinate.
constexpr Keyword kComponentCounts[] = {{"POS_XY", 0},  {"POS_XYZ", 1}, {"NRM_XYZ", 0},
                                        {"NRM_NBT", 1}, {"NRM_NBT3", 2}, {"CLR_RGB", 0},
                                        {"CLR_RGBA", 1}, {"TEX_S", 0},  {"TEX_ST", 1}};
// Colour formats reuse the numbers of the plain types, so RGB565 and U8 are both 0 and the
// attribute decides which is meant.
constexpr Keyword kComponentTypes[] = {{"U8", 0},     {"S8", 1},    {"U16", 2},   {"S16", 3},
                                       {"F32", 4},    {"RGB565", 0}, {"RGB8", 1}, {"RGBX8", 2},
                                       {"RGBA4", 3},  {"RGBA6", 4}, {"RGBA8", 5}};

// GCCC_ and GCCT_ differ only in the letter before the underscore, so the prefixes must stay
// whole.
constexpr KeywordFamily kPlatformFamilies[] = {
    MakeFamily("Prism::GCBM_", kHardwareBlendModes), MakeFamily("Prism::GCBL_", kBlendFactors),
    MakeFamily("Prism::GCLO_", kLogicOps),           MakeFamily("Prism::GCA_", kAttributes),
    MakeFamily("Prism::GCCC_", kComponentCounts),    MakeFamily("Prism::GCCT_", kComponentTypes),
};

} // namespace

// The 0 returned for an unknown word is also the value of real words such as ABM_OFF, so a caller
// can't tell the two apart; the printed message is the only sign.
int StringToCommonStateEnum(const char* value) {
    int result = 0;
    if (LookupKeyword(kCommonFamilies, value, result)) return result;
    // A null word is printed as an empty string because `%s` must not be given a null pointer.
    Prism::PrintMessage(0, "INTERNAL ERROR: Invalid GeoPrimState function parameter '%s'\n", value ? value : "");
    return 0;
}

bool StringToPlatformStateEnum(const char* value, int& result) {
    // Cleared first because `LookupKeyword` leaves `value` untouched when it finds nothing.
    result = 0;
    if (LookupKeyword(kPlatformFamilies, value, result)) return true;
    Prism::PrintMessage(0, "INTERNAL ERROR: Invalid GeoPrimState value %s\n", value ? value : "");
    result = 0;
    return false;
}

// Drops the answer of the two-argument form, so an unknown factor word acts like GCBL_ZERO, which
// is also 0.
int StringToPlatformStateEnum(const char* value) {
    int result = 0;
    StringToPlatformStateEnum(value, result);
    return result;
}

} // namespace PrismInternal
