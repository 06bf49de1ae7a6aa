// Bullet marks: the kinds from the level's records, placing a mark at a contact, the limit and the
// decal pass.
#include "source/gfx/decals.h"

#include "lib/prism/device.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "lib/prism/tevstage.h"
#include "lib/prism/transform.h"
#include "lib/prism/viewport.h"
#include "lib/system/mathfun.h"
#include "platform/gx/gx.h"
#include "source/display/drawcontext.h"
#include "source/display/prismmatrix.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/surfacetype.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/levelfile_kinds.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_memory.h"
#include "source/volume/cdb_image.h"
#include "source/volume/collision.h"

#include <bit>
#include <cmath>

// Keeps bullet marks grouped by kind and draws them as textured quads in world space. Set-up makes
// one set for each accepted level record and adds the manager to the scene. A collision picks a
// kind through its surface's CRC, takes a place in that kind's set and has its four corners worked
// out once. Drawing only queues a command; when that runs, the marks are sent set by set, one
// texture and one batch at a time. The sets must stay where they are in memory, since each mark
// points back to its own.
CDecalManager* CDecalManager::g_pSingleton = nullptr;

namespace decal_manager {
namespace {

// Has to be set before the manager is first made if another scene is wanted, because Init adds the
// manager to whatever this points at.
CScene* s_pScene = &g_scene;

// Degrees to radians, as the kinds' spin ranges are converted.
constexpr float kDegreesToRadians = 0.017453294f;
// Below this length a contact normal gives no orientation: no mark is placed.
constexpr float kShortestNormal = 0.001f;

// The values are field positions in the record, so their order is part of the data format.
enum EProperty : int { P_CRC = 0, P_FILE, P_HALF_WIDTH, P_HALF_HEIGHT, P_SCALE_MIN, P_SCALE_MAX, P_SPIN };

u32* first_value(LevelFileContentsStruct_* record, int n) {
    return TLT_GetFieldValueAddress(record, n);
}

// The field holds the raw bits of a float, so they are reinterpreted and not converted. A missing
// field reads as 0.
float property_float(LevelFileContentsStruct_* record, int n) {
    const u32* value = first_value(record, n);
    return value ? std::bit_cast<float>(*value) : 0.0f;
}

// A size or scale of 0 or less (or not a number) means 1.
float positive_or_one(float v) {
    // Written as a test for greater than 0 so that a NaN, which fails every comparison, also gives
    // 1.
    return v > 0.0f ? v : 1.0f;
}

// True when the record holds all seven properties, each with a value; else one message.
bool check_kind(LevelFileContentsStruct_* record) {
    // The result is the position of the first property without a value, or negative when none is
    // missing.
    const int missing = TLT_FirstFieldWithoutValue(record, CDecalManager::NUM_PROPERTIES);
    if (missing < 0) return true;
    const u32* crc = first_value(record, P_CRC);
    DebugMsg("WARNING: decal kind 0x%08X holds %u properties, property %d has no value: refused\n", crc ? *crc : 0u,
             record->m_fieldCount, missing);
    return false;
}

// The decal pass's primitive state: quads, alpha blending, depth test less-or-equal without writes,
// texels of alpha 0 dropped, no culling.
Prism::GeoPrimState& draw_state() {
    // Built on the first call and shared from then on; Init calls this once so that the work is
    // done before the first draw.
    static Prism::GeoPrimState state = [] {
        Prism::GeoPrimState s;
        s.SetPrimitiveType(Prism::PT_QUADLIST);
        s.SetTransparencyMethod(Prism::TM_ALPHA);
        s.SetAlphaBlendMode(Prism::ABM_BLEND);
        s.SetDepthTestMethod(Prism::DTM_LEQUAL);
        s.SetZWritesEnable(false);
        s.SetAlphaTestEnable(true);
        s.SetAlphaTestMethod(Prism::ATM_GREATER);
        s.SetAlphaCompareValue(0);
        s.SetCullEnable(false);
        return s;
    }();
    return state;
}

// The identity model matrix: the library's model matrices recomputed and the model-view loaded as
// position matrix 0.
void load_identity_model() {
    CMatrix identity;
    identity.GetSlot(0);
    const MATRIX4 model = ToMatrix4(identity);
    PrismInternal::gGlobalModelMatrix.Set(model);
    const MATRIX4 viewProjection = PrismInternal::gGlobalViewProjectionMatrix.Get();
    const MATRIX4 view = PrismInternal::gGlobalViewMatrix.Get();
    // With an identity model, model-view-projection is just view-projection and model-view is just
    // the view. The marks' corners are already in world space, so one load serves all of them.
    PrismInternal::gGlobalModelViewProjectionMatrix.Set(viewProjection);
    PrismInternal::gGlobalModelViewMatrix.Set(view);
    f32 rows[3][4];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r][c] = view.m[c][r];
    // The graphics library takes three rows of four, so the view matrix was transposed while being
    // copied and its last column left out.
    GXLoadPosMtxImm(rows, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
}

// Each mark's corners in the order sent, with their texture coordinates.
struct Corner {
    int index;
    float s, t;
};
// The corners are stored as left-top, left-bottom, right-top, right-bottom. A quad has to be sent
// going round its edge, hence 0, 2, 3, 1; sent in stored order its sides would cross.
constexpr Corner kCorners[4] = {{0, 0.0f, 0.0f}, {2, 1.0f, 0.0f}, {3, 1.0f, 1.0f}, {1, 0.0f, 1.0f}};

} // namespace
} // namespace decal_manager

