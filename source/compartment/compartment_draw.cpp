// Compartments: the per-frame update, the culling of the partition tree for a view, the draw
// commands of the models and props and what they run, visibility and bounding volumes.
#include "source/compartment/compartment.h"

#include "lib/prism/model.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/frustum.h"
#include "source/display/globalcolormodifier.h"
#include "source/display/light.h"
#include "source/display/prismmatrix.h"
#include "source/tl/pvx_fast_vec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Advances a compartment's animations, culls its partition tree against a view and queues the draw
// commands for its models and placed instances. Draw copies the view's planes into file-level
// state, gathers the lights that touch the root box and walks the tree, which switches geometries
// and writes light choices into the leaves' entries. The walk reads g_pFrustum and ms_pLights, so
// both are set before it starts; the light list lives on Draw's stack, so its pointer is cleared
// right after. The queued commands carry pointers as 32-bit words, which DrawCompartment and
// DrawInstance turn back into objects when they run.
CCompartment::SLightList* CCompartment::ms_pLights = nullptr;
// Null means there is no view: IsVisible then answers false and CullTreeNodes hides whatever is
// still shown. Draw leaves it set when it returns, so IsVisible answers for the view drawn last.
const CFrustum* g_pFrustum = nullptr;

namespace {

// The planes of the view being drawn, copied from the draw context by `Draw`: the context's frustum
// belongs to whoever draws the view and may be gone before `IsVisible` is next asked.
CFrustum s_compartmentViewPlanes;

// Bit i stands for plane i, and a set bit means the box must still be tested against that plane.
constexpr unsigned kAllFrustumPlanes = (1u << CFrustum::NUM_PLANES) - 1; // 0x3FF
// The unlit value is the fallback. CullTreeNodes picks the lit one only for an entry that has a
// light left, a place for the light indices and FLAG_LIGHT_COMPUTATION.
constexpr u16 kComputationUnlit = 3;
constexpr u16 kComputationLit = 4;

// Where a node's box lies against a plane: outside (1), inside (-1) or across it (0).
int CptBoxSide(const PartitionNode& node, const CPlane& plane) {
    // r is the box's half-width measured along the plane normal. With axes along x, y and z, half
    // extents (5, 10, 2) and normal (0.6, 0.8, 0), r = 3 + 8 + 0 = 11.
    const CVector3& n = plane.normal;
    float r = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float* a = node.m_axes[i];
        r += std::fabs(n.x * a[0] + n.y * a[1] + n.z * a[2]) * node.m_halfExtents[i];
    }
    // The signed distance of the box's centre from the plane, positive on the outer side. With r =
    // 11, a distance of 12 is outside and -12 inside, while exactly 11 counts as across, so a box
    // that just touches the plane is kept.
    const float s = n.x * node.m_centre[0] + n.y * node.m_centre[1] + n.z * node.m_centre[2] - plane.d;
    if (s > r) return 1;
    if (s < -r) return -1;
    return 0;
}

// Whether a light at `p` reaching `radius` touches the node's box.
bool CptLightReaches(const PartitionNode& node, const CVector3& p, float radius) {
    // Only the part of the offset that sticks out of the box along each axis counts, so a light
    // inside the box gives 0 and reaches it at any radius. With half extents of 2 and offsets (5,
    // 1, 2) the excess is 3, 0, 0 and the sum 9, so a radius of 3 still touches. The axes must
    // have unit length for this to hold.
    const float d[3] = {p.x - node.m_centre[0], p.y - node.m_centre[1], p.z - node.m_centre[2]};
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float* a = node.m_axes[i];
        const float excess = std::fabs(d[0] * a[0] + d[1] * a[1] + d[2] * a[2]) - node.m_halfExtents[i];
        if (excess > 0.0f) sum += excess * excess;
    }
    return sum <= radius * radius;
}

// A squared distance as a sort key: truncated, 0 for what is not a number, the largest key beyond.
u32 CptDistanceKey(float squared) {
    // Written as a negated test because a NaN fails every comparison and so lands here too. Both
    // range checks must come before the cast, which is undefined for a NaN or for values of 2^32
    // and above.
    if (!(squared > 0.0f)) return 0;
    if (squared >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<u32>(squared);
}

// Without a camera the eye is the origin, so the sort keys are still defined.
CVector3 CptCameraPosition(const CDrawContext& context) {
    CVector3 position(0.0f, 0.0f, 0.0f);
    if (const CCamera* camera = context.GetCamera()) camera->GetPosition(position);
    return position;
}

// A placement's matrix: the first 64 bytes of its record, big-endian floats.
CMatrix CptPlacementMatrix(const u8* placement) {
    CMatrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = load_be_f32(placement + 4 * i);
    return m;
}

constexpr u32 kPlacementScale = 64;  // four colour bytes: the colour scale
constexpr u32 kPlacementOffset = 68; // four bytes b: the colour offset b / 127 - 1

} // namespace

