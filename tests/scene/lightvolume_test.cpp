// Light volumes and object lighting: the default lights, the volumes an object is in and their
// transitions, the blend, and the object light block the mesh render methods read.

#include "lib/prism/dynamicloader.h"
#include "source/display/light.h"
#include "source/display/lightvolume.h"
#include "source/tl/pvx_fast_vec.h"
#include "tests/scene/draw_fixture.h"
#include "tools/property/light_records.h"
#include "tests/support/text_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

using light_records::Ambient;
using light_records::Directional;
using light_records::LightRecords;
using light_records::VolumeDesc;
using scene_test::Captured;

// One directional slot of the object light block, read back as floats.
struct BlockSlot {
    // The fourth value tells a slot in use (1) from a cleared one (0).
    float direction[4];
    // The fourth value is the object's alpha in a slot that is in use, and 1 in a cleared one.
    float colour[4];
};

BlockSlot ReadSlot(int slot) {
    BlockSlot s;
    for (int i = 0; i < 4; ++i) {
        s.direction[i] = g_KVTLightBlock.direction[slot][i];
        s.colour[i] = g_KVTLightBlock.colour[slot][i];
    }
    return s;
}

// The lists may hold up to four values. The index moves on inside the check, which evaluates it
// once, so the message has to name i - 1.
void ExpectSlot(int slot, std::initializer_list<float> direction, std::initializer_list<float> colour) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const BlockSlot s = ReadSlot(slot);
    int i = 0;
    for (float v : direction)
        EXPECT_NEAR(s.direction[i++], v, 1e-5f) << "direction " << i - 1;
    i = 0;
    for (float v : colour)
        EXPECT_NEAR(s.colour[i++], v, 1e-5f) << "colour " << i - 1;
}