// --- the manager ---------------------------------------------------------------------------------

CDecalManager* CDecalManager::GetSingleton() {
    if (!g_pSingleton) {
        // The pointer is set before Init runs, so a call to GetSingleton from within set-up would
        // return this manager and not make a second one.
        g_pSingleton = new CDecalManager();
        g_pSingleton->Init();
    }
    return g_pSingleton;
}

void CDecalManager::ResetSingleton() {
    // The next GetSingleton makes a new manager from the level records loaded at that time.
    delete g_pSingleton;
    g_pSingleton = nullptr;
}

void CDecalManager::SetScene(CScene* scene) {
    decal_manager::s_pScene = scene;
}

void CDecalManager::Init() {
    using namespace decal_manager;
    draw_state();
    int kinds = 0;
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(RESOURCE_TYPE, nullptr); r;
         r = TLT_FindNextResourceByType(RESOURCE_TYPE, r))
        ++kinds;
    // The sets never move once decals point at them.
    m_sets.reserve(static_cast<size_t>(kinds));
    for (LevelFileContentsStruct_* record = TLT_FindNextResourceByType(RESOURCE_TYPE, nullptr); record;
         record = TLT_FindNextResourceByType(RESOURCE_TYPE, record)) {
        if (!check_kind(record)) continue;
        DecalSet set;
        set.m_pResource = record;
        const char* name = TLT_GetFieldString(record, P_FILE);
        int size = 0;
        void* file = name ? TLT_LoadFromRepository(name, &size, nullptr) : nullptr;
        if (u32* spin = first_value(record, P_SPIN))
            *spin = std::bit_cast<u32>(std::bit_cast<float>(*spin) * kDegreesToRadians);
        if (!file) {
            DebugMsg("WARNING: Cannot find decal texture \"%s\".\n", name ? name : "");
        } else {
            const SHAPE* first = nullptr;
            // The file is checked against its size before any entry is read from it; the first
            // image is the one the marks show.
            if (size > 0 && SHAPE_checkfile(file, static_cast<unsigned>(size), name) == 1) first = SHAPE_entry(file, 0);
            if (!first) {
                DebugMsg("WARNING: decal texture \"%s\" refused: its marks are not drawn\n", name);
                // A refused file is closed at once. An accepted one stays open as long as its set,
                // because the texture is made from an image inside it.
                TLT_CloseFile(file);
            } else {
                set.m_pShapeFile = file;
                set.m_pTexture = new Prism::TAR(first);
                // The coordinates run from exactly 0 to 1, so clamping keeps filtering at the
                // edges from picking up texels of the opposite side.
                if (set.m_pTexture) set.m_pTexture->SetClampMode(Prism::CM_CLAMP);
            }
        }
        // A kind without a usable texture still gets its set: its marks are accepted and count
        // towards the limit, but Render passes over them.
        m_sets.push_back(std::move(set));
    }
    if (s_pScene) s_pScene->Add(*this);
}

CDecalManager::~CDecalManager() {
    for (DecalSet& set : m_sets) {
        // The texture goes before the file, since it was made from an image in that file.
        delete set.m_pTexture;
        set.m_pTexture = nullptr;
        if (set.m_pShapeFile) TLT_CloseFile(set.m_pShapeFile);
        set.m_decals.clear();
    }
    m_sets.clear();
    if (CScene* scene = GetScene(); scene && !scene->IsLocked()) scene->Remove(*this);
}

