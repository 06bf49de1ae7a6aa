#pragma once
// Lights and projected textures (placeholder of the display layer): the default lights the level
// settings set and the class start, reset and shutdown the loop calls. Main thread.

#include "lib/system/vmath.h"
#include "source/display/fog.h"

class CScene;

class CLight {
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
};

class CProjector {
public:
    static void InitClass(CScene* scene);
    static void ShutdownClass();
    static bool s_initialised;
};
