// The per-level warp settings of the co-op program.
#include "source/game_logic/warpsettings.h"

#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"

#include <cfloat>
#include <cmath>

// Keeps a level's warp distances in globals and refills them from one level settings record. Each
// field read passes through a helper that swaps a zero or non-finite value for a default. The
// colour step is derived from two of the distances just stored, so it has to follow them, and the
// two limits are squared last.
float WARP_AMBER_DIST = 1500.0f;
float WARP_RED_AMBER_DIST = 500.0f;
float WARP_RED_DIST = 100.0f;
float WARP_FLASHING_DIST = 80.0f;
float WARP_FOV_DIST = 30.0f;
float WARP_EFFECT_DIST_INC = 300.0f;
float WARP_REDAMBER_RED_RECIPROCAL = 128.0f / (500.0f - 100.0f);
float LEVEL_SPEC_WARP_DIST = 0.0f;
float DIST_TO_ALLOW_BEFORE_WARP = 0.0f;

namespace {

// A stored value; 0 (and anything not finite) gives the fallback.
float WarpField(const LevelFileContentsStruct_* record, int field, float fallback) {
    const float value = record ? TLT_GetFieldFloat(record, field, 0.0f) : 0.0f;
    if (!std::isfinite(value)) {
        DebugMsg("LoadLevelSettings: warp field %d is not a finite number; the default is used\n", field);
        return fallback;
    }
    // Negative values pass through unchanged; a null record has already read as 0 here and so
    // gives the fallback.
    return value == 0.0f ? fallback : value;
}

} // namespace

void ReadWarpSettings(const LevelFileContentsStruct_* record) {
    float* const distances[] = {&WARP_AMBER_DIST, &WARP_RED_AMBER_DIST, &WARP_RED_DIST,
                                &WARP_FLASHING_DIST, &WARP_FOV_DIST, &WARP_EFFECT_DIST_INC};
    const float defaults[] = {1500.0f, 500.0f, 100.0f, 80.0f, 30.0f, 300.0f};
    // The pointer order above has to match the consecutive fields 102 to 107, since i steps
    // through both.
    for (int i = 0; i < 6; ++i)
        *distances[i] = WarpField(record, LS_WARP_AMBER_DIST + i, defaults[i]);

    const float span = WARP_RED_AMBER_DIST - WARP_RED_DIST;
    const float reciprocal = span > 0.0f ? 128.0f / span : 0.0f;
    // The defaults give 128 / 400 = 0.32. The second test catches a span so small that the
    // division overflows.
    if (span > 0.0f && std::isfinite(reciprocal)) {
        WARP_REDAMBER_RED_RECIPROCAL = reciprocal;
    } else {
        DebugMsg("LoadLevelSettings: warp red-amber distance %g is not above the red distance %g; no colour step\n",
                 static_cast<double>(WARP_RED_AMBER_DIST), static_cast<double>(WARP_RED_DIST));
        WARP_REDAMBER_RED_RECIPROCAL = 0.0f;
    }

    // Squared distances; a square too large for a float is kept as the largest float (no limit the
    // game could meet).
    const float limit = WarpField(record, LS_LEVEL_SPEC_WARP_DIST, 0.0f);
    // A limit of 0 stays 0 when squared, which keeps its meaning of no limit.
    LEVEL_SPEC_WARP_DIST = limit * limit;
    const float allowed = WarpField(record, LS_DIST_TO_ALLOW_BEFORE_WARP, 15.0f);
    DIST_TO_ALLOW_BEFORE_WARP = allowed * allowed;
    if (!std::isfinite(LEVEL_SPEC_WARP_DIST)) LEVEL_SPEC_WARP_DIST = FLT_MAX;
    if (!std::isfinite(DIST_TO_ALLOW_BEFORE_WARP)) DIST_TO_ALLOW_BEFORE_WARP = FLT_MAX;
}
