// Animated textures: frame stepping by play mode, rebinding of the references that show them, the
// global list and the scripts' access by name key.
#include "source/gfx/animshape.h"

#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "source/ai_script/bifuncs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Steps animated textures through the images of a shape file and hands the chosen image to the
// texture references that show it. A step or a direct frame choice changes the position and points
// the back shape at an image; nothing visible changes until the rebind swaps front and back. Live
// shapes are chained in one global list, which the script functions search by name or id.
// Parameters given by scripts are also kept in a map, which set-up consults when a shape is made.
AnimShape* AnimShape::ms_pShapes = nullptr;
std::map<int, AnimShape::InitParams> AnimShape::ms_initMap;

namespace {

constexpr char kAnimShapeAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ~!";
// 64 characters and the terminator: a 6-bit value can then never index past the alphabet.
static_assert(sizeof kAnimShapeAlphabet == 65);

// The whole part of a frame position (positions are -1 or inside 0..N).
int AnimShapeWholeFrame(float position) {
    // The rewound position -1 gives -1, not 0, so the first step onto frame 0 counts as a change
    // of frame.
    return static_cast<int>(std::trunc(position));
}

bool AnimShapeForward(char state) {
    return state == AnimShape::STATE_LOOP || state == AnimShape::STATE_ONCE ||
           state == AnimShape::STATE_PINGPONG;
}

bool AnimShapeBackward(char state) {
    return state == AnimShape::STATE_LOOP_BACKWARDS || state == AnimShape::STATE_ONCE_BACKWARDS ||
           state == AnimShape::STATE_PINGPONG_BACKWARDS;
}

} // namespace

u32 HexStrToInt(const char* text) {
    u32 value = 0;
    for (const char* c = text; c && *c; ++c) {
        // The shift happens for every character, so one that is no hex digit still takes up a zero
        // digit: "1g2" gives 0x102. With more than eight characters the first ones are shifted
        // out.
        value <<= 4;
        if (*c >= '0' && *c <= '9')
            value += static_cast<u32>(*c - '0');
        else if (*c >= 'a' && *c <= 'f')
            value += static_cast<u32>(*c - 'a' + 10);
        else if (*c >= 'A' && *c <= 'F')
            value += static_cast<u32>(*c - 'A' + 10);
    }
    return value;
}

// --- life cycle ----------------------------------------------------------------------------------

AnimShape::AnimShape(ShapeFile& file) {
    Init(file);
    AddToGlobalList();
}

AnimShape::AnimShape(const AnimShape& other) {
    CopyFrom(other);
    AddToGlobalList();
}

AnimShape& AnimShape::operator=(const AnimShape& other) {
    // Copying onto itself would clear the shape's own front and back, because CopyFrom empties its
    // source.
    if (this != &other) CopyFrom(other); // already listed
    return *this;
}

AnimShape::~AnimShape() {
    RemoveFromGlobalList();
}

// Takes the front and back shapes away from the source, which is why they are mutable. The list
// link is not copied: the target keeps its own place in the global list, and copying the link
// would corrupt the chain.
void AnimShape::CopyFrom(const AnimShape& other) {
    std::memcpy(m_name, other.m_name, sizeof m_name);
    m_state = other.m_state;
    m_hasWorkImages = other.m_hasWorkImages;
    m_swapPending = other.m_swapPending;
    m_id = other.m_id;
    m_lastUpdateFrame = other.m_lastUpdateFrame;
    m_numFrames = other.m_numFrames;
    m_frameRate = other.m_frameRate;
    m_position = other.m_position;
    m_pFront = other.m_pFront;
    m_pBack = other.m_pBack;
    other.m_pFront = nullptr;
    other.m_pBack = nullptr;
    m_pFile = other.m_pFile;
    m_tars = other.m_tars;
}

void AnimShape::AddToGlobalList() {
    // New shapes go to the head, so of several shapes with one name a search finds the one listed
    // last.
    m_pNext = ms_pShapes;
    ms_pShapes = this;
}

void AnimShape::RemoveFromGlobalList() {
    // Walking the links rather than the shapes lets the head be removed like any other entry; a
    // shape that is not listed changes nothing.
    for (AnimShape** link = &ms_pShapes; *link; link = &(*link)->m_pNext)
        if (*link == this) {
            *link = m_pNext;
            break;
        }
    m_pNext = nullptr;
}