// A cleared slot is black with no direction, but its colour keeps an alpha of 1.
void ExpectCleared(int slot) {
    ExpectSlot(slot, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
}

// Only the values given are compared: a list of three leaves the ambient alpha unchecked.
void ExpectAmbient(std::initializer_list<float> colour) {
    int i = 0;
    for (float v : colour) {
        EXPECT_NEAR(float(g_KVTLightBlock.ambient[i]), v, 1e-5f) << "ambient " << i;
        ++i;
    }
}

// The direction of the fill light, of about unit length. It is the same in each test, so finding
// it in a slot shows that the slot holds the fill light and not one from a volume.
constexpr float kFill[3] = {0.8f, 0.566f, 0.2f};

class LightVolumeTest : public scene_test::DrawTest {
protected:
    // The default lights and the light block are globals. The lights are saved because a test
    // overwrites them, and the block is cleared so that each test starts from the same slots.
    void SetUp() override {
        DrawTest::SetUp();
        std::memcpy(m_defaults, g_DefaultLights, sizeof m_defaults);
        CLight::ClearLightBlock();
    }
    void TearDown() override {
        std::memcpy(g_DefaultLights, m_defaults, sizeof m_defaults);
        DrawTest::TearDown();
    }

    // Runs SetLightBlock while a draw command whose model matrix stands at `at` runs, with `lights`
    // as the context's light list.
    void LightAt(BPDLightVolume* volume, const CVector3& at, std::vector<CLight*> lights, float alpha = 1.0f) {
        // The list works on this array, so a call can pass at most 16 lights.
        CLight* items[16] = {};
        pvx::fast_vec<CLight*> list(items, 16);
        for (CLight* light : lights)
            list.push_back(light);
        CDrawContext& context = Context();
        // The context is given the address of a local list, which is why the lists are set back to
        // null before this method returns.
        context.SetVisibleLists(&list, nullptr, nullptr);
        // Captures the arguments by reference. That holds because ExecCommands runs the command
        // before this method returns.
        s_run = [&](CDrawContext& dc) {
            // SetLightBlock gets no position of its own. It takes the object's place from the
            // model matrix of the context, so the matrix has to be set first.
            dc.GetModelMatrix().SetPos(at);
            CLight::SetLightBlock(volume, &dc, alpha);
        };
        DrawCommand command;
        // The command's function has no captures, so it reaches the lambda above through the
        // static member.
        command.execute = [](CDrawContext& dc, u32*) { s_run(dc); };
        context.InitCommands();
        context.AddCommand(RENDER_BIN_0, command);
        context.ExecCommands();
        context.SetVisibleLists(nullptr, nullptr, nullptr);
    }

    static CLight* PointLight(std::vector<std::unique_ptr<CLight>>& keep, const CVector3& at, float radius,
                              float r, float g, float b) {
        // `keep` owns the light. The returned pointer stays good when the vector grows, since only
        // the owning pointers move and not the lights.
        keep.push_back(std::make_unique<CLight>());
        keep.back()->SetPosition(at);
        keep.back()->SetRadius(radius);
        // Point light colours run from 0 to 255, so 255 arrives in the block as 1.0 before the
        // falloff with distance.
        keep.back()->SetColour(CNormColor(r, g, b, 255.0f));
        return keep.back().get();
    }

    LightRecords records;
    static inline std::function<void(CDrawContext&)> s_run;

private:
    BPDLight m_defaults[4];
};

// --- default lights ------------------------------------------------------------------------------

TEST_F(LightVolumeTest, TheDefaultLightsStartAsBytesOverTwoHundredFiftyFiveAndTakeTheLevelsSettings) {
    BPDLightVolume* defaults = CLight::GetDefaultLightVolume();
    ASSERT_EQ(defaults, &g_DefaultLightVolume);
    EXPECT_EQ(defaults->numPlanes, 0);
    EXPECT_EQ(defaults->numLights, 4);
    EXPECT_EQ(defaults->lights.get(), g_DefaultLights);
    EXPECT_EQ(defaults->priority, 0);
    // The first default light is ambient and the other three are directional.
    const s32 kinds[4] = {1, 2, 2, 2};
    const float grey[4] = {16.0f, 0.0f, 64.0f, 128.0f};
    const float direction[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_DefaultLights[i].kind, kinds[i]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(g_DefaultLights[i].colour[k], grey[i] / 255.0f);
            EXPECT_EQ(g_DefaultLights[i].direction[k], direction[i][k]);
        }
        EXPECT_EQ(g_DefaultLights[i].intensity, 1.0f);
    }

    // The direction is brought to length 1: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). The
    // colour bytes are divided by 255, so 51 gives 0.2 and 102 gives 0.4.
    CLight::SetDefaultLight(CLight::DEFAULT_LIGHT_2, CVector3(0.0f, 3.0f, 4.0f), CColor(51, 102, 255, 0), 0.5f);
    const BPDLight& light = g_DefaultLights[2];
    EXPECT_FLOAT_EQ(light.direction[1], 0.6f);
    EXPECT_FLOAT_EQ(light.direction[2], 0.8f);
    EXPECT_FLOAT_EQ(light.colour[0], 0.2f);
    EXPECT_FLOAT_EQ(light.colour[1], 0.4f);
    EXPECT_FLOAT_EQ(light.colour[2], 1.0f);
    EXPECT_EQ(light.intensity, 0.5f);
    // A direction of length 0 cannot be brought to length 1, so the old one is kept. The light
    // also keeps its ambient kind, since the call sets no kind.
    CLight::SetDefaultLight(CLight::DEFAULT_LIGHT_0, CVector3(0.0f, 0.0f, 0.0f), CColor(0, 0, 0, 0), 2.0f);
    EXPECT_EQ(g_DefaultLights[0].direction[2], 0.0f) << "a direction of length 0 stays";
    EXPECT_EQ(g_DefaultLights[0].kind, BPDLight::KIND_AMBIENT);
    const BPDLight before = g_DefaultLights[3];
    // Index 4 is one past the last default light. The call has to leave the last light as it was,
    // byte for byte.
    CLight::SetDefaultLight(static_cast<CLight::EDefaultLights>(4), CVector3(1, 0, 0), CColor(1, 1, 1, 1), 1.0f);
    EXPECT_EQ(std::memcmp(&before, &g_DefaultLights[3], sizeof before), 0);
}

