// Reading a primitive's field data.
#include "source/rendermethods/fielddata.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/tar.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace RenderMethods {

namespace {

// Caches, for one model object, the sorted addresses its loader's symbols gave, so that
// `ReadableField` and `KnownTexture` can ask about a pointer by binary search instead of walking
// the symbol table each time. `Symbols` holds the one current instance and calls `For` before
// handing it out; `For` keeps it, copies a kept set or calls `Build`. With no loader the lists
// stay empty and both questions answer false.
class ObjectSymbols {
public:
    void For(const PrismInternal::ObjectExtent& object);
    void Build(const PrismInternal::ObjectExtent& object) {
        m_link = object.link;
        m_outside.clear();
        m_ownTextures.clear();
        m_outsideTextures.clear();
        const Prism::DynamicLoader* loader = object.loader;
        if (!loader) return;
        const bool textures = Prism::DynamicLoader::gConsPool.FindConstructor("Prism::TAR") != nullptr;
        for (int i = 0, n = loader->GetCount(); i < n; ++i) {
            const Prism::DynamicLoader::Symbol symbol = loader->GetSymbol(i);
            const uintptr_t at = reinterpret_cast<uintptr_t>(symbol.address);
            if (!at) continue;
            const bool outside = !object.Contains(symbol.address, 1);
            if (!symbol.belongs && outside) m_outside.push_back(at);
            // Without a registered constructor for the type no symbol counts as a texture
            // reference, nor does one whose address is not a multiple of four.
            if (!textures || (at & 3) || !symbol.type || std::strcmp(symbol.type, "Prism::TAR") != 0)
                continue;
            // The whole record must fit inside the object; one that starts inside but runs past
            // the end enters neither texture list.
            if (symbol.belongs && object.Contains(symbol.address, PrismInternal::kTARRecordSize))
                m_ownTextures.push_back(at);
            else if (!symbol.belongs && outside)
                m_outsideTextures.push_back(at);
        }
        // `Outside` and `Texture` search these lists by bisection, which is only valid on sorted
        // data.
        for (std::vector<uintptr_t>* v : {&m_outside, &m_ownTextures, &m_outsideTextures})
            std::sort(v->begin(), v->end());
    }
    bool Outside(uintptr_t at) const { return std::binary_search(m_outside.begin(), m_outside.end(), at); }
    bool Texture(const PrismInternal::ObjectExtent& object, const void* data) const {
        const uintptr_t at = reinterpret_cast<uintptr_t>(data);
        if (!object.Contains(data, 1))
            return std::binary_search(m_outsideTextures.begin(), m_outsideTextures.end(), at);
        const auto it = std::lower_bound(m_ownTextures.begin(), m_ownTextures.end(), at);
        if (it == m_ownTextures.end() || *it != at) return false;
        // With the list sorted, checking the two neighbours is enough to find an overlap. Records
        // exactly kTARRecordSize apart pass; an address listed twice fails, because the next entry
        // equals `at`.
        if (it != m_ownTextures.begin() && *(it - 1) + PrismInternal::kTARRecordSize > at) return false;
        if (it + 1 != m_ownTextures.end() && *(it + 1) < at + PrismInternal::kTARRecordSize) return false;
        return true;
    }

    unsigned Link() const { return m_link; }

private:
    unsigned m_link = 0;
    std::vector<uintptr_t> m_outside, m_ownTextures, m_outsideTextures;
};

// The symbols kept for objects drawn after their loader's release, by link number, with the count
// of keeps.
std::map<unsigned, std::pair<ObjectSymbols, int>>& KeptObjectSymbols() {
    static std::map<unsigned, std::pair<ObjectSymbols, int>> kept;
    return kept;
}

// Link 0 never matches the cache or the kept map, so an object without a link number is rebuilt on
// every question.
void ObjectSymbols::For(const PrismInternal::ObjectExtent& object) {
    if (object.link != 0 && object.link == m_link) return;
    if (object.link != 0) {
        auto found = KeptObjectSymbols().find(object.link);
        // A copy, so the current answers do not depend on the map entry, which
        // `ForgetObjectSymbols` may erase.
        if (found != KeptObjectSymbols().end()) {
            *this = found->second.first;
            return;
        }
    }
    Build(object);
}

ObjectSymbols& Symbols(const PrismInternal::ObjectExtent& object) {
    static ObjectSymbols symbols;
    symbols.For(object);
    return symbols;
}

} // namespace