void CDecalManager::ClearDecals() {
    // This makes the manager when there is none yet, which loads the textures and adds it to the
    // scene.
    CDecalManager* manager = GetSingleton();
    for (DecalSet& set : manager->m_sets)
        set.m_decals.clear();
    // The count covers all sets together and has to be cleared along with them; otherwise
    // AcquireDecal would drop marks too early.
    manager->m_decalCount = 0;
}

void CDecalManager::Reset() {
    ClearDecals();
    // Adding a node the scene already holds would list it twice.
    CScene* scene = decal_manager::s_pScene;
    if (scene && !scene->IsNodeInScene(this)) scene->Add(*this);
}

// --- making decals -------------------------------------------------------------------------------

void CDecalManager::AddBulletDecal(const CCollision& collision, bool flip) {
    // Only the first contact of a collision leaves a mark.
    const SClsnContact* contact = collision.GetContacts();
    if (!contact) return;
    u32 crc = 0;
    if (const CDBTri* triangle = SClsnContact::UserPointer<const CDBTri>(contact->m_userData)) {
        // The signed word beside the surface index: 0 or more selects the second table.
        const s16 field = static_cast<s16>(static_cast<u16>(triangle->flags));
        // Only bit 15 of the flags decides: 0x7FFF is positive and passes true, 0x8000 becomes
        // -32768 and passes false. A contact without a triangle keeps CRC 0 and so leaves no mark.
        crc = CSurfaceType::GetDecalCRC(triangle->surface, field >= 0);
    }
    if (crc == 0) return;
    // Without a usable normal the mark cannot be oriented: none is made.
    if (!(contact->m_normal.Length() >= decal_manager::kShortestNormal)) return;
    if (Decal* decal = AcquireDecal(crc)) InitDecalFromCollision(*decal, contact, flip);
}

Decal* CDecalManager::AcquireDecal(u32 crc) {
    DecalSet* match = nullptr;
    // The kind is looked up before room is made, so a CRC that no set carries costs no existing
    // mark.
    for (DecalSet& set : m_sets) {
        const u32* id = decal_manager::first_value(set.m_pResource, decal_manager::P_CRC);
        if (id && *id == crc) {
            match = &set;
            break;
        }
    }
    if (!match) return nullptr;
    // At the limit the oldest mark of the fullest set goes, which need not be the oldest mark
    // overall. With sets of 5, 9 and 9 marks the second set loses its first one, as a tie keeps
    // the earlier set.
    if (m_decalCount >= MAX_DECALS) {
        DecalSet* fullest = nullptr;
        for (DecalSet& set : m_sets)
            if (!fullest || set.m_decals.size() > fullest->m_decals.size()) fullest = &set;
        if (fullest && !fullest->m_decals.empty()) {
            fullest->m_decals.pop_front();
            --m_decalCount;
        }
    }
    match->m_decals.emplace_back();
    Decal& decal = match->m_decals.back();
    decal.m_time = -1.0f;
    // Points into the vector of sets, and stays valid only because that vector never grows after
    // set-up.
    decal.m_pSet = match;
    ++m_decalCount;
    return &decal;
}

void CDecalManager::InitDecalFromCollision(Decal& decal, const SClsnContact* contact, bool flip) {
    using namespace decal_manager;
    LevelFileContentsStruct_* kind = decal.m_pSet ? decal.m_pSet->m_pResource : nullptr;
    const float w0 = positive_or_one(property_float(kind, P_HALF_WIDTH));
    const float h0 = positive_or_one(property_float(kind, P_HALF_HEIGHT));
    const float smin = positive_or_one(property_float(kind, P_SCALE_MIN));
    const float smax = positive_or_one(property_float(kind, P_SCALE_MAX));
    // Already in radians, as Init converted it from degrees.
    const float spin = property_float(kind, P_SPIN);

    CVector3 n = contact->m_normal;
    if (flip) n = n * -1.0f;
    // The axis is chosen so that it is never parallel to the normal, which would make the cross
    // product zero. A wall normal of (1, 0, 0) takes the z axis. A normal of (0, 1, 0) takes the x
    // axis and gives front (0, 0, 1) and right (-1, 0, 0).
    const CVector3 axis = std::fabs(n.x) <= std::fabs(n.z) ? CVector3(-1.0f, 0.0f, 0.0f) : CVector3(0.0f, 0.0f, -1.0f);
    const CVector3 front = n.Cross(axis);
    const CVector3 right = front.Cross(n);
    CMatrix m;
    m.GetSlot(0);
    m.SetRight(right);
    m.SetFront(front);
    m.SetUp(n);
    m.SetPos(contact->m_point);
    CMatrix rot;
    // A random turn to either side within the kind's range keeps repeated marks from looking
    // alike; a range of 0 gives no turn.
    rot.BuildRotZ(MathFunRandomRealSigned(-spin, spin));
    CMatrix placed;
    placed.Multiply(rot, m);

    // One scale serves both sides, so the mark keeps its proportions: half sizes 2 and 1 at scale
    // 0.5 give a mark 2 wide and 1 high.
    const float s = MathFunRandomReal(smin, smax);
    const float w = w0 * s, h = h0 * s;
    // LIFT raises the corners off the surface along the normal, so that the mark does not fight
    // with it in the depth test. The order here is the one kCorners relies on.
    const CVector3 local[4] = {CVector3(-w, h, LIFT), CVector3(-w, -h, LIFT), CVector3(w, h, LIFT),
                               CVector3(w, -h, LIFT)};
    for (int i = 0; i < 4; ++i)
        decal.m_corners[i] = placed.TransformPoint(local[i]);
}