// --- update ------------------------------------------------------------------------------------------

void CCompartment::BeginUpdate(float ticks) {
    for (AnimShape& shape : m_animShapes)
        shape.Update(ticks);
    // A material animation is built on a pointer into the image (see BindMaterialAnims), so none
    // may be advanced once the image is gone.
    if (m_pImage && m_layout.hasMaterialAnims)
        for (MaterialAnim& anim : m_materialAnims)
            anim.Update(ticks);
}

// --- visibility and volumes --------------------------------------------------------------------------

bool CCompartment::IsVisible(CDrawContext& context) const {
    (void)context;
    if (!g_pFrustum) return false;
    if (!m_pRoot) return true; // nothing to cull against: its props still draw
    // One plane with the whole box outside it is enough to reject. A box near a corner of the
    // frustum can lie outside without being outside any single plane; it then counts as visible,
    // which costs a draw but loses nothing.
    for (int i = 0; i < CFrustum::NUM_PLANES; ++i)
        if (CptBoxSide(*m_pRoot, g_pFrustum->GetPlane(i)) > 0) return false;
    return true;
}

IVolume* CCompartment::GetLocalBoundingVolume(EVolumeType type) const {
    // Both results point at members of the compartment, so the caller must not delete them or keep
    // them longer than the compartment. Only the CDB type can give null.
    if (type == VOLUME_TYPE_CDB)
        return m_embeddedCDBObject.GetCDB() ? const_cast<CCDBObject*>(&m_embeddedCDBObject) : nullptr;
    return const_cast<CCDBObject*>(&m_CDBObject);
}

// --- culling -----------------------------------------------------------------------------------------

void CCompartment::CullTreeNodes(PartitionNode* node, unsigned planeMask, unsigned lightMask) {
    // Both masks are passed by value: what a node clears narrows the tests for its own subtree,
    // while its sibling starts again from the parent's masks. This relies on each child's box
    // lying inside its parent's.
    if (!node) return;
    // 1: the frustum. A plane the box lies inside is not tested again below it.
    bool culled = g_pFrustum == nullptr;
    // Starts with the parent's open planes and loses those the box is inside of: 0x3FF becomes
    // 0x3FA when the box is inside planes 0 and 2. At zero the loop ends, and the whole subtree
    // skips the frustum tests.
    unsigned childPlanes = planeMask;
    for (int i = 0; !culled && childPlanes && i < CFrustum::NUM_PLANES; ++i) {
        const unsigned bit = 1u << i;
        if (!(planeMask & bit)) continue;
        const int side = CptBoxSide(*node, g_pFrustum->GetPlane(i));
        if (side > 0)
            culled = true;
        else if (side < 0)
            childPlanes &= ~bit;
    }
    // 2.
    if (culled) {
        if (node->IsShown()) HideNodes(node);
        return;
    }
    // 3: the lights that still reach this box.
    const SLightList* lights = ms_pLights;
    if (lightMask && lights) {
        // A light's index is both its place in the list and its bit in the mask. One that misses
        // this box is dropped for everything below it.
        for (int k = 0; k < lights->count && lightMask; ++k) {
            const SLightRef& ref = lights->entries[k];
            const unsigned bit = 1u << ref.index;
            if ((lightMask & bit) && !CptLightReaches(*node, ref.position, ref.radius)) lightMask &= ~bit;
        }
    }
    // 4.
    if (node->IsLeaf()) {
        // At most kNumIndices lights are taken, in list order and not by distance or strength.
        CActiveLightIndices indices;
        if (lightMask && lights) {
            int used = 0;
            for (int k = 0; k < lights->count && used < CActiveLightIndices::kNumIndices; ++k)
                if (lightMask & (1u << lights->entries[k].index))
                    indices.SetLightIndex(used++, lights->entries[k].index);
        }
        // Read before the node is marked shown below. Geometry is switched on only when the leaf
        // goes from hidden to shown, but the light data is rewritten on every cull because the
        // lights can change while the leaf stays in view.
        const bool wasShown = node->IsShown();
        if (LeafNode* leaf = node->AsLeaf()) {
            for (u32 m = 0; m < leaf->GetNumModelLists(); ++m) {
                LeafNode::EntryList* list = leaf->GetEntryList(m);
                if (!list) continue;
                for (u32 e = 0; e < list->count; ++e) {
                    LeafNode::Entry& entry = list->entries[e];
                    if (!wasShown) SetGeometryDrawn(m, entry.geometry, true);
                    u16 computation = kComputationUnlit;
                    if (lightMask && entry.activeLights) {
                        // With no light left the old indices stay in the entry, and the
                        // computation falls back to the unlit value instead.
                        std::memcpy(entry.activeLights, indices.m_indices, sizeof indices.m_indices);
                        if (entry.flags & LeafNode::FLAG_LIGHT_COMPUTATION) computation = kComputationLit;
                    }
                    if (entry.computationIndex) store_be_u16(entry.computationIndex, computation);
                }
            }
        }
    } else if (BranchNode* branch = node->AsBranch()) {
        CullTreeNodes(branch->Child(0), childPlanes, lightMask);
        CullTreeNodes(branch->Child(1), childPlanes, lightMask);
    }
    // 5.
    node->SetShown(true);
}

