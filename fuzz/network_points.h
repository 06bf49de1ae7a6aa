#pragma once
// Points over the loaded area network for the fuzz targets that walk it: a generator seeded from the
// input (so a run replays exactly) and the ground the network's vertices span, a unit beyond it on
// every side. Main thread.

#include "source/ai_core/aipathfinding.h"

#include <algorithm>

namespace fuzz {

struct PointStream {
    u32 state;
    u32 next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float unit() { return static_cast<float>(next() & 0xFFFF) / 65535.0f; }
};

// The extent of the loaded network's vertices (those within a million units of the origin).
struct NetworkExtent {
    float lo[2] = {0, 0}, hi[2] = {0, 0};

    static NetworkExtent Loaded() {
        NetworkExtent e;
        if (!g_pAreaVertices || g_iNumAreaVertices <= 0) return e;
        e.lo[0] = e.hi[0] = g_pAreaVertices[0].x;
        e.lo[1] = e.hi[1] = g_pAreaVertices[0].y;
        for (int i = 0; i < g_iNumAreaVertices; ++i) {
            const PropVec3& v = g_pAreaVertices[i];
            if (!(v.x >= -1e6f && v.x <= 1e6f && v.y >= -1e6f && v.y <= 1e6f)) continue;
            e.lo[0] = std::min(e.lo[0], v.x), e.lo[1] = std::min(e.lo[1], v.y);
            e.hi[0] = std::max(e.hi[0], v.x), e.hi[1] = std::max(e.hi[1], v.y);
        }
        return e;
    }
    // A point of the extent grown by one unit, at height z.
    CVector3 Point(PointStream& s, float z = 0.0f) const {
        const float x = lo[0] - 1.0f + (hi[0] - lo[0] + 2.0f) * s.unit();
        const float y = lo[1] - 1.0f + (hi[1] - lo[1] + 2.0f) * s.unit();
        return CVector3(x, y, z);
    }
};

} // namespace fuzz
