#pragma once
// Pose buffers of the character layer. A pose is 12 floats per bone in skeleton order (scale x, y,
// z; first-column factor; rotation x, y, z, w; translation x, y, z; a twelfth float only the still
// pose writes), 85 bones in a 4096-byte buffer.
//
// `Output()` is the one pose every character is evaluated into before the choreographer stores it
// into the character's skeleton. Three more static buffers serve as scratch poses for the length of
// one call: a `PoseBuffer` object takes the first free one (0, 1, 2) and gives it back when it goes.
// The tasks never nest scratch poses deeper than three; a fourth simultaneous request is refused
// with a message and gets no buffer (`Get()` null), which every user checks. Main thread.

namespace Norv {
namespace Character {

class PoseBuffer {
public:
    static constexpr int kBytes = 4096;
    static constexpr int kFloats = kBytes / 4;
    static constexpr int kTemporaries = 3;

    PoseBuffer();
    ~PoseBuffer();
    PoseBuffer(const PoseBuffer&) = delete;
    PoseBuffer& operator=(const PoseBuffer&) = delete;

    // The scratch pose held, or null when none was free.
    float* Get() const { return m_pBuffer; }

    static float* Output();
    // Scratch poses held at the moment (tests).
    static int InUse();

private:
    float* m_pBuffer = nullptr;
};

} // namespace Character
} // namespace Norv
