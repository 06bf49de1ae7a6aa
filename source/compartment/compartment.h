#pragma once
// Compartments: the streamed pieces of a level's static geometry (models, instanced props, animated
// and swap textures, material animations, a partition tree and two collision databases), and the
// level's one shared compartment, which holds the textures, animated textures and surface types that
// every other compartment links against.
//
// Callers. The world object builds a compartment when its three files (".cpt" image, ".cdb"
// collision database, ".rtc" relocation file) are in memory and calls `Init` (or `InitCDB` for the
// database alone), then `DeInit` (or deletes it) before it frees their buffers; the buffers stay the
// caller's. `LoadShared` loads the shared compartment from the level's resources 5 and 4 while the
// level loads, and names the file it refused (missing, or its image or database damaged) for the
// caller to report; `UnLoadShared` at the game loop's shutdown.
//
// Trust. The image comes from disc. `Init` checks it first (cpt_image.h) and refuses a malformed one
// with a message naming the fault and its offset: the compartment then stays not ready, holds no
// image and the bytes are untouched. An accepted image is linked in place: model objects are linked
// by the model loader cache (`Norv::PrismLoader`), which checks each object itself (a refused object
// gives a null model); the relocation file's section of each object is its continuation. Models the
// graphics library did not check are kept as null, and every walk over a model's geometries, names,
// variables and texture references stays inside what the library checked.
//
// Linking registers names process-wide ("shape_" + name for each animated and swap shape, the shared
// texture block's shapes, the material-animation lookup), so two compartments never link at once. A
// streamed compartment's shape names exist only during its `Init`; the shared compartment's until its
// `DeInit`. A name registered already is not registered again.
//
// Drawing (compartment_draw.cpp). `Draw` culls the partition tree against the draw context's frustum
// and the lights of its visible-light list, switches the models' geometries on as leaves come into
// view and off as they leave it (the draw flags carry over frames and views), gives each shown leaf's
// geometries their light indices (at most four, from the compartment's light-cache slot) and
// computation index, then queues one command per model (model 0 into bin 3 keyed by its address, the
// others into bin 8 by distance) and one per prop placement (bin 9 by distance, with the placement's
// matrix as the command's model matrix). The commands run in the same view: a model's command copies
// the slot's lights into "Compartment::Lights" and draws the model; a placement's sets the colour
// modifier from the placement and draws the prop. Everything the culling writes into a model (draw
// flags, light indices, computation indices, a prop's own matrix and computation index) was proven at
// load to lie in data of the model's object that its draws do not follow (`IsRunTimeData`); what
// failed the proof is never written.
//
// Main thread, or the background job thread during the level load (one at a time). `g_pFrustum`,
// `ms_pLights` and the light cache are process-wide: one compartment draws at a time.

#include "source/compartment/cpt_image.h"
#include "source/compartment/lightcache.h"
#include "source/compartment/partitiontree.h"
#include "source/gfx/animshape.h"
#include "source/gfx/materialanim.h"
#include "source/scene/scenenode.h"
#include "source/system/modelvariables.h"
#include "source/system/prismloader.h"
#include "source/system/serialize.h"
#include "source/volume/cdb_object.h"

#include <vector>

class CScreen;
class CRtcFile;
class CFrustum;
class CLight;
class CExplosion;
struct CDB;

class CCompartment : public ISceneNode, public CompartmentModelTable {
public:
    // A prop's model object: its variations (the object's "Model" symbols in order) and the loaders
    // that keep them linked. Copies share the loaders (one more reference each).
    class CInstanceModel {
    public:
        CInstanceModel() = default;
        CInstanceModel(const CInstanceModel& other) = default;
        CInstanceModel& operator=(const CInstanceModel& other) = default;
        ~CInstanceModel() = default;

        // Variation `index`, or variation 0 when there is no such one (null without variations).
        Prism::Model* GetVariation(unsigned index) const;
        int GetNumVariations() const { return static_cast<int>(m_variations.size()); }
        void ReserveModelSpace(int n);
        // Drops every loader reference; the variation pointers stay.
        void DeleteLoaders();
        // Links the definition's first object (relocation section `key` of rtc when given) and takes
        // its models as the variations, their textures bound from the compartment's texture block.
        void LoadInstDef(const CptInstanceDef& def, int key, CRtcFile* rtc, CPTHeader* image,
                         char* textureBlock);
        // Every variation's own matrix becomes `m` (variations whose matrix may not be written are
        // left alone).
        void SetModelMatrix(const MATRIX4& m);
        // Variation 0's bounding sphere; centre 0 and radius 0 without one.
        void GetBoundingSphere(COORD3& centre, float& radius) const;

