// Texture references made while model objects are linked: over stored records, and as run-time
// arrays from property strings; the shape lookup by name and the texture keyword tables.

#include "lib/prism/tar.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/keywords.h"
#include "lib/prism/message.h"
#include "lib/prism/property.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace PrismInternal {

namespace {

// Resolves four-character shape names to SHAPE entries and builds texture references from them,
// either in place over a stored record or as a new array described by a property string. Both ways
// look names up through FindShape, which asks the global symbol pool first and then the loader's
// own object. Mode names in a property string become numbers through the keyword tables below. An
// array must be released with the count its constructor reported, because the block's size is
// worked out again from that count.
constexpr Keyword kClampModes[] = {{"CLAMP", 0}, {"WRAP", 1}, {"MIRROR", 2}};
// The last two names are in the table, yet carry -1 instead of a mode number.
constexpr Keyword kFilterModes[] = {
    {"POINT", 1}, {"BILINEAR", 2}, {"ANISOTROPIC", 3}, {"QUINCUNX", -1}, {"GAUSSIANCUBIC", -1}};
constexpr Keyword kMipMapModes[] = {{"OFF", 0}, {"NEAREST", 1}, {"LINEAR", 2}};
// A family joins a prefix to a table of endings, so Prism::CM_WRAP is the first prefix plus WRAP
// and stands for 1.
constexpr KeywordFamily kTextureFamilies[] = {
    MakeFamily("Prism::CM_", kClampModes), MakeFamily("Prism::FM_", kFilterModes),
    MakeFamily("Prism::MMM_", kMipMapModes)};
// The same clamp endings and numbers under the platform prefix, kept apart so that
// StringToTARPlatformEnum searches this family alone.
constexpr KeywordFamily kPlatformFamilies[] = {MakeFamily("Prism::GCCM_", kClampModes)};

// Offsets in a stored record; the wrap and palette words are only tested against 0.
constexpr size_t kRecordShapeName = 4;
constexpr size_t kRecordWrapU = 28;
constexpr size_t kRecordWrapV = 32;
// Decides whether the palette name at 44 is read.
constexpr size_t kRecordHasPalette = 40;
constexpr size_t kRecordPaletteName = 44;

// A palette named on its own: the entry itself when it is a 16-bit palette, else the first palette
// of its chain.
const SHAPE* PaletteOf(const SHAPE* named) {
    // Null passes through, so a lookup that found nothing can be handed straight in.
    if (!named) return nullptr;
    if (named->kind == 48 || named->kind == 49 || named->kind == 50) return named;
    return SHAPE_clut(named);
}

bool Named(const Property& p, const char* name) {
    return std::strcmp(p.name, name) == 0;
}

} // namespace

// The pool outranks the loader: a name present in both resolves to the pool's entry.
const SHAPE* FindShape(const char* name, Prism::DynamicLoader* loader) {
    // "shape_" takes 6 characters, the name at most 4 and the terminator 1, so 11 of the 16 bytes
    // are used. The precision in %.4s also limits the read, which matters for stored records,
    // whose name field need not end in a zero byte.
    char symbol[16];
    std::snprintf(symbol, sizeof symbol, "shape_%.4s", name);
    bool found = false;
    void* shape = Prism::DynamicLoader::gSymbolPool.Search(symbol, found);
    // The flag decides, not the pointer: an entry found with a null address is returned as null
    // and the loader is not asked.
    if (found) return static_cast<const SHAPE*>(shape);
    return loader ? OwnShape(symbol, *loader) : nullptr;
}

