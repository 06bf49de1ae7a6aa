// Compartments: construction, loading and unloading, and the shared compartment.
#include "source/compartment/compartment.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/shape.h"
#include "source/gfx/surfacetype.h"
#include "source/rendermethods/fielddata.h"
#include "source/rendermethods/linked_models.h"
#include "source/system/debugmsg.h"
#include "source/system/rtcfile.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_memory.h"

#include <cstdio>
#include <new>

namespace {

// The shared compartment lives for the whole run and is never destroyed: its destructor would run
// after the graphics library's tables at exit.
alignas(CCompartment) unsigned char s_compartmentSharedStorage[sizeof(CCompartment)];

CScreen* s_pCompartmentScreen = nullptr;

} // namespace

// Built by placement new during static initialisation, so static initialisers in other source
// files must not touch it.
CCompartment& g_GlobalCpt = *new (s_compartmentSharedStorage) CCompartment();
int g_SharedCompartmentSize = 0;

CCompartment::CCompartment() = default;

// DeInit comes first because it unregisters shapes by their addresses in the image and still needs
// the layout. The containers emptied afterwards are those a streamed compartment keeps through
// DeInit.
CCompartment::~CCompartment() {
    DeInit();
    m_swapShapes.clear();
    m_animShapes.clear();
    m_instanceModels.clear();
    m_loaders.clear();
    m_models.clear();
    m_ppModels = nullptr;
    m_NumModels = 0;
}

bool CCompartment::Init(int index, char* name, CPTHeader* image, u32 imageSize, CDB* cdb, u32 cdbSize,
                        CRtcFile* rtc) {
    // The old image must be undone before the members below are overwritten, since DeInit finds
    // the registered shapes through m_pImage and m_layout. It also zeroes m_ready, so Init(rtc)
    // does not take its relinking branch.
    if (m_ready || m_pImage) DeInit();
    m_index = index;
    m_pName = name;
    m_pImage = image;
    m_imageSize = imageSize;
    m_pCDB = cdb;
    // The result is held back so that the database is set up even when the image is refused. The
    // database's own result does not reach the caller.
    const bool linked = Init(rtc);
    m_CDBObject.Init(cdb, cdbSize);
    return linked;
}

bool CCompartment::InitCDB(int index, char* name, CDB* cdb, u32 cdbSize) {
    (void)index;
    (void)name;
    m_pCDB = cdb;
    return m_CDBObject.Init(cdb, cdbSize);
}

bool CCompartment::Init(CRtcFile* rtc) {
    PvxAllocIdScope allocId("CCompartment::Init");
    // Linking again over the same image: DeInit clears the pointer and size, so both are saved and
    // put back before the check runs again.
    if (m_ready) {
        CPTHeader* image = m_pImage;
        const u32 size = m_imageSize;
        DeInit();
        m_pImage = image;
        m_imageSize = size;
    }
    if (!m_pImage) return false;

    char label[48];
    if (this == &g_GlobalCpt)
        std::snprintf(label, sizeof label, "shared compartment");
    else
        std::snprintf(label, sizeof label, "compartment %d", m_index);
    std::string error;
    PartitionNode* root = nullptr;
    // The check fills m_layout, m_tree and root. On refusal the pointer is dropped, so a later
    // DeInit does not unregister shapes from an image that was never linked.
    if (!CptCheckImage(reinterpret_cast<u8*>(m_pImage), m_imageSize, label, m_layout, m_tree, root, error)) {
        m_pImage = nullptr;
        m_imageSize = 0;
        return false;
    }
    m_pRoot = root;
    // Offset 0 means the image embeds no collision database; other offsets count from the image's
    // first byte.
    if (m_layout.embeddedCDB.offset) {
        m_pEmbeddedCDB = reinterpret_cast<CDB*>(At(m_layout.embeddedCDB.offset));
        m_embeddedCDBObject.Init(m_pEmbeddedCDB, m_layout.embeddedCDB.size);
    }
    // One entry per record, in record order, because DoTextureSwap indexes by record number. With
    // shape indices 2 and 0, record 1 steps swap shape 0.
    m_swapShapeIndex.clear();
    for (const CptSwapRecord& record : m_layout.textureSwaps)
        m_swapShapeIndex.push_back(record.shapeIndex);
    Link(rtc);
    return true;
}