int gUnreadableFields = 0;

void KeepObjectSymbols(const PrismInternal::ObjectExtent& object) {
    if (object.link == 0) return;
    auto& entry = KeptObjectSymbols()[object.link];
    // A new entry starts with count 0, so only the first keep reads the loader's tables; later
    // ones just raise the count.
    if (entry.second++ == 0) entry.first.Build(object);
}

void ForgetObjectSymbols(const PrismInternal::ObjectExtent& object) {
    auto found = KeptObjectSymbols().find(object.link);
    if (found != KeptObjectSymbols().end() && --found->second.second <= 0) KeptObjectSymbols().erase(found);
}

bool ResolvedOutside(const PrismInternal::ObjectExtent& object, const void* data) {
    return !object.Contains(data, 1) && Symbols(object).Outside(reinterpret_cast<uintptr_t>(data));
}

bool KnownTexture(const PrismInternal::ObjectExtent& object, const void* data) {
    return Symbols(object).Texture(object, data);
}

const u8* ReadableField(const PrismInternal::PCodeData& pd, int field, unsigned bytes) {
    const u8* data = FieldBytes(pd, field);
    const PrismInternal::ObjectExtent* object = PrismInternal::gpDrawnObject;
    if (!data || !object || object->Contains(data, bytes)) return data;
    // Data that starts inside the object but runs past its end is refused here without a lookup.
    if (!object->Contains(data, 1) && ResolvedOutside(*object, data)) {
        const unsigned size = Prism::DynamicLoader::RegisteredVarSize(data);
        if (size == 0 || size >= bytes) return data;
    }
    if (gUnreadableFields++ == 0)
        DebugMsg(
            "WARNING: render method: field %d does not hold the %u bytes it is read for; read as empty\n",
            field, bytes);
    return nullptr;
}

Prism::Transform ReadMatrix(const void* data) {
    Prism::Transform m;
    if (!data) {
        m.BuildIdentity();
        return m;
    }
    const u8* bytes = static_cast<const u8*>(data);
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = load_be_f32(bytes + 4 * i);
    return m;
}

u8 ClampedByte(float value) {
    // Written as a negated test because every comparison with NaN is false; `value <= 0.0f` would
    // let NaN through to the cast.
    if (!(value > 0.0f)) return 0; // negative, zero or NaN
    if (value >= 255.0f) return 255;
    return static_cast<u8>(value);
}

u8 LowByteOfTruncated(float value) {
    s32 whole;
    // The range is tested first because casting a float that does not fit s32 is undefined in C++.
    if (value != value || value <= -2147483648.0f)
        whole = INT32_MIN;
    else if (value >= 2147483648.0f)
        whole = INT32_MAX;
    else
        whole = static_cast<s32>(value);
    // Negative values wrap: -1.5 truncates to -1, whose low byte is 255.
    return static_cast<u8>(static_cast<u32>(whole) & 0xFFu);
}

void ToHardware(const Prism::Transform& m, float out[3][4]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = m.m[c][r];
}

void ReadHardwareMatrix(const void* data, float out[3][4]) {
    if (!data) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                out[r][c] = r == c ? 1.0f : 0.0f;
        return;
    }
    const u8* bytes = static_cast<const u8*>(data);
    // Reads the source with row and column swapped: r = 1, c = 3 takes float 13, at byte 52. The
    // fourth column of the source is not read.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = load_be_f32(bytes + 4 * (4 * c + r));
}

} // namespace RenderMethods