TEST_F(LightVolumeTest, TheClassRegistersTheLightBlockForTheRenderMethods) {
    CLight::InitClass(nullptr);
    bool found = false;
    EXPECT_EQ(Prism::DynamicLoader::GetRegisteredVar("g_pKVTLightBlock", found), &g_KVTLightBlock);
    EXPECT_TRUE(found);
    // Seven groups of four floats: three directions, three colours and the ambient, 7 * 16 = 112
    // bytes.
    EXPECT_EQ(Prism::DynamicLoader::RegisteredVarSize(&g_KVTLightBlock), 112u);
    CLight::ShutdownClass();
    // Only the flag is looked at: after ShutdownClass the name can no longer be found.
    Prism::DynamicLoader::GetRegisteredVar("g_pKVTLightBlock", found);
    EXPECT_FALSE(found);
}

// --- the volumes of one object -------------------------------------------------------------------

TEST_F(LightVolumeTest, VolumesAreHeldStrongestFirstInTheOrderTheyCame) {
    BPDLightVolume* one = records.Volume({1, {}, {}});
    BPDLightVolume* three = records.Volume({3, {}, {}});
    BPDLightVolume* two = records.Volume({2, {}, {}});
    BPDLightVolume* threeAgain = records.Volume({3, {}, {}});
    BPDLightVolume* fifth = records.Volume({9, {}, {}});
    CLightVolumeManager manager;
    manager.AddVolume(one);
    manager.AddVolume(three);
    manager.AddVolume(two);
    EXPECT_EQ(manager.GetSlot(0), three);
    EXPECT_EQ(manager.GetSlot(1), two);
    EXPECT_EQ(manager.GetSlot(2), one);
    manager.AddVolume(threeAgain);
    EXPECT_EQ(manager.GetSlot(1), threeAgain) << "after the first of equal priority";
    // Its priority of 9 would put it in front, but the four slots are taken and no weaker volume
    // makes room for it.
    manager.AddVolume(fifth);
    EXPECT_EQ(manager.GetSlot(0), three) << "a fifth volume is ignored";
    EXPECT_EQ(manager.GetSlot(3), one);

    manager.RemoveVolume(fifth); // not held: nothing changes
    // The volumes behind the removed one move up, so the list has no gap and the free slot is at
    // the end.
    manager.RemoveVolume(three);
    EXPECT_EQ(manager.GetSlot(0), threeAgain);
    EXPECT_EQ(manager.GetSlot(2), one);
    EXPECT_EQ(manager.GetSlot(3), nullptr);

    CLightVolumeManager twice;
    twice.AddVolume(one);
    // The same volume takes two slots, so it takes two removals to leave it.
    twice.AddVolume(one);
    EXPECT_EQ(twice.GetSlot(1), one) << "held twice";
    twice.RemoveVolume(one);
    EXPECT_EQ(twice.GetSlot(0), one);
    EXPECT_EQ(twice.GetSlot(1), nullptr);
}

