#pragma once
// Blend tasks: sub-tasks mixed by named values the character supplies every frame
// (`ChoreographerClient::GetValue`).
//
// `LinearBlend` places up to 4 sub-tasks on ranges [low, high] of one value, in increasing order: a
// value inside a range (or below the first) plays that sub-task alone; a value in the gap between
// two ranges blends the lower sub-task toward the upper by the value itself (not rescaled to the
// gap: ranges [0, 1] and [2, 3] at 1.5 blend by 1.5), rotations and translations; a value above
// every range writes the still pose.
//
// `MatrixBlend` places up to 7 sub-tasks at points (x, y) of the plane of two values and blends the
// three corners of the first region (a triangle of sub-task numbers, in stored order) that holds the
// point (x value, y value): corner a into the pose, then its rotations toward corner b by
// wb / (wa + wb) and toward corner c by wc, with the barycentric weights wa, wb, wc; translations and
// scales stay corner a's. A region naming a sub-task past the count, or of area 0, is skipped; at
// corner c (wa + wb = 0) corner c alone results. A point in no region writes the still pose and says
// so. The regions come from the matrix-blend operator through `MatrixBlendRegions`.
//
// Both are busy until they have blended once, then as long as sub-task 0 is. While they blend, the
// sub-tasks not in use advance with a null pose; a sub-task playing alone advances alone. Infos
// beyond 4 or 7 are refused with a message (the first ones are kept). A blend that gets no scratch
// pose (all three in use) writes its lower or corner-a sub-task alone for that call.
//
// The sub-tasks keep the parent they were built with (the blend's own parent). From the pools
// "Task Pool (LinearBlend)" and "Task Pool (MatrixBlend)". Main thread.

#include "source/Character/task.h"

#include <cstddef>
#include <vector>

namespace Norv {
namespace Character {

class LinearBlend : public Task {
public:
    static constexpr int kSlots = 4;

    struct SubTaskInfo {
        float low;
        float high;
        Resource::Pointer<Task> task;
    };

    static Resource::Pointer<LinearBlend> Create(Resource::Pointer<State>& state, unsigned int substate,
                                                 Task* parent, const char* name, int count, SubTaskInfo* infos);
    LinearBlend(State* state, unsigned int substate, Task* parent, const char* name, int count, SubTaskInfo* infos);
    ~LinearBlend() override;

    bool Busy() override;
    void EvalPose(float dt, float* pose) override;
    void PerformBlend(float f, float dt, float* pose);
    void Dump(unsigned int depth) override;

    int GetLower() const { return m_lower; }
    int GetUpper() const { return m_upper; }
    unsigned int GetCount() const { return m_count; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

private:
    const char* m_name;
    int m_lower = -1;
    int m_upper = -1;
    unsigned int m_count = 0;
    SubTaskInfo m_infos[kSlots];
};

// The regions of a matrix blend: triangles of three sub-task numbers.
class MatrixBlendRegions {
public:
    struct Region {
        s32 a, b, c;
    };
    virtual unsigned int GetRegionCount() const = 0;
    virtual Region GetRegion(unsigned int i) const = 0;

protected:
    ~MatrixBlendRegions() = default;
};

// Regions given as a list.
class MatrixBlendRegionList : public MatrixBlendRegions {
public:
    MatrixBlendRegionList() = default;
    explicit MatrixBlendRegionList(std::vector<Region> regions) : m_regions(std::move(regions)) {}
    unsigned int GetRegionCount() const override { return unsigned(m_regions.size()); }
    Region GetRegion(unsigned int i) const override { return m_regions[i]; }

private:
    std::vector<Region> m_regions;
};

class MatrixBlend : public Task {
public:
    static constexpr int kSlots = 7;

    struct SubTaskInfo {
        float x;
        float y;
        Resource::Pointer<Task> task;
    };

    static Resource::Pointer<MatrixBlend> Create(Resource::Pointer<State>& state, unsigned int substate,
                                                 Task* parent, const char* xName, const char* yName,
                                                 const MatrixBlendRegions* regions, int count, SubTaskInfo* infos);
    MatrixBlend(State* state, unsigned int substate, Task* parent, const char* xName, const char* yName,
                const MatrixBlendRegions* regions, int count, SubTaskInfo* infos);
    ~MatrixBlend() override;

    bool Busy() override;
    void EvalPose(float dt, float* pose) override;
    void PerformBlend(float wa, float wb, float wc, float dt, float* pose);
    void Dump(unsigned int depth) override;

    int GetA() const { return m_a; }
    int GetB() const { return m_b; }
    int GetC() const { return m_c; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

private:
    const MatrixBlendRegions* m_pRegions;
    const char* m_xName;
    const char* m_yName;
    int m_a = -1, m_b = -1, m_c = -1;
    unsigned int m_count = 0;
    SubTaskInfo m_infos[kSlots];
};

} // namespace Character
} // namespace Norv