// --- drawing -------------------------------------------------------------------------------------

void CDecalManager::Draw(CDrawContext& context) {
    DrawCommand command;
    // The command carries only the manager's address, packed into one 32-bit word. The marks are
    // read when the command runs, so the manager has to live until then.
    command.data[0] = ptr32<CDecalManager>(this).word();
    command.execute = &CDecalManager::ExecuteDraw;
    context.AddCommand(RENDER_BIN_DECAL, command);
}

void CDecalManager::ExecuteDraw(CDrawContext& context, u32* data) {
    (void)context;
    if (CDecalManager* manager = ptr32<CDecalManager>::from_word(data[0]).get()) manager->Render();
}

void CDecalManager::Render() {
    using namespace decal_manager;
    bool any = false;
    // With nothing to draw the function leaves before it touches any graphics state.
    for (const DecalSet& set : m_sets)
        any = any || (set.m_pTexture && !set.m_decals.empty());
    if (!any) return;

    Prism::GeoPrimState& state = draw_state();
    load_identity_model();
    GXSetNumChans(1);
    // Lighting is off and the colour comes from the white material register, so the texture's own
    // colour and alpha come through unchanged and the vertices need no colour.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
    GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
    // The over-bright settings are shared by other drawing, so they are remembered here and put
    // back at the end.
    const int overColours = Prism::TevStages::gPS2StyleOverBrightColours;
    const int overAlpha = Prism::TevStages::gPS2StyleOverBrightAlpha;
    Prism::TevStage::SetPS2StyleOverBright(false, false);
    Prism::RenderContext* rc = PrismInternal::gpCurrentRenderContext;
    bool fog = false;
    // Without a render context fog stays false, and that also guards the two later uses of rc.
    if (rc) rc->GetFogEnable(fog);
    if (fog) rc->SetFogEnable(false);

    state.Use();
    Prism::GeoPrimStateExtension::SetCurrentVertex(0x4200, GX_DIRECT);
    Prism::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    Prism::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    Prism::TevStage::ResetToDefault();
    Prism::TevStage::SetNumActiveStages(1);
    Prism::TARExtension::SetNumTexGens(1);
    Prism::TARExtension::SetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);

    for (const DecalSet& set : m_sets) {
        if (!set.m_pTexture || set.m_decals.empty()) continue;
        set.m_pTexture->Use();
        Prism::TevStage stage; // texture x rasterised colour and alpha
        stage.Use(0);
        Prism::TevStage::SetHardware();
        // The count has to equal the vertices sent before GXEnd, four for each mark: 3 marks
        // announce 12. Empty sets were skipped above, so a batch is never empty.
        GXBegin(GX_QUADS, GX_VTXFMT0, static_cast<u16>(4 * set.m_decals.size()));
        for (const Decal& decal : set.m_decals) {
            for (const Corner& c : kCorners) {
                const CVector3& p = decal.m_corners[c.index];
                GXPosition3f32(p.x, p.y, p.z);
                GXTexCoord2f32(c.s, c.t);
            }
        }
        GXEnd();
    }

    // Fog is turned back on only if it was on before; the other state set above is left for the
    // next drawing code to replace.
    if (fog) rc->SetFogEnable(true);
    Prism::TevStage::SetPS2StyleOverBright(overColours != 0, overAlpha != 0);
}
