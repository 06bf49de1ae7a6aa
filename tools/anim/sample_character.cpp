// The sample character's skeleton object and bank.

#include "tools/anim/sample_character.h"

#include "lib/prismanim/fnanim.h"
#include "tools/anim/aso_writer.h"
#include "tools/rendermethods/skin_model.h"
#include "tools/anim/channel_writer.h"

#include <cmath>

namespace tools::anim {

// The position in this list is the joint's number, which the bank's channels, the mesh's weight
// records and the hit locations below all count on. A new joint in the middle would shift them.
const std::vector<std::string>& SampleJoints() {
    static const std::vector<std::string> joints = {"JO_root", "JO_spine", "JO_arm_R", "JO_gun"};
    return joints;
}

// Each joint hangs from the one before it, so a running sum of translations gives its still place:
// the arm ends at (0.3, 0, 1.4) and the gun at (0.3, 0.5, 1.4). The sum holds only while no joint
// has a still rotation.
SkeletonObjectPlan SampleSkeletonObjectPlan() {
    static const float kTranslations[4][3] = {{0, 0, 0}, {0, 0, 1}, {0.3f, 0, 0.4f}, {0, 0.5f, 0}};
    SkeletonObjectPlan plan;
    float place[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        BonePlan b;
        b.parent = i - 1;
        for (int k = 0; k < 3; ++k) {
            b.translation[k] = kTranslations[i][k];
            place[k] += kTranslations[i][k];
            // Elements 12 to 14 are the translation row of the matrix; the rest keeps BonePlan's
            // identity.
            b.inverseBind[12 + k] = -place[k];
        }
        b.mirror = i;
        plan.skeleton.bones.push_back(b);
    }
    plan.joints = SampleJoints();
    return plan;
}

std::vector<u8> SampleSkeletonObject() {
    return WriteSkeletonObject(SampleSkeletonObjectPlan());
}

float SampleRootForward(float frame) {
    return frame / 30.0f;
}

// A triangle wave: frame 0 gives 0, frame 7.5 gives 30 degrees, frame 15 the full 60, and frame 30
// is back at 0, so the loop closes without a jump.
float SampleArmAngle(float frame) {
    const float kDegree = 3.14159265f / 180.0f;
    return 60.0f * kDegree * (1.0f - std::fabs(frame - 15.0f) / 15.0f);
}

// Each animation is written from the inside out, the pose channel, then the compound that takes
// its offset, then the entry under its id, because each step needs the offset the one before
// returned. All three compounds share one attribute block.
BankImage SampleBank() {
    BankWriter w;
    // The rate sits in the top byte of the value word, hence the shift.
    const size_t attributes = w.add_attributes({{PrismAnim::ATTRIBUTE_FRAME_RATE, 30u << 24}});
    RawPoseData pose;
    pose.bones = {{2}, {}, {0}}; // root translation, nothing for the spine, the arm's rotation
    pose.floatsPerFrame = 7;
    for (int f = 0; f < kSampleAnimationFrames; ++f) {
        const float half = 0.5f * SampleArmAngle(float(f));
        // The floats follow the order of `bones`: three for the root's translation, then the arm's
        // quaternion. A turn about x by an angle is (sin of half, 0, 0, cos of half).
        pose.frames.push_back({0.0f, SampleRootForward(float(f)), 0.0f, std::sin(half), 0.0f, 0.0f, std::cos(half)});
    }
    const size_t channel = WriteRawPose(w, pose);
    CompoundData compound;
    compound.attributes = attributes;
    compound.length = kSampleAnimationFrames;
    compound.children = {channel};
    w.add_animation(kSampleAnimationId, WriteCompound(w, compound));

    // The soldier's walk: the root's translation and the two hips' rotations about x.
    RawPoseData walk;
    // Entries go by joint number, so empty ones hold the places of joints that do not move. One
    // translation and two rotations make 3 + 4 + 4 = 11 floats.
    walk.bones = {{2}, {}, {0}, {}, {}, {}, {0}}; // character_root, JO_hip_L (2), JO_hip_R (6)
    walk.floatsPerFrame = 11;
    for (int f = 0; f < kSoldierWalkFrames; ++f) {
        const float kSwing = 25.0f * 3.14159265f / 180.0f;
        // One full sine period spans the 30 steps between the first and last frame, so both have
        // the legs together. Frame 7 is at 84 degrees of the period and swings the left hip by
        // about 24.9 of the 25 degrees.
        const float half = 0.5f * kSwing * std::sin(2.0f * 3.14159265f * float(f) / float(kSoldierWalkFrames - 1));
        // The right hip takes the negated sine with the same cosine, which is the opposite
        // rotation, so the legs always swing against each other.
        walk.frames.push_back({0.0f, SoldierWalkRootForward(float(f)), 0.0f, std::sin(half), 0.0f, 0.0f,
                               std::cos(half), -std::sin(half), 0.0f, 0.0f, std::cos(half)});
    }
    const size_t walkChannel = WriteRawPose(w, walk);
    CompoundData walkCompound;
    walkCompound.attributes = attributes;
    walkCompound.length = kSoldierWalkFrames;
    walkCompound.children = {walkChannel};
    w.add_animation(kSoldierWalkAnimationId, WriteCompound(w, walkCompound));

    // The soldier's stance: the walk's channels held at rest.
    RawPoseData stand = walk;
    // Every row is the same: a zero translation and two identity quaternions, whose 1 comes last.
    // The row must keep the walk's 11 floats, since the bone list is copied from it.
    stand.frames.assign(kSoldierWalkFrames, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f});
    CompoundData standCompound = walkCompound;
    // The copied compound keeps the walk's attributes and length; only its child is replaced.
    standCompound.children = {WriteRawPose(w, stand)};
    w.add_animation(kSoldierStandAnimationId, WriteCompound(w, standCompound));
    return w.finish();
}

