// The hierarchy weapon and damage built-ins on a tank and its parts, and the soldier aiming
// built-ins, through the built-in harness.
#include "lib/system/vmath.h"
#include "source/ai_core/aidoodad.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aiplayer.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsgameobject.h"
#include "source/object/animobject.h"
#include "source/object/hierobject.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/object/tankobject.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace hier_aim_builtins_test {

using shooter_test::BuiltinHarness;

// Built-in arguments and results are 32-bit words, so a float travels as its bit pattern; as_float
// turns a result back.
s32 fbits(float f) {
    return std::bit_cast<s32>(f);
}
float as_float(s32 w) {
    return std::bit_cast<float>(w);
}
// Scripts refer to objects and blocks by a 32-bit word, and this gives the word for a host
// pointer.
s32 sword(const void* p) {
    return static_cast<s32>(scripttest::word(p));
}

class HierAimBuiltins : public scripttest::ObjectTest {
public:
    // The tank is its own root and part 0, the turret is part 1 and the gun part 2. The part
    // numbers passed to the built-ins below refer to these.
    void SetUp() override {
        ObjectTest::SetUp();
        ASSERT_TRUE(host->load_recorder("Part", {tools::script::RecorderMachine{0, 0, {{}}}}));
        tank.Init(&tank, 0, 0, 0, CVector3());
        turret.Init(&tank, 1, 0, 0, CVector3());
        gun.Init(&tank, 2, 1, 0, CVector3());
    }
    // A built-in with a result pops one word less than it was given, because the result takes the
    // place of the last one: four arguments and a result pop 3. The node is the current object,
    // and leaving it out runs the built-in with none.
    s32 call(BSBuiltInFunction f, const std::vector<s32>& args, bool result, void* node = nullptr) {
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(result ? n - 1 : n), n, nullptr, node));
        return result ? h.result() : 0;
    }
    // The handle is supplied by the caller because the script object keeps using it. It has to
    // live as long as that object is asked for its node.
    BSObject* ScriptOf(ISceneNode* node, BSGO_Dummy& handle) {
        handle.SetSceneNode(node);
        return host->start("Part", nullptr, &handle);
    }

    CTankObject tank;
    CHierObject turret, gun;
};

TEST_F(HierAimBuiltins, WeaponsMapFromOneAndPartsOutsideTheTablesSelectNothing) {
    // Script weapons count from 1 and slots from 0, so weapon 3 lands in slot 2.
    call(BIFunc_HierObjectMapWeapon, {2, 3}, false, &tank);
    EXPECT_EQ(tank.GetMappedSlot(2), 2);
    call(BIFunc_HierObjectMapWeapon, {2, 0}, false, &tank);
    EXPECT_EQ(tank.GetMappedSlot(2), -1) << "weapon 0: no slot, the sub-object no longer fires";
    // The smallest 32-bit integer has no predecessor, so subtracting 1 may wrap to a large
    // positive number. The check accepts any value outside the slot range.
    call(BIFunc_HierObjectMapWeapon, {3, static_cast<s32>(0x80000000u)}, false, &tank);
    const int wrapped = tank.GetMappedSlot(3);
    EXPECT_TRUE(wrapped < 0 || wrapped >= CTankObject::MAX_WEAPONS) << "no slot: " << wrapped;
    // These part numbers lie outside the mapping table. The loop below shows that no other entry
    // was changed by them.
    for (s32 part : {8, -1}) call(BIFunc_HierObjectMapWeapon, {part, 1}, false, &tank);
    for (int part = 0; part < CTankObject::MAX_MAPPED_PARTS; ++part) {
        // Parts 2 and 3 were mapped above and already checked; part 3 may hold a value other than
        // -1.
        if (part == 2 || part == 3) continue;
        EXPECT_EQ(tank.GetMappedSlot(part), -1) << part;
    }

    call(BIFunc_HierObjectSetLookObject, {2}, false, &tank);
    EXPECT_EQ(tank.m_lookPartIndex, 2);
    // Numbers outside the range are ignored and do not reset the choice, so part 2 stays selected.
    for (s32 part : {20, -3}) call(BIFunc_HierObjectSetLookObject, {part}, false, &tank);
    EXPECT_EQ(tank.m_lookPartIndex, 2);
    // Rows on a current object that is no tank, or none.
    call(BIFunc_HierObjectMapWeapon, {1, 1}, false, &turret);
    // The fire calls have nothing to compare: a part that is no tank and a part number outside the
    // tables must simply return.
    call(BIFunc_HierObjectFire, {1}, false, &turret);
    call(BIFunc_HierObjectFire, {25}, false, &tank);
    call(BIFunc_HierObjectSetLookObject, {1}, false);
    EXPECT_EQ(as_float(call(BIFunc_HierObjectGetAimAngle, {1, 0, 0, 0}, true)), 0.0f);
}