void CCompartment::HideNodes(PartitionNode* node) {
    // Stopping at a hidden node is enough, because a node is marked hidden only after everything
    // below it has been.
    if (!node || !node->IsShown()) return;
    if (node->m_kind == PartitionNode::KIND_BRANCH) {
        if (BranchNode* branch = node->AsBranch()) {
            HideNodes(branch->Child(0));
            HideNodes(branch->Child(1));
        }
    } else if (node->IsLeaf()) {
        if (LeafNode* leaf = node->AsLeaf())
            for (u32 m = 0; m < leaf->GetNumModelLists(); ++m)
                if (LeafNode::EntryList* list = leaf->GetEntryList(m))
                    for (u32 e = 0; e < list->count; ++e)
                        SetGeometryDrawn(m, list->entries[e].geometry, false);
    }
    node->SetShown(false);
}

// --- drawing -----------------------------------------------------------------------------------------

void CCompartment::Draw(CDrawContext& context) {
    // 1.
    if (const CFrustum* frustum = context.GetFrustum()) {
        s_compartmentViewPlanes = *frustum;
        g_pFrustum = &s_compartmentViewPlanes;
    } else {
        g_pFrustum = nullptr;
    }
    // 2.
    for (AnimShape& shape : m_animShapes)
        shape.RebindTARs();
    for (AnimShape& shape : m_swapShapes)
        shape.RebindTARs();

    // 3.
    if (!m_models.empty()) {
        // Without a tree nothing is culled and no light slot is taken, yet the models are still
        // queued.
        if (m_pRoot) {
            SLightList lights;
            ms_pLights = &lights;
            unsigned lightMask = 0;
            // The slot is taken under this compartment's pointer, the same key DrawCompartment
            // uses later to fetch the lights. A negative slot leaves the light list empty, so the
            // leaves get the unlit computation.
            const int slot = CLightCache::AcquireSlot(this);
            pvx::fast_vec<CLight*>* visible = context.GetVisibleLights();
            if (slot >= 0 && visible) {
                CLightCache::CLightBlock& block = CLightCache::ms_slots[slot].block;
                for (int i = 0; i < visible->size() && lights.count < SLightList::kCapacity; ++i) {
                    CLight* light = (*visible)[i];
                    if (!light) continue;
                    // The index is the place the light takes if it is accepted. The count grows
                    // only then, so a rejected light leaves no gap: if the second of three misses
                    // the root box, the third gets index 1. Each index must fit a bit of the
                    // unsigned mask.
                    SLightRef ref{light, lights.count, CVector3(), light->GetRadius()};
                    light->GetPosition(ref.position);
                    if (!CptLightReaches(*m_pRoot, ref.position, ref.radius)) continue;
                    lightMask |= 1u << ref.index;
                    lights.entries[lights.count++] = ref;
                    block.AddLight(light->GetColour(), ref.position, ref.radius);
                }
            }
            CullTreeNodes(m_pRoot, kAllFrustumPlanes, lightMask);
            ms_pLights = nullptr;
        }
        EnableOrDisablePrimers(0);
        EnableOrDisablePrimers(1);
        QueueModels(context);
    }
    // 4.
    QueueInstances(context);
}

void CCompartment::QueueModels(CDrawContext& context) {
    const CVector3 eye = CptCameraPosition(context);
    for (size_t i = 0; i < m_models.size(); ++i) {
        Prism::Model* model = m_models[i];
        if (!model) continue;
        DrawCommand command;
        // The command holds bare pointers, so the compartment and the model must still exist when
        // it is executed.
        command.data[0] = ptr32<CCompartment>(this).word();
        command.data[1] = ptr32<Prism::Model>(model).word();
        command.data[3] = static_cast<u32>(i);
        command.execute = DrawCompartment;
        // The first model has a bin of its own and is keyed by its pointer word alone. The others
        // are keyed by the squared distance from the eye to their sphere centre, so 20 units away
        // gives 400, and then by the pointer word.
        if (i == 0) {
            command.key1 = command.data[1];
            context.AddCommand(RENDER_BIN_COMPARTMENT, command);
        } else {
            const CVector3 centre(model->mSphereCentre[0], model->mSphereCentre[1], model->mSphereCentre[2]);
            command.key1 = CptDistanceKey(eye.DistanceSquared(centre));
            command.key2 = command.data[1];
            context.AddCommand(RENDER_BIN_COMPARTMENT_2, command);
        }
    }
}

