// Animated objects: visibility and drawing (the skinned mesh in the animated bin, its second pass in
// the translucent bin sorted by depth).
#include "source/object/animobject.h"

#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/light.h"
#include "source/system/debugmsg.h"

#include <cstdint>

// Decides whether an animated object is in view and queues its skinned mesh for drawing. Draw
// fills a command with the mesh and object addresses as 32-bit words, a pass flag and DrawMesh as
// the callback, which turns the words back into pointers. A mesh that is not all normal gets a
// second command, keyed here by its depth from the camera. Both are added while the object's own
// matrix is the context's queued model matrix.
u32 CAnimObject::SecondPassKey(float depth) {
    return DepthSortKey(depth);
}

bool CAnimObject::IsVisible(CDrawContext& context) const {
    if (m_alwaysVisible) return true;
    if (m_hasLocalBox) {
        // The world box is rebuilt from the current matrix on each test, so it is only as fresh as
        // the last call that got this far.
        m_worldBox.TransformedCopy(m_localBox, m_tmLocalToWorld);
        return m_worldBox.TestVisibility(context);
    }
    COORD3 centre;
    float radius = 0.0f;
    if (!m_bodyMesh || !m_bodyMesh->GetBoundingSphere(centre, radius)) return false;
    const CVector3 world = m_tmLocalToWorld.TransformPoint(CVector3(centre.x, centre.y, centre.z));
    // The matrix moves only the centre, so the radius is scaled separately: radius 2 at scale 1.5
    // is tested as 3.
    return context.IsSphereInView(world, radius * m_scale);
}

void CAnimObject::Draw(CDrawContext& context) {
    if (!m_animUpdated) {
        DebugMsg("CAnimObject::Draw(): animation for 0x%08x has not been updated.\n"
                 "                     Skipping draw that would result in a frame of still pose.\n\n",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
        return;
    }
    Norv::Character::Mesh* mesh = m_bodyMesh.Get();
    if (!mesh) return;
    // Both early returns come before this swap; a return added below it would leave this object's
    // matrix set for whatever is queued next.
    const CMatrix* saved = context.SetQueuedModelMatrix(&m_tmLocalToWorld);
    DrawCommand command;
    command.data[0] = ptr32<Norv::Character::Mesh>(mesh).word();
    command.data[1] = ptr32<CAnimObject>(this).word();
    command.data[2] = 1;
    command.execute = DrawMesh;
    context.AddCommand(RENDER_BIN_ANIMATED, command);
    if (!mesh->IsAllNormal()) {
        // The depth of the mesh's centre as posed (root joint) and placed.
        COORD3 centre = {0.0f, 0.0f, 0.0f};
        float radius = 0.0f;
        mesh->GetBoundingSphere(centre, radius);
        CVector3 point(centre.x, centre.y, centre.z);
        // Without a pose or a valid root index the mesh's own centre is used as it stands.
        if (m_skeleton.GetJointTransforms() && m_skeleton.GetJointCount() > 0) {
            const int root = m_skeleton.GetJointIndex(Norv::Character::Skeleton::JOINT_ROOT);
            if (root >= 0 && static_cast<unsigned>(root) < m_skeleton.GetJointCount()) {
                const Prism::Transform& t = m_skeleton.GetJointTransforms()[root];
                CMatrix rootMatrix;
                // Flat index i is row i / 4, column i % 4, so i = 6 reads t.m[1][2].
                for (int i = 0; i < 16; ++i)
                    rootMatrix.m[i] = t.m[i / 4][i % 4];
                point = rootMatrix.TransformPoint(point);
            }
        }
        point = m_tmLocalToWorld.TransformPoint(point);
        float depth = 0.0f;
        // Depth is the y axis of camera space; with no camera it stays 0.
        if (const CCamera* camera = context.GetCamera()) depth = camera->GetTMWorldToCamera().TransformPoint(point).y;
        command.key1 = SecondPassKey(depth);
        command.data[2] = 0;
        context.AddCommand(RENDER_BIN_TRANSLUCENT, command);
    }
    context.SetQueuedModelMatrix(saved);
}

void CAnimObject::DrawMesh(CDrawContext& context, u32* data) {
    Norv::Character::Mesh* mesh = ptr32<Norv::Character::Mesh>::from_word(data[0]).get();
    CAnimObject* object = ptr32<CAnimObject>::from_word(data[1]).get();
    if (!mesh || !object) return;
    // The skeleton and the light block are set up before the mesh draws, and again for the second
    // pass.
    object->m_skeleton.PrepForSkinning();
    CLight::SetLightBlock(object->m_lightVolumes.GetVolume(), &context, object->FadeValue());
    mesh->Draw(context, data[2] != 0);
}