// Accepts a symbol from the loaded object once its address lies in one of the object's sections
// and SHAPE_checkentry agrees with the entry there. Failing either test gives null, the same
// answer as a missing symbol.
const SHAPE* OwnShape(const char* symbol, const Prism::DynamicLoader& loader) {
    void* address = nullptr;
    const void* section = nullptr;
    unsigned size = 0;
    // The order counts: GetSection needs the address that GetAddr fills in, and the null test
    // stands between them.
    if (!loader.GetAddr(Prism::DynamicLoader::ShapeType, symbol, address) || !address ||
        !loader.GetSection(address, section, size))
        return nullptr; // none, or an answer from outside the object
    // The entry is checked by its distance from the section start; a section at 0x1000 and an
    // address of 0x1040 give offset 64.
    const unsigned offset = unsigned(static_cast<const u8*>(address) - static_cast<const u8*>(section));
    if (!SHAPE_checkentry(section, size, offset, symbol)) return nullptr;
    return static_cast<const SHAPE*>(address);
}

// An unknown name is reported and read as 0, which is also the number of CLAMP and of mipmap OFF,
// so the caller can't tell the cases apart.
int StringToTAREnum(const char* value) {
    int result = 0;
    if (LookupKeyword(kTextureFamilies, value, result)) return result;
    // A null value is printed as an empty string, since %s must not be given a null pointer.
    Prism::PrintMessage(0, "INTERNAL ERROR: Invalid TAR api function parameter '%s'\n", value ? value : "");
    return 0;
}

int StringToTARPlatformEnum(const char* value) {
    int result = 0;
    if (LookupKeyword(kPlatformFamilies, value, result)) return result;
    Prism::PrintMessage(0, "INTERNAL ERROR: Invalid TAR value %s\n", value ? value : "");
    return 0;
}

// --- stored records ------------------------------------------------------------------------------

void TARConstructor(void* record, Prism::DynamicLoader* loader, const char*) {
    // The texture is built over the very bytes that describe it, so the record is copied out first
    // and its fields are read from the copy.
    u8 stored[kTARRecordSize];
    std::memcpy(stored, record, sizeof stored);
    const char* shapeName = reinterpret_cast<const char*>(stored + kRecordShapeName);

    const SHAPE* shape = FindShape(shapeName, loader);
    // A missing shape is reported but doesn't stop the link: the texture is still constructed,
    // with a null shape.
    if (!shape) Prism::PrintMessage(11, "Shape %4.4s not found. Using dummy texture!\n", shapeName);
    // Constructed in place, so the record must have room and alignment for a TAR.
    auto* tar = ::new (record) Prism::TAR(shape);
    std::memcpy(&tar->mRecordWord, stored, 4); // the word a texture never reads keeps the record's value

    // The words are stored little-endian and are decoded explicitly, whatever the host's byte
    // order. A non-zero word means wrap, so mirror can't come from a record.
    tar->SetClampModeU(load_le_u32(stored + kRecordWrapU) ? Prism::GCCM_WRAP : Prism::GCCM_CLAMP);
    tar->SetClampModeV(load_le_u32(stored + kRecordWrapV) ? Prism::GCCM_WRAP : Prism::GCCM_CLAMP);
    if (load_le_u32(stored + kRecordHasPalette)) {
        const char* paletteName = reinterpret_cast<const char*>(stored + kRecordPaletteName);
        // A palette that can't be found leaves the texture as constructed, without a message.
        if (const SHAPE* palette = PaletteOf(FindShape(paletteName, loader))) tar->SwapClut(palette);
    }
}

// Ends the object without freeing memory, matching the placement construction in TARConstructor.
void TARDestructor(void* record) {
    static_cast<Prism::TAR*>(record)->~TAR();
}

// --- run-time arrays -----------------------------------------------------------------------------

