// Glares: the kinds from the level's records, the pool of 64 glare nodes and their (empty) draw.
#include "source/gfx/glare.h"

#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/levelfile_kinds.h"
#include "source/system/tlt.h"

#include <bit>
#include <cmath>
#include <new>

CGlareManager CGlareManager::g_manager;

namespace glare_system {
namespace {

constexpr int kFirstKindType = TLT_RES_GLARE_FIRST; // the first kind
constexpr int kMoreKindsType = TLT_RES_GLARE;      // the kinds after it
constexpr float kDegreesToRadians = 0.017453294f;

float get(const u32* value) {
    return std::bit_cast<float>(*value);
}
void put(u32* value, float v) {
    *value = std::bit_cast<u32>(v);
}

// The kind records in the order they are read: the first type-15 record, then every type-16 record
// after it in the contents table.
template <typename Fn> void for_each_kind_record(Fn&& fn) {
    LevelFileContentsStruct_* first = TLT_FindNextResourceByType(kFirstKindType, nullptr);
    if (!first) return;
    fn(first);
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(kMoreKindsType, first); r;
         r = TLT_FindNextResourceByType(kMoreKindsType, r))
        fn(r);
}

} // namespace
} // namespace glare_system

// --- kinds ---------------------------------------------------------------------------------------

CGlareResource::~CGlareResource() {
    // The shape file is the level's (in place in its archive, shared through the repository): it
    // goes with the level.
    delete m_pTexture;
    m_pTexture = nullptr;
}

u32 CGlareResource::Crc() const {
    return TLT_GetFieldValue(m_pResource, P_CRC);
}

float CGlareResource::Property(int n) const {
    return TLT_GetFieldFloat(m_pResource, n);
}

bool CGlareResource::Init(LevelFileContentsStruct_* resource) {
    using namespace glare_system;
    const int missing = TLT_FirstFieldWithoutValue(resource, NUM_PROPERTIES);
    if (missing >= 0) {
        DebugMsg("WARNING: glare kind 0x%08X holds %d properties, property %d has no value: refused\n",
                 TLT_GetFieldValue(resource, P_CRC), TLT_GetNumFields(resource), missing);
        return false;
    }
    m_pResource = resource;

    // Distances: a negative near counts by its size; a far that does not lie beyond the near (as
    // given) is put one unit beyond it.
    u32* nearValue = TLT_GetFieldValueAddress(resource, P_NEAR);
    u32* farValue = TLT_GetFieldValueAddress(resource, P_FAR);
    const float nearGiven = get(nearValue);
    if (nearGiven != 0.0f || get(farValue) != 0.0f) {
        if (nearGiven < 0.0f) put(nearValue, -nearGiven);
        if (get(farValue) <= nearGiven && nearGiven != 0.0f) put(farValue, std::fabs(nearGiven) + 1.0f);
    }

    // Angles: an inner angle outside 0-90 becomes 0; an outer angle not beyond it is 30 degrees
    // wider. Both are stored as cosines.
    u32* innerValue = TLT_GetFieldValueAddress(resource, P_INNER);
    u32* outerValue = TLT_GetFieldValueAddress(resource, P_OUTER);
    float inner = get(innerValue), outer = get(outerValue);
    if (inner != 0.0f || outer != 0.0f) {
        if (inner < 0.0f || inner >= 90.0f) inner = 0.0f;
        if (outer <= inner) outer = inner + 30.0f;
        put(innerValue, std::cos(inner * kDegreesToRadians));
        put(outerValue, std::cos(outer * kDegreesToRadians));
    }

    const char* name = TLT_GetFieldString(resource, P_FILE);
    int size = 0;
    void* file = name ? TLT_LoadFromRepository(name, &size, nullptr) : nullptr;
    if (!file) {
        DebugMsg("WARNING: glare kind 0x%08X: cannot find its texture \"%s\"\n", Crc(), name ? name : "");
        return true;
    }
    const SHAPE* first = nullptr;
    if (size > 0 && SHAPE_checkfile(file, static_cast<unsigned>(size), name) == 1) first = SHAPE_entry(file, 0);
    if (!first) {
        DebugMsg("WARNING: glare kind 0x%08X: texture \"%s\" refused\n", Crc(), name);
        return true;
    }
    m_pTexture = new Prism::TAR(first); // the library's allocator answers null when it has no room
    if (m_pTexture) m_pTexture->SetClampMode(Prism::CM_CLAMP);
    return true;
}

// --- the pool ------------------------------------------------------------------------------------

// One pool entry: a glare and the link of the list it is in.
struct CGlareManager::Entry {
    explicit Entry(CGlareResource& kind) : glare(kind) {}
    CGlare glare;
    Entry* next = nullptr;
};