        std::vector<Prism::Model*> m_variations;
        std::vector<Norv::PrismLoader::Ptr> m_loaders;
    };

    CCompartment();
    ~CCompartment() override;
    CCompartment(const CCompartment&) = delete;
    CCompartment& operator=(const CCompartment&) = delete;

    // Stores the index, name, image and database, checks and links the image (`Init(rtc)`), then
    // initialises the main collision object over the database. False when the image was refused
    // (the database is still taken).
    bool Init(int index, char* name, CPTHeader* image, u32 imageSize, CDB* cdb, u32 cdbSize, CRtcFile* rtc);
    // Takes the database only; index and name are not changed.
    bool InitCDB(int index, char* name, CDB* cdb, u32 cdbSize);
    // Checks and links the image already stored (rtc may be null: no relocation sections). False,
    // not ready and no image, when it is refused.
    bool Init(CRtcFile* rtc);
    // Lets the model loaders forget their link tables (symbols and relocations), which may lie in a
    // relocation file that the streamer overwrites once `Init` is done; linked models stay, and what
    // their names resolved to is kept for the render methods until `DeInit`.
    void DropLinkTables();
    // Undoes the linking and forgets the image; models, variations and swap shapes stay until the
    // destructor (the shared compartment's are emptied too, so that the next level starts clean).
    void DeInit();

    static void InitClass(CScreen* screen);
    static void GlobalReset() {}
    // False when a file the level names for the shared compartment is missing or refused: its name
    // goes to `refused` (`size` bytes) and the reason to `why`. A level naming none loads nothing.
    static bool LoadShared(char* refused = nullptr, int size = 0, const char** why = nullptr);
    static void UnLoadShared();
    static CCompartment* GetShared();

    void HandleExplosion(const CExplosion& explosion) { (void)explosion; }
    void DrawShadows(CDrawContext& context) { (void)context; }

    bool IsDrawEnabled() const override { return m_ready != 0; }
    void SetDrawEnabled(bool enabled) override { m_ready = enabled ? 1 : 0; }

    // --- drawing (compartment_draw.cpp) ---
    // The lights that reach the compartment being drawn: {light, index in its light block}, with
    // the light's position and radius as culling reads them.
    struct SLightRef {
        CLight* light;
        int index;
        CVector3 position;
        float radius;
    };
    struct SLightList {
        static constexpr int kCapacity = 16;
        SLightRef entries[kCapacity];
        int count = 0;
    };

    // Animated shapes advance; then, with an image holding material animations, each of them.
    void BeginUpdate(float ticks) override;
    // Culls and queues the commands of one view (see above).
    void Draw(CDrawContext& context) override;
    // False before any frustum was set (`g_pFrustum`) or when the root box lies wholly outside one of
    // its ten planes; true without a tree.
    bool IsVisible(CDrawContext& context) const override;
    // Type 5: the embedded collision object when it has a database, else null; any other type: the
    // main collision object.
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override { return GetLocalBoundingVolume(type); }

    // Binds every leaf entry's active-light and computation-index words to its geometry's
    // variables ("I..." with the number from the 8th character, "C..." from the 20th), model by
    // model. Called by `Init` after the models are linked.
    void InitGeomExt(PartitionNode* root);
    // The recursive walks of the culling: planes whose bit is set in `planeMask` (bit i: frustum
    // plane i) are tested, lights whose bit is set in `lightMask` (bit k: entry k of `ms_pLights`).
    void CullTreeNodes(PartitionNode* node, unsigned planeMask, unsigned lightMask);
    void HideNodes(PartitionNode* node);
    void EnableOrDisablePrimers(int enable) { (void)enable; }
    // The commands' execute functions; data: {compartment, model, 0 or the instance type, model
    // index or the placement}.
    static void DrawCompartment(CDrawContext& context, u32* data);
    static void DrawInstance(CDrawContext& context, u32* data);

    static SLightList* ms_pLights;

    // Steps the swap shape of texture-swap record `record`: 1, or 0 when the record, its shape index
    // or its shape's state ('-') forbids it.
    int DoTextureSwap(int record);
    // The instance type of definition `def` (0 for none).
    int GetInstanceType(int def) const;
    // The variation drawn for placement `placement` of definition `def` (null for none).
    Prism::Model* GetInstanceModel(int def, int placement) const;
    void DeleteInstanceLoaders();
    // The hash table of the models' "KVTM" variables that `GetVariableFromSymbolLookup` reads.
    void BuildSymbolLookup();

    // The geometry following `first` in a primer table: the next primer's first geometry, the table's
    // geometry count after the last primer; primer 0's first (or the count) when no primer starts at
    // `first`, which may lie below `first`: callers take [first, end) as empty then. A missing table
    // gives `first`.
    static u32 _GetGeomRangeEnd(const CptPrimerTable* table, u32 first);