void* RuntimeAllocTARConstructor(const char* properties, Prism::DynamicLoader* loader, int& count, bool& owned,
                                 const char*) {
    // A string that can't be parsed returns null with count and owned left as the caller set them.
    const PropertyList list(properties);
    if (!list.ok()) return nullptr;

    // Stays 1 when no reference is made, so the caller then gets a null block with a count of 1.
    int made = 1;
    unsigned blockBytes = 0;
    u8* block = nullptr;
    Prism::TAR* first = nullptr;
    for (const Property& p : list) {
        // Taken before the SHAPENAME test, so UID sets owned wherever it stands in the string.
        if (Named(p, "UID")) {
            owned = true;
            continue;
        }
        // Until a SHAPENAME has produced a reference, other settings are skipped, so they must
        // follow it. A refused SHAPENAME leaves the search open for a later one; after a success,
        // further SHAPENAMEs match no branch below.
        if (!first) {
            if (!Named(p, "SHAPENAME")) continue;
            if (p.count < 2) {
                Prism::PrintMessage(0, "Prism::TAR: SHAPENAME %s has no count; no texture is made from it\n",
                                    p.values[0]);
                continue;
            }
            const int asked = PropertyParser::ReadInt(p.values[1]);
            // The range is checked before the count is multiplied into a byte size.
            if (asked < 1 || asked > kMaxTARArrayCount) {
                Prism::PrintMessage(0, "Prism::TAR: SHAPENAME %s with a count of %s; no texture is made from it\n",
                                    p.values[0], p.values[1]);
                continue;
            }
            blockBytes = unsigned(asked) * kTARArrayStride;
            block = static_cast<u8*>(PrismMalloc(blockBytes, "Prism::TAR"));
            if (!block) {
                Prism::PrintMessage(0, "Prism::TAR: could not allocate %d texture references\n", asked);
                continue;
            }
            made = asked;
            // Element 0 is the only one built here; the settings that follow are applied to it
            // alone.
            first = ::new (block) Prism::TAR(FindShape(p.values[0], loader));
            continue;
        }
        // The settings below take exactly one value; a property with another number of values is
        // ignored.
        if (p.count != 1) continue;
        const char* value = p.values[0];
        if (Named(p, "CLUTNAME")) {
            if (const SHAPE* palette = PaletteOf(FindShape(value, loader))) first->SwapClut(palette);
        } else if (Named(p, "GCEXTOBJ_SetLODBiasClamp")) {
            first->SetLODBiasClamp(PropertyParser::ReadFlag(value));
        } else if (Named(p, "GCEXTOBJ_SetClampModeU")) {
            first->SetClampModeU(static_cast<Prism::GCClampMode>(StringToTARPlatformEnum(value)));
        } else if (Named(p, "GCEXTOBJ_SetClampModeV")) {
            first->SetClampModeV(static_cast<Prism::GCClampMode>(StringToTARPlatformEnum(value)));
        } else if (Named(p, "SetClampMode")) {
            first->SetClampMode(static_cast<Prism::ClampMode>(StringToTAREnum(value)));
        } else if (Named(p, "SetFilterMode")) {
            first->SetFilterMode(static_cast<Prism::FilterMode>(StringToTAREnum(value)));
        } else if (Named(p, "SetMIPMAPLODBias")) {
            first->SetMIPMAPLODBias(PropertyParser::ReadFloat(value));
        } else if (Named(p, "SetMIPMAPMode")) {
            first->SetMIPMAPMode(static_cast<Prism::MIPMAPMode>(StringToTAREnum(value)));
        }
    }
    // Copying waits until the whole string is read, so the elements share the final settings. With
    // a count of 3, copies go to one and two strides past the block's start.
    for (int i = 1; i < made; ++i)
        ::new (block + size_t(i) * kTARArrayStride) Prism::TAR(*first);
    count = made;
    return block; // null when no SHAPENAME made references
}

// Tolerates the null block that RuntimeAllocTARConstructor returns on failure. Otherwise count
// must be the reported one, as it sets both how many destructors run and the size given to
// PrismFree.
void RuntimeAllocTARDestructor(void* block, int count) {
    if (!block || count < 1) return;
    auto* bytes = static_cast<u8*>(block);
    for (int i = 0; i < count; ++i)
        reinterpret_cast<Prism::TAR*>(bytes + size_t(i) * kTARArrayStride)->~TAR();
    PrismFree(block, unsigned(count) * kTARArrayStride);
}

} // namespace PrismInternal
