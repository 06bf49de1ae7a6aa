#pragma once
// Walls for the AI's environment line test (`CAIFilterGlobal::CheckVisionLineToEnvironment`), for
// tests and benchmarks of what looks along lines (bots' cover, vision): each wall is a vertical
// rectangle over a ground segment between two heights, and a line is blocked when it passes through
// one (touching counts). While a tester lives it is the line test (one at a time; the previous test
// comes back when it goes), and it counts the lines it was asked about (and, when asked to, keeps
// their far ends). Main thread.

#include "source/ai_core/aifilter.h"

#include <cmath>
#include <vector>

namespace shooter_test {

class WallLineTester {
public:
    struct Wall {
        float x0, y0, x1, y1; // the ground segment
        float bottom, top;
    };

    WallLineTester() : m_previous(g_aigAIFilterGlobalObject.m_visionTest), m_previousTester(Current()) {
        Current() = this;
        g_aigAIFilterGlobalObject.m_visionTest = Test;
    }
    ~WallLineTester() {
        Current() = m_previousTester;
        g_aigAIFilterGlobalObject.m_visionTest = m_previous;
    }
    WallLineTester(const WallLineTester&) = delete;
    WallLineTester& operator=(const WallLineTester&) = delete;

    void AddWall(float x0, float y0, float x1, float y1, float bottom, float top) {
        m_walls.push_back({x0, y0, x1, y1, bottom, top});
    }
    template <typename Walls> void AddWalls(const Walls& walls) {
        for (const auto& w : walls) AddWall(w.x0, w.y0, w.x1, w.y1, w.bottom, w.top);
    }

    // True when the segment passes through a wall.
    bool Blocked(const CVector3& from, const CVector3& to) const {
        const float dx = to.x - from.x, dy = to.y - from.y;
        for (const Wall& w : m_walls) {
            const float ex = w.x1 - w.x0, ey = w.y1 - w.y0;
            const float denom = dx * ey - dy * ex;
            if (denom == 0.0f) continue; // parallel: a line along a wall's face is not stopped by it
            const float ox = w.x0 - from.x, oy = w.y0 - from.y;
            const float t = (ox * ey - oy * ex) / denom; // along the line
            const float s = (ox * dy - oy * dx) / denom; // along the wall
            if (t < 0.0f || t > 1.0f || s < 0.0f || s > 1.0f) continue;
            const float z = from.z + (to.z - from.z) * t;
            if (z >= w.bottom && z <= w.top) return true;
        }
        return false;
    }

    int calls = 0;              // lines asked about
    int blocked = 0;            // ... of which blocked
    bool keepEnds = false;      // keep the far end of each line in `ends`, in order
    std::vector<CVector3> ends;
    std::vector<Wall> m_walls;

private:
    static WallLineTester*& Current() {
        static WallLineTester* current = nullptr;
        return current;
    }
    static bool Test(const CVector3& from, const CVector3& to) {
        WallLineTester* tester = Current();
        if (!tester) return false;
        ++tester->calls;
        if (tester->keepEnds) tester->ends.push_back(to);
        const bool hit = tester->Blocked(from, to);
        tester->blocked += hit;
        return hit;
    }

    bool (*m_previous)(const CVector3&, const CVector3&);
    WallLineTester* m_previousTester;
};

} // namespace shooter_test