void CGlareManager::Init() {
    using namespace glare_system;
    if (m_ready) {
        // The kinds rewrite their records in place: a second pass would take cosines of cosines.
        DebugMsg("CGlareManager::Init: already initialised for this level\n");
        return;
    }
    m_ready = 1;
    int records = 0;
    for_each_kind_record([&records](LevelFileContentsStruct_*) { ++records; });
    if (records == 0) return;
    m_pKinds = new (std::nothrow) CGlareResource[static_cast<size_t>(records)];
    if (!m_pKinds) {
        DebugMsg("CGlareManager::Init: no memory for %d glare kinds\n", records);
        return;
    }
    for_each_kind_record([this](LevelFileContentsStruct_* record) {
        if (m_pKinds[m_kindCount].Init(record)) ++m_kindCount;
    });
    if (m_kindCount == 0) {
        delete[] m_pKinds;
        m_pKinds = nullptr;
        return;
    }
    // Every entry is a glare of the first kind until it is handed out.
    m_pPool = static_cast<Entry*>(::operator new(sizeof(Entry) * CGlare::POOL_SIZE, std::nothrow));
    if (!m_pPool) {
        DebugMsg("CGlareManager::Init: no memory for the glare pool\n");
        return;
    }
    for (int i = 0; i < CGlare::POOL_SIZE; ++i)
        new (&m_pPool[i]) Entry(m_pKinds[0]);
    m_capacity = CGlare::POOL_SIZE;
    LinkAllFree();
}

void CGlareManager::LinkAllFree() {
    for (int i = 0; i < m_capacity; ++i)
        m_pPool[i].next = i + 1 < m_capacity ? &m_pPool[i + 1] : nullptr;
    m_pFree = m_capacity > 0 ? &m_pPool[0] : nullptr;
    m_pUsed = nullptr;
    m_usedCount = 0;
}

void CGlareManager::Reset() {
    LinkAllFree();
}

void CGlareManager::Shutdown() {
    if (m_pPool) {
        // A glare still in a scene leaves it as it is destroyed.
        for (int i = 0; i < m_capacity; ++i)
            m_pPool[i].~Entry();
        ::operator delete(m_pPool, std::nothrow);
    }
    m_pPool = nullptr;
    m_pUsed = m_pFree = nullptr;
    m_capacity = 0;
    m_usedCount = 0;
    delete[] m_pKinds;
    m_pKinds = nullptr;
    m_kindCount = 0;
    m_ready = 0;
}

CGlareResource* CGlareManager::Find(int crc) {
    for (int i = 0; i < m_kindCount; ++i)
        if (m_pKinds[i].Crc() == static_cast<u32>(crc)) return &m_pKinds[i];
    return nullptr;
}

CGlare* CGlareManager::Create(int crc) {
    CGlareResource* kind = Find(crc);
    if (!kind || !m_pFree) return nullptr;
    Entry* entry = m_pFree;
    m_pFree = entry->next;
    entry->next = m_pUsed;
    m_pUsed = entry;
    ++m_usedCount;
    // A fresh glare of the kind; the position stays as the entry last had it until the creator
    // sets it.
    CGlare& glare = entry->glare;
    glare.m_intensity = 1.0f;
    glare.m_enabled = 1;
    glare.m_pKind = kind;
    return &glare;
}

CGlare* CGlareManager::FirstUsed() const {
    return m_pUsed ? &m_pUsed->glare : nullptr;
}

CGlare* CGlareManager::Next(const CGlare* glare) const {
    for (Entry* e = m_pUsed; e; e = e->next)
        if (&e->glare == glare) return e->next ? &e->next->glare : nullptr;
    return nullptr;
}

void CGlareManager::ExecuteDraw(CDrawContext& context, u32* data) {
    (void)context;
    (void)data;
}

// --- glares --------------------------------------------------------------------------------------

void CGlare::InitClass() {
    CGlareManager::g_manager.Init();
}

void CGlare::ResetClass() {
    CGlareManager::g_manager.Reset();
}

void CGlare::ShutdownClass() {
    CGlareManager::g_manager.Shutdown();
}

CGlare* CGlare::Create(int kindCrc, bool addToScene) {
    CGlare* glare = CGlareManager::g_manager.Create(kindCrc);
    // An entry handed out again may still be listed in the scene of its earlier run.
    if (glare && addToScene && !g_scene.IsNodeInScene(glare)) g_scene.Add(*glare);
    return glare;
}

void CGlare::Draw(CDrawContext& context) {
    DrawCommand command;
    command.data[0] = ptr32<CGlare>(this).word();
    command.execute = &CGlareManager::ExecuteDraw;
    context.AddCommand(RENDER_BIN_GLARE, command);
}

bool CGlare::IsVisible(CDrawContext& context) const {
    return context.IsSphereInView(m_position, m_pKind->Radius());
}
