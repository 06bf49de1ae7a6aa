#pragma once
// Animated textures: a shape file whose images are the frames of an animation, stepped at a frame
// rate in a play mode, and the texture references that show its current frame.
//
// Who uses it: compartments (their animated and texture-swap shape files) and static meshes (the
// animated texture files a mesh record lists) make one `AnimShape` per file, register the texture
// references that show it, advance it in their update (`Update`, or `StepToNextFrame` for a swap)
// and call `RebindTARs` before they draw. Level scripts reach every live shape through the class
// functions keyed by a 24-bit name key (`FindFromCRC` ... `AdvanceByCRC`, bound to the script
// built-ins by `BindAnimTextureHooks`); parameters a script gives before the shape exists are kept
// in `ms_initMap` for the whole run and applied when a shape of that name is made.
//
// Frames. The frame shown is the whole part of the position. Choosing a frame only points the back
// shape at the file's image of that frame; the next `RebindTARs` swaps front and back and points
// every registered reference at the new front. A file whose first image has bit 7 of its first
// header byte set carries two work images after the frames: they are the first front and back
// shapes and are not frames.
//
// Play modes: 'L' loop, 'l' loop backwards, 'O' once (stops on the last frame in mode '-'), 'o'
// once backwards (stops on frame 0), 'P' / 'p' ping-pong (forwards / backwards), '-' stopped.
// A shape without frames, and steps that are not finite numbers, change nothing; a step longer
// than a cycle (N frames looping, 2N - 1 in ping-pong) is first reduced by whole cycles, so no step
// can keep the frame loop busy.
//
// Every shape is in the global list `ms_pShapes` from its construction to its destruction; a copy
// (or an assignment) takes the source's front and back shapes, so that a vector of shapes that
// grows keeps one owner of each. The shape file belongs to the creator, must have been checked
// (`SHAPE_checkfile` or `SHAPE_checkentry`) and must outlive the shape; registered references must
// outlive their registration. Main thread, or the loader's job thread while the main thread does
// not touch shapes: nothing is locked.

#include "platform/types.h"

#include <map>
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
    // Parameters a script gave for a key.
    struct InitParams {
        EState state = STATE_LOOP;
        float frameRate = 30.0f;
    };
    // One step of 1/60 second at 59.94 frames a second.
    static constexpr float kTickSeconds = 0.016683351f;

    explicit AnimShape(ShapeFile& file);
    AnimShape(const AnimShape& other);
    AnimShape& operator=(const AnimShape& other);
    ~AnimShape();

    // Name, id and frames from the file; the script's parameters for its name, else a loop at 30
    // frames a second; before the first frame.
    void Init(ShapeFile& file);
    // Advances by `ticks` (1/60 s) at the frame rate.
    void Update(float ticks);
    // Moves the position by `frames` in the play mode.
    void AdvanceFrames(float frames);
    void StepToNextFrame() { AdvanceFrames(1.0f); }
    // Shows frame `frame` (clamped to the frames).
    void SetFrame(float frame);
    // The back shape becomes the file's image `frame`; the next rebind shows it.
    void Decompress(int frame);
    // When a frame was chosen since the last rebind: every registered reference shows it.
    void RebindTARs();
    void RegisterTAR(Prism::TAR& tar);
    // Removes the first registration of the reference; one never registered is ignored.
    void UnRegisterTAR(Prism::TAR& tar);

    void AddToGlobalList();
    void RemoveFromGlobalList();

    // --- scripts, by name key ---
    // The first shape of the global list named by `key` (`encodeName`), or null.
    static AnimShape* FindFromCRC(int key);
    // Mode and rate of the shape named by `key`, rewound; recorded for shapes made later in any case.
    static void InitByCRC(int key, EState state, float frameRate);
    static void SetStateByCRC(int key, EState state);
    static void SetFrameByCRC(int key, float frame);
    static void SetFrameRateByCRC(int key, float frameRate);
    static void AdvanceByCRC(int key);
    // Rewinds every shape whose id (its name read as hexadecimal) equals `key`.
    static void ResetByCRC(int key);
    // The four characters (and a terminator) a key names: 6 bits each, lowest first, from the
    // alphabet "0-9a-zA-Z~!".
    static void encodeName(int key, char out[5]);

    EState GetState() const { return static_cast<EState>(m_state); }
    void SetState(EState state) { m_state = static_cast<char>(state); }
    float GetFrameRate() const { return m_frameRate; }
    void SetFrameRate(float rate) { m_frameRate = rate; }
    // Back to before the first frame, as if just made.
    void Rewind() {
        m_position = -1.0f;
        m_lastUpdateFrame = -1;
    }
    // The first image's four-character name, NUL-terminated.
    const char* GetName() const { return m_name; }
    u32 GetId() const { return m_id; }
    int GetNumFrames() const { return m_numFrames; }
    bool HasWorkImages() const { return m_hasWorkImages != 0; }
    // The frame position (-1 before the first step).
    float GetPosition() const { return m_position; }
    // The frame counter value of the last update by a static mesh (-1: none since set-up or reset).
    s32 GetLastUpdateFrame() const { return m_lastUpdateFrame; }
    void SetLastUpdateFrame(s32 frame) { m_lastUpdateFrame = frame; }
    // The image the references show; the one they show after the next rebind.
    const SHAPE* GetFrontShape() const { return m_pFront; }
    const SHAPE* GetBackShape() const { return m_pBack; }
    bool IsSwapPending() const { return m_swapPending != 0; }
    const ShapeFile* GetFile() const { return m_pFile; }
    int GetNumTARs() const { return static_cast<int>(m_tars.size()); }
    Prism::TAR* GetTAR(int i) const { return m_tars[static_cast<size_t>(i)]; }

    static AnimShape* ms_pShapes;
    static std::map<int, InitParams> ms_initMap;

private:
    void CopyFrom(const AnimShape& other);

    char m_name[5] = {};
    char m_state = STATE_LOOP;
    u8 m_hasWorkImages = 0;
    u8 m_swapPending = 0;
    u32 m_id = 0;
    s32 m_lastUpdateFrame = -1;
    s32 m_numFrames = 0;
    f32 m_frameRate = 30.0f;
    f32 m_position = -1.0f;
    // A copy takes these from its source.
    mutable const SHAPE* m_pFront = nullptr;
    mutable const SHAPE* m_pBack = nullptr;
    ShapeFile* m_pFile = nullptr;
    std::vector<Prism::TAR*> m_tars;
    AnimShape* m_pNext = nullptr;
};

// The id of a shape name read as hexadecimal digits; other characters add nothing.
u32 HexStrToInt(const char* text);

// Points the script built-ins' animated-texture hooks at the class functions above (start-up).
void BindAnimTextureHooks();
