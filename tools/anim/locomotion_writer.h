#pragma once
// Writer of locomotion cycles for the run and turn blenders (lib/prismanim/locomotion.h), for the
// animation library's tests: per cycle a compound (kind 15) of a raw pose channel and a phase
// channel, the phase map itself (which the blender reads for the cycle's timing), and, when asked,
// a ground-velocity map (a delta float map, kind 21, whose two constant channels write floats 0
// and 1 of its output).
//
// The pose: `2 x halfCycle + 1` frames on two bones. The root (bone 0) lies with its y axis
// forward on the ground (a quarter turn about x; `upright` leaves it vertical) and yaws about the vertical by `turnDegrees`
// from the first frame to the last, evenly; bone 1's translation x is `100 x id + frame`, so a
// pose tells which cycle was evaluated at which frame.

#include "tools/anim/bank_writer.h"

#include <array>
#include <optional>
#include <vector>

namespace tools::anim {

struct LocomotionCyclePlan {
    u16 id = 0;
    u16 halfCycle = 4;
    float turnDegrees = 0.0f;
    bool upright = false; // the root's y axis stays vertical (no quarter turn): it has no facing
    std::optional<std::array<float, 2>> velocity;
    // The phase map's head as stored; by default begin 0, flag bit 0 set (the begin frame is the
    // word alone), head bytes {halfCycle, halfCycle}.
    u16 begin = 0;
    u8 flags = 1;
    std::optional<std::vector<u8>> head;
};

struct LocomotionCycleMaps {
    size_t cycle = 0; // the compound
    size_t phase = 0;
    std::optional<size_t> velocity;
};

LocomotionCycleMaps WriteLocomotionCycle(BankWriter& w, const LocomotionCyclePlan& plan);

// The root's rotation at `frame` of a cycle (x, y, z, w): the yaw so far after the quarter turn.
std::array<float, 4> LocomotionRootRotation(const LocomotionCyclePlan& plan, float frame);

} // namespace tools::anim