// A transition starts when the volume in front changes. The test follows one manager through a
// full run, two turns back, a change behind the front volume and a change of target, then uses new
// ones for the default lights and for a duration of zero or less.
TEST_F(LightVolumeTest, TransitionsRunOutMirrorWhenTheObjectGoesBackAndEndAtOnceWithoutADuration) {
    BPDLightVolume* a = records.Volume({1, {}, {Ambient(0.5f, 0.5f, 0.5f)}});
    BPDLightVolume* b = records.Volume({2, {}, {Ambient(1.0f, 1.0f, 1.0f)}});
    CLightVolumeManager manager;
    EXPECT_EQ(manager.GetVolume(), &g_DefaultLightVolume) << "outside every volume";
    EXPECT_EQ(manager.GetTransitionDuration(), 10.0f);

    manager.AddVolume(a);
    EXPECT_EQ(manager.GetTransitionSource(), &g_DefaultLightVolume);
    EXPECT_EQ(manager.GetRemaining(), 10.0f);
    // While a transition runs, GetVolume gives the shared blend volume. Only after the end does it
    // give the target itself.
    EXPECT_EQ(manager.GetVolume(), &g_BlendLightVolume);
    manager.Update(9.5f);
    EXPECT_TRUE(manager.IsTransitioning());
    manager.Update(0.5f); // exactly the time left
    EXPECT_FALSE(manager.IsTransitioning());
    EXPECT_EQ(manager.GetVolume(), a);

    manager.AddVolume(b);
    EXPECT_EQ(manager.GetTransitionSource(), a);
    // Four of the ten ticks have passed, so six are left when the object turns back.
    manager.Update(4.0f);
    EXPECT_EQ(console_test::CountOf(Captured(), "Still transitioning"), 0u);
    manager.RemoveVolume(b); // back toward where the transition came from
    EXPECT_EQ(console_test::CountOf(Captured(), "CLightVolumeManager::UpdateTransition():  Still transitioning!!!\n"), 1u);
    // Source and target change places, and the time left becomes the time already spent: 10 - 6 =
    // 4. The blend therefore goes on from the mix it had reached, without a jump.
    EXPECT_EQ(manager.GetTransitionSource(), b);
    EXPECT_EQ(manager.GetRemaining(), 4.0f) << "as long back as it had come";
    manager.AddVolume(b); // and back again
    EXPECT_EQ(manager.GetTransitionSource(), a);
    // No update came in between, so the second turn mirrors the first: 10 - 4 = 6.
    EXPECT_EQ(manager.GetRemaining(), 6.0f);
    manager.Update(6.0f);
    EXPECT_EQ(manager.GetVolume(), b);

    // A new volume while a transition runs elsewhere keeps the time left.
    BPDLightVolume* c = records.Volume({3, {}, {}});
    // This volume is held already and now takes a second slot. Its priority of 1 keeps it behind
    // b, so the front volume does not change.
    manager.AddVolume(a); // behind b: nothing starts
    EXPECT_FALSE(manager.IsTransitioning());
    manager.RemoveVolume(b); // toward a
    manager.Update(2.5f);
    // The transition ran from b to a with 7.5 ticks left. As c is not b, nothing is mirrored: a
    // becomes the source and the time left stays at 7.5.
    manager.AddVolume(c); // toward c, which the transition did not come from
    EXPECT_EQ(manager.GetTransitionSource(), a);
    EXPECT_EQ(manager.GetRemaining(), 7.5f);

    // Leaving every volume during a transition from the default lights goes back to them.
    CLightVolumeManager leaving;
    leaving.AddVolume(a);
    leaving.Update(3.0f);
    // With no volume held the target is the default lights, which are also where the transition
    // came from. It turns back: 10 - 7 = 3 ticks are left.
    leaving.RemoveVolume(a);
    EXPECT_EQ(leaving.GetTransitionSource(), a);
    EXPECT_EQ(leaving.GetRemaining(), 3.0f);

    // No duration: a change takes effect at once, and no blend divides by it.
    CLightVolumeManager instant;
    instant.SetTransitionDuration(0.0f);
    instant.AddVolume(a);
    EXPECT_FALSE(instant.IsTransitioning());
    EXPECT_EQ(instant.GetVolume(), a);
    instant.SetTransitionDuration(10.0f);
    instant.AddVolume(b);
    // The transition toward b has only just begun. Taking the duration away ends it there and
    // then, so b itself is returned and not a blend.
    instant.SetTransitionDuration(-1.0f);
    EXPECT_EQ(instant.GetVolume(), b);
    // Puts back the default duration too, along with emptying the slots and ending the transition.
    instant.Reset();
    EXPECT_EQ(instant.GetTransitionDuration(), 10.0f);
    EXPECT_EQ(instant.GetSlot(0), nullptr);
    EXPECT_FALSE(instant.IsTransitioning());
}

