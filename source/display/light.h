#pragma once
// Lights and projected textures (placeholder of the display layer): the default lights the level
// settings set and the class start, reset and shutdown the loop calls. Lights and projectors are
// scene nodes that the scene keeps in typed lists of their own (the links below, which the scene
// writes); a projector is listed for drawing only while it is enabled. Nothing is lit or projected
// yet. Main thread.
//
// The light block: the three directional lights and the ambient colour of the object about to be
// drawn, which the mesh and skin render methods read through their field "LightSources". 112 bytes
// of big-endian floats (as model data): directions of lights 0-2 at byte offsets 0, 16, 32 (x, y,
// z; the fourth value is not read), their colours at 48, 64, 80 (red, green, blue on a 0 to 1 scale;
// a light of colour (0, 0, 0) is not used), the ambient colour at 96. `InitClass` registers it as
// "g_pKVTLightBlock", `ShutdownClass` takes the name away again. Filling it from a light volume
// comes with the world layer; until then tests and tools set it through the setters.

#include "lib/system/vmath.h"
#include "platform/bytes.h"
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

    struct SKVTLightBlock {
        BigEndian<f32> direction[3][4];
        BigEndian<f32> colour[3][4];
        BigEndian<f32> ambient[4];
    };
    static_assert(sizeof(SKVTLightBlock) == 112);
    static SKVTLightBlock s_lightBlock;

    // Light `index` (0-2; others are ignored) of the light block: direction and colour (0 to 1).
    static void SetBlockLight(int index, float dx, float dy, float dz, float red, float green, float blue);
    static void SetBlockAmbient(float red, float green, float blue);
    static void ClearLightBlock();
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