TEST_F(HierAimBuiltins, AimAnglesTowardsTheTwoTargetsInDegrees) {
    // The hull at the origin facing +y: a target 45 degrees to either side, and one raised by the
    // height argument to 45 degrees up.
    tank.m_aimTarget[0].Set(10.0f, 10.0f, 0.0f);
    // The two targets mirror each other across the hull's facing. Each is 10 to the side and 10
    // ahead, which is 45 degrees.
    tank.m_aimTarget[1].Set(-10.0f, 10.0f, 0.0f);
    // The arguments are the part, 0 for the sideways angle or 1 for the upward one, the target,
    // and a height added to the target.
    const float right = as_float(call(BIFunc_HierObjectGetAimAngle, {0, 0, 0, 0}, true, &tank));
    const float left = as_float(call(BIFunc_HierObjectGetAimAngle, {0, 0, 1, 0}, true, &tank));
    EXPECT_NEAR(std::fabs(right), 45.0f, 0.01f);
    // Only the size and the opposite signs are checked, so the test does not fix which side counts
    // as positive.
    EXPECT_NEAR(left, -right, 0.01f) << "any target but 0 is target 1";
    EXPECT_NEAR(as_float(call(BIFunc_HierObjectGetAimAngle, {0, 0, 7, 0}, true, &tank)), left, 0.01f);
    tank.m_aimTarget[0].Set(0.0f, 10.0f, 0.0f);
    // The target is 10 ahead at height 0, and the height argument lifts it by 10, giving 45
    // degrees up; -10 gives the same angle down.
    const float up = as_float(call(BIFunc_HierObjectGetAimAngle, {0, 1, 0, fbits(10.0f)}, true, &tank));
    const float down = as_float(call(BIFunc_HierObjectGetAimAngle, {0, 1, 0, fbits(-10.0f)}, true, &tank));
    EXPECT_NEAR(std::fabs(up), 45.0f, 0.01f);
    EXPECT_NEAR(down, -up, 0.01f);
    EXPECT_EQ(as_float(call(BIFunc_HierObjectGetAimAngle, {19, 0, 0, 0}, true, &tank)), 0.0f) << "no part 19";
}