TEST_F(LightVolumeTest, HalfwayTheBlendHoldsHalfOfEachVolume) {
    BPDLightVolume* from = records.Volume(
        {1, {}, {Ambient(0.2f, 0.4f, 0.6f), Directional(1, 0, 0, 1.0f, 0.5f, 0.0f)}});
    BPDLightVolume* to = records.Volume({2, {},
                                         {Directional(0, 1, 0, 0.0f, 0.0f, 1.0f), Ambient(0.4f, 0.4f, 0.4f, 0.5f),
                                          Directional(0, 0, 1, 1.0f, 1.0f, 1.0f, 2.0f)}});
    CLightVolumeManager manager;
    // With a duration of 0 the first volume counts at once. The duration is set back before the
    // second is added, so that the blend runs between these two and not from the default lights.
    manager.SetTransitionDuration(0.0f);
    manager.AddVolume(from);
    manager.SetTransitionDuration(10.0f);
    manager.AddVolume(to);
    manager.Update(5.0f);
    ASSERT_EQ(manager.GetVolume(), &g_BlendLightVolume);
    ASSERT_EQ(g_BlendLightVolume.lights.get(), g_BlendLights);

    const BPDLight* blend = g_BlendLights;
    // Blend slot 0 is for the ambient light and the other three for directional ones, wherever the
    // ambient light stands in its volume: here it is first in one and second in the other.
    const s32 kinds[4] = {1, 2, 2, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(blend[i].kind, kinds[i]);
    // Intensity is multiplied into the colour. Ambient red is 0.5 * 0.2 + 0.5 * 0.4 * 0.5 = 0.2.
    // The first directional pair mixes its colours and its directions, the latter brought back to
    // length 1. The second light of `to` has no partner: 0.5 * 1 * 2 = 1. The last slot has no
    // light on either side and is zero throughout.
    const float expected[4][7] = {
        // colour, direction, intensity
        {0.2f, 0.3f, 0.4f, 0.0f, 0.0f, 0.0f, 1.0f},
        {0.5f, 0.25f, 0.5f, 0.70710677f, 0.70710677f, 0.0f, 1.0f},
        {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("blend light " + std::to_string(i));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(blend[i].colour[k], expected[i][k], 1e-6f);
            EXPECT_NEAR(blend[i].direction[k], expected[i][3 + k], 1e-6f);
        }
        EXPECT_EQ(blend[i].intensity, expected[i][6]);
    }

    // At the end the target alone: toward the default lights, with more lights than blend slots.
    BPDLightVolume* many = records.Volume({5, {},
                                           {Directional(1, 0, 0, 0.1f, 0, 0), Directional(0, 1, 0, 0.2f, 0, 0),
                                            Directional(0, 0, 1, 0.3f, 0, 0), Directional(1, 1, 0, 0.4f, 0, 0)}});
    CLightVolumeManager leaving;
    leaving.SetTransitionDuration(0.0f);
    leaving.AddVolume(many);
    leaving.SetTransitionDuration(10.0f);
    leaving.RemoveVolume(many);
    // Called for its effect: it fills g_BlendLights. No time has passed since the removal, so the
    // source still has full weight.
    leaving.GetVolume(); // t = 1: the source's first three directional lights, unweakened
    // The reds are 0.1, 0.2 and 0.3. The fourth directional light, 0.4, finds no blend slot.
    for (int i = 1; i < 4; ++i)
        EXPECT_FLOAT_EQ(g_BlendLights[i].colour[0], 0.1f * i);
    EXPECT_EQ(g_BlendLights[0].colour[0], 0.0f) << "the default ambient at weight 0";
    EXPECT_EQ(g_BlendLights[0].intensity, 1.0f);
}

// --- the object light block ----------------------------------------------------------------------

TEST_F(LightVolumeTest, OneDirectionalLightGetsTheFillLightInSlotOne) {
    BPDLightVolume* volume =
        records.Volume({0, {}, {Ambient(0.2f, 0.2f, 0.2f), Directional(0, 0, -1, 0.25f, 0.5f, 1.0f, 2.0f)}});
    // Without a context there is neither a model matrix nor a list of lights, so only the volume
    // and the fill light take part.
    CLight::SetLightBlock(volume, nullptr, 0.75f);
    // The block gets half of the volume's ambient colour: 0.2 / 2 = 0.1. The object's alpha goes
    // into the fourth value.
    ExpectAmbient({0.1f, 0.1f, 0.1f, 0.75f});
    // 0.25 * 2 = 0.5 and 0.5 * 2 = 1, while 1 * 2 = 2 is cut to 1.
    ExpectSlot(0, {0, 0, -1, 1}, {0.5f, 1.0f, 1.0f, 0.75f}); // colour x intensity, limited to 1
    // The fill light's colour is 1.75 times the volume's ambient, 0.2 * 1.75 = 0.35, and it takes
    // the first free slot.
    ExpectSlot(1, {kFill[0], kFill[1], kFill[2], 1}, {0.35f, 0.35f, 0.35f, 0.75f});
    ExpectCleared(2);
}

TEST_F(LightVolumeTest, WithThreeDirectionalLightsABrighterFillReplacesTheDimmest) {
    // The two values fall on either side of the dimmest light, which has 0.1: 0.4 * 1.75 = 0.7 is
    // brighter and replaces it, 0.02 * 1.75 = 0.035 is not and is dropped.
    for (float ambient : {0.4f, 0.02f}) {
        SCOPED_TRACE(ambient);
        BPDLightVolume* volume = records.Volume(
            {0, {},
             {Directional(1, 0, 0, 0.9f, 0.9f, 0.9f), Ambient(ambient, ambient, ambient),
              Directional(0, 1, 0, 0.1f, 0.1f, 0.1f), Directional(0, 0, 1, 0.5f, 0.5f, 0.5f)}});
        // The ambient light stands between the directional ones but uses up none of their slots.
        CLight::SetLightBlock(volume, nullptr, 1.0f);
        ExpectSlot(0, {1, 0, 0, 1}, {0.9f, 0.9f, 0.9f, 1});
        if (ambient * 1.75f > 0.1f)
            ExpectSlot(1, {kFill[0], kFill[1], kFill[2], 1}, {0.7f, 0.7f, 0.7f, 1});
        else
            ExpectSlot(1, {0, 1, 0, 1}, {0.1f, 0.1f, 0.1f, 1});
        ExpectSlot(2, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 1});
    }
}

