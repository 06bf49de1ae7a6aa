/*
 * Builds the soldier's objects as bytes: a skeleton, collision boxes, and body and head meshes
 * made of textured boxes. One joint table feeds them: its row order gives the joint numbers, and
 * its translations, summed up the parent chain, give the still places behind the inverse bind
 * transforms. Meshes look a joint up by name and store its number, so they must be built from the
 * same table as the skeleton. Collision boxes keep the joint's name and sit in its frame, while
 * mesh corners are given in the still pose.
 */
#include "tools/anim/soldier_character.h"

#include "tools/anim/collision_writer.h"
#include "tools/rendermethods/skin_model.h"

#include <cstring>

namespace tools::anim {

// The second value is the parent's row in this table, so inserting a row means renumbering the
// parents that come after it. The walk in SampleBank also addresses the hips by number, 2 and 6.
const std::vector<SoldierJoint>& SoldierJoints() {
    static const std::vector<SoldierJoint> kJoints = {
        {"character_root", -1, {0, 0, 0}},
        {"JO_pelvis", 0, {0, 0, 1.0f}},
        {"JO_hip_L", 1, {-0.15f, 0, 0}},
        {"JO_knee_L", 2, {0, 0, -0.45f}},
        {"JO_ankle_L", 3, {0, 0, -0.45f}},
        {"JO_ball_L", 4, {0, 0.1f, -0.05f}},
        {"JO_hip_R", 1, {0.15f, 0, 0}},
        {"JO_knee_R", 6, {0, 0, -0.45f}},
        {"JO_ankle_R", 7, {0, 0, -0.45f}},
        {"JO_ball_R", 8, {0, 0.1f, -0.05f}},
        {"JO_lumbar1", 1, {0, 0, 0.15f}},
        {"JO_lumbar2", 10, {0, 0, 0.15f}},
        {"JO_thoracic", 11, {0, 0, 0.2f}},
        {"JO_aim", 12, {0, 0.1f, 0}},
        {"JO_head", 12, {0, 0, 0.25f}},
        {"head", 14, {0, 0, 0.1f}},
        {"JO_eye_L", 14, {-0.03f, 0.08f, 0.05f}},
        {"VisionCone", 14, {0, 0.1f, 0.05f}},
        {"JO_jaw", 14, {0, 0.05f, -0.05f}},
        {"JO_shoulder_L", 12, {-0.2f, 0, 0.1f}},
        {"JO_elbow_L", 19, {-0.1f, 0, -0.25f}},
        {"lt_hand", 20, {0, 0.25f, 0}},
        {"JO_prop", 21, {0, 0.05f, 0}},
        {"JO_shoulder_R", 12, {0.2f, 0, 0.1f}},
        {"JO_elbow_R", 23, {0.1f, 0, -0.25f}},
        {"rt_hand", 24, {0, 0.25f, 0}},
        {"JO_gun", 25, {0, 0.3f, 0}},
    };
    return kJoints;
}

// Adds up translations from the joint to the root, which is right only because the still pose has
// no rotations. JO_knee_L gives (0, 0, -0.45) + (-0.15, 0, 0) + (0, 0, 1) = (-0.15, 0, 0.55). The
// root's parent -1 ends the walk, and an index outside the table leaves zeros.
void SoldierJointPlace(int joint, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    const auto& joints = SoldierJoints();
    for (int j = joint; j >= 0 && j < int(joints.size()); j = joints[size_t(j)].parent)
        for (int k = 0; k < 3; ++k) out[k] += joints[size_t(j)].translation[k];
}

// The match is exact, so "JO_head" (14) and "head" (15) are different joints. An unknown name
// gives -1.
int SoldierJointIndex(const char* name) {
    const auto& joints = SoldierJoints();
    for (size_t i = 0; i < joints.size(); ++i)
        if (std::strcmp(joints[i].name, name) == 0) return int(i);
    return -1;
}

SkeletonObjectPlan SoldierSkeletonObjectPlan() {
    SkeletonObjectPlan plan;
    const auto& joints = SoldierJoints();
    for (size_t i = 0; i < joints.size(); ++i) {
        BonePlan b;
        b.parent = joints[i].parent;
        float place[3];
        SoldierJointPlace(int(i), place);
        for (int k = 0; k < 3; ++k) {
            b.translation[k] = joints[i].translation[k];
            // The still pose only translates, so its inverse is the negated place in the matrix's
            // translation row.
            b.inverseBind[12 + k] = -place[k];
        }
        // Each joint mirrors to itself, so left and right joints are not paired.
        b.mirror = s32(i);
        plan.skeleton.bones.push_back(b);
        plan.joints.push_back(joints[i].name);
    }
    return plan;
}

std::vector<u8> SoldierSkeletonObject() {
    return WriteSkeletonObject(SoldierSkeletonObjectPlan());
}

std::vector<u8> SoldierCollisionData() {
    // Hit location, joint, full size and centre in the joint's frame.
    struct Box {
        u32 location;
        const char* joint;
        float size[3];
        float centre[3];
        u32 priority;
    };
    // Sizes are full extents about the centre. JO_head stands at z 1.75, so its box, centred 0.1
    // higher and 0.3 tall, covers z 1.7 to 2.0 in the still pose.
    static const Box kBoxes[] = {
        {0, "JO_head", {0.25f, 0.25f, 0.3f}, {0, 0, 0.1f}, 3},
        {1, "JO_thoracic", {0.15f, 0.15f, 0.1f}, {0, 0, 0.2f}, 2},
        {2, "JO_lumbar1", {0.5f, 0.3f, 0.5f}, {0, 0, 0.2f}, 1},
        {3, "JO_shoulder_L", {0.12f, 0.12f, 0.3f}, {-0.05f, 0, -0.12f}, 2},
        {6, "JO_shoulder_R", {0.12f, 0.12f, 0.3f}, {0.05f, 0, -0.12f}, 2},
        {13, "JO_hip_L", {0.18f, 0.18f, 0.45f}, {0, 0, -0.22f}, 2},
        {16, "JO_hip_R", {0.18f, 0.18f, 0.45f}, {0, 0, -0.22f}, 2},
    };
    std::vector<CollisionBoxPlan> boxes;
    for (const Box& b : kBoxes) {
        CollisionBoxPlan box;
        for (int k = 0; k < 3; ++k) {
            box.size[k] = b.size[k];
            box.centre[k] = b.centre[k];
        }
        box.priority = b.priority;
        box.hitLocation = b.location;
        box.joint = b.joint;
        boxes.push_back(box);
    }
    return WriteCollisionData(boxes);
}

namespace {

using tools::rendermethods::CharacterGeometry;
using tools::rendermethods::CharacterVertex;

// One box of a soldier mesh, all of it on one weight record.
void AddSoldierBox(CharacterGeometry& g, const float lo[3], const float hi[3], int slot) {
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // The cyclic order of the axes keeps u cross v along +axis, which the winding table
            // needs to face outward on both sides.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            CharacterVertex corner[4];
            for (int c = 0; c < 4; ++c) {
                const int cu = c & 1, cv = c >> 1;
                float* p = corner[c].position;
                p[axis] = side ? hi[axis] : lo[axis];
                p[u] = cu ? hi[u] : lo[u];
                p[v] = cv ? hi[v] : lo[v];
                // axis, u and v are three different axes, so these two lines set the whole normal.
                corner[c].normal[axis] = side ? 1.0f : -1.0f;
                corner[c].normal[u] = corner[c].normal[v] = 0.0f;
                corner[c].uv[0] = float(cu);
                corner[c].uv[1] = float(1 - cv);
                corner[c].slot = slot;
            }
            // Counter-clockwise seen from outside.
            const int order[2][6] = {{0, 2, 1, 1, 2, 3}, {0, 1, 2, 1, 3, 2}};
            for (int k : order[side]) g.vertices.push_back(corner[k]);
        }
}

// A box of a soldier mesh (its corners in the still pose) and the joint it hangs from.
struct SoldierLimb {
    // Must be spelled as in the joint table: the index is stored in a byte, where the -1 of an
    // unknown name would become 255.
    const char* joint;
    float lo[3], hi[3];
};

// Each part becomes one geometry and each limb one box with a weight record of its own, so a limb
// follows its joint rigidly. The four legs boxes give records 0 to 3 and 4 x 36 = 144 vertices.
std::vector<u8> SoldierMesh(const std::vector<std::pair<const char*, std::vector<SoldierLimb>>>& parts,
                            const u8 light[3], const u8 dark[3]) {
    tools::rendermethods::CharacterMeshPlan plan;
    plan.rgba.resize(size_t(plan.textureSize) * plan.textureSize * 4);
    for (u32 y = 0; y < plan.textureSize; ++y)
        for (u32 x = 0; x < plan.textureSize; ++x) {
            u8* t = &plan.rgba[(size_t(y) * plan.textureSize + x) * 4];
            const u8* c = ((x / 4) + (y / 4)) % 2 ? dark : light;
            t[0] = c[0], t[1] = c[1], t[2] = c[2], t[3] = 255;
        }
    for (const auto& [name, limbs] : parts) {
        CharacterGeometry g;
        g.name = name;
        for (const SoldierLimb& limb : limbs) {
            tools::rendermethods::WeightRecord w;
            // Only the first bone is set; the rest of the record keeps its defaults.
            w.bone[0] = u8(SoldierJointIndex(limb.joint));
            g.weights.push_back(w);
            // The record was just pushed, so the last index is this limb's slot.
            AddSoldierBox(g, limb.lo, limb.hi, int(g.weights.size()) - 1);
        }
        plan.geometries.push_back(g);
    }
    return tools::rendermethods::CharacterMeshObject(plan);
}

} // namespace