std::vector<u8> SampleBankObject() {
    return WriteBankObject(SampleBank().image);
}

float SoldierWalkRootForward(float frame) {
    return kSoldierWalkSpeed * frame / 30.0f;
}

std::vector<u8> SoldierWalkStateFile() {
    AsoWriter w(2);
    w.Substate(0, w.Animation(kSoldierWalkAnimationId, 1, 1, "soldier walk"), "walk");
    w.Substate(1, w.Animation(kSoldierStandAnimationId, 1, 1, "soldier stand"), "stand");
    return w.Take();
}

std::vector<u8> SampleStateFile() {
    AsoWriter w(2);
    // One animation node serves both substates: alone in the first, and ahead of the message in
    // the second.
    const u32 walk = w.Animation(kSampleAnimationId, 1, 1, "sample walk");
    w.Substate(0, walk, "walk");
    w.Substate(1, w.Sequence({walk, w.Message()}), "stop");
    return w.Take();
}

} // namespace tools::anim

namespace tools::anim {

std::vector<u8> SampleCollisionData() {
    // Full sizes and centres in each joint's frame: a flat box at the feet, the body above the
    // spine joint, the upper arm, the gun along y.
    static const float kSizes[4][3] = {{0.6f, 0.6f, 0.2f}, {0.5f, 0.3f, 0.8f}, {0.15f, 0.5f, 0.15f},
                                       {0.1f, 0.4f, 0.1f}};
    static const float kCentres[4][3] = {{0, 0, 0.1f}, {0, 0, 0.2f}, {0, 0.25f, 0}, {0, 0.2f, 0}};
    std::vector<CollisionBoxPlan> boxes;
    for (int i = 0; i < 4; ++i) {
        CollisionBoxPlan box;
        for (int k = 0; k < 3; ++k) {
            box.size[k] = kSizes[i][k];
            box.centre[k] = kCentres[i][k];
        }
        // The body box on the spine joint gets priority 2, the other three 1.
        box.priority = i == 1 ? 2 : 1;
        box.hitLocation = u32(i);
        box.joint = SampleJoints()[size_t(i)];
        boxes.push_back(box);
    }
    return WriteCollisionData(boxes);
}

} // namespace tools::anim

