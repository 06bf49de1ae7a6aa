#pragma once
// The character as the choreography layer sees it. A game object that animates implements this
// interface (and an `Opcode::Handler`, choreographer.h) and embeds a `Choreographer`, which calls
// these operations from inside its `EvalPose`: root motion and heading go out through `MoveTo` and
// `SetRotation`, animation starts and cycle ends are reported, and the operators of the authored
// states read the character's named values and run its script expressions. The order of the
// virtual operations is the interface's slot order. Main thread.
//
// Nobody deletes a character through this interface: the destructor is protected and not virtual.

#include "lib/prism/prism_types.h"

namespace Norv {
namespace Character {

class Skeleton;

class ChoreographerClient {
public:
    // This frame's root motion: the root's translation in the character's own frame and the change
    // of heading (radians about the vertical z axis).
    virtual void MoveTo(const COORD3& translation, float heading) = 0;
    // The character's skeleton; null while it has none.
    virtual Skeleton* GetSkeleton() = 0;
    virtual COORD3 GetPosition() = 0;
    // The heading (radians about z).
    virtual float GetRotation() = 0;
    virtual void SetPosition(const COORD3& position) = 0;
    virtual void SetRotation(const float& heading) = 0;
    // An animation of this many seconds has started.
    virtual void StartAnimCallback(const float& duration) = 0;
    // Once at the end of every evaluation, with its elapsed seconds.
    virtual void UpdateAnimCallback(const float& dt) = 0;
    // A named numeric value of the character (0 for a name it does not know).
    virtual float GetValue(const char* name) = 0;
    // Runs a script expression for the character and answers the state number it chose.
    virtual int EvaluateScript(const char* chunk, unsigned int length, const char* name) = 0;
    virtual void OnLocomotionEnd() {}
    // A looping animation finished a cycle.
    virtual void OnCycleEnd() = 0;
    virtual bool IsLoopingDisabled() const { return false; }

protected:
    ChoreographerClient() = default;
    ChoreographerClient(const ChoreographerClient&) = default;
    ChoreographerClient& operator=(const ChoreographerClient&) = default;
    ~ChoreographerClient() = default;
};

} // namespace Character
} // namespace Norv
