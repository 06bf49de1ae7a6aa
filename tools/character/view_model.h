#pragma once
// The first-person view model of a weapon: a skeleton with the joints the game looks for ("jo_fire"
// where the muzzle flash and smoke show, "jo_shell" where spent cases leave, "jo_Hop" and
// "jo_Strip1" to "jo_Strip6" for the magazine and its strip), a mesh of a receiver, a barrel and a
// magazine skinned to them, and its shape file. The model lies along +y (the barrel forward), +z up,
// in units of the player's view.
//
// `AddSamplePlayerWeapon` puts the sample rifle's view model on a level: the three files, its
// record (type 33) with a placement at the lower right of the view, and its cross-hair sprite. The
// weapon itself ("Rifle") is in the sample weapon file (tools/weapons).

#include "tools/anim/anim_objects.h"
#include "tools/level/level_writer.h"
#include "tools/objects/object_records.h"

#include <string>
#include <vector>

namespace tools::character {

struct ViewModelJoint {
    const char* name;
    int parent;
    float translation[3];
};
// Parents first; joint 0 is the root.
const std::vector<ViewModelJoint>& ViewModelJoints();
int ViewModelJointIndex(const char* name);
// The joint's still place in the model's frame (its translation plus its parents').
void ViewModelJointPlace(int joint, float out[3]);

tools::anim::SkeletonObjectPlan ViewModelSkeletonPlan();
std::vector<u8> ViewModelSkeletonObject();
// The mesh, textured with the image "skin" of its shape file (dark metal, a lighter check).
std::vector<u8> ViewModelMeshObject();
std::vector<u8> ViewModelShapeFile();

// The sample rifle's view model on level 1_1.
constexpr const char kRifleViewSkeleton[] = "rifle_view.skl";
constexpr const char kRifleViewMesh[] = "rifle_view.msh";
constexpr const char kRifleViewShapes[] = "rifle_view.gsh";
constexpr const char kRifleViewCrosshair[] = "rifle_cross.gsh";
constexpr const char kRifleNameKey[] = "WEAPON_RIFLE";
// Its record as the sample disc writes it.
tools::objects::PlayerWeaponDef SampleRifleViewDef();
void AddSamplePlayerWeapon(tools::level::LevelPlan& plan);

} // namespace tools::character