void CCompartment::QueueInstances(CDrawContext& context) {
    if (m_instanceModels.empty()) return;
    const CVector3 eye = CptCameraPosition(context);
    const CMatrix* worldToCamera = context.GetCamera() ? &context.GetCamera()->GetTMWorldToCamera() : nullptr;
    // The context is given the address of this local, so rewriting it for each placement changes
    // the matrix the next command is queued with. The saved pointer must be put back before the
    // function returns.
    CMatrix placementMatrix;
    // The placement's matrix is the model matrix of the commands queued for it.
    const CMatrix* saved = context.SetQueuedModelMatrix(&placementMatrix);
    // The smaller count bounds both lists, since g indexes the definitions and the loaded
    // instances alike.
    const size_t defs = std::min(m_instanceModels.size(), m_layout.instances.size());
    for (size_t g = 0; g < defs; ++g) {
        const CptInstanceDef& def = m_layout.instances[g];
        CInstanceModel& instance = m_instanceModels[g];
        for (u32 k = 0; k < def.placements; ++k) {
            Prism::Model* model = GetInstanceModel(static_cast<int>(g), static_cast<int>(k));
            if (!model) continue;
            u8* placement = At(def.offset + Cpt::INSTANCE_HEADER_SIZE + k * Cpt::PLACEMENT_SIZE);
            placementMatrix = CptPlacementMatrix(placement);
            if (worldToCamera) {
                CMatrix modelView;
                modelView.Multiply(placementMatrix, *worldToCamera);
                instance.SetModelMatrix(ToMatrix4(modelView));
            }
            DrawCommand command;
            // Measured to the placement's own position, not to the model's sphere centre as in
            // QueueModels.
            command.key1 = CptDistanceKey(eye.DistanceSquared(placementMatrix.GetPos()));
            command.key2 = ptr32<Prism::Model>(model).word();
            command.data[0] = ptr32<CCompartment>(this).word();
            command.data[1] = command.key2;
            command.data[2] = def.type;
            // This points into the compartment's image, which therefore has to stay in memory
            // until the command has run.
            command.data[3] = ptr32<u8>(placement).word();
            command.execute = DrawInstance;
            context.AddCommand(RENDER_BIN_TRANSLUCENT, command);
        }
    }
    context.SetQueuedModelMatrix(saved);
}

void CCompartment::DrawCompartment(CDrawContext& context, u32* data) {
    (void)context;
    const CCompartment* compartment = ptr32<const CCompartment>::from_word(data[0]).get();
    Prism::Model* model = ptr32<Prism::Model>::from_word(data[1]).get();
    // Done for each model command, because draws of other compartments may have run since the last
    // one.
    CLightCache::CopyLightsFor(compartment);
    if (model) model->Draw(model->LocalMatrix());
}

void CCompartment::DrawInstance(CDrawContext& context, u32* data) {
    const CCompartment* compartment = ptr32<const CCompartment>::from_word(data[0]).get();
    Prism::Model* model = ptr32<Prism::Model>::from_word(data[1]).get();
    const u8* placement = ptr32<const u8>::from_word(data[3]).get();
    if (!model || !placement) return;
    if (compartment) {
        const auto& vars = compartment->m_instanceComputationIndices;
        // The list must be sorted by model and then by address. A null address sorts ahead of the
        // model's real entries, so the search lands on the first of them and the loop covers the
        // whole run.
        const std::pair<const Prism::Model*, u8*> first{model, nullptr};
        for (auto it = std::lower_bound(vars.begin(), vars.end(), first); it != vars.end() && it->first == model;
             ++it)
            store_be_u16(it->second, kComputationUnlit);
    }
    const u8* scale = placement + kPlacementScale;
    const u8* offset = placement + kPlacementOffset;
    GlobalColorModifier::SetScale(CColor(scale[0], scale[1], scale[2], scale[3]));
    // A byte of 0 gives -1, 127 gives 0 and 254 gives 1; 255 ends slightly above, at about 1.008.
    GlobalColorModifier::SetOffset(CNormColor(offset[0] / 127.0f - 1.0f, offset[1] / 127.0f - 1.0f,
                                              offset[2] / 127.0f - 1.0f, offset[3] / 127.0f - 1.0f));
    // The matrix comes from the context, where QueueInstances placed it for this command; only the
    // colours are read from the placement here.
    model->Draw(ToMatrix4(context.GetModelMatrix()));
    // The modifier is global, so without this reset the next draw would take on this placement's
    // colours.
    GlobalColorModifier::SetDefaults();
}