TEST_F(LightVolumeTest, AFourthDirectionalLightIsIgnored) {
    BPDLightVolume* volume = records.Volume(
        {0, {},
         {Ambient(0.2f, 0.2f, 0.2f), Directional(1, 0, 0, 0.9f, 0.9f, 0.9f), Directional(0, 1, 0, 0.2f, 0.2f, 0.2f),
          Directional(0, 0, 1, 0.6f, 0.6f, 0.6f), Directional(0, 0, -1, 0.01f, 0.01f, 0.01f)}});
    // The light left out is also the dimmest in the volume. Had it been weighed against the fill,
    // the light of 0.2 in slot 1 would have stayed.
    CLight::SetLightBlock(volume, nullptr, 1.0f);
    ExpectSlot(0, {1, 0, 0, 1}, {0.9f, 0.9f, 0.9f, 1});
    ExpectSlot(1, {kFill[0], kFill[1], kFill[2], 1}, {0.35f, 0.35f, 0.35f, 1}); // over the dimmest of the three
    ExpectSlot(2, {0, 0, 1, 1}, {0.6f, 0.6f, 0.6f, 1});
    ExpectAmbient({0.1f, 0.1f, 0.1f, 1.0f}); // the ambient after the slots is whole
}

TEST_F(LightVolumeTest, NoVolumeAndNoContextGiveABlackFillAndKeepTheAmbient) {
    CLight::SetBlockAmbient(0.3f, 0.2f, 0.1f);
    // Fills the slots first, so that the checks below show they are really overwritten or cleared.
    for (int i = 0; i < 3; ++i)
        CLight::SetBlockLight(i, 1, 1, 1, 1, 1, 1);
    // Without a volume there is no ambient light to make the fill from, so it is black. It still
    // takes slot 0, with its direction.
    CLight::SetLightBlock(nullptr, nullptr, std::numeric_limits<float>::quiet_NaN());
    ExpectAmbient({0.3f, 0.2f, 0.1f});
    ExpectSlot(0, {kFill[0], kFill[1], kFill[2], 1}, {0, 0, 0, 0}); // an alpha that is not a number is 0
    ExpectCleared(1);
    ExpectCleared(2);
}