void CCompartment::DeInit() {
    m_ready = 0;
    for (const PrismInternal::ObjectExtent& object : m_keptSymbols)
        RenderMethods::ForgetObjectSymbols(object);
    m_keptSymbols.clear();
    UnregisterSharedTARs();
    m_animShapes.clear();
    if (m_pImage) {
        // The shared compartment's material animations are emptied in the last block instead,
        // which runs even without an image.
        if (this != &g_GlobalCpt) m_materialAnims.clear();
        if (!m_layout.hasModels) {
            // The shared compartment's shapes stayed registered for the level.
            for (const std::vector<CptBlock>* shapes : {&m_layout.animShapes, &m_layout.swapShapes})
                for (const CptBlock& block : *shapes)
                    if (block.offset && block.size)
                        Prism::DynamicLoader::UnRegisterShapes(reinterpret_cast<char*>(At(block.offset)));
            // TextureBlock reads m_pImage and m_layout, so this has to happen before either is
            // reset.
            if (char* textures = TextureBlock()) Prism::DynamicLoader::UnRegisterShapes(textures);
        }
        m_pImage = nullptr;
    }
    DeleteInstanceLoaders();
    FreeSymbolLookup();

    // The tree and what the check proved belong to the image.
    m_tree.clear();
    m_pRoot = nullptr;
    // With the layout empty, GetInstanceType gives 0 for every definition, so GetInstanceModel on
    // a streamed compartment falls back to variation 0 of the models it still holds.
    m_layout = CptLayout();
    m_imageSize = 0;
    m_swapShapeIndex.clear();
    m_geometrySwitches.clear();
    m_instanceComputationIndices.clear();

    if (this == &g_GlobalCpt) {
        // Reloaded for every level without being destroyed: start the next one empty.
        m_swapShapes.clear();
        m_instanceModels.clear();
        m_loaders.clear();
        m_models.clear();
        m_materialAnims.clear();
        m_ppModels = nullptr;
        m_NumModels = 0;
    }
}

char* CCompartment::TextureBlock() const {
    if (!m_pImage || !m_layout.texture.offset || !m_layout.texture.size) return nullptr;
    return reinterpret_cast<char*>(At(m_layout.texture.offset));
}

void CCompartment::InitClass(CScreen* screen) {
    s_pCompartmentScreen = screen;
    CLightCache::RegisterTable();
}

CCompartment* CCompartment::GetShared() {
    return &g_GlobalCpt;
}

bool CCompartment::LoadShared(char* refused, int size, const char** why) {
    CCompartment& shared = g_GlobalCpt;
    if (shared.m_ready || shared.m_pImage) shared.DeInit();
    shared.m_pImage = nullptr;
    if (refused && size > 0) refused[0] = '\0';
    if (why) *why = nullptr;
    // Stores the file name, cut to fit and empty when null, together with the reason, and returns
    // false so that a caller can return its result directly.
    auto refuse = [&](const char* file, const char* reason) {
        if (refused && size > 0) std::snprintf(refused, static_cast<size_t>(size), "%s", file ? file : "");
        if (why) *why = reason;
        return false;
    };
    LevelFileContentsStruct_* visual = TLT_FindNextResourceByType(TLT_RES_SHARED_COMPARTMENT, nullptr);
    LevelFileContentsStruct_* collision = TLT_FindNextResourceByType(TLT_RES_SHARED_CDB, nullptr);
    // Both resources are needed: a level naming just one also loads nothing and still counts as
    // success.
    if (!visual || !collision) return true;

    int imageSize = 0;
    const char* visualName = TLT_GetFieldString(visual, 0);
    shared.m_pImage =
        visualName ? static_cast<CPTHeader*>(TLT_LoadFileFromLevelBigFile(visualName, &imageSize)) : nullptr;
    // Noted before Init, which clears m_pImage on refusal; afterwards a missing image could not be
    // told from a refused one.
    const bool imageLoaded = shared.m_pImage != nullptr;
    g_SharedCompartmentSize = shared.m_pImage ? imageSize : 0;
    shared.m_imageSize = shared.m_pImage ? static_cast<u32>(imageSize) : 0;
    int cdbSize = 0;
    const char* cdbName = TLT_GetFieldString(collision, 0);
    CDB* cdb = cdbName ? static_cast<CDB*>(TLT_LoadFileFromLevelBigFile(cdbName, &cdbSize)) : nullptr;

    const bool built = shared.Init(nullptr);
    shared.m_pCDB = cdb;
    const bool collides = shared.m_CDBObject.Init(cdb, cdb ? static_cast<u32>(cdbSize) : 0);
    // Surface types are set up from both databases before the failure checks, so this happens on
    // the failing paths too.
    CSurfaceType::InitClass(shared.m_CDBObject.GetCDB(), shared.m_embeddedCDBObject.GetCDB());
    // Only the first fault is reported, image before database: if both files are missing, the
    // caller hears of the image alone.
    if (!imageLoaded) return refuse(visualName, "the shared compartment's image is missing");
    if (!built) return refuse(visualName, "the shared compartment's image is refused");
    if (!cdb) return refuse(cdbName, "the shared collision database is missing");
    if (!collides) return refuse(cdbName, "the shared collision database is refused");
    return true;
}

