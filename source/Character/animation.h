#pragma once
// Animation handles of the character layer, the level's animation bank and the animation memory.
//
// Authored states name animations either by a 32-bit id in the level's bank or by an index into a
// bank of their own. `Animation::Alloc` turns either into a new reference-counted handle that owns
// an evaluable animation of the animation library (`PrismAnim::FnAnim`) and answers duration, pose
// and root-transform queries in seconds (the library works in frames of 1/30 s). Every `Alloc`
// makes a new handle; handles are never shared. A handle's evaluable animation may be rebuilt at
// any `Animation::Update` (below), so callers keep the handle across frames, never its `FnAnim`.
// A handle whose entry the bank refused (or an id-less bank) holds no animation: its duration is
// 0 and it evaluates nothing.
//
// The level bank. The level loader brings in the level's "anim.bnk", a model object holding one
// "AnimationBank" symbol. `Gameloop_LoadLevel_Fixup_Animation` (animation_fixup.h) links it, finds
// the bank and indexes its animations by the ids their names carry ("S_0x%08x": "S_0x" and one to
// eight hexadecimal digits, nothing else; other names are skipped with a message). The id map is
// sorted by unsigned id, equal ids in bank order, and a search finds the first. A bank that does not
// link or holds no bank symbol leaves the level without animations (one message); the fix-up then
// ends the level load, naming the bank. `Shutdown` forgets the bank; handles still alive lose
// their animations then.
//
// Memory. `Animation::Init` (start-up) installs `Animation::Allocator` as the animation library's
// memory manager: every evaluable animation and every array it makes come from a main pool, then an
// overflow pool, then the heap. A frame that spilled out of the main pool is repaired by the next
// `Update` (once per frame, after drawing): every handle drops its animation, both pools are made
// empty and every handle builds its animation again, packed into the main pool.
//
// Threads: the fix-up runs on the background job thread while nothing evaluates animations;
// everything else runs on the main thread. Nothing is locked.

#include "lib/prism/prism_types.h"
#include "lib/prismanim/bonemask.h"
#include "platform/types.h"
#include "source/Character/resource.h"

#include <vector>

namespace PrismAnim {
class AnimBank;
class FnAnim;
} // namespace PrismAnim

namespace Norv {
namespace Character {

class Skeleton;

// One entry of the level bank's id map.
struct AnimID {
    u32 id;
    u32 index; // into the bank
    // Orders two entries by id as unsigned numbers: -1, 0 or 1.
    static int Compare(const void* a, const void* b);
};

class Animation : public Resource {
public:
    // Frames per second of the authored animations.
    static constexpr float MAX_PLAYBACK_RATE = 30.0f;
    static const float ms_fPlaybackRate;

    class Allocator;

    // A new handle: on entry `id` of `bank`, or, without a bank, on the level bank's animation of
    // that id (empty when the level bank has none).
    static Resource::Pointer<Animation> Alloc(unsigned int id, PrismAnim::AnimBank* bank);

    Animation(PrismAnim::AnimBank* bank, unsigned int index);
    ~Animation() override;

    void Encache();
    void Decache();
    static void EncacheAll();
    static void DecacheAll();

    // Seconds: (frames - 1) / 30, at least 1/60; 0 without an animation.
    float GetDuration() const;
    // The animation at `time` seconds (clamped to its last frame) into the masked bones of `pose`.
    void EvalSQT(Skeleton* skeleton, float time, float* pose, const PrismAnim::BoneMask* mask);
    // The root (bone 0) of the animation at `time`, evaluated over the skeleton's still pose in the
    // scratch `pose`.
    void GetRootTransform(float* pose, Skeleton* skeleton, float time, COORD3& t, COORD4& q);
    static void GetRootTransform(const float* pose, Skeleton* skeleton, COORD3& t, COORD4& q);
    static void SetRootTransform(float* pose, Skeleton* skeleton, const COORD3& t, const COORD4& q);

    PrismAnim::AnimBank* GetBank() const { return m_pBank; }
    unsigned int GetIndex() const { return m_index; }
    PrismAnim::FnAnim* GetFnAnim() const { return m_pAnim; }

    static void Init();
    static void Update();
    static void Shutdown();

    // The level bank: linked and indexed from a loaded bank object; false (the level without
    // animations, one message) when it does not link or holds no bank.
    static bool LoadLevelBank(void* image, int size);
    // True while the animation library runs (after `Init`): without it no bank links, whatever it
    // holds.
    static bool LibraryStarted();
    // Registers the bank constructor with the model loader unless it is there.
    static void RegisterBankConstructor();
    static PrismAnim::AnimBank* GetLevelBank();
    // Builds an id map of a bank's entries (names that are no id skipped with a message), sorted.
    static std::vector<AnimID> BuildIdMap(const PrismAnim::AnimBank* bank);
    static const std::vector<AnimID>& GetIdMap();
    // The first id-map entry of `id`, or null.
    static const AnimID* FindId(u32 id);

    static Allocator* GetAllocator();
    static Animation* m_pHead; // newest live handle first

private:
    PrismAnim::AnimBank* m_pBank;
    unsigned int m_index;
    PrismAnim::FnAnim* m_pAnim = nullptr;
    Animation* m_pPrev = nullptr;
    Animation* m_pNext = nullptr;
};

} // namespace Character
} // namespace Norv