TEST_F(HierAimBuiltins, BulletDamageIsScaledPerPartAndClass) {
    // Class ranges: part 1 takes class 2 (rifles) at half and class 7 at a quarter (-4); part 0
    // class 3 whole (-1).
    call(BIFunc_HierObjectRegisterBulletDamage, {1, 2, 2, fbits(0.5f)}, false, &tank);
    // A negative factor means a division by its size: -4 is stored as 0.25 and -1 as 1. The
    // arguments are the part, the first and last class of the range, and the factor.
    call(BIFunc_HierObjectRegisterBulletDamage, {1, 7, 7, fbits(-4.0f)}, false, &tank);
    call(BIFunc_HierObjectRegisterBulletDamage, {0, 3, 3, fbits(-1.0f)}, false, &tank);
    EXPECT_EQ(turret.GetDamageClass(1).multiplier, 0.25f);
    EXPECT_EQ(tank.GetDamageClass(0).multiplier, 1.0f);

    auto* block = static_cast<u8*>(BSEventGetEventMemoryBlock(32));
    ASSERT_NE(block, nullptr);
    // The fields are addressed by word index, so each offset is the index times 4 bytes. The block
    // has to be filled again before each case, because the built-in writes the scaled damage back
    // into it.
    auto put = [&](float damage, s32 type, s32 part) {
        std::memcpy(block + 4 * kBulletDamageWordDamage, &damage, 4);
        std::memcpy(block + 4 * kBulletDamageWordBulletType, &type, 4);
        std::memcpy(block + 4 * kBulletDamageWordPart, &part, 4);
    };
    auto damage = [&] {
        float d;
        std::memcpy(&d, block + 4 * kBulletDamageWordDamage, 4);
        return d;
    };
    // Answers the health that is left. The part given here is the one the script asks about, which
    // may differ from the part stored in the block.
    auto hit = [&](s32 part, float health, void* node) {
        return as_float(call(BIFunc_DoDamageIfLocationMatches, {sword(block), part, fbits(health)}, true, node));
    };
    // In the first row, type 7 is class 2, which part 1 takes at half: 40 becomes 20, leaving 80.
    // Type 3 is class 7 at a quarter: 10, leaving 90. If another part was hit, the block stays at
    // 40. If the part has no factor for the class, the health stays and the block's damage becomes
    // 0. In the last row 20.0005 - 20 leaves a tiny remainder, which comes out as exactly 0.
    const struct {
        const char* what;
        float damage;
        s32 type, hitPart, part;
        float health, left, blockAfter;
    } cases[] = {
        {"rifle on part 1", 40.0f, 7, 1, 1, 100.0f, 80.0f, 20.0f},
        {"class 7 on part 1", 40.0f, 3, 1, 1, 100.0f, 90.0f, 10.0f},
        {"another part was hit", 40.0f, 7, 2, 1, 100.0f, 100.0f, 40.0f},
        {"a sub-object without classes", 40.0f, 7, 2, 2, 100.0f, 100.0f, 0.0f},
        {"a class the sub-object did not register", 40.0f, 12, 1, 1, 100.0f, 100.0f, 0.0f},
        {"down to nothing", 20.0f, 0, 0, 0, 20.0005f, 0.0f, 20.0f},
    };
    for (const auto& c : cases) {
        put(c.damage, c.type, c.hitPart);
        EXPECT_EQ(hit(c.part, c.health, &tank), c.left) << c.what;
        EXPECT_EQ(damage(), c.blockAfter) << c.what;
    }
    // A current object that is no hierarchy takes the damage as it is.
    put(40.0f, 7, 1);
    EXPECT_EQ(hit(1, 100.0f, nullptr), 60.0f);
    EXPECT_EQ(damage(), 40.0f);

    // A word that is no event block, or a block given back, is not read: the health passes.
    s32 notABlock[8] = {0, fbits(50.0f), 0, 7, 1, 0, 0, 0};
    // First a check that the real block still works: it holds 40, type 7 and part 1, so half is
    // taken and 80 remains. The local array has the same layout and would cost health if it were
    // read.
    EXPECT_EQ(hit(1, 100.0f, &tank), 80.0f);
    EXPECT_EQ(as_float(call(BIFunc_DoDamageIfLocationMatches, {sword(notABlock), 1, fbits(100.0f)}, true, &tank)),
              100.0f);
    EXPECT_EQ(as_float(notABlock[1]), 50.0f);
    // No event holds the block, so its count is 0 and this call frees it. The pointer then names a
    // block given back, and the health must come back unchanged.
    BSEventCheckMemBlockReferenceCount(block);
    EXPECT_EQ(hit(1, 100.0f, &tank), 100.0f);
}

TEST(BulletClasses, EveryScriptBulletTypeHasItsClass) {
    // Indexed by bullet type, 0 to 27. The damage cases above rely on it: type 0 is class 3, type
    // 3 is class 7, type 7 is class 2 and type 12 is class 4.
    const int classes[] = {3, 2, 6, 7, 2, 5, 2, 2, 2, 2, 0, 1, 4, 5, 3, 3, 5, 1, 1, 3, 3, 7, 7, 7, 7, 1, 0, 0};
    for (int type = 0; type < 28; ++type) EXPECT_EQ(GetClassFromBulletType(type), classes[type]) << type;
    // Types outside the table give class 0, which some valid types, such as 10, have as well.
    for (int type : {-1, 28, 1000}) EXPECT_EQ(GetClassFromBulletType(type), 0) << type;
}

