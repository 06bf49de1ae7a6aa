#pragma once
// The compartment light table (placeholder of the world layer): the dynamic point lights of the
// compartment being drawn, which the compartment render methods read through their field "Lights"
// and index by the numbers in "GeomName_ActiveLights". `CCompartment::InitClass` registers it with
// the graphics library's loader as "Compartment::Lights" (once per run). Records are big-endian,
// as model data: red, green, blue (0 to 255), range, world position x, y, z, one word not read.
// The world layer will copy the lights of each compartment into it before the compartment draws;
// until then only tests and tools fill it, through `SetLight`. Main thread.

#include "platform/bytes.h"

class CLightCache {
public:
    static constexpr int kNumLights = 16;

    struct SLight {
        BigEndian<f32> red, green, blue;
        BigEndian<f32> range;
        BigEndian<f32> x, y, z;
        BigEndian<u32> unused;
    };
    static_assert(sizeof(SLight) == 32);

    // Registers the table as "Compartment::Lights".
    static void RegisterTable();
    // Light `index` (0-15; others are ignored).
    static void SetLight(int index, float red, float green, float blue, float range, float x, float y,
                         float z);
    static void ClearLights();

    static SLight ms_CompartmentLights[kNumLights];
};
