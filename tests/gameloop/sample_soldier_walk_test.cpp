// Level 1_1's soldier walking to the player's start, through whole game frames: in "SoldierWalk"
// with the pathing callback and a fixed move point at the start (stop distance 1.0) its A* walk
// brings it within 1.5 units of the start within 600 frames, its script hears arrival (154), and a
// frame through the rasteriser shows it larger than where it stood.

#include "tests/gameloop/level_fixture.h"

#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsbifunc.h"
#include "source/Character/animation.h"
#include "source/compartment/compartment.h"
#include "source/display/light.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/fader.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/system/crc.h"
#include "source/UserInterface/staticscreen.h"
#include "tests/raster/raster_fixture.h"
#include "tools/anim/sample_character.h"
#include "tools/level/sample_disc.h"
#include "tools/property/property_writer.h"
#include "tools/script/level_script.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace sample_soldier_walk_test {

using gameloop_test::LevelTest;
namespace property = tools::property;

// What the soldier's script reported through the row `SampleSoldierEvent`.
std::vector<u16>& SoldierEvents() {
    static std::vector<u16> events;
    return events;
}
void RecordSoldierEvent(s32** top, void*) {
    const BuiltInFunctionStruct& row = g_pBuiltInFunctions[g_iCurrentBIFIndex];
    const s32* arg = *top - row.m_iArgs;
    SoldierEvents().push_back(static_cast<u16>(arg[1]));
    *top -= row.m_iPop;
}
BSBuiltInFunction BindSoldierEventRow(u32 crc) {
    std::string upper(tools::script::kSampleSoldierEventRow);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return crc == GetStringCRC(upper.c_str()) ? RecordSoldierEvent : nullptr;
}

// The rasteriser runs the graphics commands while it lives, and the lights' block is registered.
struct RasterScope {
    RasterScope() {
        platform::gx_set_executor(&executor);
        CLight::InitClass(&g_scene);
    }
    ~RasterScope() {
        CLight::ShutdownClass();
        platform::gx_set_executor(nullptr);
    }
    gx::raster::RasterExecutor executor;
};

std::vector<u8> DrawnFrame(gx::raster::RasterExecutor& executor) {
    CFader::FadeIn(CFader::BLACK, 0.0f);
    g_bGameLoopDrawNeedsWait = 0;
    UpdateCameras(1.0f);
    Gameloop_Draw(1.0f);
    GXDrawDone();
    return raster_test::capture(executor.efb(), 640, 448);
}

size_t PixelsApart(const std::vector<u8>& a, const std::vector<u8>& b) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24;
    return n;
}

class SampleSoldierWalk : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        Norv::Character::Animation::Init();
        SoldierEvents().clear();
        BSBifSetHostLookup(BindSoldierEventRow);
    }
    void TearDown() override {
        BSBifSetHostLookup(nullptr);
        Norv::Character::Animation::Shutdown();
        CSoldierObject::ResetClassPartitions();
        LevelTest::TearDown();
    }
    void Frame() {
        g_frameDel = 1.0f;
        Gameloop_Update(&g_StaticScreen);
    }
    size_t Count(u16 event) const {
        return static_cast<size_t>(std::count(SoldierEvents().begin(), SoldierEvents().end(), event));
    }
    // How many pixels of the frame the soldier covers: the frame against one drawn with the soldier
    // put far below the floor.
    size_t SoldierPixels(gx::raster::RasterExecutor& executor, CSoldierObject* soldier) {
        const std::vector<u8> with = DrawnFrame(executor);
        const CVector3 at = soldier->m_tmLocalToWorld.GetPos();
        soldier->SetPosition(at - CVector3(0.0f, 0.0f, 100.0f));
        const std::vector<u8> without = DrawnFrame(executor);
        soldier->SetPosition(at);
        return PixelsApart(with, without);
    }
};

TEST_F(SampleSoldierWalk, TheSoldierWalksToThePlayersStartAndIsSeenLarger) {
    RasterScope raster;
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    for (int frame = 0; frame < 120 && g_iAIObjectCount < 3; ++frame)
        Frame();
    ASSERT_NE(g_pGermanList, nullptr);
    CSoldierObject* soldier = g_pGermanList->GetSceneNode()->AsSoldierObject();
    ASSERT_NE(soldier, nullptr);
    CAIObject* ai = soldier->GetAIObject();
    ASSERT_NE(ai, nullptr);
    const CVector3 start(0.0f, 0.0f, property::kSampleStartZ);
    const float startDistance = soldier->m_tmLocalToWorld.GetPos().DistanceXY(start);
    ASSERT_GT(startDistance, 4.0f);
    ASSERT_EQ(soldier->SetAnimationState(tools::anim::kSoldierWalkState, -1), 0);
    soldier->SetAnimCallback(ANIM_CALLBACK_PATHING);
    CAILocomotion* locomotion = ai->GetLocomotion();
    locomotion->SetupArbitraryPointUpdate(MOVE_POINT_OBJECT, 0, 1.0f);
    locomotion->SetMovePoint(start);
    ASSERT_TRUE(ai->GetAreaPathFinding()->StartAStarPathWalk(0));

    // One frame poses the soldier (a soldier never animated is not drawn): then it is seen where it
    // stands.
    Frame();
    int frames = 1;
    const size_t before = SoldierPixels(raster.executor, soldier);
    EXPECT_GT(before, 0u) << "the soldier is in view where it stands";

    while (frames < 600 && Count(154) == 0) {
        Frame();
        ++frames;
    }
    ASSERT_GT(Count(154), 0u) << "no arrival in 600 frames; the soldier stands "
                              << soldier->m_tmLocalToWorld.GetPos().DistanceXY(start) << " from the start";
    EXPECT_EQ(Count(194), 0u);
    EXPECT_LE(soldier->m_tmLocalToWorld.GetPos().DistanceXY(start), 1.5f);
    // It walked at the walk's pace, about 1.5 units a second: not in a jump.
    EXPECT_GT(frames, static_cast<int>((startDistance - 1.5f) / tools::anim::kSoldierWalkSpeed * 60.0f * 0.7f));

    const size_t after = SoldierPixels(raster.executor, soldier);
    EXPECT_GT(after, before * 2) << "before " << before << ", after " << after;
}

} // namespace sample_soldier_walk_test
