#pragma once
// A bullet in flight (placeholder of the weapons subsystem): a moving node that the scene updates
// and tests once per frame in its bullet pass, after every other node. Its own `AttemptUpdate`
// resets its nearest-hit fraction to the largest float; the scene's fast collision pass lowers it to
// the fraction of each earlier hit it keeps, so the bullet ends the pass with its first hit along its
// path. No flight, volume or damage yet. Main thread.

#include "source/object/gameobject.h"
#include "source/scene/scenenode.h"

#include <cfloat>

class CBullet : public IMovingSceneNode, public IGameObject {
public:
    CBullet* AsBullet() override { return this; }
    const CBullet* AsBullet() const override { return this; }
    void AttemptUpdate(float ticks) override {
        (void)ticks;
        m_nearestHitFraction = FLT_MAX;
    }

    float m_nearestHitFraction = FLT_MAX;
};
