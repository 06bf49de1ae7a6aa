// Character shadows: strength by the camera distance, the projector's size from the caster's box,
// where the projector sits, and the shadow list a visible shadow joins.
#include "source/display/camera.h"
#include "source/display/charactershadow.h"
#include "source/display/drawcontext.h"
#include "source/display/frustum.h"
#include "source/display/projector.h"
#include "source/display/viewport.h"
#include "source/object/animobject.h"
#include "source/screen.h"
#include "source/tl/pvx_fast_vec.h"
#include "source/volume/box.h"
#include "tests/support/null_draw_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>

namespace charactershadow_test {
namespace {

// A caster whose world box the test sets; its skeleton has no joints.
class BoxCaster : public CAnimObject {
public:
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override {
        return type == VOLUME_TYPE_3 ? const_cast<CVolBox*>(&box) : nullptr;
    }
    CVolBox box;
};

class CharacterShadow : public ::testing::Test {
protected:
    void SetUp() override {
        CCharacterShadow::ResetData();
        def.m_pResource = nullptr;
        projector = new (slot) CProjector(def);
        shadow = std::make_unique<CCharacterShadow>();
        shadow->m_pProjector = projector;
        shadow->SetShadowCaster(&caster);
        // The camera at the origin looking along +y; the caster straight ahead.
        camera.SetPerspective(0.6f, 0.45f);
        viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
        context = std::make_unique<shooter_test::NullDrawContext>(camera, viewport, g_screen);
        context->SetCameraPointer(&camera);
        frustum.Set(camera, g_screen, viewport);
        context->SetFrustum(&frustum);
        shadows.set_storage(items, 4);
        context->SetVisibleLists(nullptr, &shadows, nullptr);
        Place(15.0f, 0.5f, 0.3f);
    }
    void TearDown() override {
        shadow.reset(); // releases the projector: not the pool's, so it only leaves its scene
        projector->~CProjector();
        CCharacterShadow::ResetData();
    }
    // The caster's box: centre `distance` ahead at the camera's height (its bottom at z = -0.9),
    // half-extents ex, ey and 0.9; the caster stands at its centre.
    void Place(float distance, float ex, float ey) {
        caster.box.SetCenter(CVector3(0.0f, distance, 0.0f));
        caster.box.SetAxis(0, CVector3(1, 0, 0));
        caster.box.SetAxis(1, CVector3(0, 1, 0));
        caster.box.SetAxis(2, CVector3(0, 0, 1));
        caster.box.SetHalfSize(0, ex);
        caster.box.SetHalfSize(1, ey);
        caster.box.SetHalfSize(2, 0.9f);
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(0.0f, distance, 0.0f));
        caster.SetTMLocalToWorld(m);
    }
    bool Listed() {
        shadows.clear();
        shadow->Draw(*context);
        return shadows.size() == 1 && shadows[0] == shadow.get();
    }

    CProjectorSystemDef def;
    alignas(CProjector) unsigned char slot[sizeof(CProjector)];
    CProjector* projector = nullptr;
    BoxCaster caster;
    std::unique_ptr<CCharacterShadow> shadow;
    CCamera camera;
    CViewport viewport;
    CFrustum frustum;
    std::unique_ptr<shooter_test::NullDrawContext> context;
    CCharacterShadow* items[4] = {};
    pvx::fast_vec<CCharacterShadow*> shadows;
};

TEST_F(CharacterShadow, StrengthFadesWithDistanceAndAWeakShadowIsSwitchedOff) {
    struct Case {
        float distance, alphaScale;
        bool on;
        float alpha;
    };
    const Case cases[] = {
        {15.0f, 1.0f, true, 0.25f},    // (1 - 15/30) x 0.5
        {29.5f, 1.0f, false, 0.0083f}, // 0.0083: too weak
        {30.0f, 1.0f, false, -1.0f},   // at the fade distance: off before any strength
        {15.0f, 0.5f, true, 0.125f},   // a fading soldier
        {15.0f, 0.0f, false, 0.0f},    // faded out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " scale " << c.alphaScale);
        Place(c.distance, 0.5f, 0.3f);
        shadow->m_alphaScale = c.alphaScale;
        shadow->m_alpha = -1.0f;
        EXPECT_EQ(Listed(), c.on);
        EXPECT_EQ(projector->m_enabled, c.on ? 1 : 0);
        EXPECT_NEAR(shadow->m_alpha, c.alpha, 1e-4f);
        if (c.on) {
            EXPECT_FLOAT_EQ(projector->m_strength, shadow->m_alpha);
        }
    }

    shadow->m_alphaScale = 1.0f;
    Place(15.0f, 0.5f, 0.3f);
    shadow->m_enabled = 0;
    EXPECT_FALSE(Listed());
    EXPECT_EQ(projector->m_enabled, 0);
    shadow->m_enabled = 1;
    Place(-15.0f, 0.5f, 0.3f);
    EXPECT_FALSE(Listed()) << "behind the camera";
    EXPECT_EQ(projector->m_enabled, 0);
}

TEST_F(CharacterShadow, TheProjectorIsHalfTheBoxAtMostHalfAUnitThreeUnitsAboveLookingDown) {
    struct Case {
        float ex, ey, width, height;
    };
    for (const Case& c : {Case{1.0f, 0.4f, 0.5f, 0.4f}, Case{0.2f, 0.3f, 0.2f, 0.3f}}) {
        Place(10.0f, c.ex, c.ey);
        ASSERT_TRUE(Listed());
        EXPECT_FLOAT_EQ(projector->m_width, c.width);
        EXPECT_FLOAT_EQ(projector->m_height, c.height);
    }
    // The projection box: half the box across, 1.5 deep, centred on the feet (z -0.9).
    EXPECT_NEAR(shadow->m_boxCentre.z, -0.9f, 1e-5f);
    EXPECT_NEAR(shadow->m_boxHalf.z, 1.5f, 1e-5f);

    // No hip joints: the anchor is the caster's position, raised by 3.
    EXPECT_LT(shadow->GetLeftHipJoint(), 1);
    CMatrix m;
    projector->GetTMLocalToWorld(m);
    EXPECT_FLOAT_EQ(m.GetPos().y, 10.0f);
    EXPECT_FLOAT_EQ(m.GetPos().z, 3.0f) << "the caster's position, raised by 3";
    EXPECT_FLOAT_EQ(m.GetFront().z, -1.0f) << "looking straight down";
    EXPECT_FLOAT_EQ(m.GetUp().y, 1.0f);
    EXPECT_FLOAT_EQ(m.GetRight().x, 1.0f);
}

} // namespace
} // namespace charactershadow_test
