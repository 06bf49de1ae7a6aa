#pragma once
// Animated textures (placeholder of the effects subsystem): a shape file whose images are the frames
// of an animation, and the texture references that show its current frame. Compartments make one per
// animated or texture-swap shape file; they register the texture references that use it, step it and
// rebind it before they draw.
//
// What this placeholder does: the frames are the file's images in directory order (no work images);
// `StepToNextFrame` moves to the next frame, wrapping after the last whatever the play state; `Update`
// does not advance the animation yet; `RebindTARs` points every registered reference at the frame
// chosen since the last rebind. The play state, the name and the reference list behave as they will.
// No global list of shapes and no script parameters yet.
//
// The shape file belongs to the creator, must have been checked (`SHAPE_checkfile`) and must outlive
// the shape; registered references must outlive their registration. Main thread.

#include "platform/types.h"

#include <vector>

struct ShapeFile;
struct SHAPE;

namespace Prism {
class TAR;
}

class AnimShape {
public:
    // Play modes, stored as characters.
    enum EState : char {
        STATE_LOOP = 'L',
        STATE_LOOP_BACKWARDS = 'l',
        STATE_ONCE = 'O',
        STATE_ONCE_BACKWARDS = 'o',
        STATE_PINGPONG = 'P',
        STATE_PINGPONG_BACKWARDS = 'p',
        STATE_STOPPED = '-',
    };

    explicit AnimShape(ShapeFile& file);
    AnimShape(const AnimShape& other) = default;
    AnimShape& operator=(const AnimShape& other) = default;
    ~AnimShape() = default;

    // Name, frame count and id from the file; loop mode at 30 frames a second, before the first frame.
    void Init(ShapeFile& file);
    // Advances the animation by `ticks` (1/60 s); does nothing yet.
    void Update(float ticks);
    // The next frame (frame 0 after `Init`), wrapping after the last.
    void StepToNextFrame();

    void RegisterTAR(Prism::TAR& tar);
    // Removes the first registration of the reference; one never registered is ignored.
    void UnRegisterTAR(Prism::TAR& tar);
    // When a frame was chosen since the last rebind: every registered reference shows it.
    void RebindTARs();

    EState GetState() const { return static_cast<EState>(m_state); }
    void SetState(EState state) { m_state = static_cast<char>(state); }
    // The first image's four-character name, NUL-terminated.
    const char* GetName() const { return m_name; }
    int GetNumFrames() const { return m_numFrames; }
    // The frame position (-1 before the first step).
    float GetPosition() const { return m_position; }
    // The image the references show; null before the first rebind.
    const SHAPE* GetFrontShape() const { return m_pFront; }
    int GetNumTARs() const { return static_cast<int>(m_tars.size()); }
    Prism::TAR* GetTAR(int i) const { return m_tars[static_cast<size_t>(i)]; }

private:
    void Decompress(int frame);

    char m_name[5] = {};
    char m_state = STATE_LOOP;
    u8 m_hasWorkImages = 0;
    u8 m_swapPending = 0;
    u32 m_id = 0;
    s32 m_lastUpdateFrame = -1;
    s32 m_numFrames = 0;
    f32 m_frameRate = 30.0f;
    f32 m_position = -1.0f;
    const SHAPE* m_pFront = nullptr;
    const SHAPE* m_pBack = nullptr;
    ShapeFile* m_pFile = nullptr;
    std::vector<Prism::TAR*> m_tars;
};

// The id of a shape name read as hexadecimal digits; other characters add nothing.
u32 HexStrToInt(const char* text);