namespace tools::anim {

namespace {

using tools::rendermethods::CharacterGeometry;
using tools::rendermethods::CharacterVertex;

// A box from `lo` to `hi` of twelve triangles, outward normals, the texture once across each face;
// `slot` names the weight group of a corner.
template <typename Slot>
void AddSampleBox(CharacterGeometry& g, const float lo[3], const float hi[3], Slot slot) {
    // Each face: the axis it faces, its sign, and the two axes across it.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // Taking the next two axes in cyclic order makes u cross v point along +axis for every
            // face. The two winding orders below depend on it.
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
                corner[c].uv[1] = float(1 - cv);
                // The callback reads the position, so it must run after all three coordinates are
                // set.
                corner[c].slot = slot(p);
            }
            // Counter-clockwise seen from outside.
            const int order[2][6] = {{0, 2, 1, 1, 2, 3}, {0, 1, 2, 1, 3, 2}};
            // Corners are copied for each triangle, not indexed: six vertices a face, 36 a box.
            for (int k : order[side])
                g.vertices.push_back(corner[k]);
        }
}

std::vector<u8> SampleSkinPicture(u32 size, bool alternate) {
    std::vector<u8> rgba(size_t(size) * size * 4);
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) {
            u8* t = &rgba[(size_t(y) * size + x) * 4];
            // Checks are 4 texels wide: texel (4, 0) gives 1 + 0, odd, and takes the second
            // colour, while (4, 4) gives 2 and stays light. `alternate` changes only the second
            // colour.
            const bool check = ((x / 4) + (y / 4)) % 2 != 0;
            const u8 light[3] = {230, 190, 140}, dark[3] = {150, 90, 50};
            const u8 other[3] = {90, 150, 220};
            const u8* c = check ? (alternate ? other : dark) : light;
            t[0] = c[0], t[1] = c[1], t[2] = c[2], t[3] = 255;
        }
    return rgba;
}

} // namespace

std::vector<u8> SampleMeshObject() {
    tools::rendermethods::CharacterMeshPlan plan;
    plan.rgba = SampleSkinPicture(plan.textureSize, false);

    CharacterGeometry torso;
    torso.name = "torso";
    // A weight record is three weights, then the three bone numbers they go with. Unused places
    // have weight 0.
    torso.weights = {{{1, 0, 0}, {1, 0, 0}}}; // JO_spine
    const float torsoLo[3] = {-0.25f, -0.15f, 0.1f}, torsoHi[3] = {0.25f, 0.15f, 1.6f};
    AddSampleBox(torso, torsoLo, torsoHi, [](const float*) { return 0; });

    CharacterGeometry arm;
    arm.name = "arm";
    // Slot 0 on JO_arm_R; slot 1, the shoulder, half on JO_spine and half on JO_arm_R.
    arm.weights = {{{1, 0, 0}, {2, 0, 0}}, {{0.5f, 0.5f, 0}, {1, 2, 0}}};
    const float armLo[3] = {0.25f, -0.07f, 0.75f}, armHi[3] = {0.4f, 0.07f, 1.45f};
    // The arm box runs from z 0.75 to 1.45, so only its upper corners pass 1.4 and take the
    // blended shoulder record.
    AddSampleBox(arm, armLo, armHi, [](const float* p) { return p[2] > 1.4f ? 1 : 0; });

    CharacterGeometry gun;
    gun.name = "*gun";
    gun.weights = {{{1, 0, 0}, {3, 0, 0}}}; // JO_gun
    const float gunLo[3] = {0.27f, 0.4f, 1.35f}, gunHi[3] = {0.35f, 0.85f, 1.45f};
    AddSampleBox(gun, gunLo, gunHi, [](const float*) { return 0; });

    plan.geometries = {torso, arm, gun};
    return tools::rendermethods::CharacterMeshObject(plan);
}

std::vector<u8> SampleShapeFile() {
    // The size passed must match the picture's, 16 x 16 texels of four bytes.
    return tools::rendermethods::CharacterShapeFile("skin", 16, SampleSkinPicture(16, true));
}

} // namespace tools::anim