void CCompartment::UnLoadShared() {
    CCompartment& shared = g_GlobalCpt;
    shared.DeInit();
    // Both databases lie in the level archive, which goes with the level.
    CSurfaceType::InitClass(nullptr, nullptr);
    // DeInit leaves the databases alone, so both collision objects and their pointers are emptied
    // here.
    shared.m_CDBObject.Init(nullptr, 0);
    shared.m_embeddedCDBObject.Init(nullptr, 0);
    shared.m_pCDB = nullptr;
    shared.m_pEmbeddedCDB = nullptr;
}

// --- instances -----------------------------------------------------------------------------------

Prism::Model* CCompartment::CInstanceModel::GetVariation(unsigned index) const {
    if (index < m_variations.size()) return m_variations[index];
    return m_variations.empty() ? nullptr : m_variations[0];
}

void CCompartment::CInstanceModel::ReserveModelSpace(int n) {
    // A negative count would turn into a huge size_t and make reserve throw.
    if (n <= 0) return;
    m_variations.reserve(static_cast<size_t>(n));
    m_loaders.reserve(static_cast<size_t>(n));
}

void CCompartment::CInstanceModel::DeleteLoaders() {
    m_loaders.clear();
}

int CCompartment::GetInstanceType(int def) const {
    if (def < 0 || static_cast<size_t>(def) >= m_layout.instances.size()) return 0;
    return static_cast<int>(m_layout.instances[static_cast<size_t>(def)].type);
}

Prism::Model* CCompartment::GetInstanceModel(int def, int placement) const {
    if (def < 0 || static_cast<size_t>(def) >= m_instanceModels.size()) return nullptr;
    const CInstanceModel& model = m_instanceModels[static_cast<size_t>(def)];
    // Type 1 uses the placement number as the variation; other types use variation 0. With three
    // variations, placement 2 draws variation 2 and placement 7 falls back to variation 0, as does
    // a negative number, which becomes a large unsigned one.
    return model.GetVariation(GetInstanceType(def) == 1 ? static_cast<unsigned>(placement) : 0u);
}

void CCompartment::DeleteInstanceLoaders() {
    for (CInstanceModel& model : m_instanceModels)
        model.DeleteLoaders();
}

// --- texture swaps -------------------------------------------------------------------------------

int CCompartment::DoTextureSwap(int record) {
    if (record < 0 || static_cast<size_t>(record) >= m_swapShapeIndex.size()) return 0;
    const s32 shape = m_swapShapeIndex[static_cast<size_t>(record)];
    // The index is signed and comes from the image, so -1 or one past the loaded shapes ends here
    // with 0.
    if (shape < 0 || static_cast<size_t>(shape) >= m_swapShapes.size()) return 0;
    AnimShape& swap = m_swapShapes[static_cast<size_t>(shape)];
    // A stopped shape keeps its frame, and the 0 tells the caller that nothing was stepped.
    if (swap.GetState() == AnimShape::STATE_STOPPED) return 0;
    swap.StepToNextFrame();
    return 1;
}
