#pragma once
// Builders of the property data's light records as the loader leaves them (machine order, 32-bit
// addresses): animated lights with their colour tables, light volumes with their planes and lights.
// A `LightRecords` owns everything it built, at fixed addresses, until it is destroyed; its memory
// comes from the engine allocator, so the addresses fit the records' 32-bit words.

#include "source/ai_script/lightrecords.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace light_records {

struct Colour {
    u8 r = 0, g = 0, b = 0, a = 255;
};

struct AnimatedLightDesc {
    float position[3] = {0.0f, 0.0f, 0.0f};
    s16 radius = 160; // sixteenths
    s16 id = 0;       // the property id
    u32 typeId = 0;   // what creation by type matches
    u8 playMode = KVT_animatedLight_Struct::PLAY_LOOP;
    std::vector<Colour> colours;   // no colours: no table
    std::optional<s16> frameCount; // the number of colours unless given
};

struct LightDesc {
    s32 kind = BPDLight::KIND_DIRECTIONAL;
    float direction[3] = {0.0f, 0.0f, 0.0f};
    float colour[3] = {0.0f, 0.0f, 0.0f};
    float intensity = 1.0f;
};

inline LightDesc Ambient(float r, float g, float b, float intensity = 1.0f) {
    LightDesc light;
    light.kind = BPDLight::KIND_AMBIENT;
    light.colour[0] = r;
    light.colour[1] = g;
    light.colour[2] = b;
    light.intensity = intensity;
    return light;
}

inline LightDesc Directional(float dx, float dy, float dz, float r, float g, float b, float intensity = 1.0f) {
    LightDesc light;
    light.direction[0] = dx;
    light.direction[1] = dy;
    light.direction[2] = dz;
    light.colour[0] = r;
    light.colour[1] = g;
    light.colour[2] = b;
    light.intensity = intensity;
    return light;
}

struct VolumeDesc {
    s32 priority = 0;
    std::vector<PropPlane4> planes;
    std::vector<LightDesc> lights;
};

inline BPDLight MakeLight(const LightDesc& desc) {
    BPDLight light{};
    light.kind = desc.kind;
    for (int i = 0; i < 3; ++i) {
        light.direction[i] = desc.direction[i];
        light.colour[i] = desc.colour[i];
    }
    light.intensity = desc.intensity;
    return light;
}

class LightRecords {
public:
    // One animated-light record per description, back to back (a table for `CLight::Register`).
    KVT_animatedLight_Struct* AnimatedLights(const std::vector<AnimatedLightDesc>& descs) {
        auto* records = Keep<KVT_animatedLight_Struct>(descs.size());
        for (size_t i = 0; i < descs.size(); ++i)
            Fill(records[i], descs[i]);
        return records;
    }
    KVT_animatedLight_Struct* AnimatedLight(const AnimatedLightDesc& desc) { return AnimatedLights({desc}); }

    BPDLightVolume* Volume(const VolumeDesc& desc) {
        auto* volume = Keep<BPDLightVolume>(1);
        volume->priority = desc.priority;
        volume->numPlanes = static_cast<s32>(desc.planes.size());
        if (!desc.planes.empty()) {
            PropPlane4* planes = Keep<PropPlane4>(desc.planes.size());
            std::memcpy(planes, desc.planes.data(), desc.planes.size() * sizeof(PropPlane4));
            volume->planes = planes;
        }
        volume->numLights = static_cast<s32>(desc.lights.size());
        if (!desc.lights.empty()) {
            BPDLight* lights = Keep<BPDLight>(desc.lights.size());
            for (size_t i = 0; i < desc.lights.size(); ++i)
                lights[i] = MakeLight(desc.lights[i]);
            volume->lights = lights;
        }
        return volume;
    }

private:
    void Fill(KVT_animatedLight_Struct& record, const AnimatedLightDesc& desc) {
        record.size = sizeof(KVT_animatedLight_Struct);
        record.layoutVersion = 4;
        record.kind = 13;
        for (int i = 0; i < 3; ++i)
            record.position[i] = desc.position[i];
        record.orientation[3] = 1.0f;
        record.radius = desc.radius;
        record.id = desc.id;
        record.lightTypeId = desc.typeId;
        record.playMode = desc.playMode;
        record.frameCount = desc.frameCount ? *desc.frameCount : static_cast<s16>(desc.colours.size());
        if (!desc.colours.empty()) {
            u8* table = Keep<u8>(desc.colours.size() * 4);
            for (size_t i = 0; i < desc.colours.size(); ++i) {
                table[4 * i] = desc.colours[i].r;
                table[4 * i + 1] = desc.colours[i].g;
                table[4 * i + 2] = desc.colours[i].b;
                table[4 * i + 3] = desc.colours[i].a;
            }
            record.colourTable = table;
        }
    }

    // Zero-filled storage for `count` values, kept until the builder goes.
    template <typename T> T* Keep(size_t count) {
        m_blocks.push_back(std::make_unique<unsigned char[]>(count * sizeof(T) + alignof(T)));
        void* raw = m_blocks.back().get();
        size_t space = count * sizeof(T) + alignof(T);
        void* aligned = std::align(alignof(T), count * sizeof(T), raw, space);
        std::memset(aligned, 0, count * sizeof(T));
        return static_cast<T*>(aligned);
    }

    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
};

} // namespace light_records