TEST_F(HierAimBuiltins, ConstrainedTurnsFindTanksAndMeleeTargets) {
    const struct {
        float delta, current, low, high, turn;
    } turns[] = {{10, 85, -90, 90, 5}, {-10, -85, -90, 90, -5}, {3, 0, -90, 90, 3}, {0, 95, -90, 90, -5}};
    // The turn is cut so that the angle ends inside the limits: 85 + 10 would be 95, so only 5 of
    // the 10 is allowed. An angle already outside is brought back even with no turn asked for: 95
    // with a limit of 90 gives -5.
    for (const auto& t : turns)
        EXPECT_EQ(as_float(call(BIFunc_GetConstrainedRotateAngle,
                                {fbits(t.delta), fbits(t.current), fbits(t.low), fbits(t.high)}, true)),
                  t.turn);

    // The first tank whose AI started; none once it is cleaned up.
    EXPECT_EQ(call(BIFunc_AIFindTank, {}, true), 0);
    BSGO_Dummy tankHandle, otherHandle;
    BSObject* tankScript = ScriptOf(&tank, tankHandle);
    CTankObject other;
    other.Init(&other, 0, 0, 0, CVector3());
    BSObject* otherScript = ScriptOf(&other, otherHandle);
    // BIFunc_AIFindTank answers with a tank's script object, so each tank needs its own before the
    // results can be told apart.
    tank.SetScript(tankScript);
    other.SetScript(otherScript);
    tank.InitAI();
    other.InitAI();
    // The tank's AI object lives in the block its doodad reserves, behind the filter.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(tank.m_aiDoodad.GetTankAIObject()),
              reinterpret_cast<const unsigned char*>(&tank.m_aiDoodad.GetBlock()) + CAITankBlock::kAIObjectOffset);
    EXPECT_EQ(call(BIFunc_AIFindTank, {}, true), sword(otherScript)) << "the AI list runs newest first";
    // Cleaning up the newer tank takes it out of the search, and the older one is found again.
    other.m_aiDoodad.CleanUp();
    EXPECT_EQ(call(BIFunc_AIFindTank, {}, true), sword(tankScript));
    tank.m_aiDoodad.CleanUp();
    EXPECT_EQ(call(BIFunc_AIFindTank, {}, true), 0);

    // Soldiers and players can be reached, a player on a mounted gun cannot, other things cannot.
    CSoldierObject soldier, bare;
    CAISoldierObject soldierAI{nullptr};
    // The AI objects are attached by hand, while bare is left without one to show that the soldier
    // type alone is not enough.
    soldier.m_pAIObject = &soldierAI;
    CPlayerObject player;
    CAIPlayerObject playerAI{nullptr};
    player.m_pAIObject = &playerAI;
    BSGO_Dummy handles[4];
    BSObject* soldierScript = ScriptOf(&soldier, handles[0]);
    BSObject* bareScript = ScriptOf(&bare, handles[1]);
    BSObject* playerScript = ScriptOf(&player, handles[2]);
    EXPECT_EQ(call(BIFunc_CanMeleeTarget, {sword(soldierScript)}, true), 1);
    EXPECT_EQ(call(BIFunc_CanMeleeTarget, {sword(playerScript)}, true), 1);
    player.m_stateFlags |= CPlayerObject::PF_ON_MOUNTED_GUN;
    EXPECT_EQ(call(BIFunc_CanMeleeTarget, {sword(playerScript)}, true), 0);
    EXPECT_EQ(call(BIFunc_CanMeleeTarget, {sword(bareScript)}, true), 0) << "no AI object";
    EXPECT_EQ(call(BIFunc_CanMeleeTarget, {sword(tankScript)}, true), 0) << "a tank's AI";
    EXPECT_EQ(call(BIFunc_CanMeleeTarget, {0}, true), 0);
    // The earlier check ran after the tank's AI was cleaned up. Starting it again shows that a
    // tank is refused with a live AI too.
    tank.InitAI();
    EXPECT_EQ(call(BIFunc_CanMeleeTarget, {sword(tankScript)}, true), 0);
    tank.m_aiDoodad.CleanUp();
    // The AI objects are declared after their owners and so are destroyed first. Clearing the
    // pointers keeps the soldier and the player from ending with pointers to dead objects.
    soldier.m_pAIObject = nullptr;
    player.m_pAIObject = nullptr;
}

