// Static meshes: rebinding animated textures, visibility, queuing the models and the queued draw.
#include "source/staticmesh/staticmesh.h"

#include "lib/prism/model.h"
#include "source/display/camera.h"
#include "source/display/light.h"
#include "source/display/prismmatrix.h"
#include "source/object/animobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scenenode.h"
#include "source/staticmesh/staticmesh_entry.h"

namespace {

// The model-index word of a queued draw: the model index in the low byte and, for a flip-book, the
// frame that was drawn + 1 above it (the mesh shows frame 0 again by the time the command runs).
constexpr u32 kStaticMeshModelMask = 0xFF;
constexpr u32 kStaticMeshFrameShift = 8;

CVector3 StaticMeshSphereCentre(const Prism::Model& model) {
    return CVector3(model.mSphereCentre[0], model.mSphereCentre[1], model.mSphereCentre[2]);
}

// A point of the mesh placed by the matrix the context queues with (none: the identity).
CVector3 StaticMeshPlaced(const CDrawContext& context, const CVector3& point) {
    const CMatrix* placed = context.GetQueuedModelMatrix();
    return placed ? placed->TransformPoint(point) : point;
}

// The fade of the object a mesh is lit for (1 for objects that do not fade).
float StaticMeshLightFactor(ISceneNode& object) {
    if (const CAnimObject* anim = object.AsAnimObject()) return anim->FadeValue();
    if (const CStaticObject* prop = object.AsStaticObject()) return prop->FadeValue();
    return 1.0f;
}

} // namespace

void CStaticMesh::RebindAnimatedTextures() {
    if (StaticMeshEntry* entry = m_pEntry.get())
        for (AnimShape& shape : entry->shapes)
            shape.RebindTARs();
}

bool CStaticMesh::IsVisible(CDrawContext& context) const {
    for (int m = 0; m < STATIC_MESH_MODELS; ++m)
        if (const Prism::Model* model = GetModel(m))
            if (context.IsSphereInView(StaticMeshPlaced(context, StaticMeshSphereCentre(*model)),
                                       model->mSphereRadius))
                return true;
    return false;
}

void CStaticMesh::DrawData(u32 data[4], CStaticMesh* mesh, int computation, ISceneNode* lighting, int model) {
    data[0] = ptr32<CStaticMesh>(mesh).word();
    data[1] = static_cast<u32>(computation);
    data[2] = ptr32<ISceneNode>(lighting).word();
    data[3] = static_cast<u32>(model) & kStaticMeshModelMask;
}

void CStaticMesh::Draw(CDrawContext& context, int frame, unsigned word, ERenderBins opaqueBin,
                       ERenderBins translucentBin) {
    (void)word;
    RebindAnimatedTextures();
    const int computation = m_lightingEnabled ? COMPUTATION_LIT : COMPUTATION_UNLIT;
    const u32 frameTag = AsAnimMesh() && frame >= 0 && frame < AsAnimMesh()->GetNumFrames()
                             ? static_cast<u32>(frame + 1) << kStaticMeshFrameShift
                             : 0u;
    DrawCommand command;
    command.execute = &CStaticMesh::DrawMesh;
    if (Prism::Model* model = GetModel(0)) {
        DrawData(command.data, this, computation, context.GetCurrentObject(), 0);
        command.data[3] |= frameTag;
        command.key1 = ptr32<Prism::Model>(model).word();
        context.AddCommand(opaqueBin, command);
    }
    if (Prism::Model* model = GetModel(1)) {
        // The depth of the translucent part's centre as the command will draw it.
        const CVector3 world = StaticMeshPlaced(context, StaticMeshSphereCentre(*model));
        const float depth = context.GetCamera() ? context.GetTMWorldToCamera().TransformPoint(world).y : 0.0f;
        DrawData(command.data, this, computation, context.GetCurrentObject(), 1);
        command.data[3] |= frameTag;
        command.key1 = DepthSortKey(depth);
        context.AddCommand(translucentBin, command);
    }
}

void CStaticMesh::DrawMesh(CDrawContext& context, u32* data) {
    CStaticMesh* mesh = ptr32<CStaticMesh>::from_word(data[0]).get();
    if (!mesh) return;
    const u32 index = data[3] & kStaticMeshModelMask;
    const u32 frameTag = data[3] >> kStaticMeshFrameShift;
    const StaticMeshEntry* shown = mesh->m_pEntry.get();
    if (frameTag)
        if (const CStaticAnimMesh* anim = mesh->AsAnimMesh())
            shown = anim->FrameEntry(static_cast<int>(frameTag) - 1);
    if (!shown || index >= u32(STATIC_MESH_MODELS)) return;
    StaticMeshEntry& entry = const_cast<StaticMeshEntry&>(*shown);
    Prism::Model* model = entry.models[index];
    if (!model) return;

    if (ISceneNode* lighting = ptr32<ISceneNode>::from_word(data[2]).get()) {
        IMovingSceneNode* moving = lighting->AsMovingNode();
        CLight::SetLightBlock(moving ? moving->GetLightVolume() : nullptr, &context,
                              StaticMeshLightFactor(*lighting));
    }
    // The model's variables are shared by every mesh over the record: written when they differ.
    const s32 computation = static_cast<s32>(data[1]);
    if (computation != entry.computationIndex[index]) {
        entry.computationIndex[index] = computation;
        for (u8* variable : entry.computationVariables[index])
            store_be_u16(variable, static_cast<u16>(computation));
    }
    model->Draw(ToMatrix4(context.GetModelMatrix()));
}