void AnimShape::Init(ShapeFile& file) {
    m_pFile = &file;
    SHAPE_name(&file, 0, m_name);
    m_name[4] = '\0';
    m_id = HexStrToInt(m_name);
    m_numFrames = std::max(0, file.count.get());

    // A script's parameters for this name: those given under a key that names it, else (the id
    // read from the name) under the id.
    const InitParams* params = nullptr;
    // Keys are compared by the name they encode, so keys that differ only above bit 23 are the
    // same here, and the first in map order wins.
    for (const auto& [key, stored] : ms_initMap) {
        char name[5];
        encodeName(key, name);
        if (std::memcmp(name, m_name, sizeof name) == 0) {
            params = &stored;
            break;
        }
    }
    if (!params)
        if (auto it = ms_initMap.find(static_cast<int>(m_id)); it != ms_initMap.end()) params = &it->second;
    m_state = params ? params->state : STATE_LOOP;
    m_frameRate = params ? params->frameRate : 30.0f;

    m_position = -1.0f;
    m_lastUpdateFrame = -1;
    m_swapPending = 0;
    m_hasWorkImages = 0;
    m_pFront = nullptr;
    m_pBack = nullptr;
    const SHAPE* first = SHAPE_entry(&file, 0);
    // The two work images are taken off the frame count: a file of 10 images has frames 0 to 7,
    // with image 8 as front and image 9 as back.
    if (first && (first->kind & 0x80) && m_numFrames >= 2) {
        m_numFrames -= 2;
        m_pFront = SHAPE_entry(&file, m_numFrames);
        m_pBack = SHAPE_entry(&file, m_numFrames + 1);
        m_hasWorkImages = 1;
    }
}

// --- frames --------------------------------------------------------------------------------------

void AnimShape::Update(float ticks) {
    // One tick at 30 frames a second moves the position by about 0.5005, so a frame lasts about
    // two ticks.
    AdvanceFrames(ticks * m_frameRate * kTickSeconds);
}

void AnimShape::AdvanceFrames(float frames) {
    const int n = m_numFrames;
    if (n <= 0 || !std::isfinite(frames)) return;
    const float count = static_cast<float>(n);
    const float old = m_position;
    float p = old;
    if (AnimShapeForward(m_state)) {
        p += frames;
        // From the rewound -1 a step of 0.5 gives -0.5, which must become frame 0 and not wrap
        // round to the end of the loop.
        if (p < 0.0f) p = 0.0f;
    } else if (AnimShapeBackward(m_state)) {
        p -= frames;
        if (p >= count) p = count - 1.0f;
    }
    // The step is added first and the position then brought back into range, a cycle at a time.
    // Whole cycles change nothing: a position several cycles out is reduced at once (in double,
    // where the sum of a long step and the position is exact, and fmod is exact), so that the
    // rounds below stay few whatever the step.
    float cycle = 0.0f;
    // The once modes and the stopped mode keep cycle 0: they have nothing to reduce, and one round
    // below settles them.
    if (m_state == STATE_LOOP || m_state == STATE_LOOP_BACKWARDS) cycle = count;
    if (m_state == STATE_PINGPONG || m_state == STATE_PINGPONG_BACKWARDS) cycle = 2.0f * count - 1.0f;
    if (cycle > 0.0f && (p >= count + 3.0f * cycle || p <= -3.0f * cycle)) {
        const double exact = AnimShapeForward(m_state) ? double(old) + double(frames) : double(old) - double(frames);
        // With 8 frames looping, position 3 and a step of 100 give 103, which reduces to 7. A
        // negative remainder is left for the rounds to bring back.
        p = static_cast<float>(std::fmod(exact, double(cycle)));
    }
    // After the reduction at most seven rounds put any position back; the bound only guards rounding.
    for (int round = 0; (p < 0.0f || p >= count) && round < 8; ++round) {
        switch (m_state) {
        case STATE_LOOP:
            p -= count;
            break;
        case STATE_LOOP_BACKWARDS:
            p += count;
            break;
        case STATE_ONCE:
            // Once stopped, later steps no longer move the position; a script has to set a mode
            // again to restart the shape.
            m_state = STATE_STOPPED;
            p = count - 1.0f;
            break;
        case STATE_ONCE_BACKWARDS:
            m_state = STATE_STOPPED;
            p = 0.0f;
            break;
        case STATE_PINGPONG:
            // With four frames and single steps the frames run 0, 1, 2, 3, 3, 2, 1 and then 0
            // again: position 4 folds back to 3, and -1 folds to 1. That is seven steps, hence the
            // cycle of 2N - 1.
            p = count - (p - count) - 1.0f;
            m_state = STATE_PINGPONG_BACKWARDS;
            break;
        case STATE_PINGPONG_BACKWARDS:
            p = -p;
            m_state = STATE_PINGPONG;
            break;
        default:
            // A stopped shape gets here when it was rewound to -1; it then shows frame 0.
            p = std::clamp(p, 0.0f, count - 1.0f);
            break;
        }
    }
    if (p < 0.0f || p >= count) p = std::clamp(p, 0.0f, count - 1.0f);
    // An image is chosen only when the whole frame changes, so most small steps cause no rebind.
    if (AnimShapeWholeFrame(p) != AnimShapeWholeFrame(old)) Decompress(AnimShapeWholeFrame(p));
    m_position = p;
}

