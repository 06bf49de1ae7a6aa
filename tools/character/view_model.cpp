// The first-person view model writer and the sample rifle's view model.
#include "tools/character/view_model.h"

#include "source/system/crc.h"
#include "tools/anim/skeleton_writer.h"
#include "tools/rendermethods/skin_model.h"
#include "tools/shape/shape_writer.h"

#include <cstring>

namespace tools::character {

namespace {

using tools::rendermethods::CharacterGeometry;
using tools::rendermethods::CharacterVertex;

// A box from `lo` to `hi` on joint slot 0 of its geometry: twelve triangles, outward normals, the
// texture once across each face.
void AddViewModelBox(CharacterGeometry& g, const float lo[3], const float hi[3]) {
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // Taking the other two axes in cyclic order makes u cross v point along +`axis`, which
            // the winding below depends on. For axis 1, u is 2 and v is 0.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            CharacterVertex corner[4];
            for (int c = 0; c < 4; ++c) {
                // Bit 0 of the corner number picks the end along u and bit 1 the end along v, so
                // corner 2 is low in u and high in v.
                const int cu = c & 1, cv = c >> 1;
                float* p = corner[c].position;
                p[axis] = side ? hi[axis] : lo[axis];
                p[u] = cu ? hi[u] : lo[u];
                p[v] = cv ? hi[v] : lo[v];
                corner[c].normal[0] = corner[c].normal[1] = corner[c].normal[2] = 0.0f;
                corner[c].normal[axis] = side ? 1.0f : -1.0f;
                corner[c].uv[0] = float(cu);
                // The second texture coordinate runs against v: it is 0 at the high edge and 1 at
                // the low one.
                corner[c].uv[1] = float(1 - cv);
                corner[c].slot = 0;
            }
            // Counter-clockwise seen from outside.
            const int order[2][6] = {{0, 2, 1, 1, 2, 3}, {0, 1, 2, 1, 3, 2}};
            // On the high side 0, 1, 2 turns from u to v and so faces +`axis`; the low side needs
            // the reverse order. Corners are copied out instead of indexed, 36 vertices a box.
            for (int k : order[side])
                g.vertices.push_back(corner[k]);
        }
}

CharacterGeometry ViewModelPart(const char* name, const char* joint, const float lo[3], const float hi[3]) {
    CharacterGeometry g;
    g.name = name;
    // A single weight row puts everything on one joint, and it is the row that slot 0 of the box's
    // vertices selects. `joint` must be a name in the joint table, as the -1 for an unknown name
    // would become 255 here.
    g.weights = {{{1, 0, 0}, {u8(ViewModelJointIndex(joint)), 0, 0}}};
    AddViewModelBox(g, lo, hi);
    return g;
}

std::vector<u8> ViewModelPicture(u32 size) {
    std::vector<u8> rgba(size_t(size) * size * 4);
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) {
            u8* t = &rgba[(size_t(y) * size + x) * 4];
            // The squares are 4 texels wide. Texel (5, 2) gives 1 + 0, which is odd, so it is
            // light.
            const bool check = ((x / 4) + (y / 4)) % 2 != 0;
            const u8 metal[3] = {70, 75, 90}, light[3] = {120, 125, 140};
            const u8* c = check ? light : metal;
            t[0] = c[0], t[1] = c[1], t[2] = c[2], t[3] = 255;
        }
    return rgba;
}

} // namespace

const std::vector<ViewModelJoint>& ViewModelJoints() {
    // Parents are given by position in this table, so inserting or moving a row means renumbering
    // the parents after it. The strip joints form a chain, each hanging from the one before.
    static const std::vector<ViewModelJoint> kJoints = {
        {"jo_root", -1, {0, 0, 0}},
        {"jo_fire", 0, {0, 0.45f, 0.025f}},
        {"jo_shell", 0, {0.04f, 0.05f, 0.03f}},
        {"jo_Hop", 0, {0, 0.04f, -0.03f}},
        {"jo_Strip1", 3, {0, 0, -0.015f}},
        {"jo_Strip2", 4, {0, 0, -0.015f}},
        {"jo_Strip3", 5, {0, 0, -0.015f}},
        {"jo_Strip4", 6, {0, 0, -0.015f}},
        {"jo_Strip5", 7, {0, 0, -0.015f}},
        {"jo_Strip6", 8, {0, 0, -0.015f}},
    };
    return kJoints;
}

int ViewModelJointIndex(const char* name) {
    const auto& joints = ViewModelJoints();
    for (size_t i = 0; i < joints.size(); ++i)
        if (std::strcmp(joints[i].name, name) == 0) return int(i);
    return -1;
}

void ViewModelJointPlace(int joint, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    const auto& joints = ViewModelJoints();
    // The joints have no rotation, so adding translations up to the root is enough. For
    // "jo_Strip2" the walk is 5, 4, 3, 0 and gives (0, 0.04, -0.06). An index outside the table
    // leaves zeros.
    for (int j = joint; j >= 0 && j < int(joints.size()); j = joints[size_t(j)].parent)
        for (int k = 0; k < 3; ++k)
            out[k] += joints[size_t(j)].translation[k];
}