// Strength falls with the squared distance, as 1 - d2 / R2, and the direction points from the
// object to the light. The volume fills the three slots, so each light in reach replaces one,
// starting with the last.
TEST_F(LightVolumeTest, PointLightsNearTheObjectReplaceTheVolumesLightsFromTheLast) {
    BPDLightVolume* volume = records.Volume({0, {},
                                             {Directional(1, 0, 0, 0.9f, 0.9f, 0.9f), Directional(0, 1, 0, 0.8f, 0.8f, 0.8f),
                                              Directional(0, 0, 1, 0.7f, 0.7f, 0.7f)}});
    std::vector<std::unique_ptr<CLight>> keep;
    const CVector3 at(10.0f, 0.0f, 0.0f);
    // 1 - 9 / 36 = 0.75, so full red arrives as 0.75.
    CLight* above = PointLight(keep, CVector3(10.0f, 0.0f, 3.0f), 6.0f, 255.0f, 0.0f, 0.0f); // d2 9 of 36
    CLight* far = PointLight(keep, CVector3(30.0f, 0.0f, 0.0f), 5.0f, 255.0f, 255.0f, 255.0f);
    // At exactly the radius nothing is left of the light, so it must not take a slot, just like
    // the one far away.
    CLight* edge = PointLight(keep, CVector3(15.0f, 0.0f, 0.0f), 5.0f, 255.0f, 255.0f, 255.0f); // d2 = R2
    // 1 - 16 / 64 = 0.75. Green becomes 0.75, and blue 510 / 255 * 0.75 = 1.5, which is cut to 1.
    CLight* behind = PointLight(keep, CVector3(6.0f, 0.0f, 0.0f), 8.0f, 0.0f, 255.0f, 510.0f);  // d2 16 of 64
    LightAt(volume, at, {above, far, edge, behind}, 0.5f);
    ExpectSlot(0, {1, 0, 0, 1}, {0.9f, 0.9f, 0.9f, 0.5f});
    ExpectSlot(1, {-1, 0, 0, 1}, {0.0f, 0.75f, 1.0f, 0.5f});
    ExpectSlot(2, {0, 0, 1, 1}, {0.75f, 0.0f, 0.0f, 0.5f});
}

TEST_F(LightVolumeTest, PointLightsFillFreeSlotsThenReplaceFromTheLastVolumeLight) {
    BPDLightVolume* volume = records.Volume({0, {}, {Directional(1, 0, 0, 0.5f, 0.5f, 0.5f)}});
    // Set beforehand because the volume has no ambient light, which makes it possible to see that
    // the call leaves the block's ambient alone.
    CLight::SetBlockAmbient(0.3f, 0.3f, 0.3f);
    std::vector<std::unique_ptr<CLight>> keep;
    std::vector<CLight*> lights;
    // The lights stand where the object is: at distance 0 they have full strength and no
    // direction. The reds 0.2, 0.4, 0.6 and 0.8 tell which light ended in which slot.
    for (int i = 0; i < 4; ++i)
        lights.push_back(PointLight(keep, CVector3(0.0f, 0.0f, 0.0f), 10.0f, 51.0f * (i + 1), 0.0f, 0.0f));
    LightAt(volume, CVector3(0.0f, 0.0f, 0.0f), lights);
    // Slot 0 the volume's light, slot 1 the black fill; the first point light takes the free slot
    // 2, the next ones replace slot 1 then slot 0, and the fourth finds no slot.
    ExpectSlot(2, {0, 0, 0, 1}, {0.2f, 0, 0, 1});
    ExpectSlot(1, {0, 0, 0, 1}, {0.4f, 0, 0, 1});
    ExpectSlot(0, {0, 0, 0, 1}, {0.6f, 0, 0, 1});
    ExpectAmbient({0.3f, 0.3f, 0.3f}); // no ambient light in the volume: kept

    // Without lights in reach the free slot is cleared as without a context.
    LightAt(volume, CVector3(100.0f, 0.0f, 0.0f), lights);
    // At 100 units the radius of 10 does not reach the object, so the volume's light is back in
    // the slot that a point light took in the call before.
    ExpectSlot(0, {1, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1});
    ExpectCleared(2);
}

// Needs no fixture, since the function depends on its argument alone.
TEST(LightClamp, LimitsToZeroToOneAndTakesNotANumberAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[][2] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f},
                              {7.0f, 1.0f},  {inf, 1.0f},  {-inf, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(Clamp0to1(c[0]), c[1]) << c[0];
    // Comparisons with a value that is not a number are false, so a clamp has to be written with
    // care to end at 0 here. SetLightBlock gives the same result for such an alpha.
    EXPECT_EQ(Clamp0to1(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

} // namespace
