#pragma once
// The aim modifier: a pose modifier (choreographer.h) that bends a short chain of spine or neck
// joints after the animation is evaluated, so that the local y axis of an aim joint (a gun, a held
// prop, an eye) turns toward a world point its client gives every frame.
//
// Each frame (enabled) every stored bend first relaxes toward the animated pose (it keeps
// 1 - dt x speed / maximum angle of itself), is applied to its joint, and then the chain turns
// toward the target by at most speed x dt, the chain end joint first; a joint whose bend nears the
// maximum angle hands more of the rest to its parent. Bends are not limited to the maximum angle.
// While held, the stored bends are applied exactly as they are. Disabling fades the bends out over
// 0.25 s (the fade weight falls 4 a second).
//
// `Init` takes the chain (its start joint an ancestor of, or the same as, its end joint, at most 8
// joints) and the aim joint (the chain end joint one of its ancestors, or itself, at most 24 joints
// from the root). Anything else (an unknown joint, -1, a joint past the skeleton, a chain or path
// too long, joints off one line of ancestry) is refused with a message and the modifier then does
// nothing. Main thread, inside `Choreographer::EvalPose`; the choreographer does not own it.

#include "lib/prism/transform.h"
#include "source/Character/choreographer.h"

namespace PrismAnim {
class Skeleton;
}

namespace Norv {
namespace Character {

class SkeletonData;

class AimModifier : public Choreographer::PoseModifier {
public:
    static constexpr int kMaxChain = 8;
    static constexpr int kMaxPath = 24;
    // The fade weight falls this much a second once disabled.
    static constexpr float kFadeRate = 4.0f;

    // What the modifier asks of its owner.
    class Client {
    public:
        // The character's model-to-world transform.
        virtual void GetTMLocalToWorld(Prism::Transform& out) const = 0;
        // The world point to aim at.
        virtual void GetTarget(COORD3& out) const = 0;

    protected:
        ~Client() = default;
    };

    struct Link {
        int joint;
        COORD4 bend; // x, y, z, w
    };

    explicit AimModifier(Client* client) : m_pClient(client) {}

    // False (with a message; the modifier then does nothing) when the joints do not make a chain
    // and a path as the header says.
    bool Init(const PrismAnim::Skeleton* skeleton, float speed, float maxAngle, int chainStart, int chainEnd,
              int aimJoint);
    bool Init(const SkeletonData* data, float speed, float maxAngle, int chainStart, int chainEnd, int aimJoint);

    void SetEnabled(bool on);
    void SetHeld(bool held) { m_held = held ? 1 : 0; }
    void ModifyPose(float dt, float* pose) override;

    // From the identity toward q (or -q, whichever is nearer) by the fraction f, normalised.
    static COORD4 Blend(const COORD4& q, float f);

    bool IsEnabled() const { return m_enabled != 0; }
    bool IsFading() const { return m_fading != 0; }
    bool IsHeld() const { return m_held != 0; }
    bool IsReady() const { return m_chainCount > 0; }
    float GetFadeWeight() const { return m_fadeWeight; }
    int GetChainLength() const { return m_chainCount; }
    const Link& GetLink(int i) const { return m_chain[i]; }
    int GetPathLength() const { return m_pathCount; }
    int GetPathJoint(int i) const { return m_path[i]; }

private:
    void Aim(float dt, float* pose);

    int m_enabled = 0;
    int m_fading = 0;
    int m_held = 0;
    int m_chainStart = -1;
    int m_chainEnd = -1;
    int m_aimJoint = -1;
    float m_speed = 0.0f;
    float m_fadeWeight = 0.0f;
    float m_maxAngle = 0.0f;
    float m_cosHalfMax = 1.0f;
    Client* m_pClient;
    Link m_chain[kMaxChain] = {};
    int m_chainCount = 0;
    int m_path[kMaxPath] = {}; // root first
    int m_pathCount = 0;
};

} // namespace Character
} // namespace Norv