tools::anim::SkeletonObjectPlan ViewModelSkeletonPlan() {
    tools::anim::SkeletonObjectPlan plan;
    const auto& joints = ViewModelJoints();
    for (size_t i = 0; i < joints.size(); ++i) {
        tools::anim::BonePlan b;
        b.parent = joints[i].parent;
        float place[3];
        ViewModelJointPlace(int(i), place);
        for (int k = 0; k < 3; ++k) {
            b.translation[k] = joints[i].translation[k];
            // Elements 12 to 14 hold the translation. It undoes the joint's place in the model,
            // not its offset from the parent: "jo_Strip1" moves by -0.015 in z but gets (0, -0.04,
            // 0.045) here.
            b.inverseBind[12 + k] = -place[k];
        }
        b.mirror = s32(i);
        plan.skeleton.bones.push_back(b);
        // Names are added in step with the bones, so a name and its bone share an index.
        plan.joints.push_back(joints[i].name);
    }
    return plan;
}

std::vector<u8> ViewModelSkeletonObject() {
    return tools::anim::WriteSkeletonObject(ViewModelSkeletonPlan());
}

std::vector<u8> ViewModelMeshObject() {
    tools::rendermethods::CharacterMeshPlan plan;
    // The picture is made at the size the plan states, so the two cannot disagree.
    plan.rgba = ViewModelPicture(plan.textureSize);
    const float receiverLo[3] = {-0.035f, -0.25f, -0.03f}, receiverHi[3] = {0.035f, 0.1f, 0.05f};
    // The barrel starts at y = 0.1, where the receiver ends, and stops at 0.45, the height and
    // depth of "jo_fire" lying at the middle of its muzzle.
    const float barrelLo[3] = {-0.015f, 0.1f, 0.01f}, barrelHi[3] = {0.015f, 0.45f, 0.04f};
    const float magazineLo[3] = {-0.02f, 0.0f, -0.15f}, magazineHi[3] = {0.02f, 0.08f, -0.03f};
    plan.geometries = {ViewModelPart("receiver", "jo_root", receiverLo, receiverHi),
                       ViewModelPart("barrel", "jo_root", barrelLo, barrelHi),
                       ViewModelPart("magazine", "jo_Hop", magazineLo, magazineHi)};
    // The parts reach from y = -0.25 to 0.45, hence the middle at 0.1. The farthest corner is
    // about 0.36 away, so a radius of 0.4 encloses them all.
    plan.centre[0] = 0.0f, plan.centre[1] = 0.1f, plan.centre[2] = 0.0f;
    plan.radius = 0.4f;
    return tools::rendermethods::CharacterMeshObject(plan);
}

std::vector<u8> ViewModelShapeFile() {
    return tools::rendermethods::CharacterShapeFile("skin", 16, ViewModelPicture(16));
}

tools::objects::PlayerWeaponDef SampleRifleViewDef() {
    tools::objects::PlayerWeaponDef def;
    def.skeleton = kRifleViewSkeleton;
    def.mesh = kRifleViewMesh;
    def.shapes = {kRifleViewShapes};
    def.nameCrc = GetStringCRC("Rifle");
    def.crosshair = kRifleViewCrosshair;
    def.nameKey = kRifleNameKey;
    // 0.2 right, 0.4 ahead and 0.2 below the eye: the lower right of the view.
    def.offset[0] = 0.2f, def.offset[1] = -0.6f, def.offset[2] = -0.2f;
    def.scale[0] = def.scale[1] = def.scale[2] = 1.0f;
    def.fovScale = 1.0f;
    def.aimType = 2;
    def.flashScale = 0.5f;
    def.horizontalRecoil = 0.01f;
    def.verticalRecoil = 0.02f;
    def.recoilRecovery = 1.0f;
    def.aimFov = 25.0f;
    def.aimTurnScale = 0.5f;
    return def;
}

// The files go in under the same name constants that `SampleRifleViewDef` puts in the record; a
// name changed in only one place would leave the record pointing at no file.
void AddSamplePlayerWeapon(tools::level::LevelPlan& plan) {
    plan.levelFiles.push_back({kRifleViewSkeleton, ViewModelSkeletonObject()});
    plan.levelFiles.push_back({kRifleViewMesh, ViewModelMeshObject()});
    plan.levelFiles.push_back({kRifleViewShapes, ViewModelShapeFile()});
    tools::shape::Entry cross;
    cross.name = "pict";
    cross.image = tools::shape::image(tools::shape::RGBA8, 8, 8);
    plan.levelFiles.push_back({kRifleViewCrosshair, tools::shape::write({cross})});
    plan.records.push_back(tools::objects::player_weapon_record(SampleRifleViewDef()));
}

} // namespace tools::character