TEST_F(HierAimBuiltins, AimingIsSuspendedByAFlagAndSwitchingKeepsIt) {
    CSoldierObject soldier;
    BSGO_Dummy handle;
    BSObject* script = ScriptOf(&soldier, handle);
    Norv::Character::AimModifier& aim = soldier.m_aimModifier;
    Norv::Character::AimModifier& prop = soldier.m_propAimModifier;

    call(BIFunc_ActivateAiming, {1}, false, &soldier);
    EXPECT_TRUE(aim.IsEnabled());
    call(BIFunc_SuspendAiming, {}, false, &soldier);
    // Suspending is a flag and not a count, so this second call adds nothing and the single resume
    // below is enough.
    call(BIFunc_SuspendAiming, {}, false, &soldier);
    EXPECT_TRUE(aim.IsHeld());
    call(BIFunc_ResumeAiming, {}, false, &soldier);
    EXPECT_FALSE(aim.IsHeld()) << "suspending twice and resuming once resumes";
    call(BIFunc_SuspendAiming, {}, false, &soldier);
    // Aiming is suspended at this point, so the checks below can show that enabled and held are
    // separate states.
    call(BIFunc_ActivateAiming, {0}, false, &soldier);
    EXPECT_FALSE(aim.IsEnabled());
    EXPECT_TRUE(aim.IsHeld()) << "switching off leaves the suspended flag";

    // The prop modifier through the soldier's object.
    call(BIFunc_Soldier_ActivatePropAiming, {sword(script), 1}, false);
    // The built-ins with the Soldier prefix take the soldier's script object as their first
    // argument, so no current object is passed.
    EXPECT_TRUE(prop.IsEnabled());
    call(BIFunc_Soldier_SuspendPropAiming, {sword(script)}, false);
    EXPECT_TRUE(prop.IsHeld());
    call(BIFunc_Soldier_ResumePropAiming, {sword(script)}, false);
    EXPECT_FALSE(prop.IsHeld());
    call(BIFunc_Soldier_SuspendAiming, {sword(script)}, false);
    // This also clears the hold left over from the first part of the test, which is why aiming is
    // not held at the end.
    call(BIFunc_Soldier_ResumeAiming, {sword(script)}, false);
    call(BIFunc_Soldier_ActivateAiming, {sword(script), 1}, false);
    EXPECT_TRUE(aim.IsEnabled());
    EXPECT_FALSE(aim.IsHeld());

    call(BIFunc_SetHeadTrackPlayer, {1}, false, &soldier);
    EXPECT_TRUE(soldier.m_bHeadTracksPlayer);
    call(BIFunc_EjectHelmet, {fbits(2.0f)}, false, &soldier); // no helmet on: nothing flies

    // Anything that is no soldier is left alone.
    CStaticObject notASoldier;
    BSGO_Dummy other;
    BSObject* otherScript = ScriptOf(&notASoldier, other);
    // There is no state to compare on a static object: these calls, and those below with no
    // current object or an object word of 0, must only return without touching anything.
    for (BSBuiltInFunction f : {BIFunc_SuspendAiming, BIFunc_ResumeAiming, BIFunc_SuspendPropAiming,
                                BIFunc_ResumePropAiming})
        call(f, {}, false, &notASoldier);
    call(BIFunc_ActivateAiming, {1}, false, &notASoldier);
    call(BIFunc_SetHeadTrackPlayer, {1}, false);
    call(BIFunc_EjectHelmet, {fbits(2.0f)}, false, &notASoldier);
    call(BIFunc_Soldier_SuspendAiming, {sword(otherScript)}, false);
    call(BIFunc_Soldier_ActivatePropAiming, {0, 1}, false);
}

} // namespace hier_aim_builtins_test