void AnimShape::SetFrame(float frame) {
    if (m_numFrames <= 0 || std::isnan(frame)) return;
    frame = std::clamp(frame, 0.0f, static_cast<float>(m_numFrames - 1));
    // The full positions are compared, so moving from 2.0 to 2.5 chooses frame 2 again. The play
    // mode is left as it is.
    if (frame != m_position) Decompress(AnimShapeWholeFrame(frame));
    m_position = frame;
}

void AnimShape::Decompress(int frame) {
    // Only the pointer moves, no pixels are copied. If several frames are chosen before a rebind,
    // the last one wins.
    m_pBack = SHAPE_entry(m_pFile, frame);
    m_swapPending = 1;
}

void AnimShape::RebindTARs() {
    if (!m_swapPending) return;
    std::swap(m_pFront, m_pBack);
    m_swapPending = 0;
    // Without an image the references keep what they show; the pending flag is already cleared, so
    // this is not tried again until another frame is chosen.
    if (!m_pFront) return;
    for (Prism::TAR* tar : m_tars)
        tar->SwapShape(m_pFront);
}

void AnimShape::RegisterTAR(Prism::TAR& tar) {
    // Registering a reference twice lists it twice, and it then needs two removals.
    m_tars.push_back(&tar);
}

void AnimShape::UnRegisterTAR(Prism::TAR& tar) {
    const auto it = std::find(m_tars.begin(), m_tars.end(), &tar);
    if (it != m_tars.end()) m_tars.erase(it);
}

// --- scripts -------------------------------------------------------------------------------------

void AnimShape::encodeName(int key, char out[5]) {
    const u32 k = static_cast<u32>(key);
    // Key 65 is 1 + 1 * 64, so it names "1100". Bits 24 and up are ignored.
    for (int i = 0; i < 4; ++i)
        out[i] = kAnimShapeAlphabet[(k >> (6 * i)) & 63];
    out[4] = '\0';
}

AnimShape* AnimShape::FindFromCRC(int key) {
    char name[5];
    encodeName(key, name);
    for (AnimShape* shape = ms_pShapes; shape; shape = shape->m_pNext)
        if (std::memcmp(shape->m_name, name, sizeof name) == 0) return shape;
    return nullptr;
}

void AnimShape::InitByCRC(int key, EState state, float frameRate) {
    if (AnimShape* shape = FindFromCRC(key)) {
        shape->m_state = state;
        shape->m_frameRate = frameRate;
        // Rewinding moves only the position; the image on show stays until a later step or frame
        // choice is rebound.
        shape->Rewind();
    }
    // Stored even when a live shape was found, so that a shape made later under this name starts
    // the same way.
    ms_initMap[key] = InitParams{state, frameRate};
}

void AnimShape::SetStateByCRC(int key, EState state) {
    // The stored parameters stay as they were: this change reaches the live shape only.
    if (AnimShape* shape = FindFromCRC(key)) shape->m_state = state;
}

void AnimShape::SetFrameByCRC(int key, float frame) {
    if (AnimShape* shape = FindFromCRC(key)) shape->SetFrame(frame);
}

void AnimShape::SetFrameRateByCRC(int key, float frameRate) {
    if (AnimShape* shape = FindFromCRC(key)) shape->m_frameRate = frameRate;
}

void AnimShape::AdvanceByCRC(int key) {
    if (AnimShape* shape = FindFromCRC(key)) shape->StepToNextFrame();
}

void AnimShape::ResetByCRC(int key) {
    // Matches the id and not the encoded name: key 0x1A2B rewinds shapes named "1A2B" and "1a2b"
    // alike, however many there are.
    for (AnimShape* shape = ms_pShapes; shape; shape = shape->m_pNext)
        if (shape->m_id == static_cast<u32>(key)) shape->Rewind();
}

void BindAnimTextureHooks() {
    // The mode character is not checked on the way in; one that is no play mode leaves the
    // position in place, as '-' does.
    g_BSAnimTextureHooks.init = [](u32 key, char state, float rate) {
        AnimShape::InitByCRC(static_cast<int>(key), static_cast<AnimShape::EState>(state), rate);
    };
    g_BSAnimTextureHooks.setState = [](u32 key, char state) {
        AnimShape::SetStateByCRC(static_cast<int>(key), static_cast<AnimShape::EState>(state));
    };
    g_BSAnimTextureHooks.setFrame = [](u32 key, float frame) {
        AnimShape::SetFrameByCRC(static_cast<int>(key), frame);
    };
    g_BSAnimTextureHooks.setFrameRate = [](u32 key, float rate) {
        AnimShape::SetFrameRateByCRC(static_cast<int>(key), rate);
    };
    g_BSAnimTextureHooks.reset = [](u32 key) { AnimShape::ResetByCRC(static_cast<int>(key)); };
    g_BSAnimTextureHooks.advance = [](u32 key) { AnimShape::AdvanceByCRC(static_cast<int>(key)); };
}
