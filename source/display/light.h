#pragma once
// Lights and projected textures (placeholder of the display layer): the default lights the level
// settings set and the class start, reset and shutdown the loop calls. Lights and projectors are
// scene nodes that the scene keeps in typed lists of their own (the links below, which the scene
// writes); a projector is listed for drawing only while it is enabled. Nothing is lit or projected
// yet. Main thread.

#include "lib/system/vmath.h"
#include "source/display/fog.h"
#include "source/scene/scenenode.h"

class CScene;

class CLight : public ISceneNode {
public:
    enum EDefaultLights {
        DEFAULT_LIGHT_0 = 0,
        DEFAULT_LIGHT_1,
        DEFAULT_LIGHT_2,
        DEFAULT_LIGHT_3,
        NUM_DEFAULT_LIGHTS
    };

    struct SDefaultLight {
        float intensity;
        float direction[3];
        float colour[3]; // 0 to 1
    };

    static void InitClass(CScene* scene);
    static void ShutdownClass();
    static void ResetClass();
    // Stores the intensity, the direction divided by its length (unchanged when the length is 0)
    // and the colour's red, green and blue bytes divided by 255. An index outside 0-3 is ignored.
    static void SetDefaultLight(EDefaultLights index, const CVector3& direction, CColor colour,
                                float intensity);

    static SDefaultLight s_defaultLights[NUM_DEFAULT_LIGHTS];
    static int s_resetCount;

    CLight* AsLight() override { return this; }
    const CLight* AsLight() const override { return this; }

    STypedLinks m_lightLinks; // the scene's light list
};

class CProjector : public ISceneNode {
public:
    static void InitClass(CScene* scene);
    static void ShutdownClass();
    static bool s_initialised;

    CProjector* AsProjector() override { return this; }
    const CProjector* AsProjector() const override { return this; }

    s32 m_enabled = 1;             // the scene lists only enabled projectors for drawing
    STypedLinks m_projectorLinks; // the scene's projector list
};