    int GetIndex() const { return m_index; }
    bool IsReady() const { return m_ready != 0; }
    CPTHeader* GetImage() const { return m_pImage; }
    const CptLayout& GetLayout() const { return m_layout; }
    PartitionNode* GetPartitionTree() const { return m_pRoot; }
    const std::vector<Prism::Model*>& GetModels() const { return m_models; }
    const std::vector<CInstanceModel>& GetInstanceModels() const { return m_instanceModels; }
    const std::vector<AnimShape>& GetAnimShapes() const { return m_animShapes; }
    const std::vector<AnimShape>& GetSwapShapes() const { return m_swapShapes; }
    std::vector<AnimShape>& GetAnimShapes() { return m_animShapes; }
    std::vector<AnimShape>& GetSwapShapes() { return m_swapShapes; }
    const std::vector<MaterialAnim>& GetMaterialAnims() const { return m_materialAnims; }
    // The swap-shape index of each texture-swap record (the record's run-time word 48).
    const std::vector<s32>& GetSwapShapeIndices() const { return m_swapShapeIndex; }
    CCDBObject& GetCDBObject() { return m_CDBObject; }
    CCDBObject& GetEmbeddedCDBObject() { return m_embeddedCDBObject; }
    CDB* GetCDB() const { return m_pCDB; }
    CDB* GetEmbeddedCDB() const { return m_pEmbeddedCDB; }

    // For the world object.
    void* m_pBuffer = nullptr;      // the buffer the compartment's files were read into
    bool m_bReleasePending = false; // to be released once it is no longer drawn

private:
    void Link(CRtcFile* rtc);
    void RegisterShapeNames(const std::vector<CptBlock>& shapes);
    void LoadModels(CRtcFile* rtc);
    void InitInstances(CRtcFile* rtc);
    void LinkTextureSwaps();
    void RegisterAnimatedTARs();
    void BindMaterialAnims();
    void SwitchGeometryOff();
    void FindGeometrySwitches();
    void BindInstanceVariables();
    void SetGeometryDrawn(u32 model, u32 geometry, bool drawn);
    void QueueModels(CDrawContext& context);
    void QueueInstances(CDrawContext& context);
    void UnregisterSharedTARs();
    u8* At(u32 offset) const { return reinterpret_cast<u8*>(m_pImage) + offset; }
    char* TextureBlock() const;
    void FreeSymbolLookup();

    CCDBObject m_CDBObject;
    CCDBObject m_embeddedCDBObject;
    int m_index = -1;
    char* m_pName = nullptr;
    CPTHeader* m_pImage = nullptr;
    u32 m_imageSize = 0;
    CDB* m_pCDB = nullptr;
    CDB* m_pEmbeddedCDB = nullptr;
    int m_ready = 0;
    std::vector<Prism::Model*> m_models;
    std::vector<Norv::PrismLoader::Ptr> m_loaders;
    std::vector<CInstanceModel> m_instanceModels;
    std::vector<AnimShape> m_animShapes;
    std::vector<AnimShape> m_swapShapes;

    // What the accepted image holds, its tree and the run-time words kept beside it.
    CptLayout m_layout;
    Serialize::Graph m_tree;
    PartitionNode* m_pRoot = nullptr;
    std::vector<s32> m_swapShapeIndex;
    std::vector<MaterialAnim> m_materialAnims;

    // Each model's geometry draw flags: the first geometry's switch entry and how many geometries
    // the table holds inside the model's object (0: none may be switched).
    struct SGeometrySwitches {
        u8* first = nullptr;
        u32 count = 0;
    };
    std::vector<SGeometrySwitches> m_geometrySwitches;
    // The "ComputationIndex::ComputationIndex" variables of the props' variations that may be
    // written, by variation, sorted.
    std::vector<std::pair<const Prism::Model*, u8*>> m_instanceComputationIndices;
    // The objects whose resolved names `DropLinkTables` kept for the render methods.
    std::vector<PrismInternal::ObjectExtent> m_keptSymbols;
};

// The planes of the view being drawn, as the last compartment `Draw` found them in its draw context
// (a copy); null before the first, or when that context had none.
extern const CFrustum* g_pFrustum;

// The process-wide shared compartment and the size of its image as loaded.
extern CCompartment& g_GlobalCpt;
extern int g_SharedCompartmentSize;

template <>
inline bool GetVariableFromSymbolLookup<void*>(CCompartment& compartment, void*& out, const char* format,
                                               const char* argument, int modelIndex) {
    return GetVariableFromModelTable(compartment, out, format, argument, modelIndex);
}