std::vector<u8> SoldierBodyMeshObject() {
    static const u8 olive[3] = {110, 120, 70}, darkOlive[3] = {80, 90, 50};
    return SoldierBodyMeshObject(olive, darkOlive);
}

std::vector<u8> SoldierBodyMeshObject(const u8 colour[3], const u8 shade[3]) {
    // Boxes are split at the height of the joint that bends them: the knee joints stand at z 0.55,
    // where the lower leg's box ends and the thigh's begins.
    return SoldierMesh({{"legs",
                         {{"JO_hip_L", {-0.23f, -0.09f, 0.55f}, {-0.07f, 0.09f, 1.02f}},
                          {"JO_knee_L", {-0.22f, -0.08f, 0.02f}, {-0.08f, 0.12f, 0.55f}},
                          {"JO_hip_R", {0.07f, -0.09f, 0.55f}, {0.23f, 0.09f, 1.02f}},
                          {"JO_knee_R", {0.08f, -0.08f, 0.02f}, {0.22f, 0.12f, 0.55f}}}},
                        {"torso",
                         {{"JO_lumbar1", {-0.2f, -0.12f, 0.98f}, {0.2f, 0.12f, 1.3f}},
                          {"JO_thoracic", {-0.22f, -0.13f, 1.3f}, {0.22f, 0.13f, 1.66f}}}},
                        {"arms",
                         {{"JO_shoulder_L", {-0.34f, -0.06f, 1.33f}, {-0.22f, 0.06f, 1.64f}},
                          {"JO_elbow_L", {-0.35f, -0.05f, 1.29f}, {-0.25f, 0.27f, 1.4f}},
                          {"JO_shoulder_R", {0.22f, -0.06f, 1.33f}, {0.34f, 0.06f, 1.64f}},
                          {"JO_elbow_R", {0.25f, -0.05f, 1.29f}, {0.35f, 0.27f, 1.4f}}}}},
                       colour, shade);
}

// The box starts at z 1.66, the top of the body's torso, so the two separate objects meet in the
// still pose.
std::vector<u8> SoldierHeadMeshObject() {
    static const u8 skin[3] = {225, 185, 140}, shade[3] = {190, 150, 110};
    return SoldierMesh({{"head", {{"JO_head", {-0.11f, -0.12f, 1.66f}, {0.11f, 0.12f, 1.92f}}}}}, skin, shade);
}

} // namespace tools::anim
