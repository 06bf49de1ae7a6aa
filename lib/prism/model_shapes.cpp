// Shape-file entries registered as named symbols ("shape_" + name).

#include "lib/prism/dynamicloader.h"
#include "lib/prism/model.h"
#include "lib/prism/shape.h"

#include <cstring>

namespace PrismInternal {

// Publishes the entries of a shape file in the loader's symbol pool under a prefixed short name,
// and withdraws them again. Both directions build the name here, from a long name of at most four
// characters or else the short name without trailing blanks, so removal looks up what registration
// added. The output buffer needs five bytes.
void ShapeEntryName(const void* shapeFile, int index, char* out) {
    const char* longName = SHAPE_longname(SHAPE_entry(shapeFile, index));
    if (longName && std::strlen(longName) <= 4) {
        std::strcpy(out, longName);
        return;
    }
    SHAPE_name(shapeFile, index, out);
    out[4] = 0;
    for (int i = 3; i >= 0 && out[i] == ' '; --i)
        out[i] = 0;
}

} // namespace PrismInternal

namespace Prism {

namespace {

constexpr char kPrefix[] = "shape_";

int EntryCount(const void* shapeFile) {
    return shapeFile ? static_cast<const ShapeFile*>(shapeFile)->count.get() : 0;
}

// Registration skips names already taken, so a name may lead to another file's entry; comparing
// the pointer leaves that one in place.
void RemoveIfMapsTo(const char* name, const void* entry) {
    bool found = false;
    if (DynamicLoader::gSymbolPool.Search(name, found) == entry && found) DynamicLoader::gSymbolPool.RemoveSymbol(name);
}

} // namespace

void DynamicLoader::RegisterShapes(char* shapeFile) {
    const int count = EntryCount(shapeFile);
    for (int i = 0; i < count; ++i) {
        char name[sizeof kPrefix + 4] = "shape_";
        PrismInternal::ShapeEntryName(shapeFile, i, name + 6);
        bool found = false;
        gSymbolPool.Search(name, found);
        if (!found) gSymbolPool.AddSymbol(name, SHAPE_entry(shapeFile, i));
    }
}

void DynamicLoader::UnRegisterShapes(char* shapeFile) {
    const int count = EntryCount(shapeFile);
    for (int i = 0; i < count; ++i) {
        const SHAPE* entry = SHAPE_entry(shapeFile, i);
        char name[sizeof kPrefix + 4] = "shape_";
        PrismInternal::ShapeEntryName(shapeFile, i, name + 6);
        RemoveIfMapsTo(name, entry);
        // The untrimmed name is tried as well: a short name of "ab" and two blanks gives a
        // different symbol from the trimmed "shape_ab".
        char raw[sizeof kPrefix + 4] = "shape_";
        SHAPE_name(shapeFile, i, raw + 6);
        raw[10] = 0;
        RemoveIfMapsTo(raw, entry);
    }
}

} // namespace Prism
